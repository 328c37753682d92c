// The particle built-ins: single particles, shaped groups, deletion by
// index and region, flags, records written into buffers, group queries,
// the system's settings and drawing. Every one first needs the current
// room's world; without it, "<name>() The current room does not have a
// physics world representation" and the preset result.
#include <algorithm>
#include <cstdio>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_PhysicsParts.h"
#include "Physics/PhysicsWorld.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// Pi divided by 180. F_DrawExt multiplies the script's angle by it, so 90 becomes about 1.5708.
constexpr float kDrawDegreesToRadians = 0.017453292f;

// Replaces the whole result. A body can therefore write -1 first and overwrite it once the world
// has answered, leaving -1 in place on every early return.
void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The world, or null after the built-in's own message.
CPhysicsWorld* ParticleWorld()
{
    // The room pointer is tested before its world is read, so having no room at all takes the same
    // path as a room without physics.
    CPhysicsWorld* world = Run_CurrentRoom != nullptr ? Run_CurrentRoom->physicsWorld : nullptr;
    if (world != nullptr) return world;
    // snprintf cuts the text to 255 characters plus the terminator, so a long built-in name
    // shortens the message and cannot overrun the array.
    char message[256];
    snprintf(message, sizeof message, "%s() %s", Code_Function_CurrentName(), kPhysicsNoWorldMessage);
    Error_ShowRuntime(message, false);
    return nullptr;
}

// Arguments read in order by their getters, then the world: the common
// opening of every particle built-in. False when an argument was refused
// or there is no world.
bool Open(CPhysicsWorld** world)
{
    // The getters have already run by now, and this asks whether one of them refused its value. It
    // comes before the world lookup so that a call with a refused argument does not also report a
    // missing world. *world is not written on this path, so a caller may read it only after true.
    if (ZQArgumentsRejected()) return false;
    *world = ParticleWorld();
    return *world != nullptr;
}

// The buffer of an argument, or null after "Illegal Buffer Index".
IBuffer* FindBuffer(int32_t index)
{
    // Callers look the buffer up after Open has succeeded. A call with neither a world nor a valid
    // buffer therefore reports only the missing world.
    IBuffer* buffer = Buffer_GetByIndex(index);
    if (buffer == nullptr) Error_ShowRuntime("Illegal Buffer Index", false);
    return buffer;
}

// ============================================================ particles ===

void F_Create(ScriptValue* result, ScriptValue* args)
{
    // The failure value is written before anything can return, so both a refused argument and a
    // missing world leave the script with -1.
    SetReal(result, -1.0);
    const uint32_t flags = ZQGetUint32(args, 0);
    const float x = ZQGetFloat(args, 1), y = ZQGetFloat(args, 2);
    const float xSpeed = ZQGetFloat(args, 3), ySpeed = ZQGetFloat(args, 4);
    // Read as a signed integer and cast to unsigned in the call below. The cast keeps all 32 bits:
    // -1 arrives as 0xFFFFFFFF.
    const int32_t colour = ZQGetInt32(args, 5);
    const float alpha = ZQGetFloat(args, 6);
    const int32_t category = ZQGetInt32(args, 7);
    CPhysicsWorld* world;
    if (!Open(&world)) return;
    SetReal(result, world->CreateParticle(flags, uint32_t(colour), category, x, y, xSpeed, ySpeed, alpha));
}

void F_Delete(ScriptValue*, ScriptValue* args)
{
    // The getter has to run before Open, because Open is where a refusal is noticed. Reading an
    // argument after it would let a refused value reach the world. The same order holds in the
    // other bodies that read arguments.
    const int32_t index = ZQGetInt32(args, 0);
    CPhysicsWorld* world;
    if (Open(&world)) world->DeleteParticle(index);
}

void F_DeleteCircle(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1), radius = ZQGetFloat(args, 2);
    CPhysicsWorld* world;
    if (Open(&world)) world->DeleteParticlesInCircle(x, y, radius);
}

void F_DeleteBox(ScriptValue*, ScriptValue* args)
{
    // Position and half sizes are handed on exactly as the script gave them. No pixelToMetres
    // factor is applied in this body, unlike in F_SetSetting for the radius.
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    const float halfWidth = ZQGetFloat(args, 2), halfHeight = ZQGetFloat(args, 3);
    CPhysicsWorld* world;
    if (Open(&world)) world->DeleteParticlesInBox(x, y, halfWidth, halfHeight);
}

