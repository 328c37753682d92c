// The text form of the six data structures: the input is handed as a
// record text to the stack, queue, list, map, priority and grid readers.
// The first byte chooses: bit 0 the readers' legacy flag; bit 1 whether the
// rest is the text as it stands (so texts that are not hexadecimal reach
// the readers too) or bytes that are turned into the hexadecimal text of
// that record (so mutations reach the fields).
//
// A reader that refuses a text must leave its structure as it was (a map
// empty); one that accepts must give a structure whose written text is
// accepted again and, but for maps (whose entries may come back in another
// chain order), writes the same text once more.
#include <cstdint>
#include <cstring>
#include <string>

#include "Platform/MemoryManager.h"
#include "Support/Support_Data_Structures/DS_Grid.h"
#include "Support/Support_Data_Structures/DS_List.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Priority.h"
#include "Support/Support_Data_Structures/DS_Queue.h"
#include "Support/Support_Data_Structures/DS_Stack.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Function/Function_DS.h"
#include "FuzzSupport.h"

namespace {

// The largest record followed: larger ones only repeat what smaller ones
// reach, at the cost of the time limit.
constexpr size_t kMaxInput = 1 << 16;

std::string Written(char* text)
{
    if (text == nullptr) Fuzz_Fail("a structure wrote no text");
    const std::string written = text;
    MemoryManager_Free(text);
    return written;
}

// Reads the text into a fresh structure made by `make`; on success checks
// the written text as the header comment says. The structure's own state
// after a refusal is checked by `unchanged`.
template <typename T, typename TMake, typename TRead, typename TUnchanged>
void Exercise(const char* name, const std::string& text, bool legacy, TMake make, TRead read,
              TUnchanged unchanged, bool fixedPoint)
{
    T* structure = make();
    if (structure == nullptr) return;
    if (!read(structure, text.c_str(), legacy)) {
        if (!unchanged(structure)) Fuzz_Fail("a refused %s text changed the %s", name, name);
        delete structure;
        return;
    }
    const std::string once = Written(structure->WriteToString());
    delete structure;
    T* again = make();
    // Writers write the current value format, which the legacy flag would
    // misread.
    if (!read(again, once.c_str(), false)) Fuzz_Fail("the %s refuses its own text %s", name, once.c_str());
    const std::string twice = Written(again->WriteToString());
    delete again;
    if (fixedPoint && once != twice) Fuzz_Fail("the %s text %s is written back as %s", name, once.c_str(), twice.c_str());
}

std::string HexOf(const uint8_t* data, size_t size)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(2 * size);
    for (size_t i = 0; i < size; ++i) {
        hex += kDigits[data[i] >> 4];
        hex += kDigits[data[i] & 15];
    }
    return hex;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxInput) return -1;
    const bool legacy = (data[0] & 1) != 0;
    const std::string text = (data[0] & 2) != 0
                                 ? HexOf(data + 1, size - 1)
                                 : std::string(reinterpret_cast<const char*>(data + 1), strnlen(reinterpret_cast<const char*>(data + 1), size - 1));

    // The structures start with one value in them, so that a refusal that
    // clears them shows.
    const ScriptValue seven = ScriptValue::FromReal(7);
    Exercise<CDS_Stack>(
        "stack", text, legacy,
        [&] {
            auto* s = new CDS_Stack();
            if (s != nullptr) s->Push(&seven);
            return s;
        },
        [](CDS_Stack* s, const char* t, bool l) { return s->ReadFromString(t, l); },
        [](CDS_Stack* s) { return s->Size() == 1 && s->Top()->real == 7; }, true);
    Exercise<CDS_Queue>(
        "queue", text, legacy,
        [&] {
            auto* q = new CDS_Queue();
            if (q != nullptr) q->Enqueue(&seven);
            return q;
        },
        [](CDS_Queue* q, const char* t, bool l) {
            const bool read = q->ReadFromString(t, l);
            if (!q->Validate()) Fuzz_Fail("a queue breaks its invariant after reading");
            return read;
        },
        [](CDS_Queue* q) { return q->Size() == 1 && q->Head()->real == 7; }, true);
    Exercise<CDS_List>(
        "list", text, legacy,
        [&] {
            auto* l = new CDS_List();
            if (l != nullptr) l->Add(&seven);
            return l;
        },
        [](CDS_List* l, const char* t, bool legacyForm) { return l->ReadFromString(t, legacyForm); },
        [](CDS_List* l) { return l->Size() == 1 && l->GetItem(0)->real == 7; }, true);
    Exercise<CDS_Map>(
        "map", text, legacy,
        [&] {
            auto* m = new CDS_Map();
            if (m != nullptr) m->Add(&seven, &seven);
            return m;
        },
        [](CDS_Map* m, const char* t, bool) {
            const bool read = m->ReadFromString(t);
            if (!m->Validate()) Fuzz_Fail("a map breaks its invariant after reading");
            return read;
        },
        [](CDS_Map* m) { return m->Size() == 0; }, false);
    Exercise<CDS_Priority>(
        "priority", text, legacy,
        [&] {
            auto* p = new CDS_Priority();
            if (p != nullptr) p->Add(&seven, &seven);
            return p;
        },
        [](CDS_Priority* p, const char* t, bool l) { return p->ReadFromString(t, l); },
        [](CDS_Priority* p) { return p->Size() == 1; }, true);
    Exercise<CDS_Grid>(
        "grid", text, legacy, [] { return new CDS_Grid(2, 1); },
        [](CDS_Grid* g, const char* t, bool l) { return g->ReadFromString(t, l); },
        [](CDS_Grid* g) { return g->width == 2 && g->height == 1; }, true);
    // A list reader destroys the lists and maps its old values owned: none
    // here, but the tables are emptied all the same.
    DS_FreeAll();
    return 0;
}
