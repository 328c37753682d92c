// Joining two texts into a new string record, for the operators that make
// one text of two without going through a growing buffer.
#pragma once

#include <cstddef>

struct RefCountedString;

// A new record (refCount 1) of the na bytes at a followed by the nb bytes
// at b and a terminator; null when no memory is left. A short text shares
// its record's block (one allocation); a longer one has a block of its own,
// which an append to a string held alone may grow in place.
RefCountedString* RefCountedString_Join(const char* a, size_t na, const char* b, size_t nb);

// The join of the na bytes at a, the first `kept` bytes of the record's own
// text and the nb bytes at b, written over the record's text, for a record
// held by its caller alone (refCount 1) whose text is short and lies in
// the record's own block: the record answered (moved when its block had no
// room), its length the joined text's. Null, with nothing changed, for any
// other record or when no memory is left; the caller then joins into a new
// record. Neither a nor b may lie in the record's block.
RefCountedString* RefCountedString_JoinInPlace(RefCountedString* record, const char* a, size_t na, size_t kept,
                                              const char* b, size_t nb);
