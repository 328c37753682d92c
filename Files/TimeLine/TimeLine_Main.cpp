#include "TimeLine/TimeLine_Main.h"

#include <cstdio>

#include "Base/ScriptValue.h"
#include "Code/Event.h"
#include "Platform/MemoryManager.h"
#include "Runner/DataImage.h"

STimeLineTable TimeLine_Table = {nullptr, nullptr, 0};

namespace {

// TMLN record layout.
constexpr uint32_t kRecordMomentCount = 4;
constexpr uint32_t kMomentSize = 8;

// Grows both arrays of the table by one empty slot; false when no memory
// is left, with the table as it was.
bool Table_AddSlot()
{
    STimeLineTable& table = TimeLine_Table;
    const uint64_t slots = uint64_t(table.count) + 1;
    void* timelines = MemoryManager_Realloc(table.timelines, slots * sizeof(CTimeLine*), __FILE__, __LINE__);
    if (timelines == nullptr) return false;
    table.timelines = static_cast<CTimeLine**>(timelines);
    void* names = MemoryManager_Realloc(table.names, slots * sizeof(char*), __FILE__, __LINE__);
    if (names == nullptr) return false;
    table.names = static_cast<char**>(names);
    table.timelines[table.count] = nullptr;
    table.names[table.count] = nullptr;
    ++table.count;
    return true;
}

}  // namespace

// ============================================================= timeline ===

void* CTimeLine::operator new(size_t bytes) noexcept
{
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
    return i >= 0 && i < m_count ? m_steps[i] : 0;
}

CEvent* CTimeLine::GetEvent(int32_t i) const
{
    return i >= 0 && i < m_count ? m_entries[i] : nullptr;
}

void CTimeLine::Clear()
{
    for (int32_t i = 0; i < m_count; ++i) CEvent::Delete(m_entries[i]);
    MemoryManager_Free(m_entries);
    MemoryManager_Free(m_steps);
    m_entries = nullptr;
    m_steps = nullptr;
    m_count = 0;
}

bool CTimeLine::LoadFromChunk(CDataImage& image, uint32_t record)
{
    Clear();
    // The name and count words first, so the offsets after them cannot wrap.
    if (image.Bytes(record, kRecordMomentCount + 4) == nullptr) return false;
    const uint32_t count = image.CountedTable(record + kRecordMomentCount, kMomentSize);
    if (image.Failed()) return false;
    if (count == 0) return true;
    m_steps = static_cast<int32_t*>(MemoryManager_Alloc(uint64_t(count) * sizeof(int32_t), __FILE__, __LINE__, true));
    m_entries = static_cast<CEvent**>(MemoryManager_Alloc(uint64_t(count) * sizeof(CEvent*), __FILE__, __LINE__, true));
    bool loaded = m_steps != nullptr && m_entries != nullptr;
    const uint32_t moments = record + kRecordMomentCount + 4;
    for (uint32_t i = 0; loaded && i < count; ++i, ++m_count) {
        const uint32_t at = moments + i * kMomentSize;
        m_steps[i] = image.I32(at);
        const uint32_t actions = image.U32(at + 4);
        m_entries[i] = new CEvent();
        loaded = m_entries[i] != nullptr && (actions == 0 || m_entries[i]->LoadFromChunk(image, actions));
    }
    if (!loaded) Clear();
    return loaded;
}

// ================================================================ table ===

int32_t TimeLine_Add()
{
    const int32_t index = TimeLine_Table.count;
    char name[32];
    snprintf(name, sizeof name, "__newtimeline%d", index);
    auto* timeline = new CTimeLine();
    char* copy = String_Duplicate(name);
    if (timeline == nullptr || copy == nullptr || !Table_AddSlot()) {
        delete timeline;
        MemoryManager_Free(copy);
        return -1;
    }
    TimeLine_Table.timelines[index] = timeline;
    TimeLine_Table.names[index] = copy;
    return index;
}

CTimeLine* TimeLine_Get(int32_t index)
{
    return index >= 0 && index < TimeLine_Table.count ? TimeLine_Table.timelines[index] : nullptr;
}

const char* TimeLine_GetName(int32_t index)
{
    if (TimeLine_Get(index) == nullptr || TimeLine_Table.names[index] == nullptr) return "<undefined>";
    return TimeLine_Table.names[index];
}

void TimeLine_FreeAll()
{
    for (int32_t i = 0; i < TimeLine_Table.count; ++i) {
        delete TimeLine_Table.timelines[i];
        MemoryManager_Free(TimeLine_Table.names[i]);
    }
    MemoryManager_Free(TimeLine_Table.timelines);
    MemoryManager_Free(TimeLine_Table.names);
    TimeLine_Table = STimeLineTable{nullptr, nullptr, 0};
}

bool TimeLine_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool TimeLine_Prepare() { return true; }
