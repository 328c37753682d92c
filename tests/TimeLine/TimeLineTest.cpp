// Timelines and the timeline table: the moment lookups against Python's
// bisect over loaded step lists (tests/TimeLine/oracles), script moments,
// clearing, the TMLN chunk from written files and from bytes laid out by
// hand, and the table's slots and names.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "TimeLine/TimeLine_Main.h"
#include "support/Oracle.h"
#include "support/TimeLinePathChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// Answers what the model in tests/TimeLine/oracles prints. A failed run is recorded with
// EXPECT_TRUE, as ASSERT_TRUE cannot be used in a function that returns a value; the caller then
// gets Python's complaint and fails when reading numbers from it.
std::string RunOracle(const char* model, const std::string& input)
{
    const std::string script = ReadWholeFile(std::string(TEST_SOURCE_DIR "/TimeLine/oracles/") + model);
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, input, &out)) << out;
    return out;
}

// The code index of moment i's loaded handler, -1 for a handler without
// code, -2 without a handler.
int32_t HandlerCode(const CTimeLine& timeline, int32_t i)
{
    const CEvent* event = timeline.GetEvent(i);
    if (event == nullptr) return -2;
    return event->code != nullptr ? event->code->codeIndex : -1;
}

// The script indices of moment i's script entries, in order.
std::vector<int32_t> Scripts(const CTimeLine& timeline, int32_t i)
{
    std::vector<int32_t> scripts;
    const TimeLineEntry* entries = timeline.GetEntries(i);
    // A moment's loaded handler sits in the same entry list as its scripts and is told apart by
    // its event pointer, so entries with an event are skipped.
    for (int32_t e = 0; e < timeline.GetEntryCount(i); ++e)
        if (entries[e].event == nullptr) scripts.push_back(entries[e].script);
    return scripts;
}

// The steps in the order the timeline stores them, so comparing the result also checks the
// sorting.
std::vector<int32_t> Steps(const CTimeLine& timeline)
{
    std::vector<int32_t> steps;
    for (int32_t i = 0; i < timeline.GetCount(); ++i) steps.push_back(timeline.GetTime(i));
    return steps;
}

// Loads a data file of one TMLN chunk through the chunk walk.
bool LoadTimeLines(CLoadStateGuard& guard, const std::vector<std::optional<SWrittenTimeLine>>& timelines)
{
    CDataFileWriter writer;
    // A std::nullopt in the list is written as an empty slot, which still takes up an index in the
    // loaded table.
    writer.AddChunk("TMLN", TimeLineChunk_Write(timelines));
    guard.UseImage(writer.Build());
    return LoadGameData();
}

// The timeline table is global, so it is emptied before and after each test. The tests rely on
// this when they expect the first added timeline to get index 0.
class TimeLineTableTest : public testing::Test {
protected:
    void SetUp() override { TimeLine_FreeAll(); }
    void TearDown() override { TimeLine_FreeAll(); }
};

}  // namespace

// ================================================================ lookups ===

