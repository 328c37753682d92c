#include "Physics/PhysicsParticles.h"

#include <algorithm>
#include <cmath>

#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsChecks.h"

namespace {

bool DefinitionValid(const SPhysicsParticleDef& def)
{
    return Physics_IsPoint(def.position) && Physics_IsMagnitude(def.velocity.x) &&
           Physics_IsMagnitude(def.velocity.y);
}

// Grid cells are one diameter wide; cell coordinates are kept within
// 2^30 either side so that neighbours never wrap.
constexpr float kCellLimit = 1073741824.0f;
constexpr int64_t kCellBias = int64_t(1) << 31;

int64_t CellOf(float value, float inverseDiameter)
{
    const float cell = std::floor(value * inverseDiameter);
    return int64_t(std::clamp(cell, -kCellLimit, kCellLimit));
}

// Rows first, so a cell's right neighbour and the row below follow it in
// tag order.
uint64_t TagOf(int64_t cx, int64_t cy)
{
    return uint64_t(cy + kCellBias) << 32 | uint64_t(cx + kCellBias);
}

} // namespace

// ============================================================== groups ===

float CPhysicsParticleGroup::GetMass() const
{
    return float(count) * system->GetParticleMass();
}

b2Vec2 CPhysicsParticleGroup::GetCenter() const
{
    if (count == 0) return b2Vec2(0.0f, 0.0f);
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = first; i < first + count; ++i) sum += system->positions[size_t(i)];
    return (1.0f / float(count)) * sum;
}

b2Vec2 CPhysicsParticleGroup::GetLinearVelocity() const
{
    if (count == 0) return b2Vec2(0.0f, 0.0f);
    b2Vec2 sum(0.0f, 0.0f);
    for (int32_t i = first; i < first + count; ++i) sum += system->velocities[size_t(i)];
    return (1.0f / float(count)) * sum;
}

float CPhysicsParticleGroup::GetInertia() const
{
    const b2Vec2 centre = GetCenter();
    float sum = 0.0f;
    for (int32_t i = first; i < first + count; ++i) sum += (system->positions[size_t(i)] - centre).LengthSquared();
    return system->GetParticleMass() * sum;
}

float CPhysicsParticleGroup::GetAngularVelocity() const
{
    const float inertia = GetInertia();
    if (!(inertia > 0.0f)) return 0.0f;
    const b2Vec2 centre = GetCenter();
    float moment = 0.0f;
    for (int32_t i = first; i < first + count; ++i)
        moment += b2Cross(system->positions[size_t(i)] - centre, system->velocities[size_t(i)]);
    return system->GetParticleMass() * moment / inertia;
}

// ============================================================== system ===

CPhysicsParticleSystem::~CPhysicsParticleSystem()
{
    for (CPhysicsParticleGroup* group : groups) delete group;
}

float CPhysicsParticleSystem::GetParticleMass() const
{
    const float stride = GetParticleStride();
    return density * stride * stride;
}

void CPhysicsParticleSystem::SetRadius(float value)
{
    if (PHYSICS_CHECK(value >= kPhysicsMinParticleRadius && value <= kPhysicsMaxCoordinate)) radius = value;
}

void CPhysicsParticleSystem::SetDensity(float value)
{
    if (PHYSICS_CHECK(Physics_IsAmount(value))) density = value;
}

void CPhysicsParticleSystem::SetDamping(float value)
{
    if (PHYSICS_CHECK(Physics_IsAmount(value))) damping = value;
}

void CPhysicsParticleSystem::SetGravityScale(float value)
{
    if (PHYSICS_CHECK(Physics_IsMagnitude(value))) gravityScale = value;
}

void CPhysicsParticleSystem::Append(const SPhysicsParticleDef& def, CPhysicsParticleGroup* group)
{
    flags.push_back(def.flags);
    positions.push_back(def.position);
    velocities.push_back(def.velocity);
    colours.push_back(def.colour);
    userData.push_back(def.userData);
    owners.push_back(group);
}

