// The ini built-ins as game code calls them, through the built-in table by
// name: their registration, the one open INI and when it reaches the save
// area, the texts they store and answer, and their reports with no INI
// open.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Ini.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "support/Scopes.h"
#include "../Code/ErrorTestSupport.h"

namespace {

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

std::vector<ScriptValue> Texts(std::initializer_list<const char*> texts)
{
    std::vector<ScriptValue> args;
    for (const char* text : texts) args.push_back(Text(text));
    return args;
}

std::string TextOf(const ScriptValue& value)
{
    EXPECT_EQ(value.kind, KIND_STRING);
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "<none>";
}

// Runs the ini built-ins against a table that holds just their own registrations, with game and
// save folders under a temporary directory. The open INI outlives a call, so TearDown has to drop
// it before the next test.
class IniBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        m_table = Code_Function_Table;
        // Starting from an empty table puts the first ini built-in at index 0, which lets the
        // registration test compare table and list index by index.
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        INI_InitFunctions();
    }
    void TearDown() override
    {
        INI_Reset();
        // Must come before the saved table is put back: the call takes no argument and works on
        // the current global table, so the other order would free the saved one.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    std::string SavePath(const std::string& name) const { return m_root.File("save/" + name); }
    void OpenFromString(const char* text) { Builtin_Call("ini_open_from_string", Texts({text})); }
    std::string Close() { return TextOf(Builtin_Call("ini_close")); }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
    CTempDir m_root;
    // Declared after m_root because its initialiser uses it. Members are destroyed in reverse
    // order, so the folder scope also ends while the temporary directory still exists.
    CGameFolderScope m_folders{m_root.File("game/"), m_root.File("save/")};
};

TEST_F(IniBuiltins, RegistersTheElevenNamesInOrder)
{
    const struct {
        const char* name;
        int32_t count;
    } expected[] = {
        {"ini_open_from_string", 1}, {"ini_open", 1},           {"ini_close", 0},
        {"ini_read_string", 3},      {"ini_read_real", 3},      {"ini_write_string", 3},
        {"ini_write_real", 3},       {"ini_key_exists", 2},     {"ini_section_exists", 1},
        {"ini_key_delete", 2},       {"ini_section_delete", 1},
    };
    // Fatal on purpose: the loop below runs to the table's count and would index past the expected
    // list if the table were longer.
    ASSERT_EQ(Code_Function_Table.count, int32_t(std::size(expected)));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const char* name = nullptr;
        // Both start at -1, a value no row expects, so an output that was left unwritten cannot
        // pass as a match.
        int32_t count = -1, flag = -1;
        Code_Function_GetInfo(i, &name, nullptr, &count, &flag);
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(count, expected[i].count) << name;
        EXPECT_EQ(flag, 0) << name;
    }
}

