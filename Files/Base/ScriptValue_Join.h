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
