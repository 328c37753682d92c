// fopen-like handles over whole files: the file is read into a memory
// buffer at the open, read and written there, and written back to the save
// area at the close. Nothing reaches the disk before the close.
//
// Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

struct LoadSaveHandle {
    // A grow buffer of alignment 1 holding the whole file; owned.
    IBuffer* buffer;
    // Set when the mode holds 't'.
    uint8_t text;
    // The name as given, written back at the close; owned, null for a
    // read-only handle.
    char* path;
    uint8_t write;
};

// Opens the named file with mode letters ('r' read, 'w' write, 'a' append,
// '+' update, 't' text; other letters are ignored):
// - 'r' or 'a' read the whole file, as named or from the read-only folder
//   (LoadSave_ReadFile), else from the save area; a text open of a file
//   that begins with a UTF-8 byte-order mark starts after it;
// - 'w', 'a' or '+' make the handle write back at the close, starting empty
//   when nothing was read, at the end with 'a', else at the start.
// Null when the mode holds none of 'r', 'w', 'a', '+', when a read-only
// open finds no file, or when memory runs out.
LoadSaveHandle* LoadSave_FOpen(const char* name, const char* mode);
// Writes a writing handle's bytes back to the name's save-area place, then
// frees the handle. False when that write failed (the old file stays whole
// and the error console says why); true otherwise, and for null.
bool LoadSave_FClose(LoadSaveHandle* handle);

// A null handle reads as an empty file at position 0.
int32_t LoadSave_FTell(const LoadSaveHandle* handle);
// origin 0 start, 1 current, 2 end (the buffer's seek rules); any other
// origin does nothing. The position afterwards.
int32_t LoadSave_FSeek(LoadSaveHandle* handle, int32_t offset, int32_t origin);
bool LoadSave_FEof(const LoadSaveHandle* handle);
// True at the end or on a CR or LF; the position does not move.
bool LoadSave_FEoln(const LoadSaveHandle* handle);
// The next byte (0 to 255); at the end -1, the position moving on by one.
int32_t LoadSave_FGetC(LoadSaveHandle* handle);
// Skips white space and reads a number as strtod does into *value (left
// alone when none is there); the characters the number took, 0 for none.
int32_t LoadSave_FReadReal(LoadSaveHandle* handle, double* value);
// Byte copies at the position (IBuffer::ReadRaw / WriteRaw): the bytes
// moved.
int64_t LoadSave_FRead(void* destination, int64_t size, int64_t count, LoadSaveHandle* handle);
int64_t LoadSave_FWrite(const void* source, int64_t size, int64_t count, LoadSaveHandle* handle);
// Writes the text with every LF not preceded by CR written as CR LF; the
// bytes written (0 for an empty text).
int64_t LoadSave_FPutS(LoadSaveHandle* handle, const char* text);