// With no INI open each built-in reports its text and answers nothing,
// ini_read_real its default; ini_close answers the empty text.
TEST_F(IniBuiltins, NoIniOpen)
{
    constexpr const char* kRead = "Trying to read from undefined INI file";
    constexpr const char* kChange = "Trying to change undefined INI file";
    struct SCase {
        const char* name;
        std::vector<ScriptValue> args;
        const char* message;
    };
    const SCase cases[] = {
        {"ini_read_string", Texts({"s", "k", "d"}), kRead},
        {"ini_write_string", Texts({"s", "k", "v"}), kRead},
        {"ini_write_real", {Text("s"), Text("k"), ScriptValue::FromReal(1)}, kRead},
        {"ini_key_exists", Texts({"s", "k"}), kRead},
        {"ini_section_exists", Texts({"s"}), kRead},
        {"ini_key_delete", Texts({"s", "k"}), kChange},
        {"ini_section_delete", Texts({"s"}), kChange},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log only grows during the loop, so remembering its length and cutting there isolates
        // the text of this one call.
        const size_t before = m_errors.Logged().size();
        const ScriptValue result = Builtin_Call(c.name, c.args);
        EXPECT_EQ(result.kind, KIND_UNDEFINED);
        const std::string logged = m_errors.Logged().substr(before);
        EXPECT_NE(logged.find(c.message), std::string::npos) << logged;
    }
    const size_t before = m_errors.Logged().size();
    // The default 7.5 must come back as a number. The direct call below uses another default,
    // -2.0, so neither answer can be mistaken for the other.
    const ScriptValue real = Builtin_Call("ini_read_real", {Text("s"), Text("k"), ScriptValue::FromReal(7.5)});
    EXPECT_EQ(real.kind, KIND_NUMBER);
    EXPECT_EQ(real.real, 7.5);
    EXPECT_EQ(INI_ReadReal("s", "k", -2.0), -2.0);
    const std::string logged = m_errors.Logged().substr(before);
    const size_t first = logged.find(kRead);
    EXPECT_NE(first, std::string::npos) << logged;
    // Searching from the front and from the back finds different positions only if the message
    // occurs at least twice, once for the built-in and once for the direct call.
    EXPECT_NE(logged.rfind(kRead), first) << "one report each expected: " << logged;
    EXPECT_EQ(Close(), "");
    EXPECT_FALSE(Error_Quitting);
}

// Reads answer the value, else the default's text form; ini_write_real
// stores six decimals.
TEST_F(IniBuiltins, ReadsWritesAndQueries)
{
    // The input has bare line feeds and unquoted values; the text answered by Close at the end has
    // CR LF endings and quoted values.
    OpenFromString("[s]\nname=Ada\nscore=12.5\n");
    EXPECT_EQ(TextOf(Builtin_Call("ini_read_string", Texts({"s", "name", "x"}))), "Ada");
    EXPECT_EQ(Builtin_Call("ini_read_real", {Text("s"), Text("score"), ScriptValue::FromReal(0)}).real, 12.5);
    // The key exists, so the default 3.0 is not used even though its text is no number.
    EXPECT_EQ(INI_ReadReal("s", "name", 3.0), 0.0);  // atof of a word
    // A whole number becomes text without decimals and 2.5 gets two of them, unlike the six that
    // ini_write_real stores for 0.5 further down.
    const struct {
        ScriptValue fallback;
        const char* text;
    } defaults[] = {{ScriptValue::FromReal(3), "3"}, {ScriptValue::FromReal(2.5), "2.50"}, {Text("word"), "word"}};
    for (const auto& d : defaults)
        EXPECT_EQ(TextOf(Builtin_Call("ini_read_string", {Text("s"), Text("missing"), d.fallback})), d.text);

    // Section t does not exist yet; the write creates it, as the ini_section_exists query below
    // confirms.
    Builtin_Call("ini_write_real", {Text("t"), Text("half"), ScriptValue::FromReal(0.5)});
    Builtin_Call("ini_write_string", Texts({"s", "quote", "say \"hi\""}));
    EXPECT_EQ(TextOf(Builtin_Call("ini_read_string", Texts({"t", "half", ""}))), "0.500000");
    EXPECT_EQ(Builtin_Call("ini_key_exists", Texts({"s", "quote"})).real, 1.0);
    // The key quote was written to s, so looking for it in t shows that keys are matched within
    // their section.
    EXPECT_EQ(Builtin_Call("ini_key_exists", Texts({"t", "quote"})).real, 0.0);
    EXPECT_EQ(Builtin_Call("ini_section_exists", Texts({"t"})).real, 1.0);
    // After these two deletions s keeps name and quote, and t is gone with its key half, which is
    // exactly what the closing text shows.
    Builtin_Call("ini_key_delete", Texts({"s", "score"}));
    Builtin_Call("ini_section_delete", Texts({"t"}));
    EXPECT_EQ(Builtin_Call("ini_section_exists", Texts({"t"})).real, 0.0);
    // A value that contains double quotes is wrapped in single quotes; the others get double
    // quotes.
    EXPECT_EQ(Close(), "[s]\r\nname=\"Ada\"\r\nquote='say \"hi\"'\r\n");
    EXPECT_EQ(m_errors.Logged(), "");
}

