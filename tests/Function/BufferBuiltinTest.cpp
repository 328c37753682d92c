// The buffer table and the buffer built-ins as game code calls them, by
// name through the built-in table: registration, slot reuse and growth,
// what each built-in does with an index that names no buffer, and the
// built-ins' arguments reaching the buffer operations in their places,
// checked against Python's hashlib, base64 and zlib.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_BufferAsync.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/Scopes.h"
#include "../Code/ErrorTestSupport.h"

namespace {

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

// The text may be null: one case of the bad index test passes Text(nullptr) to
// buffer_base64_decode.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// An expected result: undefined, a real, or a boolean (kind bool).
struct SResult {
    // The enumerators index the kinds array in Is, so their order must stay the same as the order
    // there.
    enum EKind { UNDEF, REAL, BOOL } kind = UNDEF;
    double real = 0.0;

    // Makes an empty {} in the case tables mean an undefined result.
    SResult() = default;
    // Left implicit so that the tables can give a plain -1.0 or 0.0 as the expected number.
    SResult(double r) : kind(REAL), real(r) {}
    // A named function is needed because a bare bool would convert to double and be taken for a
    // number by the constructor above.
    static SResult Bool(bool b)
    {
        SResult result;
        result.kind = BOOL;
        result.real = b ? 1.0 : 0.0;
        return result;
    }
};

// The kind word must match exactly, so a boolean 0 does not pass for the number 0. The number
// itself is compared only when a result is expected to have one.
testing::AssertionResult Is(const ScriptValue& got, const SResult& want)
{
    const uint32_t kinds[] = {KIND_UNDEFINED, KIND_NUMBER, KIND_BOOL};
    if (got.kind == kinds[want.kind] && (want.kind == SResult::UNDEF || got.real == want.real))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "kind word " << got.kind << ", real " << got.real;
}

// Takes the buffer's whole size and ignores its position, so bytes never written show up too.
// Expected strings with zero bytes in them need an explicit length, as a plain literal would end
// at the first zero.
std::string Bytes(const IBuffer* buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer->data), size_t(buffer->size));
}

// Fixture that gives each test an empty built-in table with only the buffer built-ins in it and a
// buffer table without slots. Indices therefore start at 0 in every test, and many expectations
// below rely on that.
class BufferBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        BufferAsync_Reset();
        Buffer_Reset();
        // The current table is set aside and an empty one put in its place before registration, so
        // table positions and the count belong to the buffer built-ins alone.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        Buffer_InitFunctions();
    }
    void TearDown() override
    {
        BufferAsync_Reset();
        Buffer_Reset();
        // The order matters: the free must act on the table this test filled. With the saved table
        // put back first, that one would be freed instead.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    // Each call starts as the first of a run: no fatal error shown yet, so
    // the next report is shown again.
    ScriptValue Call(const char* name, std::vector<ScriptValue> args)
    {
        Error_Quitting = false;
        Error_ClearLastError();
        // Remembers how long the log was before the call, so Reported returns only what came
        // after. Fatal and Reported both speak for the latest Call.
        m_logged = m_errors.Logged().size();
        return Builtin_Call(name, std::move(args));
    }
    // The last fatal message; "" when the call made none.
    static std::string Fatal() { return Error_GetLastError(); }
    // What the error console received since the last Call.
    std::string Reported() const { return m_errors.Logged().substr(m_logged); }

    // A new buffer through buffer_create.
    int32_t Create(double size, double type, double alignment = 1)
    {
        // Goes through Call, so creating a buffer also clears the fatal text and the report of the
        // call before it. A refused creation fails the expectation and still returns -1 as the
        // index.
        const ScriptValue index = Call("buffer_create", {Real(size), Real(type), Real(alignment)});
        EXPECT_EQ(Fatal(), "");
        return int32_t(index.real);
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
    // Length of the console log at the start of the latest Call.
    size_t m_logged = 0;
};

// ========================================================= registration

TEST_F(BufferBuiltins, RegistersTheThirtyNineNamesInOrderWithFlagZero)
{
    // The position in this list is the position in the table; the check of the asynchronous
    // functions below refers to rows 12 to 16 by number. A built-in inserted in the middle shifts
    // those numbers.
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"buffer_create", 3},
        {"buffer_delete", 1},
        {"buffer_write", 3},
        {"buffer_read", 2},
        {"buffer_poke", 4},
        {"buffer_peek", 3},
        {"buffer_seek", 3},
        {"buffer_save", 2},
        {"buffer_save_ext", 4},
        {"buffer_load", 1},
        {"buffer_load_ext", 3},
        {"buffer_load_partial", 5},
        {"buffer_save_async", 4},
        {"buffer_load_async", 4},
        {"buffer_async_group_begin", 1},
        {"buffer_async_group_end", 0},
        {"buffer_async_group_option", 2},
        {"buffer_copy", 5},
        {"buffer_exists", 1},
        {"buffer_get_type", 1},
        {"buffer_get_alignment", 1},
        {"buffer_fill", 5},
        {"buffer_get_size", 1},
        {"buffer_tell", 1},
        {"buffer_resize", 2},
        {"buffer_md5", 3},
        {"buffer_sha1", 3},
        {"buffer_base64_encode", 3},
        {"buffer_base64_decode", 1},
        {"buffer_base64_decode_ext", 3},
        {"buffer_sizeof", 1},
        {"buffer_get_address", 1},
        {"buffer_get_surface", 5},
        {"buffer_set_surface", 5},
        {"buffer_create_from_vertex_buffer", 3},
        {"buffer_create_from_vertex_buffer_ext", 5},
        {"buffer_copy_from_vertex_buffer", 5},
        {"buffer_compress", 3},
        {"buffer_decompress", 1},
    };
    // An assertion, since the loop below uses each table index in expected as well and would run
    // past its end if the table were longer.
    ASSERT_EQ(Code_Function_Table.count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const char* name = nullptr;
        // Starting the flag at -1 means a call that leaves it unwritten fails the comparison with
        // 0.
        int32_t count = 0, flag = -1;
        Code_Function_GetInfo(i, &name, nullptr, &count, &flag);
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(count, expected[i].count) << name;
        EXPECT_EQ(flag, 0) << name;
    }
    // The asynchronous five are the request module's own.
    const struct {
        int32_t index;
        TBuiltinFunction function;
    } async[] = {{12, F_BufferSaveAsync},
                 {13, F_BufferLoadAsync},
                 {14, F_BufferAsyncGroupBegin},
                 {15, F_BufferAsyncGroupEnd},
                 {16, F_BufferAsyncGroupOption}};
    // Compares the function addresses, as a matching name alone would not show which function it
    // leads to.
    for (const auto& entry : async) EXPECT_EQ(Code_Function_Table.entries[entry.index].function, entry.function);
}

