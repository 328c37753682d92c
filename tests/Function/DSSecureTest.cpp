// Secure map save and load: the device signature against a Python oracle
// that signs from the same constants, the saved text's layout (signature,
// Base64 of the JSON and its zero byte), files the oracle wrote loading
// here, refusals of altered, foreign and short texts, the buffer forms and
// failed writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Function/Function_DS_Secure.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// Takes over a text that the engine allocated: it is copied and then given back to the engine's
// own memory manager, so the caller must not use the pointer again. A null becomes "<null>", which
// makes a comparison fail readably.
std::string Owned(char* text)
{
    std::string copy = text != nullptr ? text : "<null>";
    MemoryManager_Free(text);
    return copy;
}

std::string DeviceIdentifier()
{
    // Starts as null so that Owned would show "<null>" if the call stored nothing.
    char* identifier = nullptr;
    OS_GetDeviceIdentifier(&identifier);
    return Owned(identifier);
}

// JSON as Python's json.dumps writes it, so texts need no escaping beyond
// what the test's own inputs hold.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // Quotes and backslashes are the only characters escaped, so an input must not hold
        // control characters such as a line break. The map JSON needs this, as its own quotes
        // travel inside a JSON string.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Signs as the engine does, from the constants it is handed, so the test
// checks the algorithm and not a copy of our code. Input: a JSON object
// with the constants, "ids" to sign, "saved" (a text of ours to take apart)
// and "map" (JSON for texts the oracle signs for "id" and for "other").
const char* const kOracle = R"(
import sys, json, hashlib, base64
a = json.loads(open(sys.argv[1], 'rb').read())
def sign(ident):
    b = (ident or a['empty']).encode()
    p = b[a['pos'] % len(b)] % len(b)
    tag = b'%03d' % (b[p] ^ (a['even'] if p % 2 == 0 else a['odd']))
    A = hashlib.sha1(b[:p] + tag + b[p:] + b'\0').digest()
    B = hashlib.sha1(tag + b'\0').digest()
    return ''.join(A[i:i+4].hex() + B[i:i+4].hex() for i in range(0, 20, 4))
for ident in a['ids']:
    print(sign(ident))
saved = a['saved']
print('signed' if saved[:80] == sign(a['id']) else 'foreign')
body = base64.b64decode(saved[80:], validate=True)
print('terminated' if body.endswith(b'\0') and body.count(b'\0') == 1 else 'unterminated')
print(json.dumps(json.loads(body[:-1]), sort_keys=True))
own = base64.b64encode(a['map'].encode() + b'\0').decode()
print(sign(a['id']) + own)
print(sign(a['other']) + own)
)";

class DSSecureTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The shared built-in table is set aside, so the functions registered here do not mix with
        // entries from elsewhere.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        DS_InitFunctions();
    }

    void TearDown() override
    {
        // Maps and buffers are dropped after each test because one test counts every live map. The
        // function table is freed before the parked one returns, or the wrong table would be
        // freed.
        DS_Reset();
        Buffer_Reset();
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    static std::vector<std::string> RunOracle(const std::vector<std::string>& ids, const std::string& saved,
                                              const std::string& map)
    {
        std::string input = "{\"pos\": " + std::to_string(kSecurePositionIndex) +
                            ", \"even\": " + std::to_string(kSecureTagEven) +
                            ", \"odd\": " + std::to_string(kSecureTagOdd) +
                            ", \"empty\": " + Quoted(kSecureEmptyIdentifier) +
                            ", \"id\": " + Quoted(DeviceIdentifier()) + ", \"other\": \"another-device-7f3a\"" +
                            ", \"saved\": " + Quoted(saved) + ", \"map\": " + Quoted(map) + ", \"ids\": [";
        for (size_t i = 0; i < ids.size(); ++i) input += (i ? ", " : "") + Quoted(ids[i]);
        std::string out;
        // The appended "]}" closes the ids array and the object around it. If the script fails,
        // its output becomes the failure message.
        EXPECT_TRUE(Oracle_RunPython(kOracle, input + "]}", &out)) << out;
        std::vector<std::string> lines;
        // Only text that ends in a newline counts as a line, which suits print. For example
        // "ab\ncd\n" gives two lines and no empty third.
        for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(out.substr(at, end - at));
        return lines;
    }

    // Maps a name to its full path through the engine's own function, so the tests can read the
    // raw bytes of what was saved.
    static std::string SavePath(const char* name)
    {
        char path[kLoadSavePathCapacity];
        LoadSave_MapSavePath(path, name);
        return path;
    }

    static void WriteSave(const char* name, const std::string& bytes)
    {
        // An ASSERT leaves only this helper, so the calling test carries on after a failed write
        // and its own checks then fail too.
        ASSERT_TRUE(LoadSave_WriteSaveFile(name, bytes.data(), int64_t(bytes.size())));
    }

    static double Call(const char* name, std::vector<ScriptValue> args)
    {
        // Failures answer a plain number as well, so the kind is checked for every call, whether
        // it is expected to work or not.
        const ScriptValue result = Builtin_Call(name, std::move(args));
        EXPECT_EQ(result.kind, uint32_t(KIND_NUMBER)) << name;
        return result.real;
    }

    static double Save(int32_t map, const char* name)
    {
        return Call("ds_map_secure_save", {ScriptValue::FromReal(map), Text(name)});
    }

    static double Load(const char* name) { return Call("ds_map_secure_load", {Text(name)}); }

    // A map of a text and a number.
    static int32_t HeroMap()
    {
        const int32_t map = DS_MapCreate();
        const ScriptValue name = Text("name"), hero = Text("hero"), score = Text("score");
        const ScriptValue points = ScriptValue::FromReal(12.5);
        DS_FindMap(map)->Add(&name, &hero);
        DS_FindMap(map)->Add(&score, &points);
        return map;
    }

    static void ExpectHero(double index)
    {
        const CDS_Map* map = DS_FindMap(int32_t(index));
        // Stops before the pointer is used, so an index that names no map is reported as a failure
        // and does not crash the test.
        ASSERT_NE(map, nullptr) << index;
        EXPECT_EQ(map->Size(), 2);
        const ScriptValue* name = map->FindValue("name");
        const ScriptValue* score = map->FindValue("score");
        ASSERT_TRUE(name != nullptr && score != nullptr);
        EXPECT_STREQ(ScriptValue_GetText(name), "hero");
        // 12.5 has an exact binary form, so plain equality is enough after the trip through text.
        EXPECT_EQ(score->real, 12.5);
    }

    SBuiltinTable m_table{};
};

// ------------------------------------------------------------ signature

TEST_F(DSSecureTest, SignatureIsTheOraclesForEveryShapeOfIdentifier)
{
    // Empty (signed as the fixed text), shorter than the fixed position,
    // one character, the device's own, and high bytes' neighbours.
    const std::vector<std::string> ids = {"", "a", "abc", "0123456789abcdef0123456789abcdef01234567",
                                          DeviceIdentifier(), "ZZZZZZZZZZZZZZZZ~~~~"};
    // Only the signature lines matter here, but the script still takes the saved text apart, so it
    // gets 80 filler characters where a signature goes and a short body that it can decode.
    const std::vector<std::string> lines = RunOracle(ids, std::string(80, '0') + "e30A", "{}");
    ASSERT_GE(lines.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string ours = Owned(DS_SecureSignatureFor(ids[i].c_str()));
        // The length follows from the layout: five rounds, each with four bytes of both hashes, at
        // two hex digits a byte, make 5 x 8 x 2 = 80 characters.
        EXPECT_EQ(ours.size(), 80u);
        EXPECT_EQ(ours, lines[i]) << "identifier \"" << ids[i] << "\"";
    }
    EXPECT_EQ(Owned(DS_SecureSignatureFor(nullptr)), lines[0]);
    EXPECT_EQ(Owned(DS_SecureSignature()), lines[4]);
}