// A list item as a number; items that are no number count as 0.
float ItemNumber(ScriptValue* item)
{
    // Only these four kinds are converted. A string or another kind still takes up its place as 0,
    // so the coordinates after it do not shift: the items 10, "a", 20, 30 give the points (10, 0)
    // and (20, 30).
    switch (item->Kind()) {
    case KIND_NUMBER:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_BOOL: return float(ScriptValue_ToReal(item));
    default: return 0.0f;
    }
}

void F_DeletePolygon(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    CPhysicsWorld* world;
    if (!Open(&world)) return;
    // The list is looked up only once the world is known, so a call lacking both reports the world
    // alone.
    CDS_List* list = DS_FindList(index);
    if (list == nullptr) {
        Error_ShowRuntime("Data structure with index does not exist.", false);
        return;
    }
    // Two items make one point, and integer division drops an odd last item: 7 items give 3
    // points. The upper bound is the size of the array below, so points beyond
    // kPhysicsPolygonPoints are ignored without a message.
    const int32_t n = std::min(list->Size() / 2, kPhysicsPolygonPoints);
    // An empty list or one with a single item has no complete point, and the call ends quietly
    // with nothing deleted.
    if (n == 0) return;
    // b2Vec2's default constructor leaves its members unset. Only the first n entries are filled
    // by the loop, which is why n must travel with the array.
    b2Vec2 points[kPhysicsPolygonPoints];
    for (int32_t i = 0; i < n; ++i)
        points[i] = b2Vec2(ItemNumber(list->GetItem(2 * i)), ItemNumber(list->GetItem(2 * i + 1)));
    world->DeleteParticlesInPolygon(points, n);
}

void F_SetFlags(ScriptValue*, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    const uint32_t flags = ZQGetUint32(args, 1);
    CPhysicsWorld* world;
    if (Open(&world)) world->SetParticleFlags(index, flags);
}

void F_SetCategoryFlags(ScriptValue*, ScriptValue* args)
{
    const int32_t category = ZQGetInt32(args, 0);
    const uint32_t flags = ZQGetUint32(args, 1);
    CPhysicsWorld* world;
    if (Open(&world)) world->SetParticleCategoryFlags(category, flags);
}

void F_Draw(ScriptValue*, ScriptValue* args)
{
    const uint32_t mask = ZQGetUint32(args, 0);
    const int32_t category = ZQGetInt32(args, 1), sprite = ZQGetInt32(args, 2), subImage = ZQGetInt32(args, 3);
    CPhysicsWorld* world;
    if (Open(&world)) world->DrawParticles(mask, category, sprite, subImage);
}

void F_DrawExt(ScriptValue*, ScriptValue* args)
{
    const uint32_t mask = ZQGetUint32(args, 0);
    const int32_t category = ZQGetInt32(args, 1), sprite = ZQGetInt32(args, 2), subImage = ZQGetInt32(args, 3);
    const float xScale = ZQGetFloat(args, 4), yScale = ZQGetFloat(args, 5), angle = ZQGetFloat(args, 6);
    const int32_t colour = ZQGetInt32(args, 7);
    const float alpha = ZQGetFloat(args, 8);
    CPhysicsWorld* world;
    if (!Open(&world)) return;
    // The world takes the colour before the two scales, while the script gives it after the angle,
    // so the order here differs from the order of reading. The angle is converted to radians on
    // the way.
    world->DrawParticlesExt(mask, category, sprite, subImage, uint32_t(colour), xScale, yScale,
                            angle * kDrawDegreesToRadians, alpha);
}

void F_Count(ScriptValue* result, ScriptValue*)
{
    // -1 tells a missing world apart from a system that holds 0 particles.
    SetReal(result, -1.0);
    CPhysicsWorld* world;
    if (Open(&world)) SetReal(result, world->particles.GetParticleCount());
}

void F_GetData(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t buffer = ZQGetInt32(args, 0);
    const uint32_t flags = ZQGetUint32(args, 1);
    CPhysicsWorld* world;
    if (!Open(&world)) return;
    // The data goes into the buffer and not into the result, which is -1 however the call ends. An
    // unknown buffer is reported by FindBuffer and the world is not asked.
    if (IBuffer* found = FindBuffer(buffer)) world->GetParticleData(found, flags);
}