// ================================================================ table

TEST_F(BufferBuiltins, TheThirtyThirdBufferDoublesTheTableAndFreedSlotsComeBackFirst)
{
    // No slots exist before the first buffer. The first creation makes 32, the thirty-third buffer
    // doubles that to 64, and the sixty-fifth doubles it again to 128.
    EXPECT_EQ(Buffer_SlotTable.count, 0);
    for (int32_t i = 0; i < 32; ++i) ASSERT_EQ(Create(8, BUFFER_FIXED), i);
    EXPECT_EQ(Buffer_SlotTable.count, 32);
    EXPECT_EQ(Create(8, BUFFER_FIXED), 32);
    EXPECT_EQ(Buffer_SlotTable.count, 64);

    Call("buffer_delete", {Real(5)});
    Call("buffer_delete", {Real(9)});
    // The lowest free slot is taken first: 5, then 9, and only when both are filled the next
    // unused one, 33.
    EXPECT_EQ(Create(8, BUFFER_GROW), 5);
    EXPECT_EQ(Create(8, BUFFER_GROW), 9);
    EXPECT_EQ(Create(8, BUFFER_GROW), 33);
    // Fills slots 34 to 63, so the following creation finds all 64 taken and has to grow the
    // table.
    for (int32_t i = 34; i < 64; ++i) ASSERT_EQ(Create(1, BUFFER_FIXED), i);
    EXPECT_EQ(Create(1, BUFFER_FIXED), 64);
    EXPECT_EQ(Buffer_SlotTable.count, 128) << "twice the count, not another 32";

    // Shutdown deletes every buffer and keeps the slots.
    Buffer_FreeAll();
    // With all buffers gone and the slot count unchanged, the next creation starts again at index
    // 0.
    EXPECT_EQ(Buffer_SlotTable.count, 128);
    EXPECT_EQ(Buffer_GetByIndex(0), nullptr);
    EXPECT_EQ(Create(8, BUFFER_GROW), 0);
}

TEST_F(BufferBuiltins, AReservedSlotIsNeitherFoundNorHandedOutAgain)
{
    // A reservation occupies a slot before its buffer exists. Lookups by index and buffer_exists
    // treat it as empty, yet it is not given to anyone else.
    const int32_t reserved = Buffer_AllocSlot();
    ASSERT_EQ(reserved, 0);
    EXPECT_EQ(Buffer_GetByIndex(reserved), nullptr);
    EXPECT_TRUE(Is(Call("buffer_exists", {Real(reserved)}), SResult::Bool(false)));
    Buffer_Free(reserved);
    // Buffer_Free on the reserved slot 0 leaves the reservation in place, so the next slot handed
    // out is 1 and not 0 again.
    EXPECT_EQ(Buffer_AllocSlot(), 1) << "freeing a reservation is not the owner's release";

    const int32_t made = Create(4, BUFFER_FIXED);
    // Slots 0 and 1 are both reserved by now, which makes 2 the first one for a real buffer.
    EXPECT_EQ(made, 2);
    auto* stored = new Buffer_Standard(2, BUFFER_WRAP, 1);
    // From here on the table owns the buffer, and the reset in TearDown takes care of it.
    Buffer_FillSlot(reserved, stored);
    EXPECT_EQ(Buffer_GetByIndex(reserved), stored);
    // Only a reservation takes a buffer: a filled slot keeps its own.
    auto* stray = new Buffer_Standard(2, BUFFER_WRAP, 1);
    Buffer_FillSlot(made, stray);
    // Slot 7 is free but was never reserved, so it refuses the buffer just as the filled slot
    // does.
    Buffer_FillSlot(7, stray);
    EXPECT_NE(Buffer_GetByIndex(made), stray);
    // Both attempts were refused, so the buffer still belongs to the test, which has to delete it.
    delete stray;
    // Null gives a reservation back.
    Buffer_FillSlot(1, nullptr);
    // Slot 1 was reserved earlier and given back by filling it with null, so it is the lowest free
    // slot once more.
    EXPECT_EQ(Buffer_AllocSlot(), 1);
}

