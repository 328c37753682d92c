// The particle layer of a physics world: the library has no particles, so
// each world carries one CPhysicsParticleSystem of its own, stepped after every
// sub-step of the library world.
//
// Particles live in flat arrays indexed by particle number: flags,
// position, velocity, colour, user data (a 32-bit category), owning group,
// lifetime and creation order. A group owns one contiguous range of
// particles. Deleting a particle only marks it (the zombie flag); the next
// step compacts the arrays, every group's range, spring pair and elastic
// triad following its particles, so indices handed out stay valid until
// then (a full system making room for a new particle compacts at once).
//
// The fluid is a pressure model on particle weights: two particles closer
// than one diameter d touch with weight w = 1 - distance / d, and a
// particle's weight is the sum over what it touches (a fixture counts as a
// mirror image of the particle, weight 1 - distance / radius). Where the
// weight passes 1.5 (six neighbours at the least spacing) the particle has
// pressure, proportional to the excess, which pushes each touching pair
// apart along its normal and pushes fixtures' bodies by the impulse given;
// the least spacing itself is kept by moving pairs apart. Speeds are in
// units of the critical speed d / dt, so the strengths do not depend on
// the step.
//
// What a step does, with the sub-step's dt (all in single precision):
//   1. particles whose lifetime ran out are marked, marked particles leave
//      (those with the destruction-listener flag reported), emptied groups
//      are freed unless they may be empty;
//   2. gravity (times the gravity scale) on every particle but a wall one;
//   3. touching pairs (a grid of one diameter, a sorted spatial hash) and
//      touching fixtures (b2World::QueryAABB) are found with their weights;
//   4. speeds are limited to the critical speed, then the solvers act on
//      the velocities in this order: static pressure, the depth pressure
//      (while dynamic bodies are touched), pressure, the pair flags
//      (viscous, repulsive, powder, solid ejection, tension), damping of
//      closing speeds, spring pairs and elastic triads (a few rounds),
//      colour mixing, the speed limit again, rigid groups, barriers;
//   5. p = p + dt x v (a particle carried out of the checked coordinate
//      range is deleted instead);
//   6. pairs closer than 0.75 diameter (a whole one for powder, and
//      between a solid group and others) are moved apart, particles
//      overlapping a fixture are put back on its surface, and what those
//      moves carried across a barrier line goes back;
//   7. rigid groups carry their transform along.
// Bodies feel the water through the impulses of its pressure, of its
// depth's pressure on what it rests on, and of the damping.
// Wall particles never move and push with an infinite mass.
//
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "Physics/PhysicsLimits.h"

// ------------------------------------------------------------- flags ---
constexpr uint32_t kPhysicsParticleFlagZombie = 2;
constexpr uint32_t kPhysicsParticleFlagWall = 4;
constexpr uint32_t kPhysicsParticleFlagSpring = 8;
constexpr uint32_t kPhysicsParticleFlagElastic = 16;
constexpr uint32_t kPhysicsParticleFlagViscous = 32;
constexpr uint32_t kPhysicsParticleFlagPowder = 64;
constexpr uint32_t kPhysicsParticleFlagTensile = 128;
constexpr uint32_t kPhysicsParticleFlagColourMixing = 256;
constexpr uint32_t kPhysicsParticleFlagDestructionListener = 512;
constexpr uint32_t kPhysicsParticleFlagBarrier = 1024;
constexpr uint32_t kPhysicsParticleFlagStaticPressure = 2048;
constexpr uint32_t kPhysicsParticleFlagReactive = 4096;
constexpr uint32_t kPhysicsParticleFlagRepulsive = 8192;
// Kept and handed back: no particle contacts are reported to the game.
constexpr uint32_t kPhysicsParticleFlagFixtureContactListener = 16384;
constexpr uint32_t kPhysicsParticleFlagParticleContactListener = 32768;
constexpr uint32_t kPhysicsParticleFlagFixtureContactFilter = 65536;
constexpr uint32_t kPhysicsParticleFlagParticleContactFilter = 131072;
constexpr uint32_t kPhysicsParticleGroupFlagSolid = 1;
constexpr uint32_t kPhysicsParticleGroupFlagRigid = 2;
constexpr uint32_t kPhysicsParticleGroupFlagCanBeEmpty = 4;

// Colour bytes in the order red, green, blue, alpha: the vertex colour
// word as memory holds it.
struct SPhysicsParticleColour {
    uint8_t r, g, b, a;
};

struct SPhysicsParticleDef {
    uint32_t flags = 0;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    b2Vec2 velocity = b2Vec2(0.0f, 0.0f);
    SPhysicsParticleColour colour = {0, 0, 0, 0};
    int32_t userData = 0;
    // Seconds; 0 or less lives for ever.
    float lifetime = 0.0f;
};

// The solvers' strengths, each a fraction of the critical speed (one
// diameter a step) or of the difference it closes per step.
struct SPhysicsParticleStrengths {
    float pressure = 0.05f;
    float viscous = 0.25f;
    float tensionPressure = 0.2f;
    float tensionNormal = 0.2f;
    float spring = 0.25f;
    float elastic = 0.25f;
    float repulsive = 1.0f;
    float powder = 0.5f;
    float ejection = 0.5f;
    float staticPressure = 0.2f;
    float staticPressureRelaxation = 0.2f;
    int32_t staticPressureIterations = 8;
    float colourMixing = 0.5f;
};

