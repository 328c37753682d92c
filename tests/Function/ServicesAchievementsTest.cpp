// The achievement cache: its file bytes against Python struct fixtures,
// loading (the 2,049-entry limit, cut files, a queue already filled),
// saving an emptied queue, the submission state machine with a stand-in
// platform answering by hand, and the achievement built-ins' checks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Function/Services_Achievements.h"
#include "Function/Services_Builtins.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "../Code/ErrorTestSupport.h"

namespace {

const char kCacheFile[] = "playerachievementcache.dat";

// Python's fixture: entry kind 1 "a" value 7, entry kind 2 "bc" value 1.5.
const char kTwoEntryScript[] =
    "import struct\n"
    "data = struct.pack('<I', 1) + b'a\\0' + struct.pack('<i', 7)\n"
    "data += struct.pack('<I', 2) + b'bc\\0' + struct.pack('<f', 1.5)\n"
    "print(data.hex())\n";

// Turns pairs of hex digits into bytes, stopping at the newline that Python's print adds. "6100"
// becomes 'a' and a zero byte; a single digit left at the end is ignored.
std::string FromHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// EXPECT is used because ASSERT returns without a value and cannot stand in a function that
// returns a string. A failed script therefore does not stop here, and its output is still handed
// to FromHex.
std::string PythonBytes(const char* script)
{
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, "", &out)) << out;
    return FromHex(out);
}

// Replaces the whole file, in binary mode so that no byte is translated. The ASSERT ends just this
// helper; a test that calls it carries on after a failure.
void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// Follows the forward links from the head, so the result shows the queue in submission order.
std::vector<std::string> QueueNames()
{
    std::vector<std::string> names;
    for (const AchievementCacheEntry* e = AchievementQueue.head; e != nullptr; e = e->next) names.push_back(e->name);
    return names;
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// Gives each test an initialised, empty cache and its own game and save folders. Members are built
// before SetUp and destroyed after TearDown, so the folders are in place for the whole life of the
// cache.
class ServicesAchievements : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        AchievementCache_Init();
    }
    void TearDown() override { AchievementCache_Reset(); }

    // Reads the file afresh on each call, so it shows what has really been written and not what
    // the queue holds in memory.
    std::string CacheBytes() const { return ReadWholeFile(m_save.File(kCacheFile)); }

    // The value goes in by address because the same call also takes floats and raw bits; the kind
    // says how to read it.
    void AddInt(const char* name, int32_t value) { AchievementCache_Add(kAchievementKindInt, name, &value); }

    CErrorStateGuard m_errors;
    CTempDir m_game, m_save;
    // Must stay below the two temporary folders: members are built in the order of declaration,
    // and this one uses their paths.
    CGameFolderScope m_folders{m_game.Path() + "/", m_save.Path() + "/"};
};

// ================================================================ the file

TEST_F(ServicesAchievements, SavesAndLoadsThePythonFixtureByteForByte)
{
    const std::string expected = PythonBytes(kTwoEntryScript);
    // The first entry takes 4 + 2 + 4 = 10 bytes and the second 4 + 3 + 4 = 11: kind, name with
    // its zero, value. Checking the size first stops the test if the script gave nothing useful.
    ASSERT_EQ(expected.size(), 21u);

    AddInt("a", 7);
    const float f = 1.5f;
    AchievementCache_Add(kAchievementKindFloat, "bc", &f);
    // No save was asked for, so this also shows that adding an entry writes the file.
    EXPECT_EQ(CacheBytes(), expected);

    // The queue must be emptied before loading, since a filled one takes nothing from the file.
    // The fixture is written again so that the load reads Python's bytes and not those saved
    // above.
    AchievementCache_Reset();
    WriteFile(m_save.File(kCacheFile), expected);
    AchievementCache_Load();
    ASSERT_EQ(AchievementQueue.count, 2);
    const AchievementCacheEntry* first = AchievementQueue.head;
    const AchievementCacheEntry* second = AchievementQueue.tail;
    EXPECT_EQ(first->kind, 1u);
    EXPECT_STREQ(first->name, "a");
    EXPECT_EQ(first->value, 7u);
    EXPECT_EQ(second->kind, 2u);
    EXPECT_STREQ(second->name, "bc");
    float read;
    // The entry keeps the float's bit pattern in an unsigned field. Converting the number would
    // give 1069547520 for 1.5, so the bits are copied instead.
    memcpy(&read, &second->value, sizeof read);
    EXPECT_EQ(read, 1.5f);
    // Both directions are checked, because walking the queue from its head would not notice a
    // wrong back link.
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(second->previous, first);
    EXPECT_EQ(CacheBytes(), expected);
}

