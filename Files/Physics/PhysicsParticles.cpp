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
    lifetimes.push_back(def.lifetime > 0.0f ? def.lifetime : 0.0f);
    births.push_back(nextBirth++);
}

int32_t CPhysicsParticleSystem::CreateParticle(const SPhysicsParticleDef& def)
{
    if (!PHYSICS_CHECK(DefinitionValid(def)) || !(def.lifetime == def.lifetime)) return -1;
    if (maxCount > 0 && GetParticleCount() >= maxCount) DestroyOldest();
    const int32_t count = GetParticleCount();
    if ((maxCount > 0 && count >= maxCount) || !PHYSICS_CHECK(count < kPhysicsParticleLimit)) return -1;
    Append(def, nullptr);
    return count;
}

// Makes room in a full system: the oldest particle leaves now (reported
// as any other), with the particles already marked.
void CPhysicsParticleSystem::DestroyOldest()
{
    int32_t oldest = -1;
    for (size_t i = 0; i < births.size(); ++i)
        if ((flags[i] & kPhysicsParticleFlagZombie) == 0 && (oldest < 0 || births[i] < births[size_t(oldest)]))
            oldest = int32_t(i);
    if (oldest >= 0) flags[size_t(oldest)] |= kPhysicsParticleFlagZombie;
    Compact();
}

void CPhysicsParticleSystem::SetParticleLifetime(int32_t index, float seconds)
{
    if (index >= 0 && index < GetParticleCount() && seconds == seconds)
        lifetimes[size_t(index)] = seconds > 0.0f ? seconds : 0.0f;
}

float CPhysicsParticleSystem::GetParticleLifetime(int32_t index) const
{
    return index >= 0 && index < GetParticleCount() ? lifetimes[size_t(index)] : 0.0f;
}

void CPhysicsParticleSystem::AgeParticles(float dt)
{
    for (size_t i = 0; i < lifetimes.size(); ++i) {
        if (lifetimes[i] <= 0.0f) continue;
        lifetimes[i] -= dt;
        if (lifetimes[i] <= 0.0f) {
            lifetimes[i] = 0.0f;
            flags[i] |= kPhysicsParticleFlagZombie;
        }
    }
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
    // Where each lattice point went (-1: outside the shape), for the bonds.
    std::vector<int32_t> grid;
    int32_t columns = 0, rows = 0;
    // The lattice walks the shape's box from whole strides below it, as
    // floats accumulate; each point the shape holds becomes a particle.
    for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride, ++rows) {
        int32_t column = 0;
        for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride, ++column) {
            const b2Vec2 local(x, y);
            grid.push_back(-1);
            if (!def.shape->TestPoint(identity, local)) continue;
            if (maxCount > 0 && GetParticleCount() >= maxCount) continue;
            grid.back() = GetParticleCount();
            SPhysicsParticleDef particle;
            particle.flags = def.flags;
            particle.position = b2Mul(group->transform, local);
            particle.velocity = def.linearVelocity + b2Cross(def.angularVelocity, particle.position - def.position);
            particle.colour = def.colour;
            particle.userData = def.userData;
            Append(particle, group);
            ++group->count;
        }
        columns = column;
    }
    BondLattice(grid, columns, rows, def.flags, def.strength);
    return group;
}

// Spring particles pair with their lattice neighbours across, down and on
// both diagonals of each cell; elastic ones make the two triads of each
// cell.
void CPhysicsParticleSystem::BondLattice(const std::vector<int32_t>& grid, int32_t columns, int32_t rows,
                                         uint32_t particleFlags, float strength)
{
    const bool spring = (particleFlags & kPhysicsParticleFlagSpring) != 0;
    const bool elastic = (particleFlags & kPhysicsParticleFlagElastic) != 0;
    if ((!spring && !elastic) || columns <= 0 || int64_t(columns) * rows != int64_t(grid.size())) return;
    auto at = [&](int32_t c, int32_t r) {
        return c < columns && r < rows ? grid[size_t(r) * size_t(columns) + size_t(c)] : -1;
    };
    auto pair = [&](int32_t a, int32_t b) {
        if (a < 0 || b < 0) return;
        pairs.push_back({a, b, particleFlags, strength, b2Distance(positions[size_t(a)], positions[size_t(b)])});
    };
    auto triad = [&](int32_t a, int32_t b, int32_t c) {
        if (a < 0 || b < 0 || c < 0) return;
        const b2Vec2 centre = (1.0f / 3.0f) * (positions[size_t(a)] + positions[size_t(b)] + positions[size_t(c)]);
        triads.push_back({a, b, c, particleFlags, strength, positions[size_t(a)] - centre,
                          positions[size_t(b)] - centre, positions[size_t(c)] - centre});
    };
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t here = at(c, r), right = at(c + 1, r), below = at(c, r + 1), across = at(c + 1, r + 1);
            if (spring) {
                pair(here, right);
                pair(here, below);
                pair(here, across);
                pair(right, below);
            }
            if (elastic) {
                triad(here, right, below);
                triad(right, across, below);
                if (right < 0) triad(here, across, below);
                if (below < 0) triad(here, right, across);
            }
        }
    }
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
    const size_t oldCount = flags.size();
    Permute(flags, order);
    Permute(positions, order);
    Permute(velocities, order);
    Permute(colours, order);
    Permute(userData, order);
    Permute(owners, order);
    Permute(lifetimes, order);
    Permute(births, order);
    staticPressures.clear();
    depthPressures.clear();
    RecomputeRanges();
    std::vector<int32_t> renumber(oldCount, -1);
    for (size_t to = 0; to < order.size(); ++to) renumber[size_t(order[to])] = int32_t(to);
    size_t kept = 0;
    for (const SPair& p : pairs) {
        SPair q = p;
        q.a = renumber[size_t(p.a)];
        q.b = renumber[size_t(p.b)];
        if (q.a >= 0 && q.b >= 0) pairs[kept++] = q;
    }
    pairs.resize(kept);
    kept = 0;
    for (const STriad& t : triads) {
        STriad u = t;
        u.a = renumber[size_t(t.a)];
        u.b = renumber[size_t(t.b)];
        u.c = renumber[size_t(t.c)];
        if (u.a >= 0 && u.b >= 0 && u.c >= 0) triads[kept++] = u;
    }
    triads.resize(kept);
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
    keep.reserve(flags.size());
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & kPhysicsParticleFlagZombie) == 0) {
            keep.push_back(int32_t(i));
            continue;
        }
        if ((flags[i] & kPhysicsParticleFlagDestructionListener) != 0 && destructionListener != nullptr)
            destructionListener->ParticleDestroyed(int32_t(i), userData[i]);
    }
    if (keep.size() == flags.size()) return;
    std::vector<CPhysicsParticleGroup*> held;
    for (CPhysicsParticleGroup* group : groups)
        if (group->count > 0) held.push_back(group);
    Reorder(keep);
    // A group that lost its last particles goes unless it may be empty; one
    // being destroyed goes whatever its flags. A group made empty stays.
    for (CPhysicsParticleGroup* group : held) {
        if (group->count != 0) continue;
        if (group->toBeDestroyed) {
            FreeGroup(group);
        } else if (group->destroyAutomatically && (group->groupFlags & kPhysicsParticleGroupFlagCanBeEmpty) == 0) {
            freedGroups.push_back(group);
            FreeGroup(group);
        }
    }
}