TEST_F(BufferBuiltins, CreateOfAnUnknownKindReportsAndTakesNoSlot)
{
    // Called without the built-in in front, so the kind check shown here belongs to the creation
    // function itself. The slot count staying at 0 below means the kind is refused before the
    // table gets its first slots.
    EXPECT_EQ(Buffer_CreateOfType(8, 6, 1), -1);
    EXPECT_EQ(Fatal(), "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                       "buffer_vbuffer");
    EXPECT_EQ(Buffer_SlotTable.count, 0) << "nothing changed";

    // Every known kind; fast buffers are their own class.
    for (uint32_t kind : {BUFFER_FIXED, BUFFER_GROW, BUFFER_WRAP, BUFFER_FAST, BUFFER_VBUFFER}) {
        const int32_t index = Buffer_CreateOfType(8, kind, 4);
        ASSERT_GE(index, 0) << kind;
        const IBuffer* buffer = Buffer_GetByIndex(index);
        EXPECT_EQ(buffer->type, kind);
        EXPECT_EQ(buffer->size, 8);
        EXPECT_EQ(buffer->alignment, 4);
        // The pointer form of dynamic_cast gives null on a mismatch, so this one line checks that
        // fast buffers have the fast class and that the other four kinds do not.
        EXPECT_EQ(dynamic_cast<const Buffer_Fast*>(buffer) != nullptr, kind == BUFFER_FAST) << kind;
    }
}

TEST_F(BufferBuiltins, ABufferOverMemoryIsFixedAndReleasesWhatItOwns)
{
    // The block comes from the memory manager because the buffer will release it. Passing true
    // below hands it over, and the test must not free it itself.
    auto* owned = static_cast<uint8_t*>(MemoryManager_Alloc(6, __FILE__, __LINE__, true));
    std::memcpy(owned, "abcdef", 6);
    const int32_t index = Buffer_CreateFromMemory(owned, 6, true);
    const IBuffer* buffer = Buffer_GetByIndex(index);
    ASSERT_NE(buffer, nullptr);
    // The buffer works directly on the given block; no copy is made.
    EXPECT_EQ(buffer->data, owned);
    EXPECT_EQ(buffer->type, BUFFER_FIXED);
    EXPECT_EQ(buffer->alignment, 1);
    EXPECT_EQ(Bytes(buffer), "abcdef");
    // The leak checker sees the owned block freed with the buffer.
    Buffer_Free(index);

    uint8_t kept[3] = {1, 2, 3};
    // With false the caller keeps ownership. The memory here is a local array, so freeing it along
    // with the buffer would be an error.
    const int32_t over = Buffer_CreateFromMemory(kept, 3, false);
    ASSERT_GE(over, 0);
    Buffer_Free(over);
    EXPECT_EQ(kept[2], 3);

    // Null memory and a negative size are both refused with -1, whichever side would have owned
    // the block.
    EXPECT_EQ(Buffer_CreateFromMemory(nullptr, 4, true), -1);
    EXPECT_EQ(Buffer_CreateFromMemory(kept, -1, false), -1);
    // Both earlier buffers are freed by now. Had one of the refused calls kept a slot, the lowest
    // free one would no longer be 0.
    EXPECT_EQ(Buffer_AllocSlot(), 0) << "refusals take no slot";
}

TEST_F(BufferBuiltins, WriteValueWritesThroughTheTable)
{
    const int32_t index = Create(4, BUFFER_FIXED);
    ScriptValue value = Real(0x0201);
    // The value 0x0201 is stored low byte first, as 01 02, and moves the position to 2. The four
    // bytes asked for next would end at 6 in a buffer of 4, which gives -2.
    EXPECT_EQ(Buffer_WriteValue(index, BUFFER_U16, &value), 0);
    EXPECT_EQ(Bytes(Buffer_GetByIndex(index)), std::string("\x01\x02\0\0", 4));
    EXPECT_EQ(Buffer_WriteValue(index, BUFFER_U32, &value), -2) << "no room";
    // Buffer_WriteValue is called directly and not through Call, so the error text has to be
    // cleared by hand before the next check of Fatal.
    Error_ClearLastError();
    EXPECT_EQ(Buffer_WriteValue(index + 1, BUFFER_U8, &value), -1);
    EXPECT_EQ(Fatal(), "Illegal Buffer Index 1");
}

// ======================================================= bad indices

// Every built-in given an index that names no buffer (slot 1, freed), with
// runtime errors returning to the game: its preset result, the fatal or
// non-fatal report it makes, and buffer 0 and the table untouched. The
// built-ins without a buffer argument fail their own way.
TEST_F(BufferBuiltins, EachBuiltinWithoutItsBufferGivesItsPresetAndReport)
{
    // Lands in slot 0. Writing one 32-bit value leaves the position at 4, and the loop below
    // compares position and bytes after every case.
    const int32_t kept = Create(8, BUFFER_GROW);
    Call("buffer_write", {Real(kept), Real(BUFFER_U32), Real(0x01020304)});
    // Creates a buffer in slot 1 and deletes it at once, so index 1 is a slot inside the table
    // that holds nothing, not an index past the end.
    Call("buffer_delete", {Real(Create(8, BUFFER_GROW))});
    const std::string keptBytes = Bytes(Buffer_GetByIndex(kept));
    constexpr const char* kIllegal = "Illegal Buffer Index 1";
    const ScriptValue bad = Real(1), zero = Real(0), name = Text("b.bin");

    struct SCase {
        const char* name;
        std::vector<ScriptValue> args;
        // The empty {} expects undefined, a plain number expects a real, and SResult::Bool expects
        // a boolean.
        SResult result;
        const char* fatal;     // null: none
        const char* reported;  // a non-fatal report; null: none
    };
    // The preset differs between related built-ins and is part of what is tested: buffer_read
    // gives 0 where buffer_peek gives undefined, and buffer_seek gives -1. buffer_delete and the
    // exists, type and alignment queries make no report for an index without a buffer.
    const SCase cases[] = {
        {"buffer_create", {Real(0), zero, Real(1)}, -1.0, "buffer_create: Illegal size 0", nullptr},
        {"buffer_delete", {bad}, {}, nullptr, nullptr},
        {"buffer_write", {bad, Real(BUFFER_U8), zero}, -1.0, kIllegal, nullptr},
        {"buffer_read", {bad, Real(BUFFER_U8)}, 0.0, kIllegal, nullptr},
        {"buffer_poke", {bad, zero, Real(BUFFER_U8), zero}, {}, kIllegal, nullptr},
        {"buffer_peek", {bad, zero, Real(BUFFER_U8)}, {}, kIllegal, nullptr},
        {"buffer_seek", {bad, zero, zero}, -1.0, kIllegal, nullptr},
        {"buffer_save", {bad, name}, 0.0, kIllegal, nullptr},
        {"buffer_save_ext", {bad, name, zero, Real(4)}, {}, kIllegal, nullptr},
        {"buffer_load", {Text("missing.bin")}, -1.0, "Cannot load buffer file missing.bin", nullptr},
        {"buffer_load_ext", {bad, name, zero}, {}, kIllegal, nullptr},
        {"buffer_load_partial", {bad, name, zero, Real(4), zero}, {}, kIllegal, nullptr},
        {"buffer_save_async", {bad, name, zero, Real(4)}, -1.0, kIllegal, nullptr},
        {"buffer_load_async", {bad, name, zero, Real(4)}, -1.0, kIllegal, nullptr},
        {"buffer_async_group_begin",
         {Text("a b")},
         {},
         "Group name should not contain whitespace or slash characters.",
         nullptr},
        {"buffer_async_group_end", {}, -1.0, "no matching buffer_group_begin", nullptr},
        {"buffer_async_group_option", {Text("no such option"), zero}, 0.0, nullptr, nullptr},
        {"buffer_copy", {bad, zero, Real(4), zero, zero}, 0.0, "Illegal Source Buffer Index 1", nullptr},
        {"buffer_exists", {bad}, SResult::Bool(false), nullptr, nullptr},
        {"buffer_get_type", {bad}, -1.0, nullptr, nullptr},
        {"buffer_get_alignment", {bad}, -1.0, nullptr, nullptr},
        {"buffer_fill", {bad, zero, Real(BUFFER_U8), zero, Real(4)}, {}, kIllegal, nullptr},
        {"buffer_get_size", {bad}, -1.0, kIllegal, nullptr},
        {"buffer_tell", {bad}, -1.0, kIllegal, nullptr},
        {"buffer_resize", {bad, Real(64)}, {}, kIllegal, nullptr},
        {"buffer_md5", {bad, zero, Real(4)}, {}, kIllegal, nullptr},
        {"buffer_sha1", {bad, zero, Real(4)}, {}, kIllegal, nullptr},
        {"buffer_base64_encode", {bad, zero, Real(4)}, {}, kIllegal, nullptr},
        {"buffer_base64_decode", {Text(nullptr)}, -1.0, "Cannot load buffer file ", nullptr},
        {"buffer_base64_decode_ext", {bad, Text("AAAA"), zero}, {}, kIllegal, nullptr},
        {"buffer_sizeof", {Real(99)}, 0.0, nullptr, nullptr},
        {"buffer_get_address", {bad}, {}, kIllegal, nullptr},
        {"buffer_get_surface", {bad, zero, zero, zero, zero}, {}, kIllegal, nullptr},
        {"buffer_set_surface", {bad, zero, zero, zero, zero}, {}, kIllegal, nullptr},
        {"buffer_create_from_vertex_buffer",
         {zero, zero, Real(1)},
         -1.0,
         nullptr,
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer_ext",
         {zero, zero, Real(1), zero, Real(3)},
         -1.0,
         nullptr,
         "buffer_create_from_vertex_buffer_ext: Specified vertex buffer doesn't exist."},
        {"buffer_copy_from_vertex_buffer",
         {zero, zero, Real(3), bad, zero},
         {},
         nullptr,
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_compress", {bad, zero, Real(4)}, -1.0, nullptr, "Error in buffer_compress(): Illegal Buffer Index"},
        {"buffer_decompress", {bad}, -1.0, nullptr, "Error in buffer_decompress(): Illegal Buffer Index"},
    };
    // Fails when a built-in is registered and no row is added here, or the other way round.
    ASSERT_EQ(std::size(cases), size_t(Code_Function_Table.count)) << "one row a built-in";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptValue result = Call(c.name, c.args);
        EXPECT_TRUE(Is(result, c.result));
        EXPECT_EQ(Fatal(), c.fatal != nullptr ? c.fatal : "");
        // There are three situations. A non-fatal report must appear in the console log. A case
        // with neither text must leave the log empty. For a fatal case the log is not compared,
        // since a fatal text reaches the console as well.
        if (c.reported != nullptr) {
            EXPECT_NE(Reported().find(c.reported), std::string::npos) << Reported();
        } else if (c.fatal == nullptr) {
            EXPECT_EQ(Reported(), "");
        }
        EXPECT_EQ(Buffer_SlotTable.count, 32);
        EXPECT_EQ(Buffer_GetByIndex(1), nullptr);
        // Reads the slots directly, because Buffer_GetByIndex also answers null for a slot that is
        // merely reserved. A built-in that reserves one and then fails without returning it would
        // show here.
        for (int32_t i = 2; i < 32; ++i) EXPECT_EQ(Buffer_SlotTable.slots[i], nullptr) << i;
        ASSERT_NE(Buffer_GetByIndex(kept), nullptr);
        EXPECT_EQ(Bytes(Buffer_GetByIndex(kept)), keptBytes);
        EXPECT_EQ(Buffer_GetByIndex(kept)->position, 4);
    }
}

TEST_F(BufferBuiltins, DeletingANegativeIndexIsSilentButReadingItsSizeIsNot)
{
    // Slot 0 has to be occupied for the large index below to prove something: 4294967296 is 2 to
    // the power 32 and its low 32 bits are 0, so cutting it to int32 would find this buffer.
    Create(4, BUFFER_FIXED);
    EXPECT_TRUE(Is(Call("buffer_delete", {Real(-1)}), {}));
    EXPECT_EQ(Fatal(), "");
    EXPECT_EQ(Reported(), "");
    EXPECT_TRUE(Is(Call("buffer_get_size", {Real(-1)}), -1.0));
    EXPECT_EQ(Fatal(), "Illegal Buffer Index -1");
    // A fatal error is recorded as the last error and also written to the console.
    EXPECT_NE(Reported().find("Illegal Buffer Index -1"), std::string::npos);
    // An index past int32 names no buffer rather than the slot of its low
    // bits.
    EXPECT_TRUE(Is(Call("buffer_get_size", {Real(4294967296.0)}), -1.0));
    EXPECT_EQ(Fatal(), "Illegal Buffer Index 4294967296");
    // The same large index is simply answered with false by the query, while buffer_get_size
    // treats it as fatal.
    EXPECT_TRUE(Is(Call("buffer_exists", {Real(4294967296.0)}), SResult::Bool(false)));
}

TEST_F(BufferBuiltins, ABufferInUseIsNotDeleted)
{
    const int32_t index = Create(4, BUFFER_FIXED);
    IBuffer* buffer = Buffer_GetByIndex(index);
    // Set by hand to act as two users of the buffer; the message names this number.
    buffer->useCount = 2;
    Call("buffer_delete", {Real(index)});
    EXPECT_EQ(Fatal(), "Cannot delete buffer, it's in use by 2 others");
    // The same pointer is still in the slot, so the refusal happened before anything was released.
    EXPECT_EQ(Buffer_GetByIndex(index), buffer);
    // Once the count is back at 0 the same call succeeds.
    buffer->useCount = 0;
    Call("buffer_delete", {Real(index)});
    EXPECT_EQ(Fatal(), "");
    EXPECT_EQ(Buffer_GetByIndex(index), nullptr);
}

using BufferBuiltinsDeathTest = BufferBuiltins;

TEST_F(BufferBuiltinsDeathTest, FatalReportsEndTheGame)
{
    // Buffer 0 has only two bytes, so reading a 32-bit value at its start must fail. The last case
    // uses it as both source and destination.
    Create(2, BUFFER_FIXED);
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        const char* text;
    } cases[] = {
        {"buffer_get_size", {Real(7)}, "Illegal Buffer Index 7"},
        {"buffer_create", {Real(-3), Real(BUFFER_GROW), Real(1)}, "buffer_create: Illegal size -3"},
        {"buffer_read", {Real(0), Real(BUFFER_U32)}, "Attempting to read from outside the buffer, returning 0"},
        {"buffer_copy",
         {Real(0), Real(0), Real(1), Real(0), Real(1)},
         "Source and Destination buffers can't be the same"},
    };
    for (const auto& c : cases) {
        // Each case ends its own child process, so the console pointer and the flag set in the
        // block never reach the parent or the next case. The text is used as a regular expression;
        // these contain no special characters, but a new one with brackets would have to escape
        // them.
        EXPECT_EXIT(
            {
                CStandardErrorConsole console;
                ErrorConsole = &console;
                Error_FatalEndsProcess = true;
                Call(c.name, c.args);
            },
            testing::ExitedWithCode(kErrorFatalExitStatus), c.text)
            << c.name;
    }
}