TEST_F(ServicesAchievements, LoadStopsTakingEntriesAtTwoThousandFortyNine)
{
    // Line 1: the 2,100-entry file; line 2: the bytes of its first 2,049.
    std::string out;
    ASSERT_TRUE(Oracle_RunPython("import struct\n"
                                 "entries = [struct.pack('<I', 1 + i % 3) + b'n%d\\0' % i + struct.pack('<I', i)\n"
                                 "           for i in range(2100)]\n"
                                 "print(b''.join(entries).hex())\n"
                                 "print(b''.join(entries[:2049]).hex())\n",
                                 "", &out))
        << out;
    // Each print ends its own line, so the first newline parts the two hex texts. The second one
    // still ends in a newline, at which FromHex stops.
    const size_t split = out.find('\n');
    ASSERT_NE(split, std::string::npos);
    WriteFile(m_save.File(kCacheFile), FromHex(out.substr(0, split)));

    AchievementCache_Load();
    EXPECT_EQ(AchievementQueue.count, 2049);
    // Names count from n0, so the 2,049th entry is n2048.
    EXPECT_STREQ(AchievementQueue.tail->name, "n2048");
    // The file held 2,100 entries before the load and must hold the kept ones now: loading also
    // brings the file into line with the queue.
    EXPECT_EQ(CacheBytes(), FromHex(out.substr(split + 1)));

    AddInt("late", 1);
    EXPECT_EQ(AchievementQueue.count, 2049) << "a full queue ignores additions";
}

TEST_F(ServicesAchievements, CutFileKeepsTheCompleteEntriesBeforeTheCut)
{
    const std::string whole = PythonBytes(kTwoEntryScript);
    // In the whole file the first entry has its kind at bytes 0 to 3, its name at 4 and 5 and its
    // value at 6 to 9. The second has them at 10 to 13, 14 to 16 and 17 to 20. A length of 13 thus
    // leaves three of the second kind's four bytes, and 20 leaves three of its value's.
    struct {
        size_t length;
        int32_t entries;
    } const cases[] = {
        {2, 0},   // inside the first kind
        {5, 0},   // name without its terminator
        {8, 0},   // value cut short
        {10, 1},  // exactly the first entry
        {13, 1},  // second kind only
        {16, 1},  // second name without its terminator
        {20, 1},  // second value one byte short
        {21, 2},
    };
    for (const auto& c : cases) {
        // Needed on each round, or the entries of the round before would keep the next load from
        // reading anything.
        AchievementCache_Reset();
        WriteFile(m_save.File(kCacheFile), whole.substr(0, c.length));
        AchievementCache_Load();
        EXPECT_EQ(AchievementQueue.count, c.entries) << c.length;
        if (c.entries > 0) {
            EXPECT_STREQ(AchievementQueue.head->name, "a") << c.length;
            // The unfinished tail is gone from the file after the load: 10 bytes remain for one
            // entry and 21 for both. Where no entry survives, the file's content is left
            // unchecked.
            EXPECT_EQ(CacheBytes(), whole.substr(0, c.entries == 1 ? 10 : 21)) << c.length;
        }
    }
}

TEST_F(ServicesAchievements, LoadReadsNothingIntoAFilledQueue)
{
    AddInt("mine", 3);
    // Adding "mine" has already written the file, so the fixture goes over it afterwards. The load
    // then has two good entries before it that it must leave alone.
    WriteFile(m_save.File(kCacheFile), PythonBytes(kTwoEntryScript));
    AchievementCache_Load();
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"mine"});
}

