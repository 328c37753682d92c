// The world's side of the particle built-ins: units in and out, the group
// table and the group being described, and particle records written into
// buffers. The simulation is the particle layer's (PhysicsParticles.h).
#include <algorithm>
#include <cmath>

#include "Base/ScriptValue.h"
#include "Buffer/IBuffer.h"
#include "Physics/PhysicsChecks.h"
#include "Physics/PhysicsWorld.h"

namespace {

// Record fields by their bit in the data built-ins' flags.
constexpr uint32_t kRecordFlags = 1;
// The bits combine, and WriteParticleData tests them in ascending order whatever the caller had in
// mind. Flags of 18 (2 + 16), for instance, give x, y and then the category for each particle.
constexpr uint32_t kRecordPosition = 2;
constexpr uint32_t kRecordVelocity = 4;
constexpr uint32_t kRecordColour = 8;
constexpr uint32_t kRecordCategory = 16;

// trunc(alpha x 255) held to a byte; NaN is 0.
uint8_t AlphaByte(float alpha)
{
    const float scaled = alpha * 255.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, lands here with
    // the zero and negative values. Together with the upper limit below, it keeps out-of-range
    // floats away from the byte cast, whose result would be undefined. An alpha of 0.5 gives 127.5
    // and so 127.
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : uint8_t(scaled);
}

// The low byte of the colour word goes to the first component. The word's top byte is ignored, as
// the alpha comes only from the separate argument.
SPhysicsParticleColour ParticleColour(uint32_t colour, float alpha)
{
    return SPhysicsParticleColour{uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF), uint8_t((colour >> 16) & 0xFF),
                           AlphaByte(alpha)};
}

void WriteNumber(IBuffer* buffer, int32_t type, double value)
{
    // A double holds every 32-bit integer exactly, so flag words and categories pass through the
    // real value without losing bits.
    ScriptValue number = ScriptValue::FromReal(value);
    buffer->Write(type, &number);
}

} // namespace

// ============================================================ particles ===

int32_t CPhysicsWorld::CreateParticle(uint32_t flags, uint32_t colour, int32_t userValue, float x, float y,
                                      float xSpeed, float ySpeed, float alpha)
{
    SPhysicsParticleDef def;
    def.flags = flags;
    // Speeds take the same factor as positions, since only the length unit changes and seconds
    // stay seconds. At 0.1, x = 50 pixels becomes 5 world units.
    def.position = b2Vec2(x * pixelToMetres, y * pixelToMetres);
    def.velocity = b2Vec2(xSpeed * pixelToMetres, ySpeed * pixelToMetres);
    def.colour = ParticleColour(colour, alpha);
    // This value is the category that SetParticleCategoryFlags compares and that the data records
    // report.
    def.userData = userValue;
    return particles.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int32_t index)
{
    particles.DestroyParticle(index);
}

void CPhysicsWorld::DeleteParticlesInCircle(float x, float y, float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius * pixelToMetres;
    b2Transform at;
    // The circle is centred on its own origin, so the transform alone puts it in the world.
    at.Set(b2Vec2(x * pixelToMetres, y * pixelToMetres), 0.0f);
    particles.DestroyParticlesInShape(circle, at);
}

void CPhysicsWorld::DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight)
{
    b2PolygonShape box;
    // SetAsBox takes half extents: 20 by 10 here clears an area 40 by 20 pixels around (x, y).
    box.SetAsBox(halfWidth * pixelToMetres, halfHeight * pixelToMetres);
    b2Transform at;
    at.Set(b2Vec2(x * pixelToMetres, y * pixelToMetres), 0.0f);
    particles.DestroyParticlesInShape(box, at);
}

