// The collector's generational mode.
//
// Objects are born in generation 0 and grow older only when generation 2
// or 3 is collected: that collection compacts the object table and
// promotes every object younger than g - 1 by one. A collection of
// generation g marks from the roots and from the remembered owners older
// than g, enters no object older than g, and sweeps the objects of
// generations 0 to g that it did not reach, within the table range those
// generations occupy.
//
// Remembered sets: the write barrier puts an owner older than generation 0
// into generation 0's set. Invariant: an object that holds a reference to
// a younger one is a member of the set of a generation no older than that
// younger object, so a collection of g, which marks the members of the
// sets 0 to g that are older than g, reaches every object of generations 0
// to g that some older object holds. After a collection of g >= 2 the sets
// 0 to g - 2 move up by one, as the objects they point at were promoted.
// An object that leaves the table leaves every set.
//
// The policy (GC_ChooseNextGeneration) picks the generation the next step
// collects from each generation's statistics.
#pragma once

#include <cstdint>

#include "Base/ZQObjectBase.h"
#include "Platform/Hash.h"

struct SGCGenerationStats {
    int32_t lastRunCounter = -1;
    int32_t baselineMarked = 0;
    int32_t markedCount = 0;
    int32_t freedCount = 0;
    float survivalFactor = 4096.0f;
    int32_t ageLimit = 0;
    int32_t maxAge = 0;
    int32_t suggestedGeneration = 0;
    int64_t elapsed = 0;  // microseconds
};

typedef CRobinHoodMap<ZQObjectBase*, ZQObjectBase*> CGCMemberSet;

class GCGeneration {
public:
    // The remembered set, made on first use with 16 slots.
    CGCMemberSet* members = nullptr;
    // Table indices of this generation's objects lie in [minIndex, maxIndex].
    int32_t minIndex = 0x7FFFFFFF;
    int32_t maxIndex = -1;
    SGCGenerationStats stats;

    // False without memory.
    bool AddMember(ZQObjectBase* object);
    bool IsMember(ZQObjectBase* object) const;
    int32_t MemberCount() const;
    void Widen(int32_t index);
    // Empty set, empty range, statistics as at start; the set keeps its
    // slots.
    void Reset();
    // Takes the object out of every generation's set.
    static void RemoveFromAll(ZQObjectBase* object);
};

extern GCGeneration GC_Generations[kObjectGenerationCount];

// A registered object widens its generation's index range. Every
// registration comes here, and the range mostly holds the index already,
// so nothing is written then.
inline void GC_GenerationsNoteRegistered(ZQObjectBase* object)
{
    const int32_t age = object->generation;
    const int32_t g = age < 0 ? 0 : age >= kObjectGenerationCount ? kObjectGenerationCount - 1 : age;
    GCGeneration& generation = GC_Generations[g];
    const int32_t index = object->tableIndex;
    if (index < generation.minIndex) generation.minIndex = index;
    if (index > generation.maxIndex) generation.maxIndex = index;
}

// The generation the next step collects and the steps run so far.
struct SGCPolicy {
    int32_t next = 0;
    int32_t runCounter = 0;
};
extern SGCPolicy GC_Policy;

// One collection of generation g (0 to 3); with roots unless the caller
// marks them itself.
void GC_CollectGeneration(int32_t g, int32_t runCounter, bool withRoots);

// The frame step of generational mode: collects GC_Policy.next, then
// chooses the next generation and counts the run.
void GC_GenerationalStep();

// The policy after a collection of `current`: the next generation (0 to 3).
// It multiplies the survival factor of `current` by 1.1 when it used it,
// and when it wraps past generation 3 sets generation 3's baseline to its
// marked count.
int32_t GC_ChooseNextGeneration(SGCGenerationStats stats[kObjectGenerationCount], int32_t current);

// Checks the generations against the table (tests): every object of
// generation k lies in the union of the ranges of generations 0 to k,
// every member is registered.
bool GC_ValidateGenerations();
