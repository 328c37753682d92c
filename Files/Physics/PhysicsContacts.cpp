/*
 * Gathers the contacts of a world step and later turns them into collision events. The listener
 * passes each contact through RecordContact to Push, which merges it into the record of its
 * fixture pair or starts a new one. DispatchContacts pops the records and sets currentContact
 * while the two events run; the collision point and normal queries read that record alone, so
 * outside those events they find nothing. ForgetFixture and ForgetBody clear fixtures from both
 * the stack and the current record, which lets events remove bodies while records are still
 * waiting.
 */
#include "Physics/PhysicsContacts.h"

#include <cstring>

#include "Base/Instance.h"
#include "Physics/PhysicsObject.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Events.h"

namespace {

constexpr int32_t kFirstIndexSize = 32;

uint64_t PairHash(const SPhysicsFixtureRecord* a, const SPhysicsFixtureRecord* b)
{
    // Ordering the two addresses first gives (a, b) and (b, a) the same hash, which SamePair needs
    // to match a pair from either side.
    const uintptr_t low = a < b ? uintptr_t(a) : uintptr_t(b);
    const uintptr_t high = a < b ? uintptr_t(b) : uintptr_t(a);
    return (uint64_t(low) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(high) * 0xC2B2AE3D27D4EB4Full);
}

bool SamePair(const PhysicsContactRecord& r, const SPhysicsFixtureRecord* a, const SPhysicsFixtureRecord* b)
{
    return (r.fixtureA == a && r.fixtureB == b) || (r.fixtureA == b && r.fixtureB == a);
}

void StoreManifold(PhysicsContactRecord& record, const b2Contact* contact)
{
    b2WorldManifold world;
    const_cast<b2Contact*>(contact)->GetWorldManifold(&world);
    // Claims the next place without a bounds test; the caller makes sure that manifoldCount is
    // below kPhysicsMaxManifolds.
    const int32_t n = record.manifoldCount++;
    record.pointCounts[n] = const_cast<b2Contact*>(contact)->GetManifold()->pointCount;
    SPhysicsWorldManifold& stored = record.worldManifolds[n];
    stored.normal = world.normal;
    // Copies every point place, used or not; pointCounts tells how many of them hold real points.
    for (int32_t p = 0; p < b2_maxManifoldPoints; ++p) stored.points[p] = world.points[p];
}

} // namespace

// =============================================================== stack ===

PhysicsContactStack::PhysicsContactStack()
{
    const uint64_t bytes = uint64_t(kPhysicsContactStackStart) * sizeof(PhysicsContactRecord);
    m_records = static_cast<PhysicsContactRecord*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    // If the allocation fails the capacity stays 0, so the first push goes to Grow.
    if (m_records != nullptr) m_capacity = kPhysicsContactStackStart;
}

PhysicsContactStack::~PhysicsContactStack()
{
    MemoryManager_Free(m_records);
    MemoryManager_Free(m_index);
}

bool PhysicsContactStack::Grow()
{
    const int32_t capacity = m_capacity + kPhysicsContactStackGrowth;
    void* block = MemoryManager_Realloc(m_records, uint64_t(capacity) * sizeof(PhysicsContactRecord), __FILE__,
                                        __LINE__);
    if (block == nullptr) return false;
    m_records = static_cast<PhysicsContactRecord*>(block);
    m_capacity = capacity;
    // Record numbers stay valid when the block moves, so the index is rebuilt only when it has
    // become smaller than twice the new capacity.
    return m_indexSize >= 2 * m_capacity || Reindex();
}

bool PhysicsContactStack::Reindex()
{
    // Doubling from a power of two keeps the size one, as the slot mask requires. A capacity of
    // 100 needs 200 slots, so 32 grows through 64 and 128 to 256.
    int32_t size = m_indexSize > 0 ? m_indexSize : kFirstIndexSize;
    while (size < 2 * m_capacity) size *= 2;
    if (size != m_indexSize) {
        void* block = MemoryManager_Realloc(m_index, uint64_t(size) * sizeof(int32_t), __FILE__, __LINE__);
        if (block == nullptr) return false;
        m_index = static_cast<int32_t*>(block);
        m_indexSize = size;
    }
    // Bytes of 0xFF make every entry -1, the mark of a free slot.
    memset(m_index, 0xFF, size_t(m_indexSize) * sizeof(int32_t));
    for (int32_t i = 0; i < m_count; ++i) Index(i);
    m_indexed = true;
    return true;
}