void CPhysicsWorld::DeleteParticlesInPolygon(const b2Vec2* points, int32_t count)
{
    // A scaled copy, because the caller's points are const and in pixels. A count above the
    // array's size is cut down to it, and the hull is then judged on the points kept.
    b2Vec2 scaled[kPhysicsPolygonPoints];
    const int32_t n = std::min(count, kPhysicsPolygonPoints);
    for (int32_t i = 0; i < n; ++i) scaled[i] = pixelToMetres * points[i];
    // Points without a hull make a region that holds nothing.
    if (n < 3 || !Physics_PolygonHullValid(scaled, n)) return;
    b2PolygonShape polygon;
    // Reached only after the hull check, because the library's Set asserts on too few or
    // degenerate points.
    polygon.Set(scaled, n);
    b2Transform at;
    // The points are already world positions, so unlike the circle and the box this shape needs no
    // placing.
    at.SetIdentity();
    particles.DestroyParticlesInShape(polygon, at);
}

void CPhysicsWorld::SetParticleFlags(int32_t index, uint32_t flags)
{
    // Replaces the whole flag word instead of adding to it; a caller that wants to keep bits must
    // pass them again. An index outside the particles is ignored.
    if (index >= 0 && index < particles.GetParticleCount()) particles.GetFlagsBuffer()[index] = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int32_t category, uint32_t flags)
{
    // Category 0 stands for every particle, whatever its own value, so particles created with 0
    // cannot be addressed separately from the rest.
    const int32_t* userValues = particles.GetUserDataBuffer();
    uint32_t* buffer = particles.GetFlagsBuffer();
    for (int32_t i = 0; i < particles.GetParticleCount(); ++i)
        if (category == 0 || userValues[i] == category) buffer[i] = flags;
}

// =============================================================== groups ===

namespace {

// Entries of groups the particle layer freed on its own (their last
// particle gone) become empty before any entry is read or a group made.
void ForgetFreedGroups(CPhysicsParticleSystem& particles, std::vector<CPhysicsParticleGroup*>& entries)
{
    // The freed pointers are only compared with the entries, never followed, as their groups no
    // longer exist.
    for (const CPhysicsParticleGroup* freed : particles.TakeFreedGroups())
        std::replace(entries.begin(), entries.end(), const_cast<CPhysicsParticleGroup*>(freed),
                     static_cast<CPhysicsParticleGroup*>(nullptr));
}

} // namespace

CPhysicsParticleGroup* CPhysicsWorld::GetParticleGroup(int32_t index)
{
    // Clearing on every lookup keeps a dangling pointer from being returned. Callers should keep
    // the index and look the group up again, because the pointer lasts only until the particle
    // layer frees the group.
    ForgetFreedGroups(particles, particleGroups);
    if (index < 0 || index >= int32_t(particleGroups.size())) return nullptr;
    return particleGroups[size_t(index)];
}

int32_t CPhysicsWorld::FindFreeParticleGroupSlot()
{
    // Entries are reused in place and never moved, so the indices already handed to scripts stay
    // good. The entry is not reserved: until the caller fills it, a second call would answer the
    // same one.
    const auto empty = std::find(particleGroups.begin(), particleGroups.end(), nullptr);
    if (empty != particleGroups.end()) return int32_t(empty - particleGroups.begin());
    const size_t count = particleGroups.size();
    // The + 3 makes growth work from an empty table: sizes run 0, 1, 3, 6, 10. The old size is
    // then the first new entry.
    particleGroups.resize((count * 3 + 3) / 2, nullptr);
    return int32_t(count);
}

void CPhysicsWorld::SetParticleGroupFlags(int32_t group, uint32_t flags)
{
    if (CPhysicsParticleGroup* found = GetParticleGroup(group)) found->SetGroupFlags(flags);
}