// Random step lists, unsorted and with repeats, loaded from a TMLN chunk:
// the loaded moments are sorted stably, and every lookup agrees with
// bisect at steps, between them and beyond both ends.
TEST(TimeLine, LookupsAgreeWithBisectOverLoadedStepLists)
{
    CLoadStateGuard guard;
    // The fixed seed gives the same step lists on each run, so a failure can be repeated.
    std::mt19937 random(4242);
    std::vector<std::optional<SWrittenTimeLine>> written;
    std::vector<std::vector<double>> positions;
    std::ostringstream input;
    // Seventeen digits carry a double through text without loss, so Python looks up exactly the
    // positions the timeline is asked for.
    input.precision(17);
    for (int t = 0; t < 12; ++t) {
        SWrittenTimeLine timeline;
        timeline.name = "tl_" + std::to_string(t);
        // The first timeline has no moments, which puts the empty list through the same lookups.
        const int count = t == 0 ? 0 : 1 + int(random() % 40);
        // With spread 10 the steps run from -2 to 7, so a list of more than ten moments must
        // repeat some. With spread 1000 they run from -250 to 749.
        const int spread = t % 3 == 0 ? 10 : 1000;  // small spreads repeat steps
        // The code index t * 100 + m is different for every moment, as m stays below 40. It
        // records the written order, so moments that share a step can still be told apart after
        // sorting.
        for (int m = 0; m < count; ++m)
            timeline.moments.push_back({int32_t(random() % spread) - spread / 4, int32_t(t * 100 + m)});
        // The first two positions lie beyond every step. Each step then adds four more: step 10
        // gives 9, 9.75, 10 and 10.5.
        std::vector<double> at = {-1e9, 1e9, -0.5, 0.0};
        for (const SWrittenMoment& moment : timeline.moments)
            for (double offset : {-1.0, -0.25, 0.0, 0.5})
                at.push_back(double(moment.step) + offset);
        // The model's input has, for each timeline, a count line, one "step code" line per moment,
        // a position count and one line per position. The answers are read back below in the same
        // order, so both sides must change together.
        input << "timeline " << count << "\n";
        for (const SWrittenMoment& moment : timeline.moments) input << moment.step << " " << *moment.codeIndex << "\n";
        input << "positions " << at.size() << "\n";
        for (double p : at) input << p << "\n";
        // Both lists grow together, so index t is the table slot as well as the index of that
        // timeline's positions.
        written.push_back(timeline);
        positions.push_back(at);
    }
    ASSERT_TRUE(LoadTimeLines(guard, written)) << guard.Errors();
    ASSERT_TRUE(TimeLine_Prepare());

    std::istringstream answers(RunOracle("moments.py", input.str()));
    for (size_t t = 0; t < written.size(); ++t) {
        const CTimeLine* timeline = TimeLine_Get(int32_t(t));
        ASSERT_NE(timeline, nullptr);
        ASSERT_TRUE(timeline->Validate()) << t;
        // Moments that share a step are kept apart on loading, so the count equals the written
        // one. It is asserted because a wrong count would shift every later read from the answers.
        ASSERT_EQ(timeline->GetCount(), int32_t(written[t]->moments.size())) << t;
        for (int32_t i = 0; i < timeline->GetCount(); ++i) {
            // The sorted moments come first in the answers, as step and code index.
            int32_t step = 0, code = 0;
            ASSERT_TRUE(answers >> step >> code);
            EXPECT_EQ(timeline->GetTime(i), step) << "timeline " << t << " moment " << i;
            EXPECT_EQ(HandlerCode(*timeline, i), code) << "timeline " << t << " moment " << i << ": stable order";
        }
        for (double p : positions[t]) {
            // Three indices follow for each position: the first moment at or after it, the last
            // one at or before it, and the one exactly at its whole step.
            int32_t first = 0, last = 0, exact = 0;
            ASSERT_TRUE(answers >> first >> last >> exact);
            EXPECT_EQ(timeline->FindMoment(p), first) << "timeline " << t << " at " << p;
            EXPECT_EQ(timeline->FindLastMomentAtOrBefore(p), last) << "timeline " << t << " at " << p;
            // The position is rounded down, not towards zero: -0.5 asks for step -1, where a plain
            // cast would ask for step 0.
            EXPECT_EQ(timeline->FindExactMoment(int32_t(std::floor(p))), exact) << "timeline " << t << " at " << p;
        }
        // A position that is not a number is neither before nor after any
        // step, so no range of moments is due.
        EXPECT_EQ(timeline->FindMoment(std::nan("")), timeline->GetCount()) << t;
        EXPECT_EQ(timeline->FindLastMomentAtOrBefore(std::nan("")), -1) << t;
    }
}

