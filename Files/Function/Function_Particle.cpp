/*
 * Makes the particle types, systems, emitters and effects callable from scripts. Most rows bind an
 * engine function directly through ZQOperation, and small adapters stand in where the script's
 * argument order differs or a value is fixed. The two layer handlers read their arguments by hand,
 * because a layer may be given by name or by id and one argument is optional. The table is turned
 * into registration rows at compile time, and InitParticleFunctions adds them, leaving out the
 * layer rows when Run_NewFormat is off. That switch therefore has to be settled before
 * registration.
 */
#include "Function/Function_Particle.h"

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Particle/Effect.h"
#include "Particle/Particle_Main.h"
#include "Room/Room_Layers.h"
#include "Support/RunSwitches.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// ================================================== the plain wrappers ===

// Most built-ins are an operation whose parameters are their arguments
// (ZQOperation). These operations take the arguments of the others, whose
// operations want another order or fixed values.

void TypeOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative)
{
    // The script passes relative last, while the operation takes it right after the type.
    ParticleType_SetOrientation(type, relative, min, max, increase, wiggle);
}

int32_t SystemCreate()
{
    // The -1 goes where F_PartSystemCreateLayer passes a layer id, and true makes the system
    // persistent, whereas part_system_create_layer defaults to not persistent.
    return ParticleSystem_Create(-1, true);
}

void ParticlesCreate(int32_t system, float x, float y, int32_t type, int32_t number)
{
    // Moves the position behind the type and number: part_particles_create(0, 10, 20, 3, 50)
    // becomes system 0, type 3, number 50, x 10, y 20. Type and number are both int32, so swapping
    // them would still compile.
    ParticleSystem_CreateParticles(system, type, number, x, y);
}

void ParticlesCreateColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number)
{
    // The colour goes before the number here, as in the script's order; only the position moves to
    // the end.
    ParticleSystem_CreateParticlesColour(system, type, colour, number, x, y);
}

void EmitterRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                   int32_t distribution)
{
    // The bounds keep the script's order, both x limits and then both y limits, not corner by
    // corner. Shape and distribution move in front of them.
    ParticleEmitter_SetRegion(system, emitter, shape, distribution, xmin, xmax, ymin, ymax);
}

// ZQOperation takes its function as a template argument and passes on just the script's arguments,
// so the side is a template parameter too and each built-in gets its own instance.
template <bool Below>
void EffectCreate(int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    Effect_Create(Below, kind, size, colour, x, y);
}

// ============================================================ layers ===

// The layer an argument names in the target room of layer functions: by
// name for a string, else by id. The argument is read even without a room,
// so a wrong kind is reported all the same.
CLayer* LayerArgument(const ScriptValue* args, int32_t index)
{
    CRoom* room = Layer_GetTargetRoom();
    // The kind of the value decides, not its content: the string "3" is looked up as a name and
    // the number 3 as an id. Null comes back for no room, a null name or no match, and callers
    // treat these alike.
    if (args[index].Kind() == KIND_STRING) {
        const char* name = ZQGetString(args, index);
        return room != nullptr && name != nullptr ? Layer_FindByName(room, name) : nullptr;
    }
    const int32_t id = ZQGetInt32(args, index);
    return room != nullptr ? Layer_FindById(room, id) : nullptr;
}

// A system on the layer; not persistent unless a second argument says so.
void F_PartSystemCreateLayer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    // Only the layer is required, although the table lists two arguments for this built-in.
    if (!ZQArgumentsGiven(argc, 1)) return;
    // Has to be created before the first argument is read, as it is asked afterwards whether any
    // reading was rejected.
    const CArgumentWatch watch;
    const CLayer* layer = LayerArgument(args, 0);
    // The count is tested first, so the second argument is not touched when the script left it
    // out.
    const bool persistent = argc >= 2 && ZQGetBool(args, 1);
    // Checked after both reads, so a wrong kind in either argument is noticed before a system is
    // made.
    if (watch.Rejected() || layer == nullptr) return;
    SetReal(result, ParticleSystem_Create(layer->id, persistent));
}

