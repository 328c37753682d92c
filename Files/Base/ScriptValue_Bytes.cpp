/*
 * Reads single bytes of a string's text at a cost that does not grow with its length.
 * String_ByteAtFast goes through the header's String_ByteAt, which calls String_MeasuredLength
 * when the kept measure does not apply at once.
 */
#include "Base/ScriptValue_Bytes.h"

#include <cstring>

RefCountedString* String_MeasuredRecord = nullptr;
int64_t String_MeasuredBytes = 0;

int64_t String_MeasuredLength(const ScriptValue& value, const char* text)
{
    if (String_MeasuredRecord != nullptr && String_MeasuredRecord->refCount == 1) {
        RefCountedString::Release(String_MeasuredRecord);
        String_MeasuredRecord = nullptr;
    }
    RefCountedString* record = value.Kind() == KIND_STRING ? value.str : nullptr;
    if (record == nullptr || record->text != text || record->length < kStringMeasuredOnceLength)
        return int64_t(strlen(text));
    // A match has at least two holders, this cache and another, because a record held once was
    // dropped above.
    if (record == String_MeasuredRecord) return String_MeasuredBytes;
    RefCount_Lock();
    ++record->refCount;
    RefCount_Unlock();
    RefCountedString::Release(String_MeasuredRecord);
    String_MeasuredRecord = record;
    String_MeasuredBytes = int64_t(strlen(text));
    return String_MeasuredBytes;
}

void String_ForgetMeasured()
{
    RefCountedString::Release(String_MeasuredRecord);
    String_MeasuredRecord = nullptr;
    String_MeasuredBytes = 0;
}

bool String_ByteAtFast(ScriptValue* result, const ScriptValue* args)
{
    double byte = 0;
    // On false the result is untouched.
    if (!String_ByteAt(args[0], args[1], &byte)) return false;
    // The result holds real 0 (a fast form's contract): its fields are
    // written without looking at what it held.
    result->real = byte;
    result->flags = 0;
    result->kind = KIND_NUMBER;
    return true;
}