TEST(TimeLine, EdgeLookupsOfThreeMomentsAndOfNone)
{
    CTimeLine timeline;
    // Steps are added out of order, and the timeline has to keep them sorted.
    for (int32_t step : {20, 0, 10}) ASSERT_TRUE(timeline.AddScriptMoment(step, step / 10));
    ASSERT_EQ(Steps(timeline), (std::vector<int32_t>{0, 10, 20}));
    // Between steps the two lookups give neighbours: at 5 the first moment is 1 (step 10) and the
    // last is 0 (step 0). On a step they meet, as at 10. Past the end the first is 3, the count,
    // and before the start the last is -1.
    const struct {
        double position;
        int32_t first;
        int32_t last;
    } cases[] = {{5, 1, 0}, {10, 1, 1}, {25, 3, 2}, {-1, 0, -1}, {0, 0, 0}, {20, 2, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(timeline.FindMoment(c.position), c.first) << c.position;
        EXPECT_EQ(timeline.FindLastMomentAtOrBefore(c.position), c.last) << c.position;
    }
    EXPECT_EQ(timeline.FindExactMoment(10), 1);
    EXPECT_EQ(timeline.FindExactMoment(11), -1);

    CTimeLine empty;
    // With no moments every position is both before the start and past the end, so the answers are
    // the count, 0, and -1.
    for (double position : {-5.0, 0.0, 7.5, 1e12}) {
        EXPECT_EQ(empty.FindMoment(position), 0) << position;
        EXPECT_EQ(empty.FindLastMomentAtOrBefore(position), -1) << position;
    }
    EXPECT_EQ(empty.FindExactMoment(0), -1);
    empty.ClearMoment(0);
    EXPECT_EQ(empty.GetCount(), 0);
    // GetTime answers 0 for a moment that does not exist, which is also a valid step, so callers
    // have to check the index against GetCount.
    EXPECT_EQ(empty.GetTime(0), 0);
    EXPECT_EQ(empty.GetEntryCount(0), 0);
    EXPECT_EQ(empty.GetEntries(0), nullptr);
    EXPECT_TRUE(empty.Validate());
}

// =================================================================== moments ===

// Adding at 20, then 10, then 20 again: two moments, the one at 20 running
// both of its scripts in the order they were added.
TEST(TimeLine, AddingAScriptToAnExistingMomentAppendsIt)
{
    CTimeLine timeline;
    EXPECT_TRUE(timeline.AddScriptMoment(20, 4));
    EXPECT_TRUE(timeline.AddScriptMoment(10, 5));
    EXPECT_TRUE(timeline.AddScriptMoment(20, 6));
    ASSERT_EQ(Steps(timeline), (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(Scripts(timeline, 0), (std::vector<int32_t>{5}));
    EXPECT_EQ(Scripts(timeline, 1), (std::vector<int32_t>{4, 6}));
    EXPECT_EQ(timeline.GetEvent(1), nullptr) << "script moments have no loaded handler";

    // Despite its name SetMomentScript appends: moment 10 runs script 5 and then 7. Unlike
    // AddScriptMoment it does not create a missing moment.
    EXPECT_TRUE(timeline.SetMomentScript(10, 7));
    EXPECT_FALSE(timeline.SetMomentScript(15, 7)) << "no moment at 15";
    // A negative script index is refused before a moment is made for it, as the count of 2 below
    // shows.
    EXPECT_FALSE(timeline.AddScriptMoment(30, -1));
    EXPECT_EQ(Scripts(timeline, 0), (std::vector<int32_t>{5, 7}));
    EXPECT_EQ(timeline.GetCount(), 2);

    // ClearMoment takes a step, not an index, and leaves the timeline alone when no moment has
    // that step.
    timeline.ClearMoment(15);
    EXPECT_EQ(Steps(timeline), (std::vector<int32_t>{10, 20}));
    // The whole moment goes, with both of its scripts, and is not left behind empty.
    timeline.ClearMoment(20);
    EXPECT_EQ(Steps(timeline), (std::vector<int32_t>{10}));
    EXPECT_EQ(timeline.GetCount(), 1);
    timeline.ClearMoment(10);
    // Clearing the same step again finds no moment and changes nothing.
    timeline.ClearMoment(10);
    EXPECT_EQ(timeline.GetCount(), 0);
    EXPECT_TRUE(timeline.Validate());
}

// A loaded moment keeps its handler when scripts are added to it, and
// clearing the moment or the timeline destroys the handler with its code.
TEST(TimeLine, LoadedHandlersSurviveAddedScriptsAndGoWithTheirMoment)
{
    CLoadStateGuard guard;
    // Code_List is shared by the whole program, so the test compares against its size before
    // loading.
    const int32_t codeBefore = Code_List.count;
    ASSERT_TRUE(LoadTimeLines(guard, {SWrittenTimeLine{"tl_a", {{30, 7}, {5, 3}, {12, std::nullopt}}}}))
        << guard.Errors();
    CTimeLine* timeline = TimeLine_Get(0);
    ASSERT_NE(timeline, nullptr);
    ASSERT_EQ(Steps(*timeline), (std::vector<int32_t>{5, 12, 30}));
    EXPECT_EQ(HandlerCode(*timeline, 0), 3);
    EXPECT_EQ(HandlerCode(*timeline, 1), -1) << "a moment without actions has a handler without code";
    // Three moments were loaded, but the one at 12 has no actions, so only two codes were added.
    EXPECT_EQ(Code_List.count, codeBefore + 2);

    ASSERT_TRUE(timeline->SetMomentScript(5, 9));
    ASSERT_TRUE(timeline->AddScriptMoment(30, 8));
    // The two entries are the loaded handler and the added script.
    ASSERT_EQ(timeline->GetEntryCount(0), 2);
    EXPECT_EQ(HandlerCode(*timeline, 0), 3);
    EXPECT_EQ(Scripts(*timeline, 0), (std::vector<int32_t>{9}));
    EXPECT_EQ(HandlerCode(*timeline, 2), 7);
    EXPECT_EQ(Scripts(*timeline, 2), (std::vector<int32_t>{8}));

    // This removes code 3 together with the script added beside it. The moment at 30 keeps its own
    // code 7 until Clear.
    timeline->ClearMoment(5);
    EXPECT_EQ(Code_List.count, codeBefore + 1) << "the cleared moment's code is gone";
    timeline->Clear();
    EXPECT_EQ(Code_List.count, codeBefore);
    EXPECT_EQ(timeline->GetCount(), 0);
}

// Preparation compiles every moment with the event context naming the
// timeline and the step, and puts the context back.
TEST(TimeLine, PreparationRestoresTheEventContext)
{
    CLoadStateGuard guard;
    // The empty slot 0 checks that preparation passes over slots without a timeline.
    ASSERT_TRUE(LoadTimeLines(guard, {std::nullopt, SWrittenTimeLine{"tl_b", {{1, 2}}}}));
    // Three different values, none of them -1, so a field that is left changed, reset or swapped
    // with another shows up.
    Event_CurrentObject = 11;
    Event_CurrentType = 3;
    Event_CurrentSubtype = 2;
    EXPECT_TRUE(TimeLine_Prepare());
    EXPECT_EQ(Event_CurrentObject, 11);
    EXPECT_EQ(Event_CurrentType, 3);
    EXPECT_EQ(Event_CurrentSubtype, 2);
    // The context is global, so the test's values are taken out again before other tests run.
    Event_CurrentObject = Event_CurrentType = Event_CurrentSubtype = -1;
}

// ================================================================ TMLN chunk ===

TEST(TimeLineChunk, LoadsFromAWrittenFile)
{
    CLoadStateGuard guard;
    CDataFileWriter writer;
    // Three kinds of slot: a timeline with moments, an empty slot, and a timeline that exists but
    // has no moments.
    writer.AddChunk("TMLN", TimeLineChunk_Write({SWrittenTimeLine{"tl_intro", {{0, 1}, {60, 2}}}, std::nullopt,
                                                 SWrittenTimeLine{"tl_boss", {}}}));
    CTempDir dir;
    ASSERT_TRUE(writer.WriteFile(dir.File("game.ios")));
    // The bytes are read back from disk and handed over as the image, so the loader sees what was
    // really written.
    const std::string bytes = ReadWholeFile(dir.File("game.ios"));
    guard.UseImage(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(LoadGameData()) << guard.Errors();

    // The count covers all slots, the empty one included.
    ASSERT_EQ(TimeLine_Count(), 3);
    EXPECT_TRUE(TimeLine_Exists(0));
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Find("tl_boss"), 2);
    // Names are matched with case.
    EXPECT_EQ(TimeLine_Find("TL_BOSS"), -1);
    EXPECT_EQ(TimeLine_Get(2)->GetCount(), 0);
    EXPECT_EQ(Steps(*TimeLine_Get(0)), (std::vector<int32_t>{0, 60}));
    EXPECT_EQ(HandlerCode(*TimeLine_Get(0), 1), 2);
    // A new timeline goes to the end and leaves the empty slot 1 unused. Its default name carries
    // its index.
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
}

// Bytes laid out field by field from the record table, with the damaged
// variants the loader must refuse.
TEST(TimeLineChunk, LoadsBytesLaidOutByHandAndRefusesDamagedRecords)
{
    // "FORM", size, "TMLN", size, then the chunk data from offset 16: the
    // slot table {1, record}, the record {name, 2, (9, list), (4, 0)}, the
    // action list {1, action} and the action (code index at offset 32),
    // then the name.
    constexpr uint32_t kData = 16;
    // The offsets count from the start of the file: record 24, action list 48, action 56, name 92.
    // The 19 words built below fill bytes 16 to 91, so adding or removing a word means changing
    // these as well.
    constexpr uint32_t kRecord = kData + 8;
    constexpr uint32_t kList = kRecord + 24;
    constexpr uint32_t kAction = kList + 8;
    constexpr uint32_t kName = kAction + 36;
    // Each damaged case changes one of the four parameters and leaves the rest of the file as it
    // was.
    auto build = [](uint32_t slots, uint32_t record, uint32_t moments, uint32_t list) {
        std::vector<uint32_t> words = {slots, record, kName, moments, 9, list, 4, 0, 1, kAction};
        // Eight zero words fill the action's first 32 bytes, which puts the code index 17 at
        // offset 32.
        for (int i = 0; i < 8; ++i) words.push_back(0);
        words.push_back(17);
        std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'T', 'M', 'L', 'N', 0, 0, 0, 0};
        // The chunk size covers the 76 bytes of words only. The name follows outside the chunk but
        // inside the file, where the record's absolute offset still reaches it.
        const uint32_t size = uint32_t(words.size() * 4);
        memcpy(file.data() + 12, &size, 4);
        file.resize(file.size() + size);
        memcpy(file.data() + kData, words.data(), size);
        for (char ch : std::string("tl_hand")) file.push_back(uint8_t(ch));
        // Five zero bytes end the seven-letter name and pad the file to 104 bytes.
        file.resize(file.size() + 5, 0);
        // The FORM size leaves out its own tag and size field, the first eight bytes.
        const uint32_t total = uint32_t(file.size() - 8);
        memcpy(file.data() + 4, &total, 4);
        return file;
    };

    // Forty slots would need 160 bytes of table in a 76-byte chunk. The record offset 0xFFFFFFF0
    // wraps round in 32 bits once the record's 24 bytes are added, and 0x10000000 moments of 8
    // bytes make 2^31 bytes, so the loader's checks must hold for such sums too.
    const struct {
        const char* label;
        uint32_t slots, record, moments, list;
        bool loads;
    } cases[] = {
        {"as laid out", 1, kRecord, 2, kList, true},
        {"slot table past the chunk", 40, kRecord, 2, kList, false},
        {"record past the file", 1, 0xFFFFFFF0u, 2, kList, false},
        {"moments past the file", 1, kRecord, 0x10000000u, kList, false},
        {"action list past the file", 1, kRecord, 2, 0x7FFFFFFFu, false},
    };
    for (const auto& c : cases) {
        CLoadStateGuard guard;
        const std::vector<uint8_t> file = build(c.slots, c.record, c.moments, c.list);
        guard.UseImage(file);
        // The loader is called directly with the chunk's data and size, without the chunk walk, so
        // the result and the error are its own.
        EXPECT_EQ(TimeLine_Load(CLoadStateGuard::At(kData), ChunkSize(file, 0), GameDataImage), c.loads) << c.label;
        if (!c.loads) {
            EXPECT_NE(guard.Errors().find("timeline chunk"), std::string::npos) << c.label << ": " << guard.Errors();
            EXPECT_EQ(TimeLine_Count(), 0) << c.label << ": a refused table is left empty";
            continue;
        }
        const CTimeLine* timeline = TimeLine_Get(0);
        ASSERT_NE(timeline, nullptr);
        EXPECT_STREQ(TimeLine_GetName(0), "tl_hand");
        EXPECT_EQ(Steps(*timeline), (std::vector<int32_t>{4, 9})) << "sorted on load";
        EXPECT_EQ(HandlerCode(*timeline, 1), 17);
        // The record gives step 4 an action list offset of 0, meaning no actions, so its handler
        // has no code. Sorting has moved it ahead of step 9.
        EXPECT_EQ(HandlerCode(*timeline, 0), -1);
    }
}

// ===================================================================== table ===

TEST_F(TimeLineTableTest, DeletingLeavesAnEmptySlotSoLaterIndicesKeepTheirTimeline)
{
    for (int i = 0; i < 3; ++i) ASSERT_EQ(TimeLine_Add(), i);
    // The pointer is kept to check below that deleting another slot does not replace or move this
    // timeline.
    CTimeLine* third = TimeLine_Get(2);
    ASSERT_TRUE(third->AddScriptMoment(5, 1));

    ASSERT_TRUE(TimeLine_Delete(1));
    // The slot is already empty, so a second delete reports failure.
    EXPECT_FALSE(TimeLine_Delete(1));
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_FALSE(TimeLine_Exists(1));
    EXPECT_EQ(TimeLine_Get(1), nullptr);
    EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
    EXPECT_EQ(TimeLine_Get(2), third) << "an instance holding index 2 still runs the same timeline";
    EXPECT_STREQ(TimeLine_GetName(2), "__newtimeline2");
    EXPECT_EQ(TimeLine_Find("__newtimeline1"), -1);

    // The freed slot 1 is not used again, so an index still held for the deleted timeline never
    // comes to mean a new one.
    EXPECT_EQ(TimeLine_Add(), 3);
    EXPECT_STREQ(TimeLine_GetName(3), "__newtimeline3");
    EXPECT_EQ(TimeLine_Add(), 4) << "a table of 4 slots gives 4";
    EXPECT_STREQ(TimeLine_GetName(4), "__newtimeline4");
    // One index below the table, one equal to its count of 5, and the deleted slot: all three are
    // treated alike.
    for (int32_t bad : {-1, 5, 1}) {
        EXPECT_FALSE(TimeLine_Exists(bad)) << bad;
        EXPECT_STREQ(TimeLine_GetName(bad), "<undefined>") << bad;
        EXPECT_FALSE(TimeLine_Delete(bad)) << bad;
    }
    EXPECT_EQ(TimeLine_Find(nullptr), -1);
}