uint32_t CPhysicsWorld::GetParticleGroupFlags(int32_t group)
{
    const CPhysicsParticleGroup* found = GetParticleGroup(group);
    // A missing group and a group with no flags set both answer 0.
    return found != nullptr ? found->GetGroupFlags() : 0;
}

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle,
                                       float xSpeed, float ySpeed, float angularSpeed, uint32_t colour, float alpha,
                                       float strength, int32_t category)
{
    // Only the description is filled in here; no group exists until EndParticleGroup. The pending
    // shape is left alone.
    pendingGroup.flags = flags;
    pendingGroup.groupFlags = groupFlags;
    pendingGroup.position = b2Vec2(x * pixelToMetres, y * pixelToMetres);
    // The starting angle is an image angle and has its own factor, while the angular speed below
    // uses the plain degrees to radians one.
    pendingGroup.angle = angle * kPhysicsImageAngleToRadians;
    pendingGroup.linearVelocity = b2Vec2(xSpeed * pixelToMetres, ySpeed * pixelToMetres);
    pendingGroup.angularVelocity = angularSpeed * kPhysicsDegreesToRadians;
    pendingGroup.colour = ParticleColour(colour, alpha);
    pendingGroup.strength = strength;
    // Groups that the particle layer frees by itself are the reason ForgetFreedGroups has to run
    // before the table is used.
    pendingGroup.destroyAutomatically = true;
    pendingGroup.userData = category;
}

void CPhysicsWorld::SetParticleGroupCircle(float radius)
{
    // Starting from a fresh shape drops the points and radius of the previous one.
    pendingShape = SPhysicsPendingParticleShape();
    pendingShape.kind = kPhysicsParticleShapeCircle;
    // A negative radius gives the same circle as its positive value. A radius of 0 stays 0, unlike
    // a box's half extent.
    pendingShape.radius = std::fabs(radius * pixelToMetres);
}

// A half extent of 0 counts as one pixel; the box is its 4 corners, so
// points added later join them.
void CPhysicsWorld::SetParticleGroupBox(float halfWidth, float halfHeight)
{
    // At 0.1 a half width of 0 becomes 0.1 world units, a box two pixels wide, so the corners do
    // not collapse onto a line.
    const float w = (halfWidth == 0.0f ? 1.0f : halfWidth) * pixelToMetres;
    const float h = (halfHeight == 0.0f ? 1.0f : halfHeight) * pixelToMetres;
    pendingShape = SPhysicsPendingParticleShape();
    pendingShape.kind = kPhysicsParticleShapePolygon;
    pendingShape.pointCount = 4;
    pendingShape.points[0] = b2Vec2(-w, -h);
    pendingShape.points[1] = b2Vec2(w, -h);
    pendingShape.points[2] = b2Vec2(w, h);
    pendingShape.points[3] = b2Vec2(-w, h);
}

void CPhysicsWorld::SetParticleGroupPolygon()
{
    // The point count goes back to 0, so the points must be added after this call. With fewer than
    // 3 of them EndParticleGroup passes no shape.
    pendingShape = SPhysicsPendingParticleShape();
    pendingShape.kind = kPhysicsParticleShapePolygon;
}

void CPhysicsWorld::AddParticleGroupPoint(float x, float y)
{
    // Points are dropped silently when the shape is a circle or none, or once the array is full.
    // After a box there is room for 4 more.
    if (pendingShape.kind != kPhysicsParticleShapePolygon || pendingShape.pointCount >= kPhysicsPolygonPoints) return;
    pendingShape.points[pendingShape.pointCount++] = b2Vec2(x * pixelToMetres, y * pixelToMetres);
}

int32_t CPhysicsWorld::EndParticleGroup()
{
    // Both shapes are declared at function level because def.shape points at one of them, which
    // must still exist when CreateParticleGroup reads it.
    b2CircleShape circle;
    b2PolygonShape polygon;
    // Working on a copy keeps the address of a local shape out of pendingGroup, which outlives
    // this call and may be used again.
    SPhysicsParticleGroupDef def = pendingGroup;
    def.shape = nullptr;
    if (pendingShape.kind == kPhysicsParticleShapeCircle) {
        circle.m_radius = pendingShape.radius;
        def.shape = &circle;
    } else if (pendingShape.kind == kPhysicsParticleShapePolygon && pendingShape.pointCount >= 3 &&
               Physics_PolygonHullValid(pendingShape.points, pendingShape.pointCount)) {
        // Points without a hull make a group of no particles.
        polygon.Set(pendingShape.points, pendingShape.pointCount);
        def.shape = &polygon;
    }
    // The library world is locked while it steps, for example during contact callbacks, and no
    // group is made then. The description remains, so the call can be repeated later.
    if (world->IsLocked()) return -1;
    // This must come before the creation: a new group could receive a freed group's address, and a
    // stale entry would then seem to hold it. It also frees entries for the search below.
    ForgetFreedGroups(particles, particleGroups);
    CPhysicsParticleGroup* group = particles.CreateParticleGroup(def);
    if (group == nullptr) return -1;
    // The entry is looked for only once the group exists, so a failed creation does not grow the
    // table.
    const int32_t slot = FindFreeParticleGroupSlot();
    particleGroups[size_t(slot)] = group;
    return slot;
}

