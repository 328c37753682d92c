// Placeholder: the value layer of the data structures is being written.
#include "Support/Support_Data_Structures/DS_Value.h"

#include <cstring>

#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"

double DSPrecision = kDSPrecisionDefault;

double DS_SetPrecision(double p)
{
    DSPrecision = p < 0 ? -p : p;
    return DSPrecision;
}

int32_t DS_CompareValues(const ScriptValue* a, const ScriptValue* b, double tolerance)
{
    if (a->Kind() == KIND_STRING && b->Kind() == KIND_STRING) {
        const char* ta = ScriptValue_GetText(a);
        const char* tb = ScriptValue_GetText(b);
        if (ta == nullptr || tb == nullptr) return 1;
        const int c = std::strcmp(ta, tb);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a->Kind() == KIND_NUMBER && b->Kind() == KIND_NUMBER) {
        const double d = a->real - b->real;
        return d > tolerance ? 1 : d < -tolerance ? -1 : 0;
    }
    return a->Kind() == KIND_NUMBER ? -1 : 1;
}

void DS_CopyIntoSlot(ScriptValue* slot, const ScriptValue* value)
{
    if (slot->HoldsOwningKind()) ScriptValue_Free(slot);
    ScriptValue_Hold(slot, value);
}

void DS_ReleaseSlot(ScriptValue* slot)
{
    if (slot->HoldsOwningKind()) ScriptValue_Free(slot);
    slot->flags = 0;
    slot->kind = KIND_UNDEFINED;
    slot->i64 = 0;
}

void DS_CopyOut(ScriptValue* result, const ScriptValue* value)
{
    DS_CopyIntoSlot(result, value);
    result->kind &= kValueKindMask;
}

void DS_WriteValue(CStream*, const ScriptValue*) {}
void DS_ReadValue(ScriptValue* v, CStream*, DSValueFormat) { DS_ReleaseSlot(v); }
bool DS_CheckValues(CStream*, int64_t, DSValueFormat) { return false; }
bool DS_CountFits(const CStream*, int64_t) { return false; }
char* DS_StreamToText(CStream*) { return nullptr; }
bool DS_OpenRecord(const char*, CStream*, int32_t, bool, DSValueFormat*) { return false; }
