// The diagnostic built-ins: show_debug_message's lines in the debug log
// file ("-debugoutput") and the pieces a long message is written in,
// show_debug_overlay's one bit, debug_event's command words compared over
// their leading characters, and debug_get_callstack's lines.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Code/GarbageCollector.h"
#include "Code/StackTrace.h"
#include "Code/VM_Exec.h"
#include "Function/Function_Misc.h"
#include "Platform/Console.h"
#include "Runner/Loomcraft.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"

namespace {

// Keeps each write whole and apart, however long.
class CWriteRecorder : public tagIConsole {
public:
    bool IsAvailable() override { return true; }
    void Output(const char* format, ...) override
    {
        va_list arguments;
        va_start(arguments, format);
        va_list measuring;
        // A va_list is used up by the call that reads it, so the measuring pass gets a copy and
        // the original stays whole for the pass that writes.
        va_copy(measuring, arguments);
        const int length = vsnprintf(nullptr, 0, format, measuring);
        va_end(measuring);
        // vsnprintf returns a negative number when it fails; that becomes an empty write here
        // instead of a huge size.
        std::string text(size_t(length > 0 ? length : 0), '\0');
        // The length leaves out the terminator, so the size passed is one larger. The extra zero
        // falls on the string's own terminator, and size() stays the number of characters written.
        vsnprintf(text.data(), text.size() + 1, format, arguments);
        va_end(arguments);
        writes.push_back(text);
    }

    std::vector<std::string> writes;
};

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// The miscellaneous group in a table of its own.
class DebugBuiltinsTest : public testing::Test {
protected:
    // The current table is saved before an empty one takes its place, so InitMiscFunctions
    // registers into a table that holds nothing else.
    void SetUp() override
    {
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitMiscFunctions();
    }
    void TearDown() override
    {
        // Code_Function_Free has to run while the test's own table is still in place. With the two
        // lines swapped it would act on the table that was saved.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    CConsoleStateGuard m_consoles;
    SBuiltinTable m_table{};
};

}  // namespace

// The log console appends each write to the file "-debugoutput" names.
TEST_F(DebugBuiltinsTest, MessagesBecomeLinesOfTheDebugLog)
{
    CTempDir dir;
    const std::string log = dir.File("debug.log");
    Runner_ParseCommandLine(("-debugoutput " + log).c_str());
    ASSERT_TRUE(Console_DebugOutputLog);
    // 1,024 and 1,025 characters lie on either side of the one-write limit; in the file both must
    // read as one unbroken line.
    const std::string longest(1024, 'w');
    const std::string split(1025, 's');
    // A whole real prints without decimals and 1.5 with two. The text with %s and %d must come out
    // unchanged, which it would not if the message itself were used as a format. A null text gives
    // an empty line, just as "" does.
    struct SCase {
        ScriptValue value;
        std::string line;
    } cases[] = {
        {ScriptValue::FromReal(12), "12"},
        {ScriptValue::FromReal(1.5), "1.50"},
        {ScriptValue::FromInt32(-3), "-3"},
        {ScriptValue(), "undefined"},
        {Text("as it is %s %d"), "as it is %s %d"},
        {Text(""), ""},
        {Text(nullptr), ""},
        {Text(longest.c_str()), longest},
        {Text(split.c_str()), split},
    };
    std::string expected;
    for (SCase& c : cases) {
        EXPECT_EQ(Builtin_Call("show_debug_message", {c.value}).Kind(), uint32_t(KIND_UNDEFINED));
        expected += c.line + "\n";
    }
    // The file is compared once, after the last message, so a lost line, a doubled one or a wrong
    // order fails as well.
    EXPECT_EQ(ReadWholeFile(log), expected);
}

// Up to 1,024 characters are one write; past that, full pieces of 1,023
// characters while more than that remain, then the rest with the newline.
TEST_F(DebugBuiltinsTest, LongMessagesAreWrittenInPieces)
{
    CWriteRecorder recorder;
    ErrorConsole = &recorder;
    // For 2047, the length is past 1,024, so 1,023 go out and 1,024 remain; that is still more
    // than 1,023, so another 1,023 go, and the last character plus the newline make 2. For 2046,
    // the 1,023 left after the first piece are not more than 1,023, so they end the message as
    // 1,024 with the newline. For 5000, four pieces take 4,092 and leave 908, written as 909.
    struct SCase {
        size_t length;
        std::vector<size_t> pieces;  // the newline counted in the last
    } cases[] = {
        {0, {1}},
        {1023, {1024}},
        {1024, {1025}},
        {1025, {1023, 3}},
        {2046, {1023, 1024}},
        {2047, {1023, 1023, 2}},
        {5000, {1023, 1023, 1023, 1023, 909}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.length);
        recorder.writes.clear();
        std::string message;
        // 1,023 is not a multiple of 26, so neighbouring pieces start on different letters and a
        // dropped, repeated or swapped piece shows in the joined text.
        for (size_t i = 0; i < c.length; ++i) message += char('a' + i % 26);
        Builtin_Call("show_debug_message", {Text(message.c_str())});
        // This has to stop the test on a mismatch, because the loop below indexes the writes by
        // the expected pieces.
        ASSERT_EQ(recorder.writes.size(), c.pieces.size());
        std::string joined;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(recorder.writes[i].size(), c.pieces[i]) << i;
            joined += recorder.writes[i];
        }
        EXPECT_EQ(joined, message + "\n");
    }
}