TEST_F(DSSecureTest, MatchingComparesTheFirstEightyCharactersOnly)
{
    const std::string signature = Owned(DS_SecureSignature());
    EXPECT_TRUE(DS_SecureSignatureMatches((signature + "anything").c_str()));
    // The positions are the first character, the first one taken from the second hash, one in the
    // middle, and the last that is compared.
    for (size_t at : {size_t(0), size_t(8), size_t(41), size_t(79)}) {
        std::string altered = signature;
        altered[at] = altered[at] == '0' ? '1' : '0';
        EXPECT_FALSE(DS_SecureSignatureMatches(altered.c_str())) << at;
    }
    // A short text on the heap, so a read past its zero byte would be seen.
    char* shortText = static_cast<char*>(MemoryManager_Alloc(9, __FILE__, __LINE__, true));
    // Eight of the nine bytes are filled, so the closing zero has to come from the allocation. All
    // eight characters match the real signature, so the text can be refused only for ending too
    // soon.
    memcpy(shortText, signature.data(), 8);
    EXPECT_FALSE(DS_SecureSignatureMatches(shortText));
    MemoryManager_Free(shortText);
    // This signature is well formed but belongs to another identifier.
    EXPECT_FALSE(DS_SecureSignatureMatches(Owned(DS_SecureSignatureFor("another-device")).c_str()));
}

// ----------------------------------------------------------------- files

TEST_F(DSSecureTest, SavedFileIsTheSignedBase64OfTheJsonAndLoadsAsANewMap)
{
    const int32_t map = HeroMap();
    ASSERT_EQ(Save(map, "hero.sav"), 0.0);
    const std::string saved = ReadWholeFile(SavePath("hero.sav"));
    const std::vector<std::string> lines = RunOracle({}, saved, "{}");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "signed");
    EXPECT_EQ(lines[1], "terminated");
    // The script sorts the keys before printing, so this checks the content and leaves the order
    // of the entries in the file open.
    EXPECT_EQ(lines[2], R"({"name": "hero", "score": 12.5})");

    const double loaded = Load("hero.sav");
    // The saved map is still alive, so the load must create a second map and not refill the first.
    EXPECT_NE(loaded, double(map));
    ExpectHero(loaded);
}

TEST_F(DSSecureTest, TheOraclesFileLoadsAndOneSignedForAnotherDeviceDoesNot)
{
    const std::vector<std::string> lines = RunOracle({}, std::string(80, '0') + "e30A",
                                                     R"({"name": "hero", "score": 12.5})");
    ASSERT_GE(lines.size(), 5u);
    // Both files carry the same body and differ only in the signature, so the refusal of the
    // second can come only from the device it was signed for.
    WriteSave("oracle.sav", lines[3]);
    WriteSave("foreign.sav", lines[4]);
    ExpectHero(Load("oracle.sav"));
    EXPECT_EQ(Load("foreign.sav"), -1.0);
}

TEST_F(DSSecureTest, AlteredShortAndMissingFilesGiveMinusOne)
{
    ASSERT_EQ(Save(HeroMap(), "good.sav"), 0.0);
    const std::string good = ReadWholeFile(SavePath("good.sav"));
    std::string altered = good;
    // Position 53 lies inside the 80 signature characters. Choosing 'b' when an 'a' is already
    // there makes sure that the text really changes.
    altered[53] = altered[53] == 'a' ? 'b' : 'a';
    // The texts fail at different steps: 79 characters are one too few for a signature, exactly 80
    // leave no body, and the last has a valid signature, so its body must be what is refused.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"altered.sav", altered},
        {"short.sav", good.substr(0, 79)},
        {"signature_only.sav", good.substr(0, 80)},
        {"empty.sav", ""},
        {"not_json.sav", good.substr(0, 80) + "bm90IGpzb24A"},
    };
    for (const auto& c : cases) {
        WriteSave(c.name, c.bytes);
        EXPECT_EQ(Load(c.name), -1.0) << c.name;
    }
    EXPECT_EQ(Load("never_written.sav"), -1.0);
    int32_t length = 0;
    // Destroyed maps leave null slots, so the live maps are counted rather than reading the
    // table's length. The one expected is the map made for the first save.
    CDS_Map** maps = DS_GetMapTable(&length);
    int32_t count = 0;
    for (int32_t i = 0; i < length; ++i) count += maps[i] != nullptr;
    EXPECT_EQ(count, 1) << "a refused load made a map";
}

TEST_F(DSSecureTest, AnIndexNamingNoMapSavesAnEmptyObjectThatLoadsEmpty)
{
    // Creating and destroying a map gives an index that is known to name an empty slot.
    const int32_t map = DS_MapCreate();
    DS_DestroyMap(map);
    ASSERT_EQ(Save(map, "gone.sav"), 0.0);
    const std::string saved = ReadWholeFile(SavePath("gone.sav"));
    EXPECT_EQ(saved.substr(0, 80), Owned(DS_SecureSignature()));
    EXPECT_EQ(saved.substr(80), "eyB9AA==");  // "{ }" and its zero byte
    const double loaded = Load("gone.sav");
    // The load must give a real map with no entries, so an empty save can be told from a refused
    // one, which answers -1.
    ASSERT_NE(DS_FindMap(int32_t(loaded)), nullptr);
    EXPECT_EQ(DS_FindMap(int32_t(loaded))->Size(), 0);
}