int32_t CPhysicsParticleSystem::CreateParticle(const SPhysicsParticleDef& def)
{
    const int32_t count = GetParticleCount();
    if ((maxCount > 0 && count >= maxCount) || !PHYSICS_CHECK(count < kPhysicsParticleLimit)) return -1;
    if (!PHYSICS_CHECK(DefinitionValid(def))) return -1;
    Append(def, nullptr);
    return count;
}

void CPhysicsParticleSystem::DestroyParticle(int32_t index)
{
    if (index >= 0 && index < GetParticleCount()) flags[size_t(index)] |= kPhysicsParticleFlagZombie;
}

int32_t CPhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform)
{
    int32_t destroyed = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & kPhysicsParticleFlagZombie) != 0 || !shape.TestPoint(transform, positions[i])) continue;
        flags[i] |= kPhysicsParticleFlagZombie;
        ++destroyed;
    }
    return destroyed;
}

// ------------------------------------------------------------- lattices

CPhysicsParticleGroup* CPhysicsParticleSystem::CreateParticleGroup(const SPhysicsParticleGroupDef& def)
{
    if (!PHYSICS_CHECK(Physics_IsPoint(def.position) && Physics_IsMagnitude(def.angle) &&
                       Physics_IsMagnitude(def.linearVelocity.x) && Physics_IsMagnitude(def.linearVelocity.y) &&
                       Physics_IsMagnitude(def.angularVelocity)))
        return nullptr;
    b2Transform identity;
    identity.SetIdentity();
    b2AABB box = {b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f)};
    const float stride = GetParticleStride();
    if (def.shape != nullptr) {
        def.shape->ComputeAABB(&box, identity, 0);
        const double columns = std::ceil(double(box.upperBound.x - box.lowerBound.x) / stride) + 1.0;
        const double rows = std::ceil(double(box.upperBound.y - box.lowerBound.y) / stride) + 1.0;
        if (!PHYSICS_CHECK(columns * rows <= double(kPhysicsParticleLimit - GetParticleCount()))) return nullptr;
        // Every stride must move the walk on, however far out the box lies.
        const float far = std::max(std::max(std::fabs(box.lowerBound.x), std::fabs(box.upperBound.x)),
                                   std::max(std::fabs(box.lowerBound.y), std::fabs(box.upperBound.y)));
        if (!PHYSICS_CHECK(far + stride > far)) return nullptr;
    }
    auto* group = new CPhysicsParticleGroup();
    group->system = this;
    group->first = GetParticleCount();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->userData = def.userData;
    group->destroyAutomatically = def.destroyAutomatically;
    group->transform.Set(def.position, def.angle);
    group->angle = def.angle;
    groups.push_back(group);
    if (def.shape == nullptr) return group;
    // The lattice walks the shape's box from whole strides below it, as
    // floats accumulate; each point the shape holds becomes a particle.
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
        for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
            const b2Vec2 local(x, y);
            if (!def.shape->TestPoint(identity, local)) continue;
            if (maxCount > 0 && GetParticleCount() >= maxCount) break;
            SPhysicsParticleDef particle;
            particle.flags = def.flags;
            particle.position = b2Mul(group->transform, local);
            particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
            particle.colour = def.colour;
            particle.userData = def.userData;
            Append(particle, group);
            ++group->count;
        }
    }
    return group;
}

// ------------------------------------------------------------- ordering

void CPhysicsParticleSystem::RecomputeRanges()
{
    for (CPhysicsParticleGroup* group : groups) group->count = 0;
    for (size_t i = 0; i < owners.size(); ++i) {
        CPhysicsParticleGroup* group = owners[i];
        if (group == nullptr) continue;
        if (group->count == 0) group->first = int32_t(i);
        ++group->count;
    }
    for (CPhysicsParticleGroup* group : groups)
        if (group->count == 0) group->first = GetParticleCount();
}

namespace {

template <typename T>
void Permute(std::vector<T>& values, const std::vector<int32_t>& order)
{
    std::vector<T> out;
    out.reserve(order.size());
    for (int32_t from : order) out.push_back(values[size_t(from)]);
    values.swap(out);
}

} // namespace

