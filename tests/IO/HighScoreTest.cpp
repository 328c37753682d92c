// The high-score table: its order rules, "hiscore.dat" as written (read by
// a Python struct reader) and as read (files laid out by a Python struct
// writer, whole and damaged), and the letter codes against a Python model
// of the same rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "IO/HighScore.h"
#include "Option/Options.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// One place of the table as the tests compare it. The defaulted comparison lets whole tables be
// checked with a single EXPECT_EQ, and the stream operator below makes a mismatch print as
// "Alice=90" instead of raw bytes.
struct SPlace {
    std::string name;  // "(none)" for a place without a name
    int32_t score;
    bool operator==(const SPlace&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SPlace& p) { return out << p.name << "=" << p.score; }

// Reads the table back through the public getters, from place 1 up. A null name becomes "(none)",
// because a std::string can't be built from null and because a null name must stay distinct from
// an empty one.
std::vector<SPlace> Table()
{
    std::vector<SPlace> places;
    for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
        const char* name = HighScore_GetName(place);
        places.push_back({name != nullptr ? name : "(none)", HighScore_GetScore(place)});
    }
    return places;
}

// Places from the top, the rest as a fresh table has them.
std::vector<SPlace> Expected(std::vector<SPlace> top)
{
    while (top.size() < size_t(kHighScorePlaces)) top.push_back({"<nobody>", 0});
    // The padding goes in at the end, so the caller lists only the places that differ from a fresh
    // table, and they must be the topmost ones.
    return top;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    // Two hex digits and the terminating zero that snprintf writes.
    char pair[3];
    for (uint8_t b : bytes) {
        snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // The test on i + 1 ignores an odd digit at the end, and an empty line gives no bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The newline after the last print doesn't yield an extra empty line, so the count equals the
// number of lines the script printed. The tests rely on this when they check that count.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A game folder and a save area of the test's own, and a fresh table.
class HighScoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        ErrorConsole = &m_errors;
        HighScore_Init();
    }
    // Runs before the fixture's members are destroyed, so the folders and the error console still
    // exist here.
    void TearDown() override { HighScore_Reset(); }

    std::string SavePath() const { return m_save.File(kHighScoreFile); }

    // Replaces an earlier save file, since "wb" truncates. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    void WriteSaveFile(const std::vector<uint8_t>& bytes) const
    {
        FILE* file = fopen(SavePath().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }

    // Member order matters: this guard is built before the console below it and destroyed after
    // it.
    CConsoleStateGuard m_consoles;
    TErrStreamConsole m_errors;
    CTempDir m_game;
    CTempDir m_save;
    // Must stay below m_game and m_save, whose paths its initialiser reads.
    CGameFolderScope m_folders{m_game.Path() + "/", m_save.Path() + "/"};
};

// ===================================================================== order

TEST_F(HighScoreTest, AFreshTableHoldsNobodyWithZero)
{
    HighScore_Load(kHighScoreFile);
    EXPECT_STREQ(m_errors.Text(), "") << "a first run has no file, and that is no error";
    EXPECT_EQ(Table(), Expected({}));
    EXPECT_FALSE(HighScore_Changed());
    // Places count from 1, so 0 and 11 lie just outside either end: the score falls back to 0 and
    // the name to null.
    EXPECT_EQ(HighScore_GetScore(0), 0);
    EXPECT_EQ(HighScore_GetName(11), nullptr);
}

// A new score goes below the ones it equals: with 50 and 70 present, a second 50 lands third. The
// "<nobody>" zeros count as entries too, so adding 0 ranks behind all of them, drops off the end
// and leaves the changed flag unset.
TEST_F(HighScoreTest, AddsKeepTheOrderRules)
{
    struct SAdd {
        const char* name;
        int32_t score;
    };
    const struct {
        const char* label;
        std::vector<SAdd> adds;
        std::vector<SPlace> top;
        bool changed;
    } cases[] = {
        {"equal scores keep their order", {{"a", 50}, {"b", 70}, {"c", 50}}, {{"b", 70}, {"a", 50}, {"c", 50}}, true},
        {"0 into zeros changes nothing", {{"z", 0}}, {}, false},
        {"a negative score never enters a fresh table", {{"n", -5}}, {}, false},
        {"a nameless add", {{nullptr, 3}}, {{"(none)", 3}}, true},
    };
    for (const auto& c : cases) {
        // Has to reset the changed flag as well as the places: the first case leaves it set, and
        // the next one expects it unset.
        HighScore_Init();
        for (const SAdd& add : c.adds) HighScore_Add(add.name, add.score);
        EXPECT_EQ(Table(), Expected(c.top)) << c.label;
        EXPECT_EQ(HighScore_Changed(), c.changed) << c.label;
    }
}

// The ten scores run 98, 96, down to 80. The added 97 fits between 98 and 96, at place 2, and
// pushes out "p10" with 80. The last place is then "p9" with 82, and a second score of 82 is not
// enough to enter.
TEST_F(HighScoreTest, AnEleventhBetterScorePushesTheTenthOut)
{
    std::vector<SPlace> top;
    for (int32_t i = 1; i <= kHighScorePlaces; ++i) {
        HighScore_Add(("p" + std::to_string(i)).c_str(), 100 - 2 * i);
        top.push_back({"p" + std::to_string(i), 100 - 2 * i});
    }
    HighScore_Add("new", 97);
    top.insert(top.begin() + 1, {"new", 97});
    top.pop_back();
    EXPECT_EQ(Table(), top);
    HighScore_Add("low", top.back().score);
    EXPECT_EQ(Table(), top) << "level with the last place: nothing enters";
}

TEST_F(HighScoreTest, SetEntryAndClearLeaveTheChangedFlagAlone)
{
    // A direct set does not sort: 9 stays at place 2 under a 0. A null name is stored here as an
    // empty string, whereas HighScore_Add keeps it null. Place 11 is ignored.
    HighScore_SetEntry(2, nullptr, 9);
    HighScore_SetEntry(11, "x", 9);
    EXPECT_EQ(Table(), Expected({{"<nobody>", 0}, {"", 9}}));
    EXPECT_FALSE(HighScore_Changed());
    // The second string is the name that HighScore_Clear then puts in all places.
    HighScore_SetStrings("Best", "---", nullptr);
    HighScore_Clear();
    EXPECT_EQ(Table(), std::vector<SPlace>(size_t(kHighScorePlaces), SPlace{"---", 0}));
    EXPECT_FALSE(HighScore_Changed());
}

// ================================================================ the file

// Prints the file's length, its magic and total length field, then one line
// per entry: name length, name bytes, padding bytes (hex), score.
constexpr const char* kReader = R"(import struct, sys
data = open(sys.argv[1], 'rb').read()
magic, total = struct.unpack_from('<4si', data, 0)
print(len(data), magic.decode(), total)
at = 8
for _ in range(10):
    n, = struct.unpack_from('<i', data, at); at += 4
    pad = (4 - n % 4) % 4
    name, padding = data[at:at + n], data[at + n:at + n + pad]; at += n + pad
    score, = struct.unpack_from('<i', data, at); at += 4
    print(n, name.hex() or '-', padding.hex() or '-', score)
print('end', at)
)";