void CPhysicsWorld::JoinParticleGroups(int32_t a, int32_t b)
{
    CPhysicsParticleGroup* first = GetParticleGroup(a);
    CPhysicsParticleGroup* second = GetParticleGroup(b);
    // Joining a group with itself would leave its entry empty and lose it.
    if (first == nullptr || second == nullptr || first == second) return;
    particles.JoinParticleGroups(first, second);
    // The particles of b now belong to a's group, which keeps its index; b's entry becomes free
    // for a later group.
    particleGroups[size_t(b)] = nullptr;
}

void CPhysicsWorld::DeleteParticleGroup(int32_t index)
{
    CPhysicsParticleGroup* group = GetParticleGroup(index);
    if (group == nullptr) return;
    particles.DestroyParticlesInGroup(group);
    // Emptied at once, so the next EndParticleGroup may reuse the index. A script that keeps an
    // old index can then reach a different group.
    particleGroups[size_t(index)] = nullptr;
}

int32_t CPhysicsWorld::GetParticleGroupCount(int32_t group)
{
    const CPhysicsParticleGroup* found = GetParticleGroup(group);
    return found != nullptr ? found->GetParticleCount() : 0;
}

// The query runs only on a group that was found, so the lambdas below need no null check. The
// template is defined in this source file, so its callers have to be here too.
template <typename F>
float CPhysicsWorld::GroupQuery(int32_t group, F&& query)
{
    const CPhysicsParticleGroup* found = GetParticleGroup(group);
    return found != nullptr ? query(*found) : 0.0f;
}

float CPhysicsWorld::GetParticleGroupMass(int32_t group)
{
    // Mass, like the inertia below, is returned in the library's units with no pixel conversion.
    return GroupQuery(group, [](const CPhysicsParticleGroup& g) { return g.GetMass(); });
}

float CPhysicsWorld::GetParticleGroupInertia(int32_t group)
{
    return GroupQuery(group, [](const CPhysicsParticleGroup& g) { return g.GetInertia(); });
}

float CPhysicsWorld::GetParticleGroupCentreX(int32_t group)
{
    // Multiplying by the inverse scale undoes the conversion made on the way in: at 0.1, 5 world
    // units become 50 pixels.
    return GroupQuery(group, [this](const CPhysicsParticleGroup& g) { return g.GetCenter().x * (1.0f / pixelToMetres); });
}

float CPhysicsWorld::GetParticleGroupCentreY(int32_t group)
{
    return GroupQuery(group, [this](const CPhysicsParticleGroup& g) { return g.GetCenter().y * (1.0f / pixelToMetres); });
}

float CPhysicsWorld::GetParticleGroupVelX(int32_t group)
{
    return GroupQuery(group,
                      [this](const CPhysicsParticleGroup& g) { return g.GetLinearVelocity().x * (1.0f / pixelToMetres); });
}

float CPhysicsWorld::GetParticleGroupVelY(int32_t group)
{
    return GroupQuery(group,
                      [this](const CPhysicsParticleGroup& g) { return g.GetLinearVelocity().y * (1.0f / pixelToMetres); });
}

float CPhysicsWorld::GetParticleGroupAngVel(int32_t group)
{
    // Radians a second back to degrees a second, the reverse of what BeginParticleGroup does to
    // the angular speed.
    return GroupQuery(group,
                      [](const CPhysicsParticleGroup& g) { return g.GetAngularVelocity() * kPhysicsRadiansToDegrees; });
}