void CPhysicsParticleSystem::Reorder(const std::vector<int32_t>& order)
{
    Permute(flags, order);
    Permute(positions, order);
    Permute(velocities, order);
    Permute(colours, order);
    Permute(userData, order);
    Permute(owners, order);
    RecomputeRanges();
}

void CPhysicsParticleSystem::FreeGroup(CPhysicsParticleGroup* group)
{
    groups.erase(std::find(groups.begin(), groups.end(), group));
    delete group;
}

void CPhysicsParticleSystem::JoinParticleGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b)
{
    if (a == nullptr || b == nullptr || a == b) return;
    for (int32_t i = b->first; i < b->first + b->count; ++i) owners[size_t(i)] = a;
    if (a->count > 0 && b->count > 0) {
        const int32_t aEnd = a->first + a->count;
        std::vector<int32_t> order;
        order.reserve(owners.size());
        for (int32_t i = 0; i < GetParticleCount(); ++i) {
            if (i >= b->first && i < b->first + b->count) continue;
            order.push_back(i);
            if (i == aEnd - 1)
                for (int32_t j = b->first; j < b->first + b->count; ++j) order.push_back(j);
        }
        FreeGroup(b);
        Reorder(order);
        return;
    }
    FreeGroup(b);
    RecomputeRanges();
}

void CPhysicsParticleSystem::DestroyParticlesInGroup(CPhysicsParticleGroup* group)
{
    if (group == nullptr) return;
    for (int32_t i = group->first; i < group->first + group->count; ++i) flags[size_t(i)] |= kPhysicsParticleFlagZombie;
    group->toBeDestroyed = true;
    if (group->count == 0) FreeGroup(group);
}

void CPhysicsParticleSystem::Compact()
{
    std::vector<int32_t> keep;
    for (size_t i = 0; i < flags.size(); ++i)
        if ((flags[i] & kPhysicsParticleFlagZombie) == 0) keep.push_back(int32_t(i));
    if (keep.size() == flags.size()) return;
    Reorder(keep);
    for (size_t n = groups.size(); n-- > 0;)
        if (groups[n]->toBeDestroyed && groups[n]->count == 0) FreeGroup(groups[n]);
}

bool CPhysicsParticleSystem::Validate() const
{
    const size_t n = flags.size();
    if (positions.size() != n || velocities.size() != n || colours.size() != n || userData.size() != n ||
        owners.size() != n)
        return false;
    for (const CPhysicsParticleGroup* group : groups) {
        if (group->count < 0 || (group->count > 0 && (group->first < 0 || size_t(group->first + group->count) > n)))
            return false;
        for (int32_t i = group->first; i < group->first + group->count; ++i)
            if (owners[size_t(i)] != group) return false;
    }
    for (const CPhysicsParticleGroup* owner : owners)
        if (owner != nullptr && std::find(groups.begin(), groups.end(), owner) == groups.end()) return false;
    size_t owned = 0;
    for (const CPhysicsParticleGroup* group : groups) owned += size_t(group->count);
    return owned == n - size_t(std::count(owners.begin(), owners.end(), nullptr));
}

// =============================================================== the step

void CPhysicsParticleSystem::Step(b2World* world, float dt)
{
    Compact();
    if (flags.empty() || !(dt > 0.0f)) return;
    const b2Vec2 gravity = gravityScale * world->GetGravity();
    const float dampingFactor = 1.0f / (1.0f + dt * damping);
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & kPhysicsParticleFlagWall) != 0) continue;
        b2Vec2& v = velocities[i];
        v = dampingFactor * (v + dt * gravity);
    }
    FindContacts();
    StopClosing();
    MoveRigidGroups();
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & kPhysicsParticleFlagWall) != 0) continue;
        const b2Vec2 moved = positions[i] + dt * velocities[i];
        if (Physics_IsPoint(moved) && Physics_IsMagnitude(velocities[i].x) && Physics_IsMagnitude(velocities[i].y)) {
            positions[i] = moved;
            continue;
        }
        // Carried out of the checked range: it leaves with the next step.
        flags[i] |= kPhysicsParticleFlagZombie;
        velocities[i].SetZero();
    }
    Separate(dt);
    PushOutOfFixtures(world);
}