std::vector<const CPhysicsParticleGroup*> CPhysicsParticleSystem::TakeFreedGroups()
{
    std::vector<const CPhysicsParticleGroup*> out;
    out.swap(freedGroups);
    return out;
}

bool CPhysicsParticleSystem::HoldsGroup(const CPhysicsParticleGroup* group) const
{
    return group != nullptr && std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool CPhysicsParticleSystem::Validate() const
{
    const size_t n = flags.size();
    if (positions.size() != n || velocities.size() != n || colours.size() != n || userData.size() != n ||
        owners.size() != n || lifetimes.size() != n || births.size() != n)
        return false;
    for (const SPair& p : pairs)
        if (p.a < 0 || p.b < 0 || size_t(p.a) >= n || size_t(p.b) >= n) return false;
    for (const STriad& t : triads)
        if (t.a < 0 || t.b < 0 || t.c < 0 || size_t(t.a) >= n || size_t(t.b) >= n || size_t(t.c) >= n) return false;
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

namespace {

// The weight past which a particle has pressure: particles packed as
// closely as the least spacing allows (six neighbours at 0.75 diameter)
// weigh 1.5, so still water is not pushed against its own spacing.
constexpr float kRestWeight = 1.5f;
// Pairs closer than this many diameters are moved apart after the move,
// whatever the pressure: deep water does not collapse.
constexpr float kMinSpacing = 0.75f;
constexpr int32_t kSeparationRounds = 4;
// Rounds of the spring and elastic solvers a step: each works on the
// positions the last left, so a bonded heap carries its own weight.
constexpr int32_t kBondRounds = 4;
// A particle's pressure is held below this many times the critical speed's
// worth, so that a particle squeezed into its neighbours cannot shoot out.
constexpr float kMaxPressure = 0.1f;
// Static pressure, found by relaxing a still heap, may carry its whole
// weight.
constexpr float kMaxStaticPressure = 1.0f;
// A particle whose centre lies within this many radii of a fixture's
// surface rests on it.
constexpr float kTouching = 1.1f;
// Rounds of the depth pressure's relaxation a step, and the least weight
// a touching pair counts with in it.
constexpr int32_t kDepthRounds = 4;
constexpr float kLeastWeight = 0.05f;

bool Has(uint32_t flags, uint32_t flag) { return (flags & flag) != 0; }

// Where a fixture's child and a circle of radius at the point meet: the
// distance from the point to the fixture's surface, the surface point and
// the normal from the fixture to the point. False when further than the
// radius.
bool Touch(const b2Shape* shape, int32_t child, const b2Transform& xf, const b2Vec2& point, float reach,
           float* distance, b2Vec2* surface, b2Vec2* normal)
{
    b2CircleShape circle;
    circle.m_radius = reach;
    b2Transform at;
    at.Set(point, 0.0f);
    b2Manifold manifold;
    manifold.pointCount = 0;
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        b2CollideCircles(&manifold, static_cast<const b2CircleShape*>(shape), xf, &circle, at);
        break;
    case b2Shape::e_polygon:
        b2CollidePolygonAndCircle(&manifold, static_cast<const b2PolygonShape*>(shape), xf, &circle, at);
        break;
    case b2Shape::e_edge:
        b2CollideEdgeAndCircle(&manifold, static_cast<const b2EdgeShape*>(shape), xf, &circle, at);
        break;
    case b2Shape::e_chain: {
        b2EdgeShape edge;
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
        b2CollideEdgeAndCircle(&manifold, &edge, xf, &circle, at);
        break;
    }
    default: return false;
    }
    if (manifold.pointCount == 0) return false;
    b2WorldManifold world;
    world.Initialize(&manifold, xf, shape->m_radius, at, reach);
    if (!(world.separations[0] < 0.0f)) return false;
    *distance = world.separations[0] + reach;
    *normal = world.normal;
    *surface = point - *distance * world.normal;
    return true;
}

} // namespace

void CPhysicsParticleSystem::Step(b2World* world, float dt)
{
    if (dt > 0.0f) AgeParticles(dt);
    Compact();
    if (flags.empty() || !(dt > 0.0f)) return;
    const b2Vec2 gravity = gravityScale * world->GetGravity();
    for (size_t i = 0; i < flags.size(); ++i) {
        if (Has(flags[i], kPhysicsParticleFlagWall))
            velocities[i].SetZero();
        else
            velocities[i] += dt * gravity;
    }
    LimitSpeeds(dt);
    FindContacts();
    FindBodyContacts(world);
    uint32_t present = 0;
    for (uint32_t f : flags) present |= f;
    for (const CPhysicsParticleGroup* group : groups) present |= group->groupFlags << 24;
    if (Has(present, kPhysicsParticleFlagStaticPressure))
        SolveStaticPressure(gravity, dt);
    else
        staticPressures.clear();
    bool dynamic = false;
    for (const SBodyContact& c : bodyContacts) dynamic = dynamic || c.body->GetType() == b2_dynamicBody;
    if (dynamic)
        SolveDepthPressure(gravity);
    else
        depthPressures.clear();
    SolvePressure(dt);
    SolvePairFlags(dt, present);
    SolveDamping();
    for (int32_t round = 0; round < kBondRounds && !(pairs.empty() && triads.empty()); ++round) {
        SolveSprings(dt);
        SolveElastic(dt);
    }
    if (Has(present, kPhysicsParticleFlagColourMixing)) SolveColourMixing();
    LimitSpeeds(dt);
    MoveRigidGroups(dt);
    if (Has(present, kPhysicsParticleFlagBarrier)) {
        SolveBarriers(dt);
        startPositions = positions;
    }
    for (size_t i = 0; i < flags.size(); ++i) {
        if (Has(flags[i], kPhysicsParticleFlagWall)) continue;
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
    PushOutOfFixtures();
    if (Has(present, kPhysicsParticleFlagBarrier)) HoldBarriers();
    for (CPhysicsParticleGroup* group : groups) {
        if (!Has(group->groupFlags, kPhysicsParticleGroupFlagRigid) || group->count == 0) continue;
        group->transform.p = group->GetCenter() + b2Mul(b2Rot(dt * group->rigidSpin), group->rigidOffset);
        group->angle += dt * group->rigidSpin;
        group->transform.q.Set(group->angle);
    }
}

// No particle moves further than one diameter a step.
void CPhysicsParticleSystem::LimitSpeeds(float dt)
{
    const float limit = 2.0f * radius / dt;
    const float limitSquared = limit * limit;
    for (b2Vec2& v : velocities) {
        const float squared = v.LengthSquared();
        if (squared > limitSquared) v *= limit / std::sqrt(squared);
    }
}

// Pairs closer than one diameter, through the particles sorted by grid
// cell: each particle meets the rest of its cell and the cell to its
// right, then the three cells below. Pairs of two wall particles are left
// out (neither moves) unless both are barrier particles.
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
    weights.assign(n, 0.0f);
    contacts.clear();
    const float diameterSquared = diameter * diameter;
    auto meet = [&](int32_t i, int32_t j) {
        const b2Vec2 d = positions[size_t(j)] - positions[size_t(i)];
        const float squared = d.LengthSquared();
        if (squared >= diameterSquared) return;
        const uint32_t both = flags[size_t(i)] & flags[size_t(j)];
        if (Has(both, kPhysicsParticleFlagWall) && !Has(both, kPhysicsParticleFlagBarrier)) return;
        const float distance = std::sqrt(squared);
        const float weight = 1.0f - distance * inverseDiameter;
        weights[size_t(i)] += weight;
        weights[size_t(j)] += weight;
        // Coincident particles part along x.
        const b2Vec2 normal = distance > b2_epsilon ? (1.0f / distance) * d : b2Vec2(1.0f, 0.0f);
        if (i < j)
            contacts.push_back({i, j, weight, normal, flags[size_t(i)] | flags[size_t(j)]});
        else
            contacts.push_back({j, i, weight, -normal, flags[size_t(i)] | flags[size_t(j)]});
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
    // Reactive particles bond with what they touch, once.
    bool reactive = false;
    for (uint32_t f : flags) reactive = reactive || Has(f, kPhysicsParticleFlagReactive);
    if (!reactive) return;
    std::vector<uint64_t> bonded;
    bonded.reserve(pairs.size());
    for (const SPair& p : pairs) bonded.push_back(uint64_t(std::min(p.a, p.b)) << 32 | uint64_t(std::max(p.a, p.b)));
    std::sort(bonded.begin(), bonded.end());
    for (const SContact& c : contacts) {
        if (!Has(c.flags, kPhysicsParticleFlagReactive)) continue;
        const uint64_t key = uint64_t(c.i) << 32 | uint64_t(c.j);
        if (std::binary_search(bonded.begin(), bonded.end(), key)) continue;
        pairs.push_back({c.i, c.j, c.flags | kPhysicsParticleFlagSpring, 1.0f,
                         b2Distance(positions[size_t(c.i)], positions[size_t(c.j)])});
    }
}

namespace {

// Collects what fixtures a particle reaches.
class CFixtureQuery : public b2QueryCallback {
public:
    CFixtureQuery(const b2Vec2& point, float reach) : m_point(point), m_reach(reach) {}

    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->IsSensor()) return true;
        const b2Shape* shape = fixture->GetShape();
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        for (int32_t child = 0; child < shape->GetChildCount(); ++child) {
            SFound found;
            found.body = fixture->GetBody();
            if (Touch(shape, child, xf, m_point, m_reach, &found.distance, &found.surface, &found.normal))
                m_found.push_back(found);
        }
        return true;
    }

    struct SFound {
        b2Body* body;
        float distance;
        b2Vec2 surface;
        b2Vec2 normal;
    };
    std::vector<SFound> m_found;

private:
    b2Vec2 m_point;
    float m_reach;
};

} // namespace

