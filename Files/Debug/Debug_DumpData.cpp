// Data-structure contents and element changes, arrays, buffers and pixels.
#include <initializer_list>
#include <unordered_set>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Debug/DebugLink.h"
#include "Debug/Debug_Dump.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_ReadBack.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable.h"

namespace {

// Takes the place of an item's contents when a structure, buffer or image can't be dumped. Arrays
// don't use it; WriteArrayRows sends zero counts instead.
constexpr uint32_t kAbsent = 0xFFFFFFFFu;
// Items one contents dump sends at most; grids send every column only up
// to this many cells.
constexpr int32_t kItemsPerDump = 50;
// Matters for a whole-grid request (negative start). A 20 by 20 grid has 400 cells and goes out
// complete; a 21 by 20 grid has 420 and sends its size with no columns. A request for one column
// isn't capped.
constexpr int32_t kGridCellsPerDump = 400;
constexpr int32_t kRowsPerDump = 10;
constexpr int32_t kBufferBlock = 1024;

// The kind word of both the contents and the set-element requests, so the values 0 to 5 are part
// of the protocol and the order must stay.
enum EDSKind : uint32_t { kList, kMap, kStack, kQueue, kPriority, kGrid };

// n of a contents dump: every item for a negative start when they are few
// enough, else at most 50 from the start (negative past the size).
int32_t ItemCount(int32_t size, int32_t start)
{
    // A negative start never gives a partial dump: 50 items go out whole, 51 give 0, and the
    // debugger still learns the size from the caller.
    if (start < 0) return size <= kItemsPerDump ? size : 0;
    // With size 120, start 100 leaves 20 and answers 20, start 10 leaves 110 and answers 50, start
    // 130 answers -10. A negative answer is written unchanged as the count word and makes the item
    // loops run zero times.
    const int32_t left = size - start;
    return left <= kItemsPerDump ? left : kItemsPerDump;
}

void WriteListItems(IBuffer* out, CDS_List* list, int32_t start, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) Debug_WriteValue(out, list->GetItem(start + i));
}

// Entry `position` in bucket order, or null.
CDS_MapEntry* MapEntryAt(CDS_Map* map, int32_t position)
{
    // The position is a number of steps from FindFirst, so entry 40 costs 40 NextEntry calls. A
    // position past the end runs into null and stops there.
    CDS_MapEntry* entry = map->FindFirst();
    for (int32_t i = 0; i < position && entry != nullptr; ++i) entry = map->NextEntry(entry);
    return entry;
}

// Walks to the start once and then steps on from entry to entry, sending the key and then the
// value. WriteContents holds the structure mutex around the call.
void WriteMapItems(IBuffer* out, CDS_Map* map, int32_t start, int32_t n)
{
    CDS_MapEntry* entry = MapEntryAt(map, start);
    for (int32_t i = 0; i < n; ++i) {
        if (entry == nullptr) {
            DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), start, n);
            continue;
        }
        Debug_WriteValue(out, &entry->key);
        Debug_WriteValue(out, &entry->value);
        entry = map->NextEntry(entry);
    }
}

// Layout is width, height, number of columns, then the cells column by column. A start of 0 or
// more asks for that one column, and one past the width gets 0 columns.
void WriteGrid(IBuffer* out, CDS_Grid* grid, int32_t start)
{
    Debug_WriteU32(out, uint32_t(grid->width));
    Debug_WriteU32(out, uint32_t(grid->height));
    const int64_t cells = int64_t(grid->width) * grid->height;
    int32_t columns = 1;
    if (start < 0) {
        columns = cells <= kGridCellsPerDump ? grid->width : 0;
        start = 0;
    } else if (start >= grid->width) {
        columns = 0;
    }
    Debug_WriteU32(out, uint32_t(columns));
    for (int32_t x = start; x < start + columns; ++x)
        for (int32_t y = 0; y < grid->height; ++y) Debug_WriteValue(out, grid->Cell(x, y));
}

