// Timelines: sequences of moments, each running its code when an
// instance's timeline position passes the moment's step.
//
// So far what event dispatch and the runtime-error report use: the
// timeline with its moments, read from a TMLN record, and a table that game
// code can add timelines to. Loading the TMLN chunk, the moment searches of
// the timeline stage and script moments come with the timeline module.
#pragma once

#include <cstddef>
#include <cstdint>

class CDataImage;
class CEvent;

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
    // The handler of moment i; null outside the moments or for a moment
    // without one.
    CEvent* GetEvent(int32_t i) const;

    // Fills the timeline from its record at file offset `record` of the data
    // image: {u32 name, u32 moment count m, m × {i32 step, u32 file offset
    // of the moment's action list, 0 for none}}. Steps are taken in record
    // order. False, with the timeline empty, when the record or an action
    // list does not lie inside the image (the image records the failure)
    // or no memory is left.
    bool LoadFromChunk(CDataImage& image, uint32_t record);
    // Destroys every moment's handler and frees both arrays.
    void Clear();

private:
    int32_t m_count = 0;
    int32_t* m_steps = nullptr;
    CEvent** m_entries = nullptr;  // owned handlers, one per moment
};

// Timeline index i is slot i; a slot may be empty (null timeline and
// name). Names are owned copies.
struct STimeLineTable {
    CTimeLine** timelines;
    char** names;
    int32_t count;
};

extern STimeLineTable TimeLine_Table;

// A new empty timeline at the end of the table, named "__newtimeline" and
// its index; answers the index, -1 when no memory is left.
int32_t TimeLine_Add();
// The timeline with that index, null when none.
CTimeLine* TimeLine_Get(int32_t index);
// The name of the timeline with that index, "<undefined>" when none.
const char* TimeLine_GetName(int32_t index);
// Destroys every timeline and empties the table.
void TimeLine_FreeAll();

// "TMLN" (chunk data, size, start of file): accepted and ignored until the
// timeline module reads it. True.
bool TimeLine_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// Prepares the loaded timelines' moments; true.
bool TimeLine_Prepare();