void F_GetDataParticle(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t index = ZQGetInt32(args, 0), buffer = ZQGetInt32(args, 1);
    const uint32_t flags = ZQGetUint32(args, 2);
    CPhysicsWorld* world;
    if (!Open(&world)) return;
    // The script gives the particle index first and the buffer second. Both are read before either
    // is used, and the index goes to the world unchecked by this body.
    if (IBuffer* found = FindBuffer(buffer)) world->GetParticleDataParticle(index, found, flags);
}

// =============================================================== groups ===

void F_GroupBegin(ScriptValue*, ScriptValue* args)
{
    const uint32_t flags = ZQGetUint32(args, 0), groupFlags = ZQGetUint32(args, 1);
    float v[6];
    // Six consecutive floats from arguments 2 to 7: i = 5 reads argument 7, so the colour follows
    // at 8. They are passed on one by one below, so the order in v is the order of the world's
    // parameters.
    for (int32_t i = 0; i < 6; ++i) v[i] = ZQGetFloat(args, 2 + i);
    const int32_t colour = ZQGetInt32(args, 8);
    const float alpha = ZQGetFloat(args, 9), strength = ZQGetFloat(args, 10);
    const int32_t category = ZQGetInt32(args, 11);
    CPhysicsWorld* world;
    if (!Open(&world)) return;
    // Nothing about the group is stored in these bodies. Whatever links this call to the shape,
    // point and end calls that follow is held by the world, so the whole sequence has to run
    // against the same room's world.
    world->BeginParticleGroup(flags, groupFlags, v[0], v[1], v[2], v[3], v[4], v[5], uint32_t(colour), alpha,
                              strength, category);
}

void F_GroupCircle(ScriptValue*, ScriptValue* args)
{
    const float radius = ZQGetFloat(args, 0);
    CPhysicsWorld* world;
    if (Open(&world)) world->SetParticleGroupCircle(radius);
}

void F_GroupBox(ScriptValue*, ScriptValue* args)
{
    const float halfWidth = ZQGetFloat(args, 0), halfHeight = ZQGetFloat(args, 1);
    CPhysicsWorld* world;
    if (Open(&world)) world->SetParticleGroupBox(halfWidth, halfHeight);
}

void F_GroupPolygon(ScriptValue*, ScriptValue*)
{
    CPhysicsWorld* world;
    // The shape call carries no coordinates itself; they come one pair at a time through
    // F_GroupAddPoint.
    if (Open(&world)) world->SetParticleGroupPolygon();
}

void F_GroupAddPoint(ScriptValue*, ScriptValue* args)
{
    const float x = ZQGetFloat(args, 0), y = ZQGetFloat(args, 1);
    CPhysicsWorld* world;
    if (Open(&world)) world->AddParticleGroupPoint(x, y);
}

void F_GroupEnd(ScriptValue* result, ScriptValue*)
{
    SetReal(result, -1.0);
    CPhysicsWorld* world;
    // The number from EndParticleGroup becomes the script's result, the kind of value the later
    // group built-ins read as their group argument.
    if (Open(&world)) SetReal(result, world->EndParticleGroup());
}

void F_GroupJoin(ScriptValue*, ScriptValue* args)
{
    const int32_t a = ZQGetInt32(args, 0), b = ZQGetInt32(args, 1);
    CPhysicsWorld* world;
    if (Open(&world)) world->JoinParticleGroups(a, b);
}

void F_GroupDelete(ScriptValue*, ScriptValue* args)
{
    const int32_t group = ZQGetInt32(args, 0);
    CPhysicsWorld* world;
    if (Open(&world)) world->DeleteParticleGroup(group);
}

void F_GroupCount(ScriptValue* result, ScriptValue* args)
{
    const int32_t group = ZQGetInt32(args, 0);
    CPhysicsWorld* world;
    // No -1 is written beforehand here, so without a world the result stays as it was on entry.
    if (Open(&world)) SetReal(result, world->GetParticleGroupCount(group));
}

void F_GroupGetData(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t group = ZQGetInt32(args, 0), buffer = ZQGetInt32(args, 1);
    const uint32_t flags = ZQGetUint32(args, 2);
    CPhysicsWorld* world;
    if (!Open(&world)) return;
    // Same course as F_GetData, narrowed to one group: world first, then buffer, then the records,
    // with -1 as the result throughout.
    if (IBuffer* found = FindBuffer(buffer)) world->GetParticleGroupData(group, found, flags);
}