// False means that the index names no structure of that kind and that nothing has been written, so
// the caller can put kAbsent there. Otherwise size, item count and items follow, except for a
// grid, which has its own layout.
bool WriteContents(IBuffer* out, uint32_t kind, int32_t index, int32_t start)
{
    if (kind == kGrid) {
        CDS_Grid* grid = DS_FindGrid(index);
        if (grid != nullptr) WriteGrid(out, grid, start);
        return grid != nullptr;
    }
    int32_t size = 0;
    // At most one of these five pointers is set, and the tests further down use it to pick the
    // item format. An unknown kind leaves them null and ends in false.
    CDS_List* list = kind == kList ? DS_FindList(index) : nullptr;
    CDS_Stack* stack = kind == kStack ? DS_FindStack(index) : nullptr;
    CDS_Queue* queue = kind == kQueue ? DS_FindQueue(index) : nullptr;
    CDS_Priority* priority = kind == kPriority ? DS_FindPriority(index) : nullptr;
    CDS_Map* map = kind == kMap ? DS_FindMap(index) : nullptr;
    if (list != nullptr) size = list->Size();
    else if (stack != nullptr) size = stack->Size();
    else if (queue != nullptr) size = queue->Size();
    else if (priority != nullptr) size = priority->Size();
    else if (map != nullptr) size = map->Size();
    else return false;
    const int32_t n = ItemCount(size, start);
    const int32_t from = start < 0 ? 0 : start;
    Debug_WriteU32(out, uint32_t(size));
    Debug_WriteU32(out, uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t at = from + i;
        // Position 0 is the top of the stack: with count 5, position 0 reads items[4] and position
        // 4 reads items[0]. DS_DebugSetStackElement maps positions the same way, so one taken from
        // a dump can be sent back.
        if (stack != nullptr) Debug_WriteValue(out, &stack->items[stack->count - 1 - at]);
        // Items start at head, not at 0, so position 0 is the front of the queue.
        if (queue != nullptr) Debug_WriteValue(out, &queue->items[queue->head + at]);
        if (priority != nullptr) {
            // Two fields per item: the value, then its priority as a bare f64 without a kind word.
            Debug_WriteValue(out, &priority->values[at]);
            Debug_WriteF64(out, ScriptValue_ToReal(&priority->priorities[at]));
        }
    }
    if (list != nullptr) WriteListItems(out, list, from, n);
    if (map != nullptr) {
        DS_LockMutex();
        WriteMapItems(out, map, from, n);
        DS_UnlockMutex();
    }
    return true;
}

// A cell takes a copy of the value, releasing what it held.
void StoreCell(ScriptValue* cell, const ScriptValue* value)
{
    cell->Assign(*value);
}

}  // namespace

void Debug_ReplyDataStructures(SDebugRequest& in, IBuffer* out)
{
    // The count comes first but is known last, so its place is reserved and filled with the number
    // of items really answered. A request that announces 10 items and carries 3 gets a count of 3.
    const int32_t countAt = Debug_ReserveCount(out);
    const uint32_t requested = in.U32();
    uint32_t answered = 0;
    for (; answered < requested; ++answered) {
        const uint32_t kind = in.U32();
        const int32_t index = in.S32();
        const int32_t start = in.S32();
        // Tested after the item's reads and before its first write, so a cut item leaves nothing
        // half-written in the reply.
        if (in.failed) break;
        Debug_WriteU32(out, kind);
        Debug_WriteU32(out, uint32_t(index));
        Debug_WriteU32(out, uint32_t(start < 0 ? 0 : start));
        if (!WriteContents(out, kind, index, start)) Debug_WriteU32(out, kAbsent);
    }
    Debug_FillCount(out, countAt, answered);
}

// ================================================ element setters ===

bool DS_DebugSetListElement(int32_t index, int32_t position, const ScriptValue* value)
{
    CDS_List* list = DS_FindList(index);
    if (list == nullptr || position < 0 || position >= list->Size()) return false;
    StoreCell(list->GetItem(position), value);
    return true;
}

bool DS_DebugSetMapElement(int32_t index, int32_t position, const ScriptValue* value)
{
    // Held from the lookup to the store, so that the walk and the write happen under one lock.
    // After the unlock the entry is tested for null but no longer followed.
    DS_LockMutex();
    CDS_Map* map = DS_FindMap(index);
    CDS_MapEntry* entry = map != nullptr && position >= 0 && position < map->Size() ? MapEntryAt(map, position) : nullptr;
    if (entry != nullptr) StoreCell(&entry->value, value);
    DS_UnlockMutex();
    return entry != nullptr;
}

bool DS_DebugSetStackElement(int32_t index, int32_t position, const ScriptValue* value)
{
    CDS_Stack* stack = DS_FindStack(index);
    if (stack == nullptr || position < 0 || position >= stack->Size()) return false;
    StoreCell(&stack->items[stack->count - 1 - position], value);
    return true;
}

