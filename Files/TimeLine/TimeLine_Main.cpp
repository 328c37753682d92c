/*
 * Holds the table of timelines and, inside each, an array of moments sorted by step. Loading
 * builds the moments from the data image, a separate pass then compiles their handlers, and script
 * entries can be added by step at run time. Insertion and loading both leave the steps ascending,
 * because the lookups are binary searches. A moment owns its entry array and the events in it, so
 * its entries are released before the moment itself is overwritten or freed.
 */
#include "TimeLine/TimeLine_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Base/NamedTable.h"
#include "Code/Code_Assets.h"
#include "Code/Event.h"
#include "Platform/MemoryManager.h"
#include "Support/DataImage.h"

namespace {

// Timelines are appended, never put into an emptied slot.
constinit CNamedTable<CTimeLine> TimeLines;

// The record's name word lies inside the image once LoadFromChunk has
// checked it.
bool LoadRecord(CDataChunk& body, CTimeLine& timeline, uint32_t record, const char*& name)
{
    CDataImage& image = body.Image();
    if (!timeline.LoadFromChunk(image, record)) return false;
    name = image.String(image.U32(record));
    // Asked again because the name's own offset may lie outside the image even when the record
    // does not.
    return !image.Failed();
}

// TMLN record layout.
constexpr uint32_t kRecordMomentCount = 4;
constexpr uint32_t kRecordMoments = 8;
constexpr uint32_t kMomentSize = 8;

// Sets the event context for the compiling of one timeline's moments and
// puts it back afterwards.
class CCompileContext {
public:
    // Saves all three values but sets only two: the subtype changes with each moment, so
    // CTimeLine::Compile sets it in its loop.
    explicit CCompileContext(int32_t index)
        : m_object(Event_CurrentObject), m_type(Event_CurrentType), m_subtype(Event_CurrentSubtype)
    {
        Event_CurrentObject = index;
        Event_CurrentType = EVENT_TIMELINE_MOMENT;
    }
    // Runs on every way out of Compile, including the early return when a handler fails.
    ~CCompileContext()
    {
        Event_CurrentObject = m_object;
        Event_CurrentType = m_type;
        Event_CurrentSubtype = m_subtype;
    }
    CCompileContext(const CCompileContext&) = delete;
    CCompileContext& operator=(const CCompileContext&) = delete;

private:
    int32_t m_object;
    int32_t m_type;
    int32_t m_subtype;
};

bool StepBefore(const STimeLineMoment& a, const STimeLineMoment& b) { return a.step < b.step; }

}  // namespace

// ============================================================= timeline ===

