// The game's save file as the game keeps it: an INI text made with the ini
// built-ins, rendered by ini_close, Base64-encoded and written as one text
// line; read back line by line, decoded and opened again as an INI. Every
// key and value must survive the trip, and Python must read the same file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_File.h"
#include "Function/Function_Services.h"
#include "Support/LoadSave.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"

namespace {

ScriptValue Str(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

std::string Text(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "";
}

class SaveFileRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        File_InitFunctions();
        Services_RegisterBuiltins();
    }

    void TearDown() override
    {
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

private:
    SBuiltinTable m_table{};
};

struct SSaveKey {
    const char* section;
    const char* key;
    const char* value;
};

// What the game keeps: volumes, counters, trophies and the validity mark,
// with texts that need quoting (a ';', a '#', spaces at both ends).
const SSaveKey kSaveKeys[] = {
    {"Options", "MusicGain", "0.700000"},
    {"Options", "SoundsGain", "1.000000"},
    {"Stats", "blocks_d", "1234"},
    {"Stats", "note", "a;b # c"},
    {"Stats", "padded", "  both ends  "},
    {"Trophy", "0", "1"},
    {"Trophy", "11", "1"},
    {"Other", "FGRW", "1"},
};

constexpr const char* kSaveName = "Fennigrow_Save";

TEST_F(SaveFileRoundTrip, KeepsEveryKeyAndValue)
{
    Builtin_Call("ini_open_from_string", {Str("")});
    for (const SSaveKey& entry : kSaveKeys) {
        Builtin_Call("ini_write_string", {Str(entry.section), Str(entry.key), Str(entry.value)});
    }
    ScriptValue ini = Builtin_Call("ini_close");
    ScriptValue encoded = Builtin_Call("base64_encode", {ini});
    ASSERT_FALSE(Text(encoded).empty());

    ScriptValue file = Builtin_Call("file_text_open_write", {Str(kSaveName)});
    ASSERT_GE(ScriptValue_ToReal(&file), 1.0);
    Builtin_Call("file_text_write_string", {file, encoded});
    Builtin_Call("file_text_close", {file});

    file = Builtin_Call("file_text_open_read", {Str(kSaveName)});
    ASSERT_GE(ScriptValue_ToReal(&file), 1.0);
    std::string joined;
    for (int guard = 0; guard < 16; ++guard) {
        ScriptValue atEnd = Builtin_Call("file_text_eof", {file});
        if (ScriptValue_ToReal(&atEnd) != 0.0) break;
        joined += Text(Builtin_Call("file_text_readln", {file}));
    }
    Builtin_Call("file_text_close", {file});
    EXPECT_EQ(joined, Text(encoded));

    ScriptValue decoded = Builtin_Call("base64_decode", {Str(joined.c_str())});
    EXPECT_EQ(Text(decoded), Text(ini));
    Builtin_Call("ini_open_from_string", {decoded});
    for (const SSaveKey& entry : kSaveKeys) {
        ScriptValue value = Builtin_Call("ini_read_string", {Str(entry.section), Str(entry.key), Str("missing")});
        EXPECT_EQ(Text(value), entry.value) << entry.section << "/" << entry.key;
    }
    ScriptValue mark = Builtin_Call("ini_read_real", {Str("Other"), Str("FGRW"), ScriptValue::FromReal(0)});
    EXPECT_EQ(ScriptValue_ToReal(&mark), 1.0);
    Builtin_Call("ini_close");

    // Python reads the file the same way: one Base64 line whose text holds
    // every section, key and value (quotes stripped as the reader strips
    // them).
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, kSaveName);
    std::string script =
        "import base64, configparser, sys\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "text = base64.b64decode(raw.strip()).decode('utf-8').rstrip('\\0')\n"
        "p = configparser.ConfigParser(interpolation=None, comment_prefixes=(), inline_comment_prefixes=(),"
        " strict=False)\n"
        "p.optionxform = str\n"
        "p.read_string(text)\n"
        "for s in p.sections():\n"
        "    for k, v in p.items(s):\n"
        "        if len(v) >= 2 and v[0] == v[-1] and v[0] in '\"\\'': v = v[1:-1]\n"
        "        print(s + '/' + k + '=' + v)\n";
    std::string answer;
    ASSERT_TRUE(Oracle_RunPython(script, ReadWholeFile(path), &answer)) << answer;
    for (const SSaveKey& entry : kSaveKeys) {
        std::string line = std::string(entry.section) + "/" + entry.key + "=" + entry.value + "\n";
        EXPECT_NE(answer.find(line), std::string::npos) << line << answer;
    }
}

}  // namespace