bool DS_DebugSetQueueElement(int32_t index, int32_t position, const ScriptValue* value)
{
    CDS_Queue* queue = DS_FindQueue(index);
    if (queue == nullptr || position < 0 || position >= queue->Size()) return false;
    StoreCell(&queue->items[queue->head + position], value);
    return true;
}

bool DS_DebugSetPriorityElement(int32_t index, int32_t position, const ScriptValue* value)
{
    CDS_Priority* priority = DS_FindPriority(index);
    if (priority == nullptr || position < 0 || position >= priority->Size()) return false;
    // Changes the value alone; the matching number in priorities stays as it was.
    StoreCell(&priority->values[position], value);
    return true;
}

bool DS_DebugSetGridCell(int32_t index, int32_t x, int32_t y, const ScriptValue* value)
{
    CDS_Grid* grid = DS_FindGrid(index);
    return grid != nullptr && Grid_SetCell(grid, x, y, value);
}

// The request holds kind, index, a, b, form and the value, which is text for form 1 and an f64
// otherwise. a is the position, or x for a grid; b is y and matters for a grid alone, but is read
// for every kind.
void Debug_ReplySetElement(SDebugRequest& in, IBuffer* out)
{
    const uint32_t kind = in.U32();
    const int32_t index = in.S32();
    const int32_t a = in.S32();
    const int32_t b = in.S32();
    const uint32_t form = in.U32();
    ScriptValue value;
    if (form == 1) {
        int32_t length = 0;
        uint8_t* text = in.Block(&length);
        if (text != nullptr) ScriptValue_CreateString(&value, reinterpret_cast<const char*>(text));
        MemoryManager_Free(text);
    } else {
        value = ScriptValue::FromReal(in.F64());
    }
    bool stored = false;
    // Failed reads answer 0, and 0 is a valid kind, index and position. Without this test a cut
    // packet could overwrite the first element of list 0.
    if (!in.failed) {
        switch (kind) {
        case kList: stored = DS_DebugSetListElement(index, a, &value); break;
        case kMap: stored = DS_DebugSetMapElement(index, a, &value); break;
        case kStack: stored = DS_DebugSetStackElement(index, a, &value); break;
        case kQueue: stored = DS_DebugSetQueueElement(index, a, &value); break;
        case kPriority: stored = DS_DebugSetPriorityElement(index, a, &value); break;
        case kGrid: stored = DS_DebugSetGridCell(index, a, b, &value); break;
        default: break;
        }
    }
    Debug_WriteU32(out, stored ? 1 : 0);
}

// ================================================================ arrays ===

namespace {

// A search of the game's values for one array record: globals, every
// registered object's properties and slots (instances, locals, script
// objects) and every data structure, through nested arrays.
class CArraySearch {
public:
    // One object serves one search, because m_found and m_seen are never reset.
    explicit CArraySearch(const RefCountedArray* target) : m_target(target) {}

    bool Run()
    {
        if (GlobalObject != nullptr) VisitObject(GlobalObject);
        for (int32_t i = 0; !m_found && GlobalObjectTable.entries != nullptr && i < GlobalObjectTable.capacity; ++i)
            if (GlobalObjectTable.entries[i] != nullptr) VisitObject(GlobalObjectTable.entries[i]);
        if (!m_found) VisitStructures();
        return m_found;
    }

private:
    void Visit(const ScriptValue* value)
    {
        // Returning at once after a hit lets walks that don't stop themselves, such as the ForEach
        // over properties, run to their end at little cost.
        if (m_found || value == nullptr || value->Kind() != KIND_ARRAY || value->arr == nullptr) return;
        const RefCountedArray* array = value->arr;
        if (array == m_target) m_found = true;
        // insert answers false for an array met before, which ends the visit. This keeps an array
        // that contains itself from recursing without end and a shared one from being walked
        // twice.
        if (m_found || !m_seen.insert(array).second) return;
        for (int32_t r = 0; r < array->rowCount && !m_found; ++r)
            for (int32_t c = 0; c < array->rows[r].length && !m_found; ++c) Visit(&array->rows[r].elements[c]);
    }

    void VisitObject(ZQObjectBase* object)
    {
        if (object->properties != nullptr)
            object->properties->ForEach([this](int32_t, ScriptValue* cell) { Visit(cell); });
        for (uint32_t i = 0; object->slots != nullptr && i < object->slotCapacity && !m_found; ++i)
            Visit(&object->slots[i]);
    }