// ===================================================== argument checks

TEST_F(BufferBuiltins, CreateAcceptsSizesAndAlignmentsWithinTheirRanges)
{
    // Doubles, so that values outside int32 can be passed just as a script could pass them.
    // Alignment may run from 1 to 1024 and size from 1 up. 2147483648 is one above the int32
    // maximum, and the kind 4294967297 would turn into 1 if it were cut to 32 bits.
    const struct {
        double size, kind, alignment;
        const char* fatal;  // null: made
    } cases[] = {
        {1, BUFFER_FIXED, 1, nullptr},
        {16, BUFFER_GROW, 1024, nullptr},
        {16, BUFFER_WRAP, 0, "buffer_create: Illegal alignment size 0"},
        {16, BUFFER_WRAP, 1025, "buffer_create: Illegal alignment size 1025"},
        {16, BUFFER_WRAP, -4, "buffer_create: Illegal alignment size -4"},
        {0, BUFFER_FIXED, 1, "buffer_create: Illegal size 0"},
        {2147483648.0, BUFFER_FIXED, 1, "buffer_create: Illegal size 2147483648"},
        {16, 4294967297.0, 1,
         "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
        {16, -1, 1,
         "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
    };
    // The index the next successful creation must return. It moves only after a success, so a
    // refused call that used up a slot would shift the indices and be noticed.
    int32_t next = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.kind << " " << c.alignment);
        const ScriptValue index = Call("buffer_create", {Real(c.size), Real(c.kind), Real(c.alignment)});
        if (c.fatal != nullptr) {
            EXPECT_TRUE(Is(index, -1.0));
            EXPECT_EQ(Fatal(), c.fatal);
            EXPECT_EQ(Buffer_GetByIndex(next), nullptr) << "no slot taken";
            continue;
        }
        EXPECT_TRUE(Is(index, double(next)));
        EXPECT_EQ(Fatal(), "");
        EXPECT_TRUE(Is(Call("buffer_get_size", {Real(next)}), c.size));
        EXPECT_TRUE(Is(Call("buffer_get_type", {Real(next)}), c.kind));
        ++next;
    }
}

