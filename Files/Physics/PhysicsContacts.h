// Contacts and collision events. While the world steps, the library
// reports contacts to the world's CRunnerContactListener, which only
// records them on the world's PhysicsContactStack; after the frame's
// sub-steps CPhysicsWorld::DispatchContacts (PhysicsContacts.cpp) empties
// the stack, last recorded first, and performs the collision events of
// the two instances of each record.
//
// A record stands for one pair of fixture records (SPhysicsFixtureRecord)
// in one frame: every contact of the pair during the frame's sub-steps,
// from either side, and of any segments of a chain, adds its manifold to
// the same record, up to kPhysicsMaxManifolds.
//
// The world's CPhysicsContactFilter decides which fixtures may touch, from
// the records' 32-bit filter words: two fixtures with the same non-zero
// group touch when it is positive and never when it is negative; any other
// pair touches when each one's mask has a bit of the other's category.
//
// Main thread only; recording runs inside b2World::Step.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "Physics/PhysicsLimits.h"

class CPhysicsObject;
class CPhysicsWorld;
struct SPhysicsFixtureRecord;

// One manifold of a record in world units: its normal and its points.
struct SPhysicsWorldManifold {
    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
};

struct PhysicsContactRecord {
    int32_t manifoldCount;
    // Null once the fixture was removed or its body destroyed.
    SPhysicsFixtureRecord* fixtureA;
    SPhysicsFixtureRecord* fixtureB;
    // Each stored manifold's point count and its world form, in the order
    // recorded.
    int32_t pointCounts[kPhysicsMaxManifolds];
    SPhysicsWorldManifold worldManifolds[kPhysicsMaxManifolds];
};

// The records of one frame. Records are found by their pair through an
// index, so a frame of n contacts costs n lookups rather than n^2 / 2; the
// index is made again on the first push after a pop or a forget.
class PhysicsContactStack {
public:
    PhysicsContactStack();
    ~PhysicsContactStack();
    PhysicsContactStack(const PhysicsContactStack&) = delete;
    PhysicsContactStack& operator=(const PhysicsContactStack&) = delete;

    // Adds the contact's manifold to its pair's record, or pushes a new
    // record. A pair already holding kPhysicsMaxManifolds manifolds keeps
    // them, and "WARNING: Too many manifolds in collision" goes to the
    // error console.
    void Push(b2Contact* contact);
    // The last record pushed, taken off the stack, or null when empty. It
    // stays readable until the next push.
    PhysicsContactRecord* Pop();
    // Sets fixture A or B to null where fn(fixture) holds, in every record
    // on the stack and in `current` (the popped record whose events run),
    // so that no record names a fixture after it is gone.
    template <typename F>
    void Forget(F&& fn, PhysicsContactRecord* current)
    {
        for (int32_t i = 0; i < m_count; ++i) ForgetIn(m_records[i], fn);
        if (current != nullptr) ForgetIn(*current, fn);
        m_indexed = false;
    }

    // The invariants: count within capacity, every record holding 1 to
    // kPhysicsMaxManifolds manifolds, and, while the index is current,
    // every record found through it under its own pair.
    bool Validate() const;

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    const PhysicsContactRecord& At(int32_t i) const { return m_records[i]; }

private:
    template <typename F>
    static void ForgetIn(PhysicsContactRecord& record, F& fn)
    {
        if (record.fixtureA != nullptr && fn(record.fixtureA)) record.fixtureA = nullptr;
        if (record.fixtureB != nullptr && fn(record.fixtureB)) record.fixtureB = nullptr;
    }
    int32_t Find(const SPhysicsFixtureRecord* a, const SPhysicsFixtureRecord* b) const;
    void Index(int32_t record);
    bool Reindex();
    bool Grow();

    PhysicsContactRecord* m_records = nullptr;  // memory-manager block
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    // Open addressing over record numbers, -1 for a free slot; a power of
    // two at least twice the count.
    int32_t* m_index = nullptr;
    int32_t m_indexSize = 0;
    bool m_indexed = false;
};

class CRunnerContactListener : public b2ContactListener {
public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    // Records the contact when either fixture is a sensor (sensors are
    // never solved, so this is their only report).
    void BeginContact(b2Contact* contact) override;
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

private:
    CPhysicsWorld* m_world;
};

class CPhysicsContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};