// A value the text cannot carry is refused with a console line and the key
// keeps its value.
TEST_F(IniBuiltins, ALineBreakIsRefused)
{
    OpenFromString("[s]\nk=old\n");
    Builtin_Call("ini_write_string", Texts({"s", "k", "two\nlines"}));
    EXPECT_NE(m_errors.Logged().find("INI: key k of [s] not written"), std::string::npos) << m_errors.Logged();
    EXPECT_EQ(TextOf(Builtin_Call("ini_read_string", Texts({"s", "k", ""}))), "old");
}

// A file INI reaches the save area when closed, reopened or flushed, and at
// shutdown (INI_CloseCurrent); a text INI never does, and INI_Reset drops
// what is open.
TEST_F(IniBuiltins, WhenTheOpenIniIsWritten)
{
    Builtin_Call("ini_open", Texts({"a.ini"}));
    Builtin_Call("ini_write_string", Texts({"s", "k", "1"}));
    // The write has changed the INI in memory only; the file appears with the close on the next
    // line, which also answers the same text.
    EXPECT_FALSE(std::filesystem::exists(SavePath("a.ini")));
    EXPECT_EQ(Close(), "[s]\r\nk=\"1\"\r\n");
    EXPECT_EQ(ReadWholeFile(SavePath("a.ini")), "[s]\r\nk=\"1\"\r\n");

    // Reads back the file just saved, so the value 1 comes from the save area.
    Builtin_Call("ini_open", Texts({"a.ini"}));
    EXPECT_EQ(TextOf(Builtin_Call("ini_read_string", Texts({"s", "k", ""}))), "1");
    Builtin_Call("ini_write_string", Texts({"s", "k", "2"}));
    // Opening b.ini while a.ini is open saves a.ini first, with its changed value 2.
    Builtin_Call("ini_open", Texts({"b.ini"}));
    EXPECT_EQ(ReadWholeFile(SavePath("a.ini")), "[s]\r\nk=\"2\"\r\n");

    Builtin_Call("ini_write_string", Texts({"s", "k", "3"}));
    // This section, key and value together act as a flush command. Nothing of it is stored: b.ini
    // holds just section s afterwards.
    Builtin_Call("ini_write_string", Texts({"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"}));
    EXPECT_EQ(ReadWholeFile(SavePath("b.ini")), "[s]\r\nk=\"3\"\r\n");
    // The INI stays open after a flush, so this write is accepted and reaches the file at the next
    // close.
    Builtin_Call("ini_write_string", Texts({"s", "k", "4"}));
    INI_CloseCurrent();
    EXPECT_EQ(ReadWholeFile(SavePath("b.ini")), "[s]\r\nk=\"4\"\r\n");
    // INI_CloseCurrent left no INI open, so closing again answers the empty text.
    EXPECT_EQ(Close(), "");

    Builtin_Call("ini_open", Texts({"c.ini"}));
    Builtin_Call("ini_write_string", Texts({"s", "k", "5"}));
    INI_Reset();
    EXPECT_FALSE(std::filesystem::exists(SavePath("c.ini")));

    OpenFromString("[s]\nk=6\n");
    Builtin_Call("ini_write_string", Texts({"s", "j", "7"}));
    // Opening another text INI replaces the first one, and the key j written to it is lost. The
    // empty text gives an INI that closes as empty text.
    Builtin_Call("ini_open_from_string", Texts({""}));
    EXPECT_EQ(Close(), "");
    // The two files are a.ini and b.ini. The dropped c.ini and the text INIs left nothing behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_root.File("save")), {}), 2);
    EXPECT_EQ(m_errors.Logged(), "") << "[" << m_errors.Logged() << "]";
}

}  // namespace