void PhysicsContactStack::Index(int32_t record)
{
    const uint32_t mask = uint32_t(m_indexSize - 1);
    const PhysicsContactRecord& r = m_records[record];
    // Takes the upper half of the hash, then steps to the next slot, wrapping at the end, until
    // one is free. Slots are never freed singly, so Find may stop at the first free one.
    uint32_t slot = uint32_t(PairHash(r.fixtureA, r.fixtureB) >> 32) & mask;
    while (m_index[slot] >= 0) slot = (slot + 1) & mask;
    m_index[slot] = record;
}

int32_t PhysicsContactStack::Find(const SPhysicsFixtureRecord* a, const SPhysicsFixtureRecord* b) const
{
    // Needs a built index: with a size of 0 the mask would cover all 32 bits and m_index would be
    // null.
    const uint32_t mask = uint32_t(m_indexSize - 1);
    for (uint32_t slot = uint32_t(PairHash(a, b) >> 32) & mask; m_index[slot] >= 0; slot = (slot + 1) & mask)
        if (SamePair(m_records[m_index[slot]], a, b)) return m_index[slot];
    return -1;
}

void PhysicsContactStack::Push(b2Contact* contact)
{
    SPhysicsFixtureRecord* a = Physics_RecordOf(contact->GetFixtureA());
    SPhysicsFixtureRecord* b = Physics_RecordOf(contact->GetFixtureB());
    // A pop or a forget leaves the index stale, so it is rebuilt before the lookup. When memory
    // runs out the contact is dropped.
    if (!m_indexed && !Reindex()) return;
    const int32_t found = Find(a, b);
    if (found >= 0) {
        PhysicsContactRecord& record = m_records[found];
        if (record.manifoldCount < kPhysicsMaxManifolds)
            StoreManifold(record, contact);
        else
            ErrorConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    // Growing may move the records, so the reference to the new one is taken only afterwards.
    if (m_count == m_capacity && !Grow()) return;
    PhysicsContactRecord& record = m_records[m_count];
    record.manifoldCount = 0;
    record.fixtureA = a;
    record.fixtureB = b;
    StoreManifold(record, contact);
    // Index hashes the fixtures stored in the record, so they must be filled in first.
    Index(m_count++);
}

bool PhysicsContactStack::Validate() const
{
    if (m_count < 0 || m_count > m_capacity) return false;
    for (int32_t i = 0; i < m_count; ++i) {
        const PhysicsContactRecord& r = m_records[i];
        if (r.manifoldCount < 1 || r.manifoldCount > kPhysicsMaxManifolds) return false;
        // Records with a forgotten fixture are left out, since they no longer have a full pair to
        // look up.
        if (m_indexed && r.fixtureA != nullptr && r.fixtureB != nullptr && Find(r.fixtureA, r.fixtureB) != i)
            return false;
    }
    return true;
}

PhysicsContactRecord* PhysicsContactStack::Pop()
{
    if (m_count == 0) return nullptr;
    // The index still names the popped record, so it can't be used again until it is rebuilt.
    m_indexed = false;
    return &m_records[--m_count];
}

// ============================================================ listener ===

void CRunnerContactListener::BeginContact(b2Contact* contact)
{
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_world->RecordContact(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*)
{
    // Runs after each solve, so a pair that stays in touch over several sub-steps arrives here
    // repeatedly and Push collects its manifolds in one record.
    m_world->RecordContact(contact);
}

bool CPhysicsContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const SPhysicsFixtureRecord* a = Physics_RecordOf(fixtureA);
    const SPhysicsFixtureRecord* b = Physics_RecordOf(fixtureB);
    // A fixture without a record has no filter words of ours, so the library's own filter decides.
    if (a == nullptr || b == nullptr) return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    if (a->group == b->group && a->group != 0) return a->group > 0;
    // Both sides must agree. With category 1 and mask 2 against category 2 and mask 1 the two
    // touch; change the second mask to 2 and they don't.
    return (a->mask & b->category) != 0 && (b->mask & a->category) != 0;
}

// ============================================================ the world ===

void CPhysicsWorld::RecordContact(b2Contact* contact)
{
    contacts.Push(contact);
}

void CPhysicsWorld::ForgetFixture(const SPhysicsFixtureRecord* fixture)
{
    contacts.Forget([fixture](const SPhysicsFixtureRecord* r) { return r == fixture; }, currentContact);
}

void CPhysicsWorld::ForgetBody(const CPhysicsObject* object)
{
    // Reads the owner through each stored fixture, so this must run while the body's fixture
    // records still exist.
    contacts.Forget([object](const SPhysicsFixtureRecord* r) { return r->owner == object; }, currentContact);
}

void CPhysicsWorld::DispatchContacts()
{
    while (PhysicsContactRecord* record = contacts.Pop()) {
        // An event performed for an earlier record may have removed this one's fixture or body;
        // the record is then skipped.
        if (record->fixtureA == nullptr || record->fixtureB == nullptr) continue;
        const b2Body* bodyA = record->fixtureA->owner->body;
        const b2Body* bodyB = record->fixtureB->owner->body;
        if (bodyA == nullptr || bodyB == nullptr) continue;
        CInstance* a = Physics_InstanceOf(bodyA);
        CInstance* b = Physics_InstanceOf(bodyB);
        currentContact = record;
        if (a != nullptr && b != nullptr) {
            // Each instance gets the event numbered by the other's object: when object 3 meets
            // object 7, the first performs its collision with 7, then the second its collision
            // with 3.
            Event_Perform(a, b, EVENT_COLLISION, b->object_index);
            Event_Perform(b, a, EVENT_COLLISION, a->object_index);
        }
        currentContact = nullptr;
    }
}

const PhysicsContactRecord* CPhysicsWorld::GetCurrentContactFor(const CInstance* instance) const
{
    const PhysicsContactRecord* r = currentContact;
    // A fixture forgotten in the middle of an event ends the answers for the rest of it. A null
    // instance is refused because a body without an instance would otherwise match it.
    if (r == nullptr || r->fixtureA == nullptr || r->fixtureB == nullptr || instance == nullptr) return nullptr;
    const bool named = Physics_InstanceOf(r->fixtureA->owner->body) == instance ||
                       Physics_InstanceOf(r->fixtureB->owner->body) == instance;
    return named ? r : nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    const PhysicsContactRecord* r = GetCurrentContactFor(instance);
    int32_t total = 0;
    for (int32_t i = 0; r != nullptr && i < r->manifoldCount; ++i) total += r->pointCounts[i];
    return total;
}

namespace {

// Point k counted through the record's manifolds in order: the manifold
// holding it and its place there.
const SPhysicsWorldManifold* ManifoldOfPoint(const PhysicsContactRecord* r, int32_t k, int32_t* place)
{
    for (int32_t i = 0, before = 0; r != nullptr && k >= 0 && i < r->manifoldCount; ++i) {
        // With point counts 2, 1 and 2, k = 3 passes the first two manifolds, leaving before at 3,
        // and is place 0 of the third.
        if (k < before + r->pointCounts[i]) {
            *place = k - before;
            return &r->worldManifolds[i];
        }
        before += r->pointCounts[i];
    }
    return nullptr;
}

} // namespace

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t k, float* x, float* y) const
{
    int32_t place = 0;
    const SPhysicsWorldManifold* m = ManifoldOfPoint(GetCurrentContactFor(instance), k, &place);
    if (m == nullptr) return false;
    // Stored points are in metres, so they are divided by the scale: at 0.1 metres to a pixel, 5
    // metres becomes 50 pixels.
    const float inverse = 1.0f / pixelToMetres;
    *x = m->points[place].x * inverse;
    *y = m->points[place].y * inverse;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t k, float* x, float* y) const
{
    int32_t place = 0;
    // The points of one manifold share its normal, so k only selects the manifold. The normal is a
    // direction and isn't scaled, and its sign is the same whichever instance asks.
    const SPhysicsWorldManifold* m = ManifoldOfPoint(GetCurrentContactFor(instance), k, &place);
    if (m == nullptr) return false;
    *x = m->normal.x;
    *y = m->normal.y;
    return true;
}