// Moves the system to the layer; answers -1 whether it moved or not. The
// layer is read before the system.
void F_PartSystemLayer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (!ZQArgumentsGiven(argc, 2)) return;
    const CArgumentWatch watch;
    const CLayer* layer = LayerArgument(args, 1);
    const int32_t system = ZQGetInt32(args, 0);
    // A rejected system argument stops the move as well, even when the layer was found.
    if (watch.Rejected() || layer == nullptr) return;
    ParticleSystem_SetLayer(system, layer->id);
}

// ====================================================== registration ===

struct SParticleBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
    // True keeps the built-in out of the table unless Run_NewFormat is set.
    bool newerFormatOnly; // the layer names
};

// The color and colour spellings share one operation. The names without a number, part_type_color,
// part_type_colour and part_type_alpha, are the three-value forms. An argument count here has to
// match the parameters of the operation it is bound to; part_emitter_region, for example, lists 8
// for the eight parameters of EmitterRegion.
constexpr SParticleBuiltin kParticleBuiltins[] = {
    {"part_type_create", ZQOperation<ParticleType_Create>, 0, false},
    {"part_type_destroy", ZQOperation<ParticleType_Destroy>, 1, false},
    {"part_type_exists", ZQOperation<ParticleType_Exists>, 1, false},
    {"part_type_clear", ZQOperation<ParticleType_Clear>, 1, false},
    {"part_type_shape", ZQOperation<ParticleType_SetShape>, 2, false},
    {"part_type_sprite", ZQOperation<ParticleType_SetSprite>, 5, false},
    {"part_type_size", ZQOperation<ParticleType_SetSize>, 5, false},
    {"part_type_scale", ZQOperation<ParticleType_SetScale>, 3, false},
    {"part_type_life", ZQOperation<ParticleType_SetLife>, 3, false},
    {"part_type_step", ZQOperation<ParticleType_SetStep>, 3, false},
    {"part_type_death", ZQOperation<ParticleType_SetDeath>, 3, false},
    {"part_type_speed", ZQOperation<ParticleType_SetSpeed>, 5, false},
    {"part_type_direction", ZQOperation<ParticleType_SetDirection>, 5, false},
    {"part_type_orientation", ZQOperation<TypeOrientation>, 6, false},
    {"part_type_gravity", ZQOperation<ParticleType_SetGravity>, 3, false},
    {"part_type_color_mix", ZQOperation<ParticleType_SetColourMix>, 3, false},
    {"part_type_colour_mix", ZQOperation<ParticleType_SetColourMix>, 3, false},
    {"part_type_color_rgb", ZQOperation<ParticleType_SetColourRGB>, 7, false},
    {"part_type_colour_rgb", ZQOperation<ParticleType_SetColourRGB>, 7, false},
    {"part_type_color_hsv", ZQOperation<ParticleType_SetColourHSV>, 7, false},
    {"part_type_colour_hsv", ZQOperation<ParticleType_SetColourHSV>, 7, false},
    {"part_type_color1", ZQOperation<ParticleType_SetColour1>, 2, false},
    {"part_type_colour1", ZQOperation<ParticleType_SetColour1>, 2, false},
    {"part_type_color2", ZQOperation<ParticleType_SetColour2>, 3, false},
    {"part_type_colour2", ZQOperation<ParticleType_SetColour2>, 3, false},
    {"part_type_color3", ZQOperation<ParticleType_SetColour3>, 4, false},
    {"part_type_color", ZQOperation<ParticleType_SetColour3>, 4, false},
    {"part_type_colour3", ZQOperation<ParticleType_SetColour3>, 4, false},
    {"part_type_colour", ZQOperation<ParticleType_SetColour3>, 4, false},
    {"part_type_alpha1", ZQOperation<ParticleType_SetAlpha1>, 2, false},
    {"part_type_alpha2", ZQOperation<ParticleType_SetAlpha2>, 3, false},
    {"part_type_alpha3", ZQOperation<ParticleType_SetAlpha3>, 4, false},
    {"part_type_alpha", ZQOperation<ParticleType_SetAlpha3>, 4, false},
    {"part_type_blend", ZQOperation<ParticleType_SetBlend>, 2, false},
    {"part_system_create", ZQOperation<SystemCreate>, 0, false},
    {"part_system_destroy", ZQOperation<ParticleSystem_Destroy>, 1, false},
    {"part_system_exists", ZQOperation<ParticleSystem_Exists>, 1, false},
    {"part_system_clear", ZQOperation<ParticleSystem_Clear>, 1, false},
    {"part_system_draw_order", ZQOperation<ParticleSystem_SetDrawOrder>, 2, false},
    {"part_system_depth", ZQOperation<ParticleSystem_SetDepth>, 2, false},
    {"part_system_position", ZQOperation<ParticleSystem_SetPosition>, 3, false},
    {"part_system_automatic_update", ZQOperation<ParticleSystem_SetAutomaticUpdate>, 2, false},
    {"part_system_automatic_draw", ZQOperation<ParticleSystem_SetAutomaticDraw>, 2, false},
    {"part_system_update", ZQOperation<ParticleSystem_Update>, 1, false},
    {"part_system_drawit", ZQOperation<ParticleSystem_Draw>, 1, false},
    {"part_system_create_layer", F_PartSystemCreateLayer, 2, true},
    {"part_system_get_layer", ZQOperation<ParticleSystem_GetLayer>, 1, true},
    {"part_system_layer", F_PartSystemLayer, 2, true},
    {"part_particles_create", ZQOperation<ParticlesCreate>, 5, false},
    {"part_particles_create_color", ZQOperation<ParticlesCreateColour>, 6, false},
    {"part_particles_create_colour", ZQOperation<ParticlesCreateColour>, 6, false},
    {"part_particles_clear", ZQOperation<ParticleSystem_ClearParticles>, 1, false},
    {"part_particles_count", ZQOperation<ParticleSystem_CountParticles>, 1, false},
    {"part_emitter_create", ZQOperation<ParticleEmitter_Create>, 1, false},
    {"part_emitter_destroy", ZQOperation<ParticleEmitter_Destroy>, 2, false},
    {"part_emitter_destroy_all", ZQOperation<ParticleEmitter_DestroyAll>, 1, false},
    {"part_emitter_exists", ZQOperation<ParticleEmitter_Exists>, 2, false},
    {"part_emitter_clear", ZQOperation<ParticleEmitter_Clear>, 2, false},
    {"part_emitter_region", ZQOperation<EmitterRegion>, 8, false},
    {"part_emitter_burst", ZQOperation<ParticleEmitter_Burst>, 4, false},
    {"part_emitter_stream", ZQOperation<ParticleEmitter_SetStream>, 4, false},
    {"effect_create_below", ZQOperation<EffectCreate<true>>, 5, false},
    {"effect_create_above", ZQOperation<EffectCreate<false>>, 5, false},
    {"effect_clear", ZQOperation<Effect_Clear>, 0, false},
};
// Derived from the table above, so a built-in is added or changed there only. The true is one flag
// given to all the rows, where the networking table spells it out in each row.
constexpr auto kParticleRows = Code_Function_RowsOf(kParticleBuiltins, true);

}  // namespace

void InitParticleFunctions()
{
    // The test returns true for an entry to leave out, and it looks at the original entries
    // because newerFormatOnly is declared there. With Run_NewFormat off, the three layer built-ins
    // are skipped and the rest are still added.
    Code_Function_AddRowsExcept(kParticleRows, kParticleBuiltins,
                                [](const SParticleBuiltin& entry) { return entry.newerFormatOnly && !Run_NewFormat; });
}