TEST_F(DSSecureTest, AFailedWriteAnswersMinusOne)
{
    const int32_t map = HeroMap();
    WriteSave("blocker", "a plain file");
    CConsoleStateGuard consoles;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    // A folder cannot be made under a file, and a name whose save path
    // would be too long maps nowhere.
    EXPECT_EQ(Save(map, "blocker/inner.sav"), -1.0);
    // The name alone has as many characters as the path buffer holds, which leaves no room for a
    // closing zero, let alone a folder.
    EXPECT_EQ(Save(map, std::string(kLoadSavePathCapacity, 'n').c_str()), -1.0);
    // The failed save beneath it must leave the plain file's content as it was.
    EXPECT_EQ(ReadWholeFile(SavePath("blocker")), "a plain file");
    EXPECT_TRUE(errors.Holds("inner.sav")) << errors.text;
}

// --------------------------------------------------------------- buffers

TEST_F(DSSecureTest, BufferSaveGrowsAGrowBufferAndLoadsBackFromItsStart)
{
    const int32_t map = HeroMap();
    // Sixteen bytes cannot hold even the 80 characters of the signature, so the save succeeds only
    // if the buffer grows.
    const int32_t index = Buffer_CreateOfType(16, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_GetByIndex(index);
    ASSERT_NE(buffer, nullptr);
    const double code = Call("ds_map_secure_save_buffer", {ScriptValue::FromReal(map), ScriptValue::FromReal(index)});
    EXPECT_EQ(code, 0.0);
    // The same map is saved to a file as the reference: the buffer must hold the same bytes, and
    // its position must end right after them. The size may be larger, since growing can leave
    // spare room.
    ASSERT_EQ(Save(map, "same.sav"), 0.0);
    const std::string file = ReadWholeFile(SavePath("same.sav"));
    EXPECT_EQ(buffer->position, int32_t(file.size()));
    ASSERT_GE(buffer->size, int32_t(file.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->data), file.size()), file);

    // Loading starts at the buffer's current position, so one byte in, the signature is shifted
    // and refused. The position is then set back to 0 explicitly for the load that must work.
    buffer->Seek(BUFFER_SEEK_START, 1);
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {ScriptValue::FromReal(index)}), -1.0) << "one byte in";
    buffer->Seek(BUFFER_SEEK_START, 0);
    ExpectHero(Call("ds_map_secure_load_buffer", {ScriptValue::FromReal(index)}));
    // No buffer has this index, and that gives the same -1 as a refused text.
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {ScriptValue::FromReal(index + 7)}), -1.0);
}

TEST_F(DSSecureTest, AFixedBufferWithoutRoomAnswersMinusTwoAndWritesNothing)
{
    const int32_t index = Buffer_CreateOfType(100, BUFFER_FIXED, 1);
    IBuffer* buffer = Buffer_GetByIndex(index);
    ASSERT_NE(buffer, nullptr);
    // Starting at 4 leaves 96 of the 100 bytes. The signature takes 80, and the Base64 of the
    // map's JSON, at least 28 characters and a zero byte, takes 40 or more, so at least 120 are
    // needed.
    buffer->Seek(BUFFER_SEEK_START, 4);
    const double code =
        Call("ds_map_secure_save_buffer", {ScriptValue::FromReal(HeroMap()), ScriptValue::FromReal(index)});
    // A lack of room has its own code, apart from the -1 that a failed file save gives.
    EXPECT_EQ(code, -2.0);
    EXPECT_EQ(buffer->position, 4);
    EXPECT_EQ(buffer->size, 100);
    // The whole buffer is checked, because the signature alone would have fitted and must not be
    // left behind as a partial write. ASSERT stops at the first changed byte instead of reporting
    // each one.
    for (int32_t i = 0; i < buffer->size; ++i) {
        ASSERT_EQ(buffer->data[i], 0) << i;
    }
}

}  // namespace