TEST_F(BufferBuiltins, QueriesAnswerWithoutReportsAndExistsIsABoolean)
{
    // This has to be slot 0: the cases with the text "0" and with boolean false are expected to
    // name this buffer.
    const int32_t index = Create(8, BUFFER_WRAP, 16);
    // Set up by hand as a null pointer value. Its number would be a valid index if pointers were
    // converted, yet it must name no buffer.
    ScriptValue pointer;
    pointer.ptr = nullptr;
    pointer.kind = KIND_PTR;
    const struct {
        const char* label;
        ScriptValue argument;
        bool names;
    } cases[] = {
        {"real", Real(index), true},
        {"int32", ScriptValue::FromInt32(index), true},
        {"int64", ScriptValue::FromInt64(index), true},
        {"string", Text("0"), true},
        {"boolean false", ScriptValue::FromBool(false), true},
        {"free slot", Real(index + 1), false},
        {"outside the table", Real(99), false},
        {"negative", Real(-1), false},
        {"undefined", ScriptValue(), false},
        {"pointer", pointer, false},
    };
    // For every kind of argument the three queries must agree on whether a buffer is named:
    // buffer_exists with a boolean, the other two with -1 when there is none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(Is(Call("buffer_exists", {c.argument}), SResult::Bool(c.names)));
        EXPECT_TRUE(Is(Call("buffer_get_type", {c.argument}), c.names ? double(BUFFER_WRAP) : -1.0));
        EXPECT_TRUE(Is(Call("buffer_get_alignment", {c.argument}), c.names ? 16.0 : -1.0));
        EXPECT_EQ(Fatal(), "");
        EXPECT_EQ(Reported(), "");
    }
}