// Pairs closer than one diameter, through the particles sorted by grid
// cell: each particle meets the rest of its cell and the cell to its
// right, then the three cells below. Pairs of two wall particles are left
// out: neither moves.
void CPhysicsParticleSystem::FindContacts()
{
    const float diameter = 2.0f * radius;
    const float inverseDiameter = 1.0f / diameter;
    const size_t n = flags.size();
    proxies.resize(n);
    for (size_t i = 0; i < n; ++i)
        proxies[i] = {TagOf(CellOf(positions[i].x, inverseDiameter), CellOf(positions[i].y, inverseDiameter)),
                      int32_t(i)};
    std::sort(proxies.begin(), proxies.end(), [](const SProxy& a, const SProxy& b) {
        return a.tag < b.tag || (a.tag == b.tag && a.index < b.index);
    });
    contacts.clear();
    auto meet = [&](int32_t i, int32_t j) {
        if (b2DistanceSquared(positions[size_t(i)], positions[size_t(j)]) >= diameter * diameter) return;
        if ((flags[size_t(i)] & flags[size_t(j)] & kPhysicsParticleFlagWall) != 0) return;
        contacts.push_back({std::min(i, j), std::max(i, j)});
    };
    const auto tagBelow = [](const SProxy& proxy, uint64_t tag) { return proxy.tag < tag; };
    for (size_t a = 0; a < n; ++a) {
        const uint64_t tag = proxies[a].tag;
        size_t b = a + 1;
        for (; b < n && proxies[b].tag <= tag + 1; ++b) meet(proxies[a].index, proxies[b].index);
        const uint64_t below = tag + (uint64_t(1) << 32);
        auto c = std::lower_bound(proxies.begin() + ptrdiff_t(b), proxies.end(), below - 1, tagBelow);
        for (; c != proxies.end() && c->tag <= below + 1; ++c) meet(proxies[a].index, c->index);
    }
}

// The shares of a push that each end of a pair takes: half each, all of
// it when the other end is a wall particle.
void CPhysicsParticleSystem::Shares(int32_t i, int32_t j, float* shareI, float* shareJ) const
{
    const bool wallI = (flags[size_t(i)] & kPhysicsParticleFlagWall) != 0;
    const bool wallJ = (flags[size_t(j)] & kPhysicsParticleFlagWall) != 0;
    *shareI = wallI ? 0.0f : wallJ ? 1.0f : 0.5f;
    *shareJ = wallJ ? 0.0f : wallI ? 1.0f : 0.5f;
}

// The normal from i to j; coincident particles part along x.
b2Vec2 CPhysicsParticleSystem::NormalOf(int32_t i, int32_t j, float* distance) const
{
    const b2Vec2 d = positions[size_t(j)] - positions[size_t(i)];
    *distance = d.Length();
    return *distance > b2_epsilon ? (1.0f / *distance) * d : b2Vec2(1.0f, 0.0f);
}

// Touching particles lose their closing speed along the line between
// them, equal and opposite, so a heap comes to rest.
void CPhysicsParticleSystem::StopClosing()
{
    for (const SContact& contact : contacts) {
        float distance, shareI, shareJ;
        const b2Vec2 normal = NormalOf(contact.i, contact.j, &distance);
        const float closing = b2Dot(velocities[size_t(contact.j)] - velocities[size_t(contact.i)], normal);
        if (closing >= 0.0f) continue;
        Shares(contact.i, contact.j, &shareI, &shareJ);
        velocities[size_t(contact.i)] += (shareI * closing) * normal;
        velocities[size_t(contact.j)] -= (shareJ * closing) * normal;
    }
}