// A query of one group: -1 without a world.
template <float (CPhysicsWorld::*Query)(int32_t)>
void F_GroupQuery(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t group = ZQGetInt32(args, 0);
    CPhysicsWorld* world;
    // Query is fixed at compile time, so each getter in the table becomes a function of its own
    // with the plain two-argument shape ZQBuiltin expects. A new float query needs only a row,
    // provided its signature matches.
    if (Open(&world)) SetReal(result, (world->*Query)(group));
}

void F_SetGroupFlags(ScriptValue*, ScriptValue* args)
{
    const int32_t group = ZQGetInt32(args, 0);
    const uint32_t flags = ZQGetUint32(args, 1);
    CPhysicsWorld* world;
    if (Open(&world)) world->SetParticleGroupFlags(group, flags);
}

void F_GetGroupFlags(ScriptValue* result, ScriptValue* args)
{
    SetReal(result, -1.0);
    const int32_t group = ZQGetInt32(args, 0);
    CPhysicsWorld* world;
    if (Open(&world)) SetReal(result, world->GetParticleGroupFlags(group));
}

// ============================================================= settings ===

// The system's settings; the radius in pixels.
template <int32_t Which>
float Setting(const CPhysicsWorld& world)
{
    const CPhysicsParticleSystem& s = world.particles;
    switch (Which) {
    // All settings share one float return type, so the count is converted too; a float holds whole
    // numbers exactly up to 16777216.
    case 0: return float(s.GetMaxParticleCount());
    // The inverse of the scaling in F_SetSetting. With pixelToMetres at 0.1, a radius set as 5 is
    // stored as 0.5 and read back as 0.5 * 10 = 5.
    case 1: return s.GetRadius() * (1.0f / world.pixelToMetres);
    case 2: return s.GetDensity();
    case 3: return s.GetDamping();
    default: return s.GetGravityScale();
    }
}

template <int32_t Which>
void F_GetSetting(ScriptValue* result, ScriptValue*)
{
    CPhysicsWorld* world;
    // Which is the case number in Setting, and the rows use 0 to 4. A number without a case would
    // fall to the gravity scale, so a new setting needs its own case before it gets a row.
    if (Open(&world)) SetReal(result, Setting<Which>(*world));
}

void F_SetMaxCount(ScriptValue*, ScriptValue* args)
{
    // Read as an integer, which is why the count has its own body; F_SetSetting reads a float and
    // calls setters that take one.
    const int32_t count = ZQGetInt32(args, 0);
    CPhysicsWorld* world;
    if (Open(&world)) world->particles.SetMaxParticleCount(count);
}

template <void (CPhysicsParticleSystem::*Set)(float), bool Scaled>
void F_SetSetting(ScriptValue*, ScriptValue* args)
{
    const float value = ZQGetFloat(args, 0);
    CPhysicsWorld* world;
    // Scaled is true for the radius alone, the one length among these settings. The product uses
    // the current room's factor, so the same script value can be stored differently in rooms with
    // different scales.
    if (Open(&world)) (world->particles.*Set)(Scaled ? value * world->pixelToMetres : value);
}

// The four shape built-ins are registered with one argument more than
// they read.
#define PARTICLE(name, body, read, count, flag) {name, ZQBuiltin<body, read>, count, flag}