// Each particle's fixtures within one radius count as a neighbour seen in
// a mirror (weight 1 - distance / radius); those it could reach in this
// step are kept for the collision at weight 0. The surface point and
// normal are kept as a plane for the push out after the move: the bodies
// have already moved for this step.
void CPhysicsParticleSystem::FindBodyContacts(b2World* world)
{
    bodyContacts.clear();
    if (world->GetBodyCount() == 0) return;
    const float reach = 2.0f * radius;
    const b2Vec2 extent(reach, reach);
    CFixtureQuery query(b2Vec2(0.0f, 0.0f), reach);
    for (size_t i = 0; i < flags.size(); ++i) {
        if (Has(flags[i], kPhysicsParticleFlagWall)) continue;
        query = CFixtureQuery(positions[i], reach);
        const b2AABB box = {positions[i] - extent, positions[i] + extent};
        world->QueryAABB(&query, box);
        for (const CFixtureQuery::SFound& found : query.m_found) {
            const float weight = std::max(0.0f, 1.0f - found.distance / radius);
            weights[i] += weight;
            bodyContacts.push_back({int32_t(i), found.body, weight, found.normal, found.surface});
        }
    }
}

// A push's share for a particle: none for a wall particle, which stands
// as if of infinite mass.
float CPhysicsParticleSystem::Share(int32_t i) const
{
    return Has(flags[size_t(i)], kPhysicsParticleFlagWall) ? 0.0f : 1.0f;
}