// Told of each particle with the destruction-listener flag as it leaves,
// with its index before the compaction and its user data.
class IPhysicsParticleDestructionListener {
public:
    virtual ~IPhysicsParticleDestructionListener() = default;
    virtual void ParticleDestroyed(int32_t index, int32_t userData) = 0;
};

struct SPhysicsParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    SPhysicsParticleColour colour = {0, 0, 0, 0};
    float strength = 1.0f;
    // Filled on the lattice; null makes a group of no particles.
    const b2Shape* shape = nullptr;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

class CPhysicsParticleSystem;

// A group: its range [first, first + count) and the transform it was made
// with, which a rigid group carries along as it moves.
class CPhysicsParticleGroup {
public:
    int32_t GetBufferIndex() const { return first; }
    int32_t GetParticleCount() const { return count; }
    uint32_t GetGroupFlags() const { return groupFlags; }
    void SetGroupFlags(uint32_t flags) { groupFlags = flags; }
    // Sums over the range, each particle of the system's particle mass.
    float GetMass() const;
    // About the centre of mass.
    float GetInertia() const;
    b2Vec2 GetCenter() const;
    b2Vec2 GetLinearVelocity() const;
    float GetAngularVelocity() const;
    b2Vec2 GetPosition() const { return transform.p; }
    float GetAngle() const { return angle; }
    const b2Transform& GetTransform() const { return transform; }

private:
    friend class CPhysicsParticleSystem;
    CPhysicsParticleSystem* system = nullptr;
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    int32_t userData = 0;
    bool destroyAutomatically = true;
    // Set by DestroyParticlesInGroup: freed by the step that removes its
    // last particle.
    bool toBeDestroyed = false;
    b2Transform transform;
    float angle = 0.0f;
    // A rigid group's step: where its transform's origin lies from its
    // centre (in the group's frame) and its angular velocity.
    b2Vec2 rigidOffset = b2Vec2(0.0f, 0.0f);
    float rigidSpin = 0.0f;
};

class CPhysicsParticleSystem {
public:
    CPhysicsParticleSystem() = default;
    ~CPhysicsParticleSystem();
    CPhysicsParticleSystem(const CPhysicsParticleSystem&) = delete;
    CPhysicsParticleSystem& operator=(const CPhysicsParticleSystem&) = delete;

    // The new particle's index; -1 when the maximum count (or the layer's
    // own limit) is reached or a value lies outside the checked range.
    int32_t CreateParticle(const SPhysicsParticleDef& def);
    // Marks the particle; the next step removes it. Indices outside the
    // range do nothing.
    void DestroyParticle(int32_t index);
    // Seconds left before the particle is destroyed; 0 or less: for ever.
    void SetParticleLifetime(int32_t index, float seconds);
    float GetParticleLifetime(int32_t index) const;
    // Marks every particle whose centre the shape, placed by the
    // transform, holds; answers how many.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
    // Fills the shape on a lattice of stride 0.75 x diameter (in the
    // shape's own frame, then placed by the definition's position and
    // angle) as one new contiguous range. Null when the lattice would pass
    // the limits; a group of no particles without a shape.
    CPhysicsParticleGroup* CreateParticleGroup(const SPhysicsParticleGroupDef& def);
    // b's particles join a's range, straight after it, keeping their
    // places, speeds, pairs and triads; b is freed. Both must be groups of
    // this system and differ.
    void JoinParticleGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b);
    // Marks the group's particles and frees the group once they are gone.
    void DestroyParticlesInGroup(CPhysicsParticleGroup* group);

    // One sub-step of dt seconds in the world.
    void Step(b2World* world, float dt);
    // Whether the group is still one of this system's.
    bool HoldsGroup(const CPhysicsParticleGroup* group) const;
    // The groups freed because their last particle left (the group flag
    // can-be-empty keeps a group), since the last call; whoever holds them
    // forgets them before any new group is made.
    std::vector<const CPhysicsParticleGroup*> TakeFreedGroups();

    void SetDestructionListener(IPhysicsParticleDestructionListener* listener) { destructionListener = listener; }
    SPhysicsParticleStrengths& Strengths() { return strengths; }
    const SPhysicsParticleStrengths& Strengths() const { return strengths; }
    // The spring pairs and elastic triads held, for the checks.
    int32_t GetPairCount() const { return int32_t(pairs.size()); }
    int32_t GetTriadCount() const { return int32_t(triads.size()); }

    int32_t GetParticleCount() const { return int32_t(flags.size()); }
    uint32_t* GetFlagsBuffer() { return flags.data(); }
    const uint32_t* GetFlagsBuffer() const { return flags.data(); }
    const b2Vec2* GetPositionBuffer() const { return positions.data(); }
    const b2Vec2* GetVelocityBuffer() const { return velocities.data(); }
    const SPhysicsParticleColour* GetColourBuffer() const { return colours.data(); }
    const int32_t* GetUserDataBuffer() const { return userData.data(); }

    // 0: no maximum. When the system is full a new particle takes the
    // place of the oldest.
    int32_t GetMaxParticleCount() const { return maxCount; }
    void SetMaxParticleCount(int32_t count) { maxCount = count > 0 ? count : 0; }
    float GetRadius() const { return radius; }
    float GetDensity() const { return density; }
    // The share of the closing speed of two touching particles (or of a
    // particle and a fixture) taken away each step, at full weight.
    float GetDamping() const { return damping; }
    float GetGravityScale() const { return gravityScale; }
    // Values outside the checked ranges are refused as failed checks.
    void SetRadius(float value);
    void SetDensity(float value);
    void SetDamping(float value);
    void SetGravityScale(float value);
    // One particle's mass: density x stride^2.
    float GetParticleMass() const;
    float GetParticleStride() const { return kParticleStride * 2.0f * radius; }

    // Invariants: the arrays share one length; every group's range lies
    // inside them and holds only that group's particles; particles outside
    // every range have no group.
    bool Validate() const;

    static constexpr float kParticleStride = 0.75f;