// In each row, read is the number of arguments given to ZQBuiltin and count the number registered.
// They are equal except for the shape rows: group_box reads 2 and registers 3. The F_SetSetting
// bodies stand in parentheses because the comma between their template arguments would otherwise
// split the macro's argument.
const SBuiltinRow kParticleRows[] = {
    PARTICLE("physics_particle_create", F_Create, 8, 8, true),
    PARTICLE("physics_particle_delete", F_Delete, 1, 1, true),
    PARTICLE("physics_particle_delete_region_circle", F_DeleteCircle, 3, 3, false),
    PARTICLE("physics_particle_delete_region_box", F_DeleteBox, 4, 4, false),
    PARTICLE("physics_particle_delete_region_poly", F_DeletePolygon, 1, 1, false),
    PARTICLE("physics_particle_set_flags", F_SetFlags, 2, 2, false),
    PARTICLE("physics_particle_set_category_flags", F_SetCategoryFlags, 2, 2, false),
    PARTICLE("physics_particle_draw", F_Draw, 4, 4, true),
    PARTICLE("physics_particle_draw_ext", F_DrawExt, 9, 9, true),
    PARTICLE("physics_particle_count", F_Count, 0, 0, true),
    PARTICLE("physics_particle_get_data", F_GetData, 2, 2, true),
    PARTICLE("physics_particle_get_data_particle", F_GetDataParticle, 3, 3, true),
    PARTICLE("physics_particle_group_begin", F_GroupBegin, 12, 12, true),
    PARTICLE("physics_particle_group_circle", F_GroupCircle, 1, 2, true),
    PARTICLE("physics_particle_group_box", F_GroupBox, 2, 3, true),
    PARTICLE("physics_particle_group_polygon", F_GroupPolygon, 0, 1, true),
    PARTICLE("physics_particle_group_add_point", F_GroupAddPoint, 2, 3, true),
    PARTICLE("physics_particle_group_end", F_GroupEnd, 0, 0, true),
    PARTICLE("physics_particle_group_join", F_GroupJoin, 2, 2, true),
    PARTICLE("physics_particle_group_delete", F_GroupDelete, 1, 1, true),
    PARTICLE("physics_particle_group_count", F_GroupCount, 1, 1, true),
    PARTICLE("physics_particle_group_get_data", F_GroupGetData, 3, 3, true),
    PARTICLE("physics_particle_group_get_mass", F_GroupQuery<&CPhysicsWorld::GetParticleGroupMass>, 1, 1, false),
    PARTICLE("physics_particle_group_get_inertia", F_GroupQuery<&CPhysicsWorld::GetParticleGroupInertia>, 1, 1,
             false),
    PARTICLE("physics_particle_group_get_centre_x", F_GroupQuery<&CPhysicsWorld::GetParticleGroupCentreX>, 1, 1,
             false),
    PARTICLE("physics_particle_group_get_centre_y", F_GroupQuery<&CPhysicsWorld::GetParticleGroupCentreY>, 1, 1,
             false),
    PARTICLE("physics_particle_group_get_vel_x", F_GroupQuery<&CPhysicsWorld::GetParticleGroupVelX>, 1, 1, false),
    PARTICLE("physics_particle_group_get_vel_y", F_GroupQuery<&CPhysicsWorld::GetParticleGroupVelY>, 1, 1, false),
    PARTICLE("physics_particle_group_get_ang_vel", F_GroupQuery<&CPhysicsWorld::GetParticleGroupAngVel>, 1, 1,
             false),
    PARTICLE("physics_particle_group_get_x", F_GroupQuery<&CPhysicsWorld::GetParticleGroupX>, 1, 1, false),
    PARTICLE("physics_particle_group_get_y", F_GroupQuery<&CPhysicsWorld::GetParticleGroupY>, 1, 1, false),
    PARTICLE("physics_particle_group_get_angle", F_GroupQuery<&CPhysicsWorld::GetParticleGroupAngle>, 1, 1, false),
    PARTICLE("physics_particle_set_group_flags", F_SetGroupFlags, 2, 2, false),
    PARTICLE("physics_particle_get_group_flags", F_GetGroupFlags, 1, 1, false),
    PARTICLE("physics_particle_get_max_count", F_GetSetting<0>, 0, 0, false),
    PARTICLE("physics_particle_get_radius", F_GetSetting<1>, 0, 0, false),
    PARTICLE("physics_particle_get_density", F_GetSetting<2>, 0, 0, false),
    PARTICLE("physics_particle_get_damping", F_GetSetting<3>, 0, 0, false),
    PARTICLE("physics_particle_get_gravity_scale", F_GetSetting<4>, 0, 0, false),
    PARTICLE("physics_particle_set_max_count", F_SetMaxCount, 1, 1, false),
    PARTICLE("physics_particle_set_radius", (F_SetSetting<&CPhysicsParticleSystem::SetRadius, true>), 1, 1, false),
    PARTICLE("physics_particle_set_density", (F_SetSetting<&CPhysicsParticleSystem::SetDensity, false>), 1, 1, false),
    PARTICLE("physics_particle_set_damping", (F_SetSetting<&CPhysicsParticleSystem::SetDamping, false>), 1, 1, false),
    PARTICLE("physics_particle_set_gravity_scale", (F_SetSetting<&CPhysicsParticleSystem::SetGravityScale, false>), 1, 1,
             false),
};

#undef PARTICLE

} // namespace

// The table and its bodies are local to this source, so this call is the only way they reach the
// function table. The rows are handed over in the order listed.
void PhysicsBuiltin_AddParticleRows()
{
    Code_Function_AddRows(kParticleRows);
}