void CPhysicsParticleSystem::ApplyToBody(b2Body* body, const b2Vec2& impulse, const b2Vec2& point)
{
    if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(impulse, point, true);
}

// Static pressure: the pressure a still heap needs to carry its own
// weight, each particle's being its upper neighbours' (against gravity)
// plus the weight of the height between them, so that a heap at rest is
// held up by pressure rather than squeezed until its spacing holds it.
// Particles with nothing above them have none. Each round passes the
// pressure one particle further down, the solve starting from the last
// step's pressures, and the relaxation keeps that share of the old value.
void CPhysicsParticleSystem::SolveStaticPressure(b2Vec2 gravity, float dt)
{
    const size_t n = flags.size();
    if (staticPressures.size() != n) staticPressures.assign(n, 0.0f);
    const float diameter = 2.0f * radius;
    // The pressure difference that holds one particle over another
    // against gravity, per metre of height between them.
    const b2Vec2 perMetre = (strengths.staticPressure * 15.0f * dt * dt / (diameter * diameter)) * gravity;
    const float keep = std::clamp(strengths.staticPressureRelaxation, 0.0f, 1.0f);
    std::vector<float> sums(n), above(n);
    for (int32_t round = 0; round < strengths.staticPressureIterations; ++round) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        std::fill(above.begin(), above.end(), 0.0f);
        for (const SContact& c : contacts) {
            if (!Has(flags[size_t(c.i)] & flags[size_t(c.j)], kPhysicsParticleFlagStaticPressure)) continue;
            // Positive when i lies below j.
            const float rise = b2Dot(perMetre, positions[size_t(c.i)] - positions[size_t(c.j)]);
            const size_t lower = rise > 0.0f ? size_t(c.i) : size_t(c.j);
            const size_t upper = rise > 0.0f ? size_t(c.j) : size_t(c.i);
            sums[lower] += c.weight * (staticPressures[upper] + std::fabs(rise));
            above[lower] += c.weight;
        }
        for (size_t i = 0; i < n; ++i) {
            if (!Has(flags[i], kPhysicsParticleFlagStaticPressure)) continue;
            const float target = above[i] > 0.0f ? sums[i] / above[i] : 0.0f;
            staticPressures[i] = std::min(keep * staticPressures[i] + (1.0f - keep) * target, kMaxStaticPressure);
        }
    }
}