TEST_F(HighScoreTest, ASavedTableReadsBackTheSame)
{
    const std::string longName(300, 'L');
    HighScore_Add("Alice", 90);
    HighScore_Add("", 500);
    HighScore_Add("Bob1", 70);
    HighScore_Add(longName.c_str(), 60);
    // Copied before the save, to be adjusted below for the two names that the file can't give back
    // unchanged.
    const std::vector<SPlace> saved = Table();
    HighScore_Save(kHighScoreFile);
    EXPECT_FALSE(HighScore_Changed());

    const std::string file = ReadWholeFile(SavePath());
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kReader, file, &out)) << out;
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 12u) << out;
    // The total field counts the header too. Here it is 404: 8 for the header, 8, 16, 12 and 264
    // for the four added entries, and 6 times 16 for the "<nobody>" ones.
    EXPECT_EQ(lines[0], std::to_string(file.size()) + " HISC " + std::to_string(file.size()));
    EXPECT_EQ(lines[1], "0 - - 500") << "a nameless entry keeps its score";
    // Five name bytes take three bytes of padding to reach a multiple of four; the four of "Bob1"
    // take none.
    EXPECT_EQ(lines[2], "5 416c696365 f0f0f0 90");
    EXPECT_EQ(lines[3], "4 426f6231 - 70");
    EXPECT_EQ(lines[4], "256 " + Hex(std::vector<uint8_t>(256, 'L')) + " - 60") << "a long name is cut";
    EXPECT_EQ(lines[5], "8 3c6e6f626f64793e - 0");
    EXPECT_EQ(lines[11], "end " + std::to_string(file.size()));

    // Empties the table first, so that what is compared below can only have come from the file.
    HighScore_Init();
    HighScore_Load(kHighScoreFile);
    std::vector<SPlace> expected = saved;
    // A stored length of 0 loads as no name at all, so the empty name comes back as null.
    expected[0].name = "(none)";
    expected[3].name = longName.substr(0, 256);
    EXPECT_EQ(Table(), expected);
    EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScoreTest, OnlyAnAddMakesTheTableWorthSaving)
{
    HighScore_Clear();
    HighScore_SetEntry(1, "x", 5);
    HighScore_Save(kHighScoreFile);
    EXPECT_TRUE(ReadWholeFile(SavePath()).empty()) << "nothing was written";
    HighScore_Add("x", 5);
    HighScore_Save(kHighScoreFile);
    ASSERT_FALSE(ReadWholeFile(SavePath()).empty());
    // With the file gone, a second save that did write would show up as a new file.
    ASSERT_EQ(remove(SavePath().c_str()), 0);
    HighScore_Save(kHighScoreFile);
    EXPECT_TRUE(ReadWholeFile(SavePath()).empty()) << "a second save writes nothing";
}