TEST_F(BufferBuiltins, ReadingPastTheEndReportsAndGivesZero)
{
    // The 16-bit write moves the position to 2. A 32-bit value would then need bytes 2 to 5 of a
    // buffer that ends at 4, so both the write and the later read are refused.
    const int32_t fixed = Create(4, BUFFER_FIXED);
    EXPECT_TRUE(Is(Call("buffer_write", {Real(fixed), Real(BUFFER_U16), Real(0x0102)}), 0.0));
    EXPECT_TRUE(Is(Call("buffer_write", {Real(fixed), Real(BUFFER_U32), Real(1)}), -2.0)) << "no room";
    Call("buffer_seek", {Real(fixed), Real(BUFFER_SEEK_START), Real(2)});
    EXPECT_TRUE(Is(Call("buffer_read", {Real(fixed), Real(BUFFER_U32)}), 0.0));
    EXPECT_EQ(Fatal(), "Attempting to read from outside the buffer, returning 0");
    // The failed read leaves the position where it was.
    EXPECT_TRUE(Is(Call("buffer_tell", {Real(fixed)}), 2.0));

    // A fast buffer refuses at its end without the report.
    const int32_t fast = Create(1, BUFFER_FAST);
    // Seeking to the end with offset 0 leaves no byte to read, so even a single byte is refused.
    Call("buffer_seek", {Real(fast), Real(BUFFER_SEEK_END), Real(0)});
    EXPECT_TRUE(Is(Call("buffer_read", {Real(fast), Real(BUFFER_U8)}), 0.0));
    EXPECT_EQ(Fatal(), "");
}