TEST_F(DebugBuiltinsTest, OverlayTogglesTheFrameTimeBitOnly)
{
    // The audio bit is set beforehand so that a call that overwrites the whole value, not just its
    // own bit, is caught.
    DebugOverlayFlags = kDebugOverlayAudio;
    Builtin_Call("show_debug_overlay", {ScriptValue::FromBool(true)});
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayAudio | kDebugOverlayFrameTime);
    // A real of 0.4 counts as false and clears the bit set by the call before.
    Builtin_Call("show_debug_overlay", Builtin_Reals({0.4}));
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayAudio);
    Builtin_Call("show_debug_overlay", Builtin_Reals({1}));
    Builtin_Call("show_debug_overlay", {ScriptValue::FromBool(false)});
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayAudio);
    // The flags are global and would otherwise carry over into later tests.
    DebugOverlayFlags = 0;
}

// Each word counts over its leading characters only, case-sensitively;
// the first word that matches wins.
TEST_F(DebugBuiltinsTest, EventWordsMatchByTheirLeadingCharacters)
{
    CWriteRecorder recorder;
    ErrorConsole = &recorder;
    // The rows share state and depend on their order: each flag keeps its value until a later word
    // changes it. VMTraceOff undoes the row before it, and the first rows rely on multithreading
    // being on at the start. "MultithreadGCOfX" switches it off because the compared characters
    // end before the X.
    struct SCase {
        const char* text;
        bool dumps;
        bool trace;
        bool ignoreBadRefs;
        bool multithreaded;
    } cases[] = {
        {"DumpMe", true, false, false, true},
        {"dumpmemory", false, false, false, true},
        {"VMTraceOnX", false, true, false, true},
        {"VMTraceOn", false, true, false, true},
        {"VMTraceOff", false, false, false, true},
        {"VMBadRefsIgnore", false, false, true, true},
        {"VMBadRefsCrash!", false, false, false, true},
        {"MultithreadGCOfX", false, false, false, false},
        {"MultithreadGCOn", false, false, false, true},
        {"MultithreadGCOff", false, false, false, false},
        {"Unknown", false, false, false, false},
        {"", false, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        recorder.writes.clear();
        EXPECT_EQ(Builtin_Call("debug_event", {Text(c.text)}).Kind(), uint32_t(KIND_UNDEFINED));
        if (c.dumps) {
            ASSERT_EQ(recorder.writes.size(), 1u);
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(recorder.writes[0].rfind("Total memory used = ", 0), 0u) << recorder.writes[0];
        } else {
            EXPECT_TRUE(recorder.writes.empty());
        }
        EXPECT_EQ(VMTraceEnabled, c.trace);
        EXPECT_EQ(VMIgnoreBadReferences, c.ignoreBadRefs);
        EXPECT_EQ(GC_Multithreaded, c.multithreaded);
    }
}

TEST_F(DebugBuiltinsTest, CallstackListsTheCallersOutwards)
{
    // No frames have been linked yet, so the array has just its closing number.
    ScriptValue empty = Builtin_Call("debug_get_callstack");
    ASSERT_EQ(empty.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_EQ(empty.arr->rowCount, 1);
    EXPECT_EQ(empty.arr->rows[0].length, 1) << "the number 0 alone";

    // Each frame points to its caller. The inner one is left out of the result, and the 4 stored
    // in the outer one is shown as 5.
    SStackTraceFrame outer = {nullptr, "lcl_Object_obj_a_Create_0", 4};
    SStackTraceFrame inner = {&outer, "lcl_Script_scr_b", -1};
    SStackTraceFrame* head = &inner;
    SStackTraceFrame** saved = StackTrace_Head;
    StackTrace_Head = &head;
    ScriptValue stack = Builtin_Call("debug_get_callstack");
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // the global pointing at this test's locals.
    StackTrace_Head = saved;
    ASSERT_EQ(stack.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_EQ(stack.arr->rowCount, 1);
    ASSERT_EQ(stack.arr->rows[0].length, 2);
    EXPECT_STREQ(ScriptValue_GetText(&stack.arr->rows[0].elements[0]), "lcl_Object_obj_a_Create_0:5")
        << "the innermost frame is the caller itself";
    EXPECT_EQ(stack.arr->rows[0].elements[1].Kind(), uint32_t(KIND_NUMBER));
}