private:
    friend class CPhysicsParticleGroup;
    void Compact();
    void Append(const SPhysicsParticleDef& def, CPhysicsParticleGroup* group);
    // Rewrites every array in the order given (new index -> old index),
    // moves the group ranges along and renumbers pairs and triads, dropping
    // those of particles left out.
    void Reorder(const std::vector<int32_t>& order);
    void RecomputeRanges();
    void AgeParticles(float dt);
    void DestroyOldest();
    // Pairs and triads of the lattice of a new group of flags, its particles
    // laid out as columns x rows with -1 for the points the shape left out.
    void BondLattice(const std::vector<int32_t>& grid, int32_t columns, int32_t rows, uint32_t particleFlags,
                     float strength);
    void FindContacts();
    void FindBodyContacts(b2World* world);
    float Share(int32_t i) const;
    void LimitSpeeds(float dt);
    void SolveStaticPressure(b2Vec2 gravity, float dt);
    void SolveDepthPressure(b2Vec2 gravity);
    void SolvePressure(float dt);
    void SolveDamping();
    void SolvePairFlags(float dt, uint32_t present);
    void SolveSprings(float dt);
    void SolveElastic(float dt);
    void SolveColourMixing();
    void MoveRigidGroups(float dt);
    void SolveBarriers(float dt);
    void HoldBarriers();
    void Separate(float dt);
    void PushOutOfFixtures();
    void FreeGroup(CPhysicsParticleGroup* group);
    void ApplyToBody(b2Body* body, const b2Vec2& impulse, const b2Vec2& point);

    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<SPhysicsParticleColour> colours;
    std::vector<int32_t> userData;
    std::vector<CPhysicsParticleGroup*> owners;
    std::vector<float> lifetimes;
    std::vector<uint64_t> births;
    std::vector<CPhysicsParticleGroup*> groups;
    std::vector<const CPhysicsParticleGroup*> freedGroups;
    uint64_t nextBirth = 0;
    // Scratch of a step: each particle's weight, pressure, static pressure
    // (kept for the next step's solve while the particles stay as they
    // are) and the sum of its weighted normals (where the surface is).
    std::vector<float> weights;
    std::vector<float> pressures;
    std::vector<float> staticPressures;
    std::vector<b2Vec2> normals;
    // Each particle's pressure of depth, kept like the static pressure.
    std::vector<float> depthPressures;
    // Where the particles were before the move, when barriers are about.
    std::vector<b2Vec2> startPositions;
    // Scratch of the neighbour search, kept between steps: each
    // particle's grid cell tag, sorted.
    struct SProxy {
        uint64_t tag;
        int32_t index;
    };
    std::vector<SProxy> proxies;
    // The pairs closer than one diameter when the step began, i < j, with
    // their weight, the unit normal from i to j and both flag words or'ed.
    struct SContact {
        int32_t i;
        int32_t j;
        float weight;
        b2Vec2 normal;
        uint32_t flags;
    };
    std::vector<SContact> contacts;
    // A particle touching a fixture: the normal points from the fixture to
    // the particle.
    struct SBodyContact {
        int32_t index;
        b2Body* body;
        float weight;
        b2Vec2 normal;
        b2Vec2 surface;
    };
    std::vector<SBodyContact> bodyContacts;
    // Bonds: a spring pair keeps its rest distance, an elastic triad its
    // rest shape (corners about their centre), whatever it turns to.
    struct SPair {
        int32_t a, b;
        uint32_t flags;
        float strength;
        float distance;
    };
    std::vector<SPair> pairs;
    struct STriad {
        int32_t a, b, c;
        uint32_t flags;
        float strength;
        b2Vec2 pa, pb, pc;
    };
    std::vector<STriad> triads;

    IPhysicsParticleDestructionListener* destructionListener = nullptr;
    SPhysicsParticleStrengths strengths;
    int32_t maxCount = 0;
    float radius = 1.0f;
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;
};