void* CTimeLine::operator new(size_t bytes) noexcept
{
    // Being noexcept, a null answer makes the `new` expression give null without running the
    // constructor.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CTimeLine::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CTimeLine::~CTimeLine()
{
    Clear();
}

int32_t CTimeLine::GetTime(int32_t i) const
{
    return i >= 0 && i < m_count ? m_moments[i].step : 0;
}

CEvent* CTimeLine::GetEvent(int32_t i) const
{
    // GetEntryCount answers 0 for an index outside the moments, so the loop also serves as the
    // range check. Script entries hold a null event and are passed over.
    for (int32_t e = 0; e < GetEntryCount(i); ++e)
        if (m_moments[i].entries[e].event != nullptr) return m_moments[i].entries[e].event;
    return nullptr;
}

int32_t CTimeLine::GetEntryCount(int32_t i) const
{
    return i >= 0 && i < m_count ? m_moments[i].entryCount : 0;
}

const TimeLineEntry* CTimeLine::GetEntries(int32_t i) const
{
    return i >= 0 && i < m_count ? m_moments[i].entries : nullptr;
}

// ------------------------------------------------------------- searches ---
// The steps ascend, so each search is a binary one; steps are compared as
// f64 with the position. A position that is not a number is neither at,
// before nor after any step: no moment is at or after it and none at or
// before it, so the timeline stage finds no moment due.

int32_t CTimeLine::FindMoment(double position) const
{
    // Every comparison with NaN is false, so without this test the search would answer moment 0
    // instead of the count.
    if (std::isnan(position)) return m_count;
    const STimeLineMoment* begin = m_moments;
    // For steps 0, 10, 10, 30, position 10 gives index 1, 10.5 gives 3 and 31 gives 4.
    const STimeLineMoment* found = std::lower_bound(
        begin, begin + m_count, position, [](const STimeLineMoment& m, double p) { return double(m.step) < p; });
    return int32_t(found - m_moments);
}

int32_t CTimeLine::FindLastMomentAtOrBefore(double position) const
{
    // Here the false comparisons would lead to the last moment instead of -1.
    if (std::isnan(position)) return -1;
    const STimeLineMoment* begin = m_moments;
    // Finds the first step beyond the position, then goes back one. For steps 0, 10, 10, 30,
    // position 10 gives 3 - 1 = 2, and -5 gives 0 - 1 = -1.
    const STimeLineMoment* after = std::upper_bound(
        begin, begin + m_count, position, [](double p, const STimeLineMoment& m) { return p < double(m.step); });
    return int32_t(after - m_moments) - 1;
}

int32_t CTimeLine::FindExactMoment(int32_t step) const
{
    // A double holds every int32_t exactly, so the conversion cannot make two different steps look
    // equal.
    const int32_t i = FindMoment(double(step));
    return i < m_count && m_moments[i].step == step ? i : -1;
}

// -------------------------------------------------------------- changes ---

bool CTimeLine::AppendEntry(STimeLineMoment* moment, const TimeLineEntry& entry)
{
    // The array grows by one entry per call. Pointer and count change only after the reallocation
    // succeeds, so on failure the moment still describes its old entries. Pointers from GetEntries
    // may be stale after a success.
    const uint64_t bytes = uint64_t(moment->entryCount + 1) * sizeof(TimeLineEntry);
    void* entries = MemoryManager_Realloc(moment->entries, bytes, __FILE__, __LINE__);
    if (entries == nullptr) return false;
    moment->entries = static_cast<TimeLineEntry*>(entries);
    moment->entries[moment->entryCount++] = entry;
    return true;
}

// Leaves the moment in place with no entries; taking it out of the array is the caller's job.
void CTimeLine::ReleaseEntries(STimeLineMoment* moment)
{
    for (int32_t e = 0; e < moment->entryCount; ++e) CEvent::Delete(moment->entries[e].event);
    MemoryManager_Free(moment->entries);
    moment->entries = nullptr;
    moment->entryCount = 0;
}

// A new moment without entries at index `at`; the later moments move up.
bool CTimeLine::InsertMoment(int32_t at, int32_t step)
{
    const uint64_t bytes = uint64_t(m_count + 1) * sizeof(STimeLineMoment);
    void* moments = MemoryManager_Realloc(m_moments, bytes, __FILE__, __LINE__);
    if (moments == nullptr) return false;
    // The array may have moved, so the new address must be stored before anything is shifted.
    // Pointers to moments taken earlier may no longer hold.
    m_moments = static_cast<STimeLineMoment*>(moments);
    // The ranges overlap, hence memmove. Copying the bytes hands each entry array on to the
    // moment's new place.
    memmove(&m_moments[at + 1], &m_moments[at], size_t(m_count - at) * sizeof(STimeLineMoment));
    // The slot still has the bits of the moment that moved up, so they are overwritten, not
    // released: the entries now belong to the next slot.
    m_moments[at] = STimeLineMoment{step, 0, nullptr};
    ++m_count;
    return true;
}

bool CTimeLine::AddScriptMoment(int32_t step, int32_t script)
{
    if (script < 0) return false;
    if (FindExactMoment(step) >= 0) return SetMomentScript(step, script);
    // With steps 0, 10, 30, a new step 20 finds index 1 and goes in at 2; a step before the first
    // finds -1 and goes in at 0.
    const int32_t at = FindLastMomentAtOrBefore(double(step)) + 1;
    if (!InsertMoment(at, step)) return false;
    if (AppendEntry(&m_moments[at], TimeLineEntry{nullptr, script})) return true;
    // Takes the empty moment out again, so a failure leaves the timeline as it was. The step was
    // not present before, so this finds the new moment and no other.
    ClearMoment(step);
    return false;
}

bool CTimeLine::SetMomentScript(int32_t step, int32_t script)
{
    const int32_t i = FindExactMoment(step);
    return script >= 0 && i >= 0 && AppendEntry(&m_moments[i], TimeLineEntry{nullptr, script});
}

void CTimeLine::ClearMoment(int32_t step)
{
    const int32_t i = FindExactMoment(step);
    if (i < 0) return;
    // Must come before the shift, which overwrites the moment's pointer to its entries.
    ReleaseEntries(&m_moments[i]);
    memmove(&m_moments[i], &m_moments[i + 1], size_t(m_count - i - 1) * sizeof(STimeLineMoment));
    --m_count;
}

void CTimeLine::Clear()
{
    // Also cleans up a partly loaded timeline, since m_count covers just the moments reached so
    // far.
    for (int32_t i = 0; i < m_count; ++i) ReleaseEntries(&m_moments[i]);
    MemoryManager_Free(m_moments);
    m_moments = nullptr;
    m_count = 0;
}

// -------------------------------------------------------------- loading ---

bool CTimeLine::LoadFromChunk(CDataImage& image, uint32_t record)
{
    Clear();
    // The name and count words first, so the offsets after them cannot wrap.
    if (image.Bytes(record, kRecordMoments) == nullptr) return false;
    const uint32_t count = image.CountedTable(record + kRecordMomentCount, kMomentSize);
    if (image.Failed()) return false;
    if (count == 0) return true;
    // LoadMoment appends to a moment without first setting its entry count and pointer, so the
    // block has to arrive zeroed.
    m_moments = static_cast<STimeLineMoment*>(
        MemoryManager_Alloc(uint64_t(count) * sizeof(STimeLineMoment), __FILE__, __LINE__, true));
    bool loaded = m_moments != nullptr;
    // The loop step runs before `loaded` is tested again, so a moment that failed is counted as
    // well and Clear releases its handler.
    for (uint32_t i = 0; loaded && i < count; ++i, ++m_count)
        loaded = LoadMoment(image, record + kRecordMoments + i * kMomentSize, &m_moments[i]);
    if (!loaded) {
        Clear();
        return false;
    }
    // The moments follow record order until here, so no search may run on them earlier.
    std::stable_sort(m_moments, m_moments + m_count, StepBefore);
    return true;
}

// The moment record at `at`: {i32 step, u32 action list offset}.
bool CTimeLine::LoadMoment(CDataImage& image, uint32_t at, STimeLineMoment* moment)
{
    moment->step = image.I32(at);
    const uint32_t actions = image.U32(at + 4);
    CEvent* event = new CEvent();
    if (event == nullptr) return false;
    // Until the append succeeds no moment refers to the event, so it has to be deleted here.
    if (!AppendEntry(moment, TimeLineEntry{event, -1})) {
        CEvent::Delete(event);
        return false;
    }
    // The moment owns the handler now, so a failed load releases it with
    // the moment.
    return actions == 0 || event->LoadFromChunk(image, actions);
}

bool CTimeLine::Compile(int32_t index)
{
    CCompileContext context(index);
    for (int32_t i = 0; i < m_count; ++i) {
        // Set per moment, before its handlers, so that each compiles under its own step.
        Event_CurrentSubtype = m_moments[i].step;
        for (int32_t e = 0; e < m_moments[i].entryCount; ++e) {
            CEvent* event = m_moments[i].entries[e].event;
            if (event != nullptr && !event->Compile()) return false;
        }
    }
    return true;
}

bool CTimeLine::Validate() const
{
    if (m_count < 0 || (m_count > 0 && m_moments == nullptr)) return false;
    for (int32_t i = 0; i < m_count; ++i) {
        const STimeLineMoment& moment = m_moments[i];
        // Equal steps pass, since loading can produce them.
        if (i > 0 && moment.step < m_moments[i - 1].step) return false;
        if (moment.entryCount < 0 || (moment.entryCount > 0) != (moment.entries != nullptr)) return false;
        // An entry is either a handler or a script: both at once fails, and so does neither, such
        // as a null event with script -1.
        for (int32_t e = 0; e < moment.entryCount; ++e)
            if ((moment.entries[e].event != nullptr) == (moment.entries[e].script >= 0)) return false;
    }
    return true;
}

// ================================================================ table ===

bool TimeLine_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart)
{
    return TimeLines.Load<CDataImage, CDataChunk>(chunk, size, fileStart, "timeline chunk", LoadRecord);
}

bool TimeLine_Prepare()
{
    // Deleted timelines leave empty slots, so existence is tested for each index. The index is
    // passed on because it becomes the event context's object.
    for (int32_t i = 0; i < TimeLines.Count(); ++i)
        if (TimeLine_Exists(i) && !TimeLine_Get(i)->Compile(i)) return false;
    return true;
}

// TimeLine_Count, TimeLine_Exists, TimeLine_Get, TimeLine_GetName, TimeLine_Find.
NAMED_TABLE_QUERIES(TimeLine, CTimeLine, TimeLines)

int32_t TimeLine_Add()
{
    return TimeLines.Append(new CTimeLine(), "__newtimeline");
}

bool TimeLine_Delete(int32_t index)
{
    return TimeLines.Empty(index);
}

void TimeLine_FreeAll()
{
    TimeLines.FreeAll();
}

void TimeLine_RegisterAssetKind()
{
    Asset_RegisterKind(ASSET_TIMELINE, SAssetKind{TimeLine_Count, TimeLine_Exists, TimeLine_GetName, TimeLine_Find});
}