    template <typename T, typename F>
    void VisitTable(T** entries, int32_t length, F&& each)
    {
        for (int32_t i = 0; i < length && !m_found; ++i)
            if (entries[i] != nullptr) each(entries[i]);
    }

    void VisitStructures()
    {
        int32_t length = 0;
        CDS_List** lists = DS_GetListTable(&length);
        VisitTable(lists, length, [this](CDS_List* l) { for (int32_t i = 0; i < l->Size(); ++i) Visit(l->GetItem(i)); });
        CDS_Stack** stacks = DS_GetStackTable(&length);
        VisitTable(stacks, length, [this](CDS_Stack* s) { for (int32_t i = 0; i < s->count; ++i) Visit(&s->items[i]); });
        CDS_Queue** queues = DS_GetQueueTable(&length);
        VisitTable(queues, length,
                   [this](CDS_Queue* q) { for (int32_t i = q->head; i < q->tail; ++i) Visit(&q->items[i]); });
        CDS_Priority** priorities = DS_GetPriorityTable(&length);
        VisitTable(priorities, length,
                   [this](CDS_Priority* p) { for (int32_t i = 0; i < p->count; ++i) Visit(&p->values[i]); });
        CDS_Grid** grids = DS_GetGridTable(&length);
        VisitTable(grids, length, [this](CDS_Grid* g) {
            for (int64_t i = 0; i < int64_t(g->width) * g->height; ++i) Visit(&g->cells[i]);
        });
        DS_LockMutex();
        CDS_Map** maps = DS_GetMapTable(&length);
        VisitTable(maps, length, [this](CDS_Map* m) {
            for (CDS_MapEntry* e = m->FindFirst(); e != nullptr && !m_found; e = m->NextEntry(e)) {
                Visit(&e->key);
                Visit(&e->value);
            }
        });
        DS_UnlockMutex();
    }

    // Compared by address and never followed, because the number comes from the peer and may point
    // anywhere. It counts as an array once a game value holding it turns up.
    const RefCountedArray* m_target;
    std::unordered_set<const RefCountedArray*> m_seen;
    bool m_found = false;
};

// Layout is total rows, first row, rows sent, then each row's length and elements. A null array
// gives zero rows, the absent form. With 25 rows, first 20 sends 5, first 5 sends 10, and both
// first 30 and first -1 send none.
void WriteArrayRows(IBuffer* out, const RefCountedArray* array, int32_t first)
{
    const int32_t rows = array != nullptr && array->rows != nullptr ? array->rowCount : 0;
    Debug_WriteU32(out, uint32_t(rows));
    Debug_WriteU32(out, uint32_t(first < 0 ? 0 : first));
    int32_t sent;
    if (first < 0) sent = rows <= kRowsPerDump ? rows : 0;
    else sent = rows - first < kRowsPerDump ? rows - first : kRowsPerDump;
    if (sent < 0) sent = 0;
    const int32_t from = first < 0 ? 0 : first;
    Debug_WriteU32(out, uint32_t(sent));
    for (int32_t r = from; r < from + sent; ++r) {
        const ArrayRow& row = array->rows[r];
        Debug_WriteU32(out, uint32_t(row.length));
        for (int32_t c = 0; c < row.length; ++c) Debug_WriteValue(out, &row.elements[c]);
    }
}

}  // namespace

bool Debug_IsReachableArray(uint64_t address)
{
    const auto* array = reinterpret_cast<const RefCountedArray*>(uintptr_t(address));
    return array != nullptr && CArraySearch(array).Run();
}

void Debug_ReplyArrays(SDebugRequest& in, IBuffer* out)
{
    const int32_t countAt = Debug_ReserveCount(out);
    const uint32_t requested = in.U32();
    uint32_t answered = 0;
    for (; answered < requested; ++answered) {
        const uint64_t address = in.U64();
        const int32_t first = in.S32();
        if (in.failed) break;
        Debug_WriteU64(out, address);
        // Must come before WriteArrayRows, which reads through the address. The search starts anew
        // for each item, so long requests can be slow.
        const bool reachable = Debug_IsReachableArray(address);
        WriteArrayRows(out, reachable ? reinterpret_cast<const RefCountedArray*>(uintptr_t(address)) : nullptr, first);
    }
    Debug_FillCount(out, countAt, answered);
}

// =============================================================== buffers ===