// Overlapping particles are moved apart by a share of their overlap, pair
// after pair for a few rounds, and their speeds follow the moves (a move
// of d in a step of dt is a speed of d / dt): a heap at rest keeps its
// places and so has no speed left, while the pushes stay equal and
// opposite.
void CPhysicsParticleSystem::Separate(float dt)
{
    const float diameter = 2.0f * radius;
    const float inverseDt = 1.0f / dt;
    for (int32_t round = 0; round < kPhysicsParticleIterations; ++round) {
        for (const SContact& contact : contacts) {
            float distance, shareI, shareJ;
            const b2Vec2 normal = NormalOf(contact.i, contact.j, &distance);
            if (distance >= diameter) continue;
            Shares(contact.i, contact.j, &shareI, &shareJ);
            const b2Vec2 move = (kPhysicsParticleRepulsion * (diameter - distance)) * normal;
            positions[size_t(contact.i)] -= shareI * move;
            positions[size_t(contact.j)] += shareJ * move;
            velocities[size_t(contact.i)] -= (shareI * inverseDt) * move;
            velocities[size_t(contact.j)] += (shareJ * inverseDt) * move;
        }
    }
}

void CPhysicsParticleSystem::MoveRigidGroups()
{
    for (CPhysicsParticleGroup* group : groups) {
        if ((group->groupFlags & kPhysicsParticleGroupFlagRigid) == 0 || group->count == 0) continue;
        const b2Vec2 centre = group->GetCenter();
        const b2Vec2 velocity = group->GetLinearVelocity();
        const float spin = group->GetAngularVelocity();
        for (int32_t i = group->first; i < group->first + group->count; ++i)
            if ((flags[size_t(i)] & kPhysicsParticleFlagWall) == 0)
                velocities[size_t(i)] = velocity + b2Cross(spin, positions[size_t(i)] - centre);
    }
}

namespace {

// One particle against the fixtures under its box.
class CPushOut : public b2QueryCallback {
public:
    CPushOut(b2Vec2* position, b2Vec2* velocity, float radius) : m_position(position), m_velocity(velocity)
    {
        m_circle.m_radius = radius;
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->IsSensor()) return true;
        const b2Shape* shape = fixture->GetShape();
        const b2Transform& xfA = fixture->GetBody()->GetTransform();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child) Collide(shape, child, xfA);
        return true;
    }

private:
    void Collide(const b2Shape* shape, int32_t child, const b2Transform& xfA)
    {
        b2Transform xfB;
        xfB.Set(*m_position, 0.0f);
        b2Manifold manifold;
        manifold.pointCount = 0;
        switch (shape->GetType()) {
        case b2Shape::e_circle:
            b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shape), xfA, &m_circle, xfB);
            break;
        case b2Shape::e_polygon:
            b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), xfA, &m_circle, xfB);
            break;
        case b2Shape::e_edge:
            b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shape), xfA, &m_circle, xfB);
            break;
        case b2Shape::e_chain: {
            b2EdgeShape edge;
            static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
            b2CollideEdgeAndCircle(&manifold, &edge, xfA, &m_circle, xfB);
            break;
        }
        default: return;
        }
        if (manifold.pointCount == 0) return;
        b2WorldManifold world;
        world.Initialize(&manifold, xfA, shape->m_radius, xfB, m_circle.m_radius);
        if (!(world.separations[0] < 0.0f)) return;
        *m_position -= world.separations[0] * world.normal;
        const float into = b2Dot(*m_velocity, world.normal);
        if (into < 0.0f) *m_velocity -= into * world.normal;
    }

    b2Vec2* m_position;
    b2Vec2* m_velocity;
    b2CircleShape m_circle;
};

} // namespace

void CPhysicsParticleSystem::PushOutOfFixtures(b2World* world)
{
    if (world->GetBodyCount() == 0) return;
    const b2Vec2 extent(radius, radius);
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & (kPhysicsParticleFlagWall | kPhysicsParticleFlagZombie)) != 0) continue;
        CPushOut push(&positions[i], &velocities[i], radius);
        const b2AABB box = {positions[i] - extent, positions[i] + extent};
        world->QueryAABB(&push, box);
    }
}
