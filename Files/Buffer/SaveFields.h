// Checked field access for saved records: typed writes through a buffer,
// and reads that fail, consuming nothing that matters, when the field does
// not lie inside the buffer. The game save (Run/Run_SaveLoad.h) and every
// record it holds (instances, rooms and layers, cameras, the virtual
// buttons, the global section) write and read their fields through these.
#pragma once

#include <cstdint>
#include <cstring>

#include "Buffer/IBuffer.h"

// Flags are s32 1 or 0, read back as true above 0.5; texts end with a zero
// byte.
//
// The fixed-width fields are inline: a saved instance is some seventy of
// them, and a call per field costs more than the field.

inline int64_t Run_SaveBytesLeft(const IBuffer* buffer)
{
    return buffer->position < buffer->size ? int64_t(buffer->size) - buffer->position : 0;
}

// Fields travel as bits (IBuffer::WriteBits). A float field always went
// through a double on its way to and from the buffer, which makes a
// signalling NaN quiet; the bits keep that, so saves stay as they were.
inline uint32_t Run_FloatBits(uint32_t bits)
{
    constexpr uint32_t kExponent = 0x7F800000u;
    constexpr uint32_t kFraction = 0x007FFFFFu;
    constexpr uint32_t kQuiet = 0x00400000u;
    const bool nan = (bits & kExponent) == kExponent && (bits & kFraction) != 0;
    return nan ? bits | kQuiet : bits;
}

inline bool Run_WriteS32(IBuffer* buffer, int32_t value)
{
    return buffer->WriteBits(uint32_t(value), 4) == 0;
}

inline bool Run_WriteS16(IBuffer* buffer, int16_t value)
{
    return buffer->WriteBits(uint16_t(value), 2) == 0;
}

inline bool Run_WriteU32(IBuffer* buffer, uint32_t value)
{
    return buffer->WriteBits(value, 4) == 0;
}

inline bool Run_WriteF32(IBuffer* buffer, float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return buffer->WriteBits(Run_FloatBits(bits), 4) == 0;
}

inline bool Run_WriteF64(IBuffer* buffer, double value)
{
    uint64_t bits;
    memcpy(&bits, &value, 8);
    return buffer->WriteBits(bits, 8) == 0;
}

// A null text is written as the empty text.
bool Run_WriteText(IBuffer* buffer, const char* text);

// The field's bits, or false when the field does not lie inside the buffer.
inline bool Run_ReadBits(IBuffer* buffer, int32_t bytes, uint64_t* bits)
{
    return Run_SaveBytesLeft(buffer) >= bytes && buffer->ReadBits(bits, bytes) == 0;
}

inline bool Run_ReadS32(IBuffer* buffer, int32_t* out)
{
    uint64_t bits;
    if (!Run_ReadBits(buffer, 4, &bits)) return false;
    *out = int32_t(uint32_t(bits));
    return true;
}

inline bool Run_ReadS16(IBuffer* buffer, int16_t* out)
{
    uint64_t bits;
    if (!Run_ReadBits(buffer, 2, &bits)) return false;
    *out = int16_t(uint16_t(bits));
    return true;
}

inline bool Run_ReadU32(IBuffer* buffer, uint32_t* out)
{
    uint64_t bits;
    if (!Run_ReadBits(buffer, 4, &bits)) return false;
    *out = uint32_t(bits);
    return true;
}

inline bool Run_ReadF32(IBuffer* buffer, float* out)
{
    uint64_t bits;
    if (!Run_ReadBits(buffer, 4, &bits)) return false;
    const uint32_t single = Run_FloatBits(uint32_t(bits));
    memcpy(out, &single, 4);
    return true;
}

inline bool Run_ReadF64(IBuffer* buffer, double* out)
{
    uint64_t bits;
    if (!Run_ReadBits(buffer, 8, &bits)) return false;
    memcpy(out, &bits, 8);
    return true;
}

inline bool Run_ReadFlag(IBuffer* buffer, bool* out)
{
    int32_t word;
    if (!Run_ReadS32(buffer, &word)) return false;
    *out = word > 0;
    return true;
}
// A new memory-manager copy of the text; false when no terminator lies
// inside the buffer.
bool Run_ReadText(IBuffer* buffer, char** out);
// An s32 count, refused when negative or when count records of at least
// minBytes each cannot fit in the bytes left.
bool Run_ReadCount(IBuffer* buffer, int32_t minBytes, int32_t* out);

// A fixed record's field list is written once, as a template over a
// visitor; these two carry the fields to and from the buffer. Once a field
// fails the rest are skipped and ok stays false. Records add their own
// kinds of field (texts, object links) in derived visitors.
struct SSaveFieldWriter {
    IBuffer* buffer;
    bool ok = true;

    void S16(int16_t value) { ok = ok && Run_WriteS16(buffer, value); }
    void S32(int32_t value) { ok = ok && Run_WriteS32(buffer, value); }
    void U32(uint32_t value) { ok = ok && Run_WriteU32(buffer, value); }
    void F32(float value) { ok = ok && Run_WriteF32(buffer, value); }
    void Flag(bool value) { S32(value ? 1 : 0); }
};

struct SSaveFieldReader {
    IBuffer* buffer;
    bool ok = true;

    void S16(int16_t& field) { ok = ok && Run_ReadS16(buffer, &field); }
    void S32(int32_t& field) { ok = ok && Run_ReadS32(buffer, &field); }
    void U32(uint32_t& field) { ok = ok && Run_ReadU32(buffer, &field); }
    void F32(float& field) { ok = ok && Run_ReadF32(buffer, &field); }
    void Flag(bool& field) { ok = ok && Run_ReadFlag(buffer, &field); }
};