TEST_F(ServicesAchievements, AMissingFileLeavesTheQueueEmptyQuietly)
{
    CRecordingConsole debug;
    DebugConsole = &debug;
    AchievementCache_Load();
    EXPECT_EQ(AchievementQueue.count, 0);
    EXPECT_EQ(debug.text, "");
    EXPECT_EQ(m_errors.Logged(), "");
}

// Entries already handed on must not come back at the next start.
TEST_F(ServicesAchievements, AnEmptiedQueueSavesAnEmptyFile)
{
    AddInt("sent", 1);
    // 4 bytes of kind, 5 for "sent" with its zero and 4 of value.
    ASSERT_EQ(CacheBytes().size(), 13u);
    AchievementCache_Remove(AchievementQueue.head);
    EXPECT_EQ(CacheBytes(), "");

    // Stands for a new start of the program: memory is cleared and the file is all that is left to
    // load from.
    AchievementCache_Reset();
    AchievementCache_Load();
    EXPECT_EQ(AchievementQueue.count, 0);

    WriteFile(m_save.File(kCacheFile), PythonBytes(kTwoEntryScript));
    AchievementCache_Save();
    EXPECT_EQ(CacheBytes(), "") << "the empty queue replaces an older file";
}

TEST_F(ServicesAchievements, FieldReadersRefuseFieldsPastTheEnd)
{
    const uint8_t bytes[] = {1, 2, 3, 4, 'x', 0, 'y'};
    // Three bytes are left from position 4, one too few for a 32-bit field. The reader must refuse
    // and leave the position where it was, so that a caller can tell where the last complete field
    // ended.
    int32_t position = 4;
    uint32_t value = 0;
    EXPECT_FALSE(AchievementCache_ReadU32(bytes, 7, &position, &value));
    EXPECT_EQ(position, 4);
    const char* text = nullptr;
    EXPECT_TRUE(AchievementCache_ReadString(bytes, 7, &position, &text));
    EXPECT_STREQ(text, "x");
    // The position moves past the zero as well, to the 'y'. No zero follows that before the end,
    // so the next string is refused and the position stays at 6.
    EXPECT_EQ(position, 6);
    EXPECT_FALSE(AchievementCache_ReadString(bytes, 7, &position, &text));
    EXPECT_EQ(position, 6);
    position = 0;
    EXPECT_TRUE(AchievementCache_ReadU32(bytes, 7, &position, &value));
    // The lowest byte comes first: 1, 2, 3, 4 reads as 0x04030201.
    EXPECT_EQ(value, 0x04030201u);
}

// ======================================================== the submission

TEST_F(ServicesAchievements, NothingIsSubmittedWithoutTheService)
{
    Platform_InitAchievements();
    EXPECT_FALSE(AchievementCache_IsAvailable());
    AddInt("a", 1);
    AchievementCache_Update();
    // The entry stays queued, but no submission begins: the state remains idle and no entry is
    // marked as current.
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_IDLE);
    EXPECT_EQ(AchievementQueue.current, nullptr);
}