// Each pair is pushed apart by the sum of its ends' pressures times its
// weight, each fixture pushes its particle by the particle's own pressure
// and takes the opposite impulse. Powder particles have no pressure.
void CPhysicsParticleSystem::SolvePressure(float dt)
{
    const size_t n = flags.size();
    const float critical = 2.0f * radius / dt;
    pressures.resize(n);
    const bool statics = staticPressures.size() == n;
    for (size_t i = 0; i < n; ++i) {
        float h = std::min(strengths.pressure * std::max(0.0f, weights[i] - kRestWeight), kMaxPressure);
        if (statics && Has(flags[i], kPhysicsParticleFlagStaticPressure)) h += staticPressures[i];
        if (Has(flags[i], kPhysicsParticleFlagPowder | kPhysicsParticleFlagWall)) h = 0.0f;
        pressures[i] = h;
    }
    for (const SContact& c : contacts) {
        const float h = pressures[size_t(c.i)] + pressures[size_t(c.j)];
        if (h <= 0.0f) continue;
        const b2Vec2 push = (critical * c.weight * h) * c.normal;
        velocities[size_t(c.i)] -= Share(c.i) * push;
        velocities[size_t(c.j)] += Share(c.j) * push;
    }
    const float mass = GetParticleMass();
    for (const SBodyContact& c : bodyContacts) {
        const float h = pressures[size_t(c.index)];
        if (h <= 0.0f || c.weight <= 0.0f) continue;
        const b2Vec2 push = (critical * c.weight * h) * c.normal;
        velocities[size_t(c.index)] += push;
        ApplyToBody(c.body, -mass * push, c.surface);
    }
    // The water's weight on what it touches: each particle resting on a
    // dynamic body presses on one stride of its surface with the pressure
    // of its depth.
    if (depthPressures.size() != n) return;
    const float stride = GetParticleStride();
    for (const SBodyContact& c : bodyContacts) {
        if (c.body->GetType() != b2_dynamicBody || b2Dot(positions[size_t(c.index)] - c.surface, c.normal) > kTouching * radius)
            continue;
        ApplyToBody(c.body, (-depthPressures[size_t(c.index)] * stride * dt) * c.normal, c.surface);
    }
}

// The pressure of each particle's depth under the water's free surface
// (density x gravity x depth), relaxed a few rounds a step from the last
// step's: each particle takes its neighbours' pressure plus the weight of
// the height between them, and a particle with nothing above it (neither
// water nor a fixture) is at the surface and has none. Found only while
// particles touch dynamic bodies, which it pushes.
void CPhysicsParticleSystem::SolveDepthPressure(b2Vec2 gravity)
{
    const size_t n = flags.size();
    if (depthPressures.size() != n) depthPressures.assign(n, 0.0f);
    const b2Vec2 perMetre = density * gravity;
    std::vector<uint8_t> covered(n, 0);
    for (const SContact& c : contacts) {
        const float rise = b2Dot(gravity, positions[size_t(c.i)] - positions[size_t(c.j)]);
        covered[rise > 0.0f ? size_t(c.i) : size_t(c.j)] = 1;
    }
    for (const SBodyContact& c : bodyContacts)
        if (b2Dot(c.normal, gravity) > 0.0f) covered[size_t(c.index)] = 1;
    std::vector<float> sums(n), total(n);
    for (int32_t round = 0; round < kDepthRounds; ++round) {
        std::fill(sums.begin(), sums.end(), 0.0f);
        std::fill(total.begin(), total.end(), 0.0f);
        for (const SContact& c : contacts) {
            const float rise = b2Dot(perMetre, positions[size_t(c.i)] - positions[size_t(c.j)]);
            const float w = std::max(c.weight, kLeastWeight);
            sums[size_t(c.i)] += w * (depthPressures[size_t(c.j)] + rise);
            sums[size_t(c.j)] += w * (depthPressures[size_t(c.i)] - rise);
            total[size_t(c.i)] += w;
            total[size_t(c.j)] += w;
        }
        for (size_t i = 0; i < n; ++i)
            depthPressures[i] = covered[i] != 0 && total[i] > 0.0f ? std::max(0.0f, sums[i] / total[i]) : 0.0f;
    }
}

// Touching particles lose the damping's share of their closing speed
// (all of it at 1), equal and opposite; a particle closing on a fixture
// likewise, the body taking the impulse. Sliding is free.
void CPhysicsParticleSystem::SolveDamping()
{
    const float share = std::clamp(damping, 0.0f, 1.0f);
    for (const SContact& c : contacts) {
        const float closing = b2Dot(velocities[size_t(c.j)] - velocities[size_t(c.i)], c.normal);
        if (closing >= 0.0f) continue;
        const float si = Share(c.i), sj = Share(c.j);
        if (si + sj <= 0.0f) continue;
        const b2Vec2 change = (share * closing / (si + sj)) * c.normal;
        velocities[size_t(c.i)] += si * change;
        velocities[size_t(c.j)] -= sj * change;
    }
    const float mass = GetParticleMass();
    for (const SBodyContact& c : bodyContacts) {
        b2Vec2& v = velocities[size_t(c.index)];
        const b2Vec2 relative = v - c.body->GetLinearVelocityFromWorldPoint(c.surface);
        const float closing = b2Dot(relative, c.normal);
        if (closing >= 0.0f || !(c.weight > 0.0f)) continue;
        const b2Vec2 change = (-share * closing) * c.normal;
        v += change;
        ApplyToBody(c.body, -mass * change, c.surface);
    }
}

