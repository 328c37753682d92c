// Field access by bits (WriteBits, ReadBits) and the text helpers against
// the typed Write and Read they stand in for: the same answers, positions,
// sizes and bytes, whatever the alignment and buffer type, up to and past
// the end of a fixed buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"

namespace {

// A field of a record: a numeric data type with its value, or a text.
struct SField {
    int32_t type;
    // A double holds each number in kFields exactly, the largest being 1e15, so one member serves
    // the integer and the floating types.
    double number;
    const char* text;
};

const SField kFields[] = {
    {BUFFER_U8, 200, nullptr},       {BUFFER_S32, -123456, nullptr}, {BUFFER_F64, -2.75, nullptr},
    {BUFFER_STRING, 0, "abc"},       {BUFFER_U16, 65000, nullptr},   {BUFFER_F32, 1.5, nullptr},
    {BUFFER_U64, 1e15, nullptr},     {BUFFER_STRING, 0, ""},         {BUFFER_U32, 4000000000.0, nullptr},
    {BUFFER_S32, 7, nullptr},
};

ScriptValue TypedValue(const SField& f)
{
    ScriptValue value;
    if (f.type == BUFFER_STRING)
        ScriptValue_SetString(&value, f.text);
    else if (f.type == BUFFER_F32 || f.type == BUFFER_F64)
        value = ScriptValue::FromReal(f.number);
    else
        value = ScriptValue::FromInt64(int64_t(f.number));
    return value;
}

uint64_t FieldBits(const SField& f)
{
    if (f.type == BUFFER_F64) {
        uint64_t bits;
        memcpy(&bits, &f.number, 8);
        return bits;
    }
    if (f.type == BUFFER_F32) {
        // The value is narrowed before its bits are taken, so 1.5 gives the four-byte pattern
        // 0x3FC00000 and not a piece of the double's pattern.
        const float single = float(f.number);
        uint32_t bits;
        memcpy(&bits, &single, 4);
        return bits;
    }
    // Going through int64_t keeps negative values defined, since a direct cast of a negative
    // double to an unsigned type is not. -123456 becomes 0xFFFFFFFFFFFE1DC0, of which a four-byte
    // field needs only 0xFFFE1DC0.
    return uint64_t(int64_t(f.number));
}

int32_t BitsWrite(IBuffer& b, const SField& f)
{
    return f.type == BUFFER_STRING ? b.WriteString(f.text) : b.WriteBits(FieldBits(f), Buffer_SizeOfType(f.type));
}

// The bits a typed read gave, as the bits path lays them out.
uint64_t ReadValueBits(const ScriptValue& v, int32_t type)
{
    if (type == BUFFER_F64 || type == BUFFER_F32) {
        SField f{type, v.real, nullptr};
        return FieldBits(f);
    }
    // 4000000000 does not fit a signed 32-bit member, so U32 is taken from i64 along with U64; the
    // narrower types and S32 come from i32.
    const uint64_t all = type == BUFFER_U32 || type == BUFFER_U64 ? uint64_t(v.i64) : uint64_t(uint32_t(v.i32));
    const int32_t n = Buffer_SizeOfType(type);
    // Eight bytes need their own case because shifting a 64-bit value by 64 is undefined. For U8
    // the mask is 0xFF, which also strips the extended sign of a negative value.
    return n == 8 ? all : all & ((uint64_t(1) << (8 * n)) - 1);
}

std::string State(const IBuffer& b)
{
    return "position " + std::to_string(b.position) + " used " + std::to_string(b.usedSize) + " size " +
           std::to_string(b.size);
}

}  // namespace

TEST(IBufferBits, FollowTypedWriteAndRead)
{
    // The numeric fields alone need 35 bytes, so the 3-byte growing buffers must grow and the
    // 29-byte fixed one must run out. At alignment 8, ten fields cannot fit in 40 bytes either.
    const struct {
        uint32_t type;
        int32_t alignment;
        int32_t size;
    } cases[] = {{BUFFER_GROW, 1, 3}, {BUFFER_GROW, 4, 3}, {BUFFER_FIXED, 1, 29}, {BUFFER_FIXED, 8, 40}};
    for (const auto& c : cases) {
        const std::string name = "type " + std::to_string(c.type) + " alignment " + std::to_string(c.alignment);
        IBuffer typed(c.size, c.type, c.alignment);
        IBuffer bits(c.size, c.type, c.alignment);
        for (const SField& f : kFields) {
            ScriptValue value = TypedValue(f);
            ASSERT_EQ(BitsWrite(bits, f), typed.Write(f.type, &value)) << name << " type " << f.type;
            ASSERT_EQ(State(bits), State(typed)) << name << " type " << f.type;
        }
        // The comparison covers the whole size, padding and unused tail included, not just
        // usedSize. The State checks above have already shown that both blocks are equally long.
        ASSERT_EQ(memcmp(bits.data, typed.data, size_t(typed.size)), 0) << name;

        typed.Seek(BUFFER_SEEK_START, 0);
        bits.Seek(BUFFER_SEEK_START, 0);
        for (const SField& f : kFields) {
            ScriptValue value;
            const int32_t answer = typed.Read(f.type, &value);
            if (f.type == BUFFER_STRING) {
                // ReadString hands over a text that the caller must release; null stands for a
                // failed read.
                char* text = bits.ReadString();
                ASSERT_EQ(text != nullptr, answer == 0) << name;
                if (text != nullptr) {
                    EXPECT_STREQ(text, ScriptValue_GetText(&value)) << name;
                }
                MemoryManager_Free(text);
            } else {
                uint64_t read = 0;
                ASSERT_EQ(bits.ReadBits(&read, Buffer_SizeOfType(f.type)), answer) << name << " type " << f.type;
                // After a refused read there is no value to compare, only the answer and the
                // unchanged agreement of both states.
                if (answer == 0) {
                    EXPECT_EQ(read, ReadValueBits(value, f.type)) << name << " type " << f.type;
                }
            }
            ASSERT_EQ(State(bits), State(typed)) << name << " type " << f.type;
        }
    }
}