TEST_F(ServicesAchievements, FailureRequeuesAndWaitsSuccessRemovesAndMovesOn)
{
    AddInt("a", 1);
    const float f = 2.0f;
    AchievementCache_Add(kAchievementKindFloat, "b", &f);
    AchievementCache_Add(kAchievementKindFloatAlt, "c", &f);
    // Takes the place of a real service. From here on the test gives the platform's answers itself
    // through AchievementCache_SetState.
    AchievementCache_SetAvailable(true);

    // One update takes an idle queue to waiting and makes the head the current entry.
    AchievementCache_Update();
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_WAITING);
    ASSERT_NE(AchievementQueue.current, nullptr);
    EXPECT_STREQ(AchievementQueue.current->name, "a");
    AchievementCache_Update();
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_WAITING) << "waits for the platform's answer";

    // Setting the state is just the answer; the queue and the file change in the update that
    // follows.
    AchievementCache_SetState(ACHIEVEMENT_FAILED);
    AchievementCache_Update();
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_RETRY_WAIT);
    EXPECT_EQ(AchievementQueue.current, nullptr);
    // The failed head goes to the tail, so a, b, c becomes b, c, a and one bad entry cannot hold
    // up the others.
    EXPECT_EQ(QueueNames(), (std::vector<std::string>{"b", "c", "a"}));
    // The expected bytes are listed one by one because a string built from a plain literal would
    // end at its first zero.
    EXPECT_EQ(CacheBytes().substr(0, 6), std::string({'\x02', '\0', '\0', '\0', 'b', '\0'}))
        << "saved in the new order";

    // Starts at 1 and so runs one update fewer than the full wait: with 600 frames, 599 updates
    // bring the countdown to 1.
    for (int32_t frame = 1; frame < kAchievementRetryFrames; ++frame) AchievementCache_Update();
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_RETRY_WAIT);
    EXPECT_EQ(AchievementQueue.countdown, 1);
    // The last frame of the wait just returns to idle. It takes another update to submit "b",
    // which is why no entry is current yet.
    AchievementCache_Update();
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_IDLE) << "600 frames without a submission";
    EXPECT_EQ(AchievementQueue.current, nullptr);

    AchievementCache_Update();
    ASSERT_NE(AchievementQueue.current, nullptr);
    EXPECT_STREQ(AchievementQueue.current->name, "b");
    AchievementCache_SetState(ACHIEVEMENT_SUCCEEDED);
    AchievementCache_Update();
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_IDLE);
    EXPECT_EQ(AchievementQueue.current, nullptr);
    EXPECT_EQ(QueueNames(), (std::vector<std::string>{"c", "a"}));
    // Two entries with one-letter names, 10 bytes each. The removal has reached the file too, so
    // "b" would not be sent again after a restart.
    EXPECT_EQ(CacheBytes().size(), 20u);

    // Success leads straight back to idle without the retry wait, so a single update is enough
    // here.
    AchievementCache_Update();
    ASSERT_NE(AchievementQueue.current, nullptr);
    EXPECT_STREQ(AchievementQueue.current->name, "c") << "the next goes out one frame later";
}

TEST_F(ServicesAchievements, AnUnknownKindIsDroppedAtTheHeadAndStartsTheWait)
{
    const uint32_t bits = 5;
    AchievementCache_Add(9, "odd", &bits);
    AddInt("a", 1);
    AchievementCache_SetAvailable(true);
    // A single update does all of this: the odd entry is dropped rather than moved to the tail,
    // "a" is not yet submitted, and the countdown starts at its full length.
    AchievementCache_Update();
    EXPECT_EQ(QueueNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(AchievementQueue.state, ACHIEVEMENT_RETRY_WAIT);
    EXPECT_EQ(AchievementQueue.countdown, kAchievementRetryFrames);
    EXPECT_EQ(AchievementQueue.current, nullptr);
    EXPECT_EQ(CacheBytes().size(), 10u);
}

// =========================================================== the built-ins

typedef void (*TBuiltin)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*);