// The pair flags, each on the pairs where either end carries it: viscous
// (relative speed damped), repulsive (pairs of different groups pushed
// apart), powder (repulsion only, at any overlap), solid groups ejecting
// particles of other groups, tensile (cohesion toward the rest weight and
// along the surface's normal).
void CPhysicsParticleSystem::SolvePairFlags(float dt, uint32_t present)
{
    const float critical = 2.0f * radius / dt;
    const bool solid = Has(present, kPhysicsParticleGroupFlagSolid << 24);
    const uint32_t wanted = kPhysicsParticleFlagViscous | kPhysicsParticleFlagRepulsive | kPhysicsParticleFlagPowder |
                            kPhysicsParticleFlagTensile;
    if (!solid && !Has(present, wanted)) return;
    const bool tensile = Has(present, kPhysicsParticleFlagTensile);
    if (tensile) {
        normals.assign(flags.size(), b2Vec2(0.0f, 0.0f));
        for (const SContact& c : contacts) {
            if (!Has(c.flags, kPhysicsParticleFlagTensile)) continue;
            normals[size_t(c.i)] += c.weight * c.normal;
            normals[size_t(c.j)] -= c.weight * c.normal;
        }
    }
    for (const SContact& c : contacts) {
        const float si = Share(c.i), sj = Share(c.j);
        if (si + sj <= 0.0f) continue;
        b2Vec2& vi = velocities[size_t(c.i)];
        b2Vec2& vj = velocities[size_t(c.j)];
        // Equal and opposite: a push of magnitude p along the normal.
        auto part = [&](float p) {
            const b2Vec2 push = (p * 2.0f / (si + sj)) * c.normal;
            vi -= si * push;
            vj += sj * push;
        };
        if (Has(c.flags, kPhysicsParticleFlagViscous)) {
            const b2Vec2 change = (strengths.viscous / (si + sj)) * (vj - vi);
            vi += si * change;
            vj -= sj * change;
        }
        const CPhysicsParticleGroup* gi = owners[size_t(c.i)];
        const CPhysicsParticleGroup* gj = owners[size_t(c.j)];
        if (Has(c.flags, kPhysicsParticleFlagRepulsive) && gi != gj) part(strengths.repulsive * c.weight * critical);
        if (Has(c.flags, kPhysicsParticleFlagPowder)) part(strengths.powder * c.weight * critical);
        if (solid && gi != gj &&
            ((gi != nullptr && Has(gi->groupFlags, kPhysicsParticleGroupFlagSolid)) ||
             (gj != nullptr && Has(gj->groupFlags, kPhysicsParticleGroupFlagSolid))))
            part(strengths.ejection * c.weight * critical);
        if (tensile && Has(c.flags, kPhysicsParticleFlagTensile) &&
            !Has(c.flags, kPhysicsParticleFlagPowder)) {
            const float pressure = strengths.tensionPressure * (weights[size_t(c.i)] + weights[size_t(c.j)] -
                                                                2.0f * kRestWeight);
            const float normal =
                strengths.tensionNormal * b2Dot(normals[size_t(c.j)] - normals[size_t(c.i)], c.normal);
            part(c.weight * (pressure + normal) * critical);
        }
    }
}

// Each spring pair closes the spring strength's share of the difference
// from its rest distance per step.
void CPhysicsParticleSystem::SolveSprings(float dt)
{
    const float inverseDt = 1.0f / dt;
    for (const SPair& p : pairs) {
        if (!Has(p.flags, kPhysicsParticleFlagSpring)) continue;
        const float sa = Share(p.a), sb = Share(p.b);
        if (sa + sb <= 0.0f) continue;
        const b2Vec2 predictedA = positions[size_t(p.a)] + dt * velocities[size_t(p.a)];
        const b2Vec2 predictedB = positions[size_t(p.b)] + dt * velocities[size_t(p.b)];
        const b2Vec2 d = predictedB - predictedA;
        const float length = d.Length();
        if (!(length > b2_epsilon)) continue;
        const float strength = std::min(1.0f, strengths.spring * p.strength);
        const b2Vec2 change = (strength * (p.distance - length) * inverseDt / (length * (sa + sb))) * d;
        velocities[size_t(p.a)] -= sa * change;
        velocities[size_t(p.b)] += sb * change;
    }
}

// Each elastic triad pulls its corners toward its rest shape turned to
// the triad's present turn about its present centre (the best fit of the
// corners), the elastic strength's share per step.
void CPhysicsParticleSystem::SolveElastic(float dt)
{
    const float inverseDt = 1.0f / dt;
    for (const STriad& t : triads) {
        if (!Has(t.flags, kPhysicsParticleFlagElastic)) continue;
        const b2Vec2 a = positions[size_t(t.a)] + dt * velocities[size_t(t.a)];
        const b2Vec2 b = positions[size_t(t.b)] + dt * velocities[size_t(t.b)];
        const b2Vec2 c = positions[size_t(t.c)] + dt * velocities[size_t(t.c)];
        const b2Vec2 centre = (1.0f / 3.0f) * (a + b + c);
        const b2Vec2 qa = a - centre, qb = b - centre, qc = c - centre;
        const float s = b2Cross(t.pa, qa) + b2Cross(t.pb, qb) + b2Cross(t.pc, qc);
        const float k = b2Dot(t.pa, qa) + b2Dot(t.pb, qb) + b2Dot(t.pc, qc);
        const float length = std::sqrt(s * s + k * k);
        if (!(length > 0.0f)) continue;
        b2Rot turn;
        turn.s = s / length;
        turn.c = k / length;
        // Each particle sits in up to six triads: a sixth each.
        const float strength = std::min(1.0f, strengths.elastic * t.strength) * inverseDt / 3.0f;
        velocities[size_t(t.a)] += (strength * Share(t.a)) * (centre + b2Mul(turn, t.pa) - a);
        velocities[size_t(t.b)] += (strength * Share(t.b)) * (centre + b2Mul(turn, t.pb) - b);
        velocities[size_t(t.c)] += (strength * Share(t.c)) * (centre + b2Mul(turn, t.pc) - c);
    }
}