// Lays out files from a JSON list of cases, one hex line each. Place i holds
// the name "P<i>" and the score 1000 - i. A case may set: "magic"; the
// number of "entries"; "length_at" [place, value], the stored name length
// of that place; "cut", bytes dropped from the end; "total_delta" added to
// the true length in the total field, or "total" itself.
constexpr const char* kWriter = R"(import json, struct, sys
for case in json.load(open(sys.argv[1])):
    body = b''
    for place in range(1, case.get('entries', 10) + 1):
        name = b'P%d' % place
        n = case['length_at'][1] if case.get('length_at', [0])[0] == place else len(name)
        body += struct.pack('<i', n) + name + b'\xf0' * ((4 - len(name) % 4) % 4) + struct.pack('<i', 1000 - place)
    data = case.get('magic', 'HISC').encode() + b'\0\0\0\0' + body
    data = data[:len(data) - case.get('cut', 0)]
    total = case.get('total', len(data) + case.get('total_delta', 0))
    data = data[:4] + struct.pack('<i', total) + data[8:] if len(data) >= 8 else data
    print(data.hex())
)";

// With these names an entry takes 12 bytes, so a whole file has 128. A total 2 lower ends inside
// the last score, which costs place 10 only. Four entries cut by 5 leave 51 bytes, while place 4
// spans 44 to 56. Reading stops at the first bad entry; the ones before it are kept and the rest
// stay "<nobody>".
TEST_F(HighScoreTest, DamagedFilesLoadOnlyTheirWholeEntries)
{
    const struct {
        const char* label;
        const char* json;
        int32_t placesRead;
    } cases[] = {
        {"whole", "{}", 10},
        {"total length past the file", R"({"total_delta": 1})", 0},
        {"total length inside the header", R"({"total": 4})", 0},
        {"negative total length", R"({"total": -1})", 0},
        {"foreign magic", R"({"magic": "HISK"})", 0},
        {"header only", R"({"entries": 0})", 0},
        {"shorter than the header", R"({"entries": 0, "cut": 5})", 0},
        {"negative name length at place 3", R"({"length_at": [3, -1]})", 2},
        {"name length 257 at place 1", R"({"length_at": [1, 257]})", 0},
        {"name length past the file at place 5", R"({"length_at": [5, 200]})", 4},
        {"place 4 truncated", R"({"entries": 4, "cut": 5})", 3},
        {"total length ends inside place 10", R"({"total_delta": -2})", 9},
    };
    std::string json = "[";
    for (const auto& c : cases) json += std::string(json.size() > 1 ? "," : "") + c.json;
    json += "]";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kWriter, json, &out)) << out;
    const std::vector<std::string> files = Lines(out);
    // Guards the loop below, which pairs file i with case i.
    ASSERT_EQ(files.size(), std::size(cases)) << out;

    for (size_t i = 0; i < files.size(); ++i) {
        // A console for each case, so the logged text belongs to that case alone. It dies with the
        // iteration, which is why ErrorConsole is pointed back at m_errors at the end.
        TErrStreamConsole errors;
        ErrorConsole = &errors;
        WriteSaveFile(FromHex(files[i]));
        // The add sets the changed flag and the clear empties the table without touching it. The
        // load therefore starts with the flag set, and the check below proves that loading resets
        // it, even for a damaged file.
        HighScore_Add("marks the table changed", 1);
        HighScore_Clear();
        HighScore_Load(kHighScoreFile);
        std::vector<SPlace> top;
        for (int32_t place = 1; place <= cases[i].placesRead; ++place)
            top.push_back({"P" + std::to_string(place), 1000 - place});
        EXPECT_EQ(Table(), Expected(top)) << cases[i].label;
        EXPECT_FALSE(HighScore_Changed()) << cases[i].label;
        const std::string logged = errors.Text();
        if (cases[i].placesRead == kHighScorePlaces) {
            EXPECT_EQ(logged, "") << cases[i].label;
        } else {
            EXPECT_EQ(logged.find("hiscore.dat is "), 0u) << cases[i].label << ": " << logged;
        }
        ErrorConsole = &m_errors;
    }
}

