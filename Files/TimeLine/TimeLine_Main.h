// Timelines: sequences of moments, each a step number with code that runs
// when an instance's timeline position passes the step.
//
// A moment's code is a list of entries run in order: the handler loaded
// with the moment from the data file, and the scripts game code added to
// the moment. Moments are kept in ascending step order (equal steps only
// as loaded, in record order), which the searches of the timeline stage
// rely on.
//
// The timeline table names each timeline by its index. Slots are never
// removed: a deleted timeline leaves an empty slot and new timelines are
// appended, so an instance holding a timeline index never comes to run
// another timeline.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Base/NamedTableQueries.h"

class CDataImage;
class CEvent;

// One piece of code of a moment: a loaded handler, or a script added at run
// time.
struct TimeLineEntry {
    CEvent* event;   // owned; null for a script entry
    int32_t script;  // the script index of a script entry, -1 otherwise
};

// One moment: its step and its entries in the order they were added.
struct STimeLineMoment {
    int32_t step;
    int32_t entryCount;
    TimeLineEntry* entries;
};

class CTimeLine {
public:
    CTimeLine() = default;
    // Clears the moments.
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    int32_t GetCount() const { return m_count; }
    // The step of moment i; 0 outside the moments.
    int32_t GetTime(int32_t i) const;
    // The handler moment i was loaded with; null outside the moments or for
    // a moment made by game code.
    CEvent* GetEvent(int32_t i) const;
    // The entries of moment i, in the order they run; 0 entries (null)
    // outside the moments.
    int32_t GetEntryCount(int32_t i) const;
    const TimeLineEntry* GetEntries(int32_t i) const;

    // The index of the first moment whose step is at or after the position;
    // the count when the position is beyond the last step or not a number
    // (0 without moments).
    int32_t FindMoment(double position) const;
    // The index of the last moment whose step is at or before the position;
    // -1 without moments, before the first step or for a position that is
    // not a number.
    int32_t FindLastMomentAtOrBefore(double position) const;
    // The index of the (first) moment with exactly this step, or -1.
    int32_t FindExactMoment(int32_t step) const;

    // Adds a script entry at the step: a new moment in its sorted place, or
    // after the entries of the moment that has the step. False, with the
    // timeline unchanged, for a negative script or without memory.
    bool AddScriptMoment(int32_t step, int32_t script);
    // Appends a script entry to the existing moment with this step; false
    // when there is none, for a negative script, or without memory.
    bool SetMomentScript(int32_t step, int32_t script);
    // Removes the moment with exactly this step and destroys its handler;
    // nothing when no moment has the step.
    void ClearMoment(int32_t step);
    // Removes every moment, destroying the handlers.
    void Clear();

    // Replaces the moments with the timeline's record at file offset
    // `record` of the data image: {u32 name, u32 moment count m, m × {i32
    // step, u32 file offset of the moment's action list, 0 for none}}. Each
    // moment gets one handler entry (without code for offset 0). Moments
    // are sorted by step, stably, so equal steps keep record order. False,
    // with the timeline empty, when the record or an action list does not
    // lie inside the image (the image records the failure) or no memory is
    // left.
    bool LoadFromChunk(CDataImage& image, uint32_t record);
    // Compiles every moment's handler in order, with the event context set
    // to (index, EVENT_TIMELINE_MOMENT, the moment's step) for each and
    // restored afterwards; false at the first failure.
    bool Compile(int32_t index);

    // Checks that the steps do not descend and that entry lists are whole.
    // For tests.
    bool Validate() const;

private:
    bool InsertMoment(int32_t at, int32_t step);
    static bool LoadMoment(CDataImage& image, uint32_t at, STimeLineMoment* moment);
    static bool AppendEntry(STimeLineMoment* moment, const TimeLineEntry& entry);
    static void ReleaseEntries(STimeLineMoment* moment);

    int32_t m_count = 0;
    STimeLineMoment* m_moments = nullptr;
};

// "TMLN" (chunk data, size, start of file): {u32 count n, n × u32 file
// offset of a timeline record, 0 for an empty slot}, each record read by
// CTimeLine::LoadFromChunk and starting with its name's offset. Replaces
// the table. False, after reporting, when the chunk or a record is damaged
// or memory runs out; the table is then empty.
bool TimeLine_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
// Compiles every timeline; false at the first failure.
bool TimeLine_Prepare();

// TimeLine_Count, TimeLine_Exists, TimeLine_Get, TimeLine_GetName,
// TimeLine_Find.
NAMED_TABLE_QUERIES_DECLARE(TimeLine, CTimeLine);

// A new empty timeline at the end of the table, named "__newtimeline" and
// its index; answers the index, -1 when no memory is left.
int32_t TimeLine_Add();
// Destroys the timeline, leaving its slot empty; false when it does not
// exist.
bool TimeLine_Delete(int32_t index);
// Destroys every timeline and empties the table.
void TimeLine_FreeAll();

// Registers the timeline queries as an asset kind of the script runtime
// (Code/Code_Assets.h); start-up and the test reset call it.
void TimeLine_RegisterAssetKind();