// Touching colour-mixing particles each move a share of the way toward
// the other's colour, in whole steps (a difference below 256 / share's
// worth stays).
void CPhysicsParticleSystem::SolveColourMixing()
{
    const int32_t share = int32_t(std::clamp(strengths.colourMixing, 0.0f, 1.0f) * 128.0f);
    auto mix = [share](uint8_t& x, uint8_t& y) {
        const int32_t change = (int32_t(y) - int32_t(x)) * share / 256;
        x = uint8_t(int32_t(x) + change);
        y = uint8_t(int32_t(y) - change);
    };
    for (const SContact& c : contacts) {
        if ((flags[size_t(c.i)] & flags[size_t(c.j)] & kPhysicsParticleFlagColourMixing) == 0) continue;
        SPhysicsParticleColour& x = colours[size_t(c.i)];
        SPhysicsParticleColour& y = colours[size_t(c.j)];
        mix(x.r, y.r);
        mix(x.g, y.g);
        mix(x.b, y.b);
        mix(x.a, y.a);
    }
}

// A rigid group moves as one: each particle takes the group's linear
// velocity plus its angular velocity about the group's centre (the
// momentum the solvers left the group with), and the group's transform
// follows.
void CPhysicsParticleSystem::MoveRigidGroups(float dt)
{
    for (CPhysicsParticleGroup* group : groups) {
        if (!Has(group->groupFlags, kPhysicsParticleGroupFlagRigid) || group->count == 0) continue;
        const b2Vec2 centre = group->GetCenter();
        const b2Vec2 velocity = group->GetLinearVelocity();
        const float spin = group->GetAngularVelocity();
        // The speeds that carry each particle along the arc of the step's
        // turn, so the group neither swells nor shrinks as it spins.
        const b2Rot turn(dt * spin);
        const float inverseDt = 1.0f / dt;
        for (int32_t i = group->first; i < group->first + group->count; ++i) {
            if (Has(flags[size_t(i)], kPhysicsParticleFlagWall)) continue;
            const b2Vec2 arm = positions[size_t(i)] - centre;
            velocities[size_t(i)] = velocity + inverseDt * (b2Mul(turn, arm) - arm);
        }
        // The transform's origin seen from the centre, which the step turns
        // by its spin about the moved centre.
        group->rigidOffset = group->transform.p - centre;
        group->rigidSpin = spin;
    }
}

// Two touching barrier particles make a line no other particle crosses in
// a step: one that would is given the line's own velocity at the point it
// would cross.
void CPhysicsParticleSystem::SolveBarriers(float dt)
{
    const float diameter = 2.0f * radius;
    const float inverseDiameter = 1.0f / diameter;
    const auto tagBelow = [](const SProxy& proxy, uint64_t tag) { return proxy.tag < tag; };
    for (const SContact& c : contacts) {
        if ((flags[size_t(c.i)] & flags[size_t(c.j)] & kPhysicsParticleFlagBarrier) == 0) continue;
        const b2Vec2 pa = positions[size_t(c.i)], pb = positions[size_t(c.j)];
        const b2Vec2 va = velocities[size_t(c.i)], vb = velocities[size_t(c.j)];
        // Every particle that can reach the line this step lies within a
        // diameter of the box around both ends.
        const int64_t x0 = CellOf(std::min(pa.x, pb.x), inverseDiameter) - 1;
        const int64_t x1 = CellOf(std::max(pa.x, pb.x), inverseDiameter) + 1;
        const int64_t y0 = CellOf(std::min(pa.y, pb.y), inverseDiameter) - 1;
        const int64_t y1 = CellOf(std::max(pa.y, pb.y), inverseDiameter) + 1;
        for (int64_t cy = y0; cy <= y1; ++cy) {
            auto it = std::lower_bound(proxies.begin(), proxies.end(), TagOf(x0, cy), tagBelow);
            const uint64_t last = TagOf(x1, cy);
            for (; it != proxies.end() && it->tag <= last; ++it) {
                const int32_t k = it->index;
                if (k == c.i || k == c.j || Has(flags[size_t(k)], kPhysicsParticleFlagWall)) continue;
                const b2Vec2 p = positions[size_t(k)];
                const b2Vec2 v = velocities[size_t(k)];
                // The side of the line the particle is on, now and at the
                // step's end, each end of the line moving too.
                const b2Vec2 qa = pa + dt * va, qb = pb + dt * vb, q = p + dt * v;
                const float before = b2Cross(pb - pa, p - pa);
                const float after = b2Cross(qb - qa, q - qa);
                if ((before > 0.0f) == (after > 0.0f) && before != 0.0f) continue;
                // Where along the line it crosses, at the time it does.
                const float t = before == after ? 0.0f : before / (before - after);
                const b2Vec2 ta = pa + (t * dt) * va, tb = pb + (t * dt) * vb, tp = p + (t * dt) * v;
                const b2Vec2 line = tb - ta;
                const float lengthSquared = line.LengthSquared();
                if (!(lengthSquared > 0.0f)) continue;
                const float u = b2Dot(tp - ta, line) / lengthSquared;
                if (u < 0.0f || u > 1.0f) continue;
                velocities[size_t(k)] = (1.0f - u) * va + u * vb;
            }
        }
    }
}

