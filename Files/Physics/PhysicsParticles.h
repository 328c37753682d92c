// The particle layer of a physics world: the library has no particles, so
// each world carries one CPhysicsParticleSystem of its own, stepped after every
// sub-step of the library world.
//
// Particles live in flat arrays indexed by particle number: flags,
// position, velocity, colour, user data (a 32-bit category) and owning
// group. A group owns one contiguous range of particles. Deleting a
// particle only marks it (the zombie flag); the next step compacts the
// arrays, every group's range following its particles, so indices handed
// out stay valid until then.
//
// What a step does, with the sub-step's dt (all in single precision):
//   1. marked particles leave, groups marked for destruction and now empty
//      are freed;
//   2. every particle but a wall one: v = (v + dt x (gravity scale x
//      gravity)) x (1 / (1 + dt x damping)), as the library damps bodies;
//   3. pairs closer than one diameter, found through a grid of one
//      diameter (a sorted spatial hash), lose their closing speed, equal
//      and opposite;
//   4. a rigid group moves as one: each particle takes the group's linear
//      velocity plus its angular velocity about the group's centre;
//   5. p = p + dt x v (a particle carried out of the checked coordinate
//      range is deleted instead);
//   6. the pairs are moved apart by kPhysicsParticleRepulsion of their
//      overlap, equal and opposite, kPhysicsParticleIterations rounds, the
//      speeds following the moves;
//   7. particles overlapping a fixture (found with b2World::QueryAABB) are
//      pushed out along the contact normal and lose their speed into it.
// Wall particles never move. Of the flag bits only zombie, wall and the
// rigid group flag act; the others are kept and handed back.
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
constexpr uint32_t kPhysicsParticleGroupFlagSolid = 1;
constexpr uint32_t kPhysicsParticleGroupFlagRigid = 2;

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
    // Marks every particle whose centre the shape, placed by the
    // transform, holds; answers how many.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& transform);
    // Fills the shape on a lattice of stride 0.75 x diameter (in the
    // shape's own frame, then placed by the definition's position and
    // angle) as one new contiguous range. Null when the lattice would pass
    // the limits; a group of no particles without a shape.
    CPhysicsParticleGroup* CreateParticleGroup(const SPhysicsParticleGroupDef& def);
    // b's particles join a's range, straight after it; b is freed. Both
    // must be groups of this system and differ.
    void JoinParticleGroups(CPhysicsParticleGroup* a, CPhysicsParticleGroup* b);
    // Marks the group's particles and frees the group once they are gone.
    void DestroyParticlesInGroup(CPhysicsParticleGroup* group);

    // One sub-step of dt seconds in the world.
    void Step(b2World* world, float dt);

    int32_t GetParticleCount() const { return int32_t(flags.size()); }
    uint32_t* GetFlagsBuffer() { return flags.data(); }
    const uint32_t* GetFlagsBuffer() const { return flags.data(); }
    const b2Vec2* GetPositionBuffer() const { return positions.data(); }
    const b2Vec2* GetVelocityBuffer() const { return velocities.data(); }
    const SPhysicsParticleColour* GetColourBuffer() const { return colours.data(); }
    const int32_t* GetUserDataBuffer() const { return userData.data(); }

    // 0: no maximum.
    int32_t GetMaxParticleCount() const { return maxCount; }
    void SetMaxParticleCount(int32_t count) { maxCount = count > 0 ? count : 0; }
    float GetRadius() const { return radius; }
    float GetDensity() const { return density; }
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
    // Rewrites every array in the order given (new index -> old index)
    // and moves the group ranges along.
    void Reorder(const std::vector<int32_t>& order);
    void RecomputeRanges();
    void FindContacts();
    void Shares(int32_t i, int32_t j, float* shareI, float* shareJ) const;
    b2Vec2 NormalOf(int32_t i, int32_t j, float* distance) const;
    void StopClosing();
    void Separate(float dt);
    void MoveRigidGroups();
    void PushOutOfFixtures(b2World* world);
    void FreeGroup(CPhysicsParticleGroup* group);

    std::vector<uint32_t> flags;
    std::vector<b2Vec2> positions;
    std::vector<b2Vec2> velocities;
    std::vector<SPhysicsParticleColour> colours;
    std::vector<int32_t> userData;
    std::vector<CPhysicsParticleGroup*> owners;
    std::vector<CPhysicsParticleGroup*> groups;
    // Scratch of the neighbour search, kept between steps: each
    // particle's grid cell tag, sorted.
    struct SProxy {
        uint64_t tag;
        int32_t index;
    };
    std::vector<SProxy> proxies;
    // The pairs closer than one diameter when the step began, i < j.
    struct SContact {
        int32_t i;
        int32_t j;
    };
    std::vector<SContact> contacts;

    int32_t maxCount = 0;
    float radius = 1.0f;
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;
};