TEST_F(BufferBuiltins, CopyRefusesTheSameBufferTwiceAndNamesTheBadSide)
{
    const int32_t source = Create(4, BUFFER_FIXED);
    const int32_t destination = Create(6, BUFFER_FIXED);
    // Stored low byte first as 01 02 03 04, so each byte value shows which source position it came
    // from.
    Call("buffer_write", {Real(source), Real(BUFFER_U32), Real(0x04030201)});

    const struct {
        double source, destination;
        const char* fatal;
    } refused[] = {
        {double(source), double(source), "Source and Destination buffers can't be the same"},
        {9, double(destination), "Illegal Source Buffer Index 9"},
        {double(source), -2, "Illegal Destination Buffer Index -2"},
    };
    for (const auto& c : refused) {
        // All refusals answer the number 0, so the text is what tells them apart. The first case
        // is refused even though both indices name a buffer.
        EXPECT_TRUE(Is(Call("buffer_copy", {Real(c.source), Real(1), Real(2), Real(c.destination), Real(0)}), 0.0));
        EXPECT_EQ(Fatal(), c.fatal);
    }
    EXPECT_EQ(Bytes(Buffer_GetByIndex(source)), "\x01\x02\x03\x04");

    // buffer, source offset, size, destination, destination offset.
    Call("buffer_copy", {Real(source), Real(1), Real(2), Real(destination), Real(3)});
    EXPECT_EQ(Fatal(), "");
    // Offset 1 and size 2 take the bytes 02 03, which go to offset 3 of the six zero bytes. The
    // offsets differ, so exchanging them would give another result.
    EXPECT_EQ(Bytes(Buffer_GetByIndex(destination)), std::string("\0\0\0\x02\x03\0", 6));
}

TEST_F(BufferBuiltins, SurfaceTransfersNeedASurface)
{
    // The buffer index is valid here, so the call gets past the check for a buffer and fails on
    // surface 42.
    const int32_t index = Create(16, BUFFER_FIXED);
    for (const char* name : {"buffer_get_surface", "buffer_set_surface"}) {
        Call(name, {Real(index), Real(42), Real(0), Real(0), Real(0)});
        EXPECT_EQ(Fatal(), "surface does not exist 42") << name;
    }
}

// ======================================== arguments in their places

TEST_F(BufferBuiltins, ValueBuiltinsPassTheirArgumentsInOrder)
{
    // The alignment of 2 shapes the offsets below: the byte AA goes to offset 0, the 16-bit value
    // skips offset 1 and takes 2 and 3, and the position ends at 4.
    const int32_t index = Create(8, BUFFER_FIXED, 2);
    EXPECT_TRUE(Is(Call("buffer_write", {Real(index), Real(BUFFER_U8), Real(0xAA)}), 0.0));
    EXPECT_TRUE(Is(Call("buffer_write", {Real(index), Real(BUFFER_U16), Real(0x0201)}), 0.0));
    EXPECT_TRUE(Is(Call("buffer_tell", {Real(index)}), 4.0)) << "aligned to 2";
    Call("buffer_poke", {Real(index), Real(6), Real(BUFFER_U8), Real(0x77)});
    const ScriptValue peeked = Call("buffer_peek", {Real(index), Real(2), Real(BUFFER_U16)});
    EXPECT_EQ(peeked.kind, uint32_t(KIND_INT32));
    EXPECT_EQ(peeked.i32, 0x0201);
    EXPECT_EQ(Call("buffer_peek", {Real(index), Real(6), Real(BUFFER_U8)}).i32, 0x77);
    // Two back from 4 is 2, which also shows that the poke and the peeks in between did not move
    // the position.
    EXPECT_TRUE(Is(Call("buffer_seek", {Real(index), Real(BUFFER_SEEK_RELATIVE), Real(-2)}), 2.0));
    EXPECT_EQ(Call("buffer_read", {Real(index), Real(BUFFER_U16)}).i32, 0x0201);

    // The byte 77 poked at offset 6 is overwritten by this fill: with alignment 2 the value goes
    // to offsets 4 and 6.
    Call("buffer_fill", {Real(index), Real(4), Real(BUFFER_U8), Real(0x55), Real(3)});
    EXPECT_EQ(Bytes(Buffer_GetByIndex(index)), std::string("\xAA\0\x01\x02\x55\0\x55\0", 8))
        << "offset 4, three bytes, the padding between aligned slots zeroed";
    EXPECT_TRUE(Is(Call("buffer_sizeof", {Real(BUFFER_F64)}), 8.0));

    Call("buffer_resize", {Real(index), Real(3)});
    EXPECT_TRUE(Is(Call("buffer_get_size", {Real(index)}), 3.0));
    // 4294967300 is 2 to the power 32 plus 4, so a size cut to 32 bits would have made the buffer
    // 4 long instead of leaving it at 3.
    Call("buffer_resize", {Real(index), Real(4294967300.0)});
    EXPECT_TRUE(Is(Call("buffer_get_size", {Real(index)}), 3.0)) << "a size past int32 changes nothing";

    const ScriptValue address = Call("buffer_get_address", {Real(index)});
    EXPECT_EQ(address.kind, uint32_t(KIND_PTR));
    // The address is the buffer's own data pointer, not the address of a copy. It is taken after
    // the resizes, which may have moved the data.
    EXPECT_EQ(address.ptr, Buffer_GetByIndex(index)->data);
}