void Debug_ReplyBuffers(SDebugRequest& in, IBuffer* out)
{
    const int32_t countAt = Debug_ReserveCount(out);
    const int32_t requested = in.S32();
    int32_t answered = 0;
    for (; answered < requested; ++answered) {
        const int32_t index = in.S32();
        const uint32_t block = in.U32();
        if (in.failed) break;
        Debug_WriteU32(out, uint32_t(index));
        // The request packet itself occupies a buffer slot, so its own index is answered as absent
        // and not dumped as a game buffer.
        IBuffer* buffer = index != in.slot ? Buffer_GetByIndex(index) : nullptr;
        if (buffer == nullptr) {
            Debug_WriteU32(out, kAbsent);
            continue;
        }
        const int32_t size = buffer->size;
        int64_t offset = int64_t(block) * kBufferBlock;
        // A block past the end becomes the last one. Size 2500 and block 7 give 7168, which turns
        // into (2499 / 1024) * 1024 = 2048, with 452 bytes to send. Size 1024 and block 1 give
        // offset 0, because of the - 1.
        if (offset >= size) offset = size > 0 ? ((size - 1) / kBufferBlock) * kBufferBlock : 0;
        const int32_t length = offset < size ? int32_t(size - offset < kBufferBlock ? size - offset : kBufferBlock) : 0;
        for (const uint32_t word : {uint32_t(size), buffer->type, uint32_t(buffer->alignment),
                                    uint32_t(buffer->position), uint32_t(offset), uint32_t(length)})
            Debug_WriteU32(out, word);
        out->WriteRaw(buffer->data + offset, 1, length);
    }
    Debug_FillCount(out, countAt, uint32_t(answered));
}

// ================================================================ pixels ===

namespace {

// Accepts a texture id or a surface id. surfaceId also tells WritePixels which it was: -1 for a
// plain texture, otherwise the surface to take the size from.
GLTexture* PixelSource(uint32_t id, bool texture, int32_t* textureId, int32_t* surfaceId)
{
    *surfaceId = -1;
    *textureId = int32_t(id);
    if (!texture) {
        if (!Surface_Exists(int32_t(id))) return nullptr;
        *surfaceId = int32_t(id);
        *textureId = int32_t(Surface_GetTexture(int32_t(id)));
    }
    return Texture_GetGLTexture(*textureId);
}

// Writes nothing until the pixels are in hand, so on false the caller can still answer the item
// with kAbsent alone.
bool WritePixels(IBuffer* out, uint32_t id, bool texture)
{
    int32_t textureId, surfaceId;
    GLTexture* source = PixelSource(id, texture, &textureId, &surfaceId);
    if (source == nullptr || source->width <= 0 || source->height <= 0) return false;
    // Sends off queued drawing first, so that the pixels read back include it.
    Batch_Flush();
    const int32_t width = surfaceId >= 0 ? Surface_GetWidth(surfaceId) : source->width;
    const int32_t height = surfaceId >= 0 ? Surface_GetHeight(surfaceId) : source->height;
    uint8_t* pixels = surfaceId >= 0 ? Graphics_ReadSurfacePixels(source, 0, 0, width, height)
                                     : Graphics_ReadTexturePixels(source, 0, 0, width, height);
    if (pixels == nullptr) return false;
    const int64_t bytes = int64_t(width) * height * 4;
    for (const uint32_t word : {uint32_t(textureId), uint32_t(surfaceId), uint32_t(width), uint32_t(height),
                                uint32_t(bytes)})
        Debug_WriteU32(out, word);
    out->WriteRaw(pixels, 1, bytes);
    MemoryManager_Free(pixels);
    return true;
}

}  // namespace

void Debug_ReplyPixels(SDebugRequest& in, IBuffer* out, bool drawingAllowed)
{
    const int32_t countAt = Debug_ReserveCount(out);
    const int32_t requested = in.S32();
    int32_t answered = 0;
    for (; answered < requested; ++answered) {
        const uint32_t id = in.U32();
        const bool texture = in.U32() != 0;
        if (in.failed) break;
        // The two tests must come first, as WritePixels makes graphics calls. A failed item is
        // answered by kAbsent without its id, so the debugger has to match answers to requests by
        // order.
        const bool drawn = drawingAllowed && Graphics_IsInitialised() && WritePixels(out, id, texture);
        if (!drawn) Debug_WriteU32(out, kAbsent);
    }
    Debug_FillCount(out, countAt, uint32_t(answered));
}