float CPhysicsWorld::GetParticleGroupX(int32_t group)
{
    return GroupQuery(group, [this](const CPhysicsParticleGroup& g) { return g.GetPosition().x * (1.0f / pixelToMetres); });
}

float CPhysicsWorld::GetParticleGroupY(int32_t group)
{
    return GroupQuery(group, [this](const CPhysicsParticleGroup& g) { return g.GetPosition().y * (1.0f / pixelToMetres); });
}

float CPhysicsWorld::GetParticleGroupAngle(int32_t group)
{
    return GroupQuery(group, [](const CPhysicsParticleGroup& g) { return g.GetAngle() * kPhysicsRadiansToDegrees; });
}

// ============================================================== records ===

void CPhysicsWorld::WriteParticleData(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end)
{
    const int32_t count = particles.GetParticleCount();
    // A range that does not fit is refused whole, not trimmed: with 10 particles, 3 to 10 is
    // written and 3 to 11 is not. The first index must name an existing particle, so a world
    // without particles writes nothing.
    if (buffer == nullptr || first < 0 || first >= count || end < first || end > count) return;
    const float inverse = 1.0f / pixelToMetres;
    // Remembered so that the final seek can return to it; the caller can then read the records
    // without seeking first.
    const int32_t start = buffer->position;
    // These buffers run in parallel: element i of each belongs to the same particle.
    const uint32_t* particleFlags = particles.GetFlagsBuffer();
    const b2Vec2* positions = particles.GetPositionBuffer();
    const b2Vec2* velocities = particles.GetVelocityBuffer();
    const SPhysicsParticleColour* colours = particles.GetColourBuffer();
    const int32_t* userValues = particles.GetUserDataBuffer();
    for (int32_t i = first; i < end; ++i) {
        if ((flags & kRecordFlags) != 0) WriteNumber(buffer, BUFFER_U32, particleFlags[i]);
        if ((flags & kRecordPosition) != 0) {
            WriteNumber(buffer, BUFFER_F32, positions[i].x * inverse);
            WriteNumber(buffer, BUFFER_F32, positions[i].y * inverse);
        }
        if ((flags & kRecordVelocity) != 0) {
            WriteNumber(buffer, BUFFER_F32, velocities[i].x * inverse);
            WriteNumber(buffer, BUFFER_F32, velocities[i].y * inverse);
        }
        if ((flags & kRecordColour) != 0) {
            const SPhysicsParticleColour& c = colours[i];
            // Alpha fills the top byte, then r, g and b: a = 255, r = 1, g = 2, b = 3 gives
            // 0xFF010203. The casts come before the shifts because a byte promotes to signed int,
            // where 255 << 24 does not fit.
            WriteNumber(buffer, BUFFER_U32, double(uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b));
        }
        if ((flags & kRecordCategory) != 0) WriteNumber(buffer, BUFFER_S32, userValues[i]);
    }
    // As the position returns to the start, a second call without a seek in between writes over
    // these records.
    buffer->Seek(BUFFER_SEEK_START, start);
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t flags)
{
    WriteParticleData(buffer, flags, 0, particles.GetParticleCount());
}

void CPhysicsWorld::GetParticleDataParticle(int32_t index, IBuffer* buffer, uint32_t flags)
{
    // INT32_MAX is turned away here because index + 1 would overflow. Other indices past the last
    // particle are refused by WriteParticleData.
    if (index < 0 || index == INT32_MAX) return;
    WriteParticleData(buffer, flags, index, index + 1);
}

void CPhysicsWorld::GetParticleGroupData(int32_t group, IBuffer* buffer, uint32_t flags)
{
    const CPhysicsParticleGroup* found = GetParticleGroup(group);
    if (found == nullptr) return;
    // A group's particles lie next to each other in the buffers, so a start and a count describe
    // them: index 40 with 12 particles gives the range 40 to 52, the end not included.
    WriteParticleData(buffer, flags, found->GetBufferIndex(), found->GetBufferIndex() + found->GetParticleCount());
}