TEST_F(BufferBuiltins, FilesRoundTripThroughTheSaveArea)
{
    // Separate folders for game and save files, so reading the results from the save folder shows
    // where the built-ins write.
    CTempDir game, save;
    CGameFolderScope folders(game.Path() + "/", save.Path() + "/");
    const int32_t index = Create(6, BUFFER_FIXED);
    for (int32_t i = 0; i < 6; ++i) Call("buffer_poke", {Real(index), Real(i), Real(BUFFER_U8), Real('a' + i)});

    EXPECT_TRUE(Is(Call("buffer_save", {Real(index), Text("whole.bin")}), 0.0));
    // Offset 2 and size 3 select cde from abcdef. The numbers differ so that passing them in the
    // wrong order would give another file.
    Call("buffer_save_ext", {Real(index), Text("part.bin"), Real(2), Real(3)});
    EXPECT_EQ(ReadWholeFile(save.File("whole.bin")), "abcdef");
    EXPECT_EQ(ReadWholeFile(save.File("part.bin")), "cde");

    const ScriptValue loaded = Call("buffer_load", {Text("whole.bin")});
    // buffer_load makes a new buffer, here in slot 1, and makes it a growing one although the
    // saved buffer was fixed.
    ASSERT_TRUE(Is(loaded, 1.0));
    const IBuffer* buffer = Buffer_GetByIndex(1);
    EXPECT_EQ(Bytes(buffer), "abcdef");
    EXPECT_EQ(buffer->type, BUFFER_GROW);

    Call("buffer_load_ext", {Real(index), Text("part.bin"), Real(1)});
    // The three bytes cde replace those at offsets 1 to 3, so abcdef becomes acdeef; the bytes
    // around them stay.
    EXPECT_EQ(Bytes(Buffer_GetByIndex(index)), "acdeef");
    // buffer, file, source offset, size, destination offset.
    Call("buffer_load_partial", {Real(index), Text("whole.bin"), Real(4), Real(2), Real(0)});
    // Source offset 4 and size 2 take ef from the whole file and put it at offset 0, turning
    // acdeef into efdeef.
    EXPECT_EQ(Bytes(Buffer_GetByIndex(index)), "efdeef");
    EXPECT_EQ(Fatal(), "");
}

TEST_F(BufferBuiltins, DigestsTextAndCompressionMatchPython)
{
    const int32_t index = Create(64, BUFFER_FIXED);
    // Gives the repeating bytes 0 2 4 1 3. The zeros among them would cut the data short if a
    // built-in treated it as text that ends at a zero.
    for (int32_t i = 0; i < 64; ++i) Call("buffer_poke", {Real(index), Real(i), Real(BUFFER_U8), Real(i * 7 % 5)});
    // The reference copy of the 40 bytes from offset 3, the same range the built-ins are given
    // below. Starting away from 0 and stopping before the end shows that both numbers are
    // respected.
    const std::string range = Bytes(Buffer_GetByIndex(index)).substr(3, 40);
    // buffer, offset, size.
    auto rangeText = [&](const char* name) {
        const ScriptValue value = Call(name, {Real(index), Real(3), Real(40)});
        const char* text = ScriptValue_GetText(&value);
        // A result without text becomes an empty string, which then fails the comparison; building
        // a std::string from null would be undefined behaviour.
        return std::string(text != nullptr ? text : "");
    };
    const std::string encoded = rangeText("buffer_base64_encode");
    std::string python;
    ASSERT_TRUE(Oracle_RunPython("import sys, hashlib, base64\n"
                                 "data = open(sys.argv[1], 'rb').read()\n"
                                 "print(hashlib.md5(data).hexdigest())\n"
                                 "print(hashlib.sha1(data).hexdigest())\n"
                                 "print(base64.b64encode(data).decode())\n",
                                 range, &python))
        << python;
    // Python prints the MD5 digest, the SHA-1 digest and the base64 text on a line each, so the
    // three results are joined in that order with a newline after each.
    EXPECT_EQ(rangeText("buffer_md5") + "\n" + rangeText("buffer_sha1") + "\n" + encoded + "\n", python);

    const ScriptValue decoded = Call("buffer_base64_decode", {Text(encoded.c_str())});
    const IBuffer* fromText = Buffer_GetByIndex(int32_t(decoded.real));
    ASSERT_NE(fromText, nullptr);
    // 40 bytes take 56 base64 characters, the last two of them padding. Only the first 40 bytes
    // are compared here, not the size of the new buffer.
    EXPECT_EQ(Bytes(fromText).substr(0, 40), range);
    const int32_t target = Create(6, BUFFER_FIXED);
    Call("buffer_base64_decode_ext", {Real(target), Text("YWJj"), Real(2)});
    // The four characters decode to abc, written at offset 2; the zeros before and after stay as
    // they were.
    EXPECT_EQ(Bytes(Buffer_GetByIndex(target)), std::string("\0\0abc\0", 6));

    // The compressed range is a new fixed buffer of zlib data; decompressing
    // it makes another with the range again.
    const ScriptValue compressed = Call("buffer_compress", {Real(index), Real(3), Real(40)});
    const IBuffer* zipped = Buffer_GetByIndex(int32_t(compressed.real));
    ASSERT_NE(zipped, nullptr);
    EXPECT_EQ(zipped->type, BUFFER_FIXED);
    // Python unpacks the data first, which shows it is real zlib data and not only something
    // buffer_decompress can read. The bytes are written to the binary output stream, as printing
    // them as text could change them.
    ASSERT_TRUE(Oracle_RunPython("import sys, zlib\n"
                                 "sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], 'rb').read()))\n",
                                 Bytes(zipped), &python))
        << python;
    EXPECT_EQ(python, range);
    // The result of buffer_compress is itself a buffer index and can be passed on unchanged.
    const ScriptValue inflated = Call("buffer_decompress", {compressed});
    const IBuffer* unzipped = Buffer_GetByIndex(int32_t(inflated.real));
    ASSERT_NE(unzipped, nullptr);
    EXPECT_EQ(Bytes(unzipped), range);
    EXPECT_EQ(Fatal(), "");
    EXPECT_EQ(Reported(), "");
}

}  // namespace