// ============================================================ letter codes

// The model: score bytes of the 32-bit word from the lowest, twelve zero
// bytes, the name; each byte plus its 1-based position plus the game id,
// modulo 256, as two letters from 'A'. Decoding takes at most 256 pairs.
constexpr const char* kLetterModel = R"(import json, sys
def encode(name, score, gid):
    plain = list((score & 0xFFFFFFFF).to_bytes(4, 'little')) + [0] * 12 + list(name)
    salted = [(b + k + 1 + gid) % 256 for k, b in enumerate(plain)]
    return ''.join(chr(65 + s // 16) + chr(65 + s % 16) for s in salted)
def decode(text, gid):
    u = [(ord(text[2*i]) - 65) * 16 + ord(text[2*i + 1]) - 65 for i in range(len(text) // 2)][:256]
    u = [(x - k - 1 - gid) % 256 for k, x in enumerate(u)]
    return bytes(u[16:]).hex() or '-', int.from_bytes(bytes((u + [0] * 4)[:4]), 'little', signed=True)
for name, score, gid in json.load(open(sys.argv[1])):
    text = encode(bytes.fromhex(name), score, gid)
    print(text, *decode(text, gid))
)";

// For "Alice" with 1234567 (0x12D687) and game id 0, the lowest byte 0x87 plus position 1 gives
// 0x88, so the code starts with "II".
TEST_F(HighScoreTest, LetterCodesFollowThePythonModel)
{
    const struct {
        std::string name;
        int32_t score;
        // Only the low byte matters, as the sums are taken modulo 256: 0xFFFFFFFF acts as minus 1.
        uint32_t gameId;
    } cases[] = {
        {"Alice", 1234567, 0},
        {"", 0, 7},
        {"Zoë", -42, 0x9ABCDEF0u},
        {"x", INT32_MIN, 0xFFFFFFFFu},
        {std::string(300, 'q'), 99, 1234},
    };
    std::string json = "[";
    for (const auto& c : cases) {
        // Names travel as hex so that their exact bytes, including the non-ASCII ones, reach
        // Python unchanged by JSON.
        json += std::string(json.size() > 1 ? "," : "") + "[\"" +
                Hex(std::vector<uint8_t>(c.name.begin(), c.name.end())) + "\"," + std::to_string(c.score) + "," +
                std::to_string(c.gameId) + "]";
    }
    json += "]";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kLetterModel, json, &out)) << out;
    const std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), std::size(cases)) << out;

    // The game id is global state, put back after the loop. Checks inside the loop should stay
    // EXPECT, because a failing ASSERT would return before the restore.
    const uint32_t savedGameId = GeneralInfo.gameId;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& c = cases[i];
        GeneralInfo.gameId = c.gameId;
        std::istringstream fields(lines[i]);
        std::string text, nameHex;
        int32_t score = 0;
        // The model prints "-" for an empty name. With nothing there, the extraction would take
        // the score as the name.
        fields >> text >> nameHex >> score;
        EXPECT_EQ(HighScore_EncodeEntry(c.name.c_str(), c.score), text) << c.name;
        std::string name;
        int32_t decodedScore = 0;
        HighScore_DecodeEntry(text.c_str(), &name, &decodedScore);
        EXPECT_EQ(Hex(std::vector<uint8_t>(name.begin(), name.end())), nameHex == "-" ? "" : nameHex) << c.name;
        EXPECT_EQ(decodedScore, score) << c.name;
        EXPECT_EQ(decodedScore, c.score) << c.name;
        // Decoding stops at 256 pairs, and 16 of them hold the score and the zeros, so at most 240
        // name bytes return. The name of 300 loses its last 60.
        EXPECT_EQ(name, c.name.substr(0, 240)) << c.name;
    }
    GeneralInfo.gameId = savedGameId;
}

}  // namespace