TEST_F(ServicesAchievements, PostBuiltinsCheckCountThenKinds)
{
    // The second argument must be a real: an int32, an int64 and a bool are refused although they
    // are numeric. The rows with a wrong count are reported for the count. A null report marks the
    // one good call.
    const struct {
        std::vector<ScriptValue> args;
        const char* report;
    } cases[] = {
        {{Text("a")}, "Illegal argument count"},
        {{Text("a"), ScriptValue::FromReal(1), ScriptValue::FromReal(2)}, "Illegal argument count"},
        {{Text("a"), Text("1")}, "Illegal argument type"},
        {{ScriptValue::FromReal(1), ScriptValue::FromReal(1)}, "Illegal argument type"},
        {{Text("a"), ScriptValue::FromInt32(1)}, "Illegal argument type"},
        {{Text("a"), ScriptValue::FromInt64(1)}, "Illegal argument type"},
        {{Text("a"), ScriptValue::FromBool(true)}, "Illegal argument type"},
        {{Text("a"), ScriptValue::FromReal(1)}, nullptr},
    };
    const TBuiltin posts[] = {F_AchievementPost, F_AchievementIncrement, F_AchievementPostScore};
    // Both states must give the same results, so neither the checks nor the answer depends on the
    // service.
    for (bool available : {false, true}) {
        AchievementCache_SetAvailable(available);
        for (TBuiltin post : posts) {
            for (const auto& c : cases) {
                // The built-ins take a pointer to changeable values, while the cases are const and
                // used again for each function.
                std::vector<ScriptValue> args = c.args;
                const size_t mark = m_errors.Logged().size();
                // 42 is a value none of them answers, so reading 0 afterwards proves that the
                // built-in wrote it, even on a refused call.
                ScriptValue result = ScriptValue::FromReal(42);
                post(&result, nullptr, nullptr, int32_t(args.size()), args.data());
                EXPECT_TRUE(IsRuntimeReportOf(m_errors.Logged().substr(mark), c.report)) << m_errors.Logged().substr(mark);
                EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
                EXPECT_EQ(result.real, 0.0);
            }
        }
    }
    EXPECT_EQ(AchievementQueue.count, 0) << "the built-ins never fill the cache";
}

TEST_F(ServicesAchievements, OtherBuiltinsAnswerZeroOrLeaveTheResult)
{
    const struct {
        TBuiltin builtin;
        std::vector<ScriptValue> args;
        // False means that the result must still hold the 42 put there before the call.
        bool answersZero;
    } cases[] = {
        {F_AchievementAvailable, {}, true},
        {F_AchievementLogin, {}, false},
        {F_AchievementLogout, {}, false},
        {F_AchievementReset, {}, false},
        {F_AchievementShowAchievements, {}, false},
        {F_AchievementShowLeaderboards, {}, false},
        {F_AchievementShow, {ScriptValue::FromReal(1), Text("x")}, false},
        {F_AchievementLoadFriends, {}, false},
        {F_AchievementLoadLeaderboard,
         {Text("board"), ScriptValue::FromReal(1), ScriptValue::FromReal(2), ScriptValue::FromReal(3)},
         true},
        {F_AchievementLoadProgress, {}, true},
        {F_AchievementGetPic, {Text("me")}, false},
        {F_AchievementGetInfo, {Text("me")}, true},
        {F_AchievementSendChallenge,
         {Text("to"), Text("id"), ScriptValue::FromReal(1), ScriptValue::FromReal(2), Text("msg")},
         true},
        {F_AchievementGetChallenges, {}, false},
        {F_AchievementShowChallengeNotifications,
         {ScriptValue::FromReal(1), ScriptValue::FromReal(0), ScriptValue::FromReal(1)},
         false},
    };
    for (const auto& c : cases) {
        std::vector<ScriptValue> args = c.args;
        ScriptValue result = ScriptValue::FromReal(42);
        c.builtin(&result, nullptr, nullptr, int32_t(args.size()), args.data());
        EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
        // The pointer difference is the row's index in the table, printed to show which built-in
        // failed.
        EXPECT_EQ(result.real, c.answersZero ? 0.0 : 42.0) << &c - cases;
    }
    EXPECT_EQ(m_errors.Logged(), "");

    // Of the zero answers above this one follows the service: the same call gives 1 once it is
    // available.
    AchievementCache_SetAvailable(true);
    ScriptValue result;
    F_AchievementAvailable(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.real, 1.0);
}

TEST_F(ServicesAchievements, EventAnnouncesItselfOnTheErrorConsole)
{
    ScriptValue arg = Text("boss_beaten");
    ScriptValue result;
    F_AchievementEvent(&result, nullptr, nullptr, 1, &arg);
    // The whole log is compared, so an error report beside this line would fail the test.
    EXPECT_EQ(m_errors.Logged(), "Calling F_Ruvo_AchievementEvent\n");
    EXPECT_EQ(result.Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(result.real, 0.0);
}

}  // namespace
