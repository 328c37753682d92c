// What every data structure needs of the values it stores: the comparison
// behind every find, sort and key lookup, the copy and release rule of a
// slot, and the byte encoding of the text form that the write and read
// built-ins exchange with game code (and game code with its save files).
//
// A stored value's 32-bit kind word may carry a mark above its 24 kind bits:
// the value is then the index of a list or map that the container owns.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CStream;

constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
// Kind words at or above this carry a mark.
constexpr uint32_t DS_MARK_FIRST = DS_MARK_LIST;

// The tolerance of every comparison the data-structure classes make.
// 1e-08 at start; only DS_SetPrecision changes it.
extern double DSPrecision;
constexpr double kDSPrecisionDefault = 1e-08;

// Stores |p| and answers it.
double DS_SetPrecision(double p);

// -1 when a comes before b, 0 when equal, 1 when after, by the kind-pair
// rules (numbers sort before everything else; objects never compare equal).
int32_t DS_CompareValues(const ScriptValue* a, const ScriptValue* b, double tolerance);

// How DS_ReadValue decodes. Legacy: each value is a kind word, a double and
// a string. Previous: the older headers (101, 201, ...).
enum DSValueFormat : int32_t {
    DS_FORMAT_CURRENT = 0,
    DS_FORMAT_LEGACY = 1,
    DS_FORMAT_PREVIOUS = 2,
};

// ------------------------------------------------------- slot copy rule ---

// Releases what the slot holds when it owns a string or array, then copies
// the value in: the kind word whole (marks included), the flags, and the
// payload by kind (kinds without a payload of their own copy a zero one).
// Strings and arrays gain a reference; a slot never becomes an array's
// owner, because slots move when their storage grows.
void DS_CopyIntoSlot(ScriptValue* slot, const ScriptValue* value);
// Kinds 1 to 4 released, then flags 0, kind undefined, payload 0.
void DS_ReleaseSlot(ScriptValue* slot);
// A copy for game code: as DS_CopyIntoSlot, with the kind word cut to its
// low 24 bits (a marked value comes back as a plain number).
void DS_CopyOut(ScriptValue* result, const ScriptValue* value);

// ------------------------------------------------------------ text form ---

// Appends one encoded value. Kinds without an encoding (and every marked
// value) write their kind word alone and log "Attempting to WriteValue for
// unsupported type %d\n".
void DS_WriteValue(CStream* stream, const ScriptValue* value);
// Releases v, makes it undefined, then decodes one value into it. A kind
// word without a decoding in the format leaves v undefined (in the current
// format with "Attempting to ReadValue for unsupported type %d\n"). Reads
// past the end give zeros.
void DS_ReadValue(ScriptValue* v, CStream* stream, DSValueFormat format);

// Walks `count` encoded values from the stream's position without making
// anything, and answers whether every stored count in them (array rows and
// row lengths) is at least 0 and no larger than the bytes left can hold at
// 4 bytes a value. The position is restored. Readers call it before they
// allocate or change anything.
bool DS_CheckValues(CStream* stream, int64_t count, DSValueFormat format);
// A stored count of values that the bytes left can hold (0 <= count and
// count x 4 <= bytes left).
bool DS_CountFits(const CStream* stream, int64_t count);

// A new text of the stream's bytes as upper-case hexadecimal pairs (freed
// by the caller with MemoryManager_Free); an empty text for no bytes.
char* DS_StreamToText(CStream* stream);
// Decodes a record text into the stream and reads its header. False for a
// null or undecodable text or a header that is neither `current` nor
// `current - 1`; otherwise the format to read the values in: legacy when
// the flag is set, previous for the older header, else current.
bool DS_OpenRecord(const char* text, CStream* stream, int32_t current, bool legacy, DSValueFormat* format);
// DS_OpenRecord, then the stored count of items, each `valuesPerItem`
// encoded values: refused when the count is negative, or its values do not
// fit in the bytes left or do not check (DS_CheckValues in `checkFormat`,
// or in the record's own format when that is null).
bool DS_OpenCountedRecord(const char* text, CStream* stream, int32_t current, bool legacy, int32_t valuesPerItem,
                          DSValueFormat* format, int32_t* count, const DSValueFormat* checkFormat = nullptr);
// The text of a record: the header, the count, then the count values.
char* DS_WriteValuesRecord(int32_t header, const ScriptValue* values, int32_t count);

// ------------------------------------------------------------ collector ---

// The collector's value marker (the collector lives above this floor and
// hands its own function in): every structure's GCMark passes each value it
// keeps alive to it.
typedef void (*TDSMarkValue)(const ScriptValue* value, uint32_t* bitmap, int32_t bitCount);