// What the moves after the velocities (pairs parted, fixtures' pushes)
// carried across a barrier line goes back to its own side of it, a
// hundredth of a diameter off the line, at the line's speed.
void CPhysicsParticleSystem::HoldBarriers()
{
    const float diameter = 2.0f * radius;
    const float inverseDiameter = 1.0f / diameter;
    const auto tagBelow = [](const SProxy& proxy, uint64_t tag) { return proxy.tag < tag; };
    for (const SContact& c : contacts) {
        if ((flags[size_t(c.i)] & flags[size_t(c.j)] & kPhysicsParticleFlagBarrier) == 0) continue;
        const b2Vec2 sa = startPositions[size_t(c.i)], sb = startPositions[size_t(c.j)];
        const b2Vec2 pa = positions[size_t(c.i)], pb = positions[size_t(c.j)];
        const b2Vec2 line = pb - pa;
        const float length = line.Length();
        if (!(length > b2_epsilon)) continue;
        const b2Vec2 across = (1.0f / length) * b2Vec2(-line.y, line.x);
        // The proxies still hold the cells of the step's start.
        const int64_t x0 = CellOf(std::min(sa.x, sb.x), inverseDiameter) - 2;
        const int64_t x1 = CellOf(std::max(sa.x, sb.x), inverseDiameter) + 2;
        const int64_t y0 = CellOf(std::min(sa.y, sb.y), inverseDiameter) - 2;
        const int64_t y1 = CellOf(std::max(sa.y, sb.y), inverseDiameter) + 2;
        for (int64_t cy = y0; cy <= y1; ++cy) {
            auto it = std::lower_bound(proxies.begin(), proxies.end(), TagOf(x0, cy), tagBelow);
            const uint64_t last = TagOf(x1, cy);
            for (; it != proxies.end() && it->tag <= last; ++it) {
                const int32_t k = it->index;
                if (k == c.i || k == c.j || Has(flags[size_t(k)], kPhysicsParticleFlagWall | kPhysicsParticleFlagZombie))
                    continue;
                const float before = b2Cross(sb - sa, startPositions[size_t(k)] - sa);
                const float after = b2Dot(positions[size_t(k)] - pa, across);
                if (before == 0.0f || (before > 0.0f) == (after > 0.0f)) continue;
                const float u = b2Dot(positions[size_t(k)] - pa, line) / (length * length);
                if (u < 0.0f || u > 1.0f) continue;
                const float side = before > 0.0f ? 1.0f : -1.0f;
                positions[size_t(k)] += (side * 0.01f * diameter - after) * across;
                velocities[size_t(k)] = (1.0f - u) * velocities[size_t(c.i)] + u * velocities[size_t(c.j)];
            }
        }
    }
}

// Pairs closer than the least spacing are moved apart, pair after pair
// for a few rounds, their speeds following the moves; powder grains and
// particles of a solid group against others are kept a whole diameter
// apart.
void CPhysicsParticleSystem::Separate(float dt)
{
    const float diameter = 2.0f * radius;
    const float inverseDt = 1.0f / dt;
    for (int32_t round = 0; round < kSeparationRounds; ++round) {
        for (const SContact& c : contacts) {
            const float si = Share(c.i), sj = Share(c.j);
            if (si + sj <= 0.0f) continue;
            float spacing = kMinSpacing * diameter;
            if (Has(c.flags, kPhysicsParticleFlagPowder)) spacing = diameter;
            const CPhysicsParticleGroup* gi = owners[size_t(c.i)];
            const CPhysicsParticleGroup* gj = owners[size_t(c.j)];
            if (gi != gj && ((gi != nullptr && Has(gi->groupFlags, kPhysicsParticleGroupFlagSolid)) ||
                             (gj != nullptr && Has(gj->groupFlags, kPhysicsParticleGroupFlagSolid))))
                spacing = diameter;
            const b2Vec2 d = positions[size_t(c.j)] - positions[size_t(c.i)];
            const float squared = d.LengthSquared();
            if (squared >= spacing * spacing) continue;
            const float distance = std::sqrt(squared);
            const b2Vec2 normal = distance > b2_epsilon ? (1.0f / distance) * d : c.normal;
            const b2Vec2 move = (0.5f * (spacing - distance) * 2.0f / (si + sj)) * normal;
            positions[size_t(c.i)] -= si * 0.5f * move;
            positions[size_t(c.j)] += sj * 0.5f * move;
            velocities[size_t(c.i)] -= (si * 0.5f * inverseDt) * move;
            velocities[size_t(c.j)] += (sj * 0.5f * inverseDt) * move;
        }
    }
}

// A particle that ended the move closer to a fixture's surface than its
// radius (the surface taken as the plane found before the move) is put
// back on it, and loses its speed into it. This is a correction of
// places only: bodies feel the water through its pressures and the
// damping of closing speeds, so a pool does not carry a heavy body as if
// it were solid.
void CPhysicsParticleSystem::PushOutOfFixtures()
{
    for (const SBodyContact& c : bodyContacts) {
        const size_t i = size_t(c.index);
        if (Has(flags[i], kPhysicsParticleFlagZombie)) continue;
        const float depth = radius - b2Dot(positions[i] - c.surface, c.normal);
        if (depth <= 0.0f) continue;
        positions[i] += depth * c.normal;
        const b2Vec2 relative = velocities[i] - c.body->GetLinearVelocityFromWorldPoint(c.surface);
        const float into = b2Dot(relative, c.normal);
        if (into < 0.0f) velocities[i] -= into * c.normal;
    }
}
