// Leaderboards against the test library: one find a board, requests held
// until it is found and then sent newest first, the events of uploads and
// downloads, boards that do not exist, details from a buffer, the entries
// text (read back by Python's json module), names that do not fit, and the
// request list shared with another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Async/HttpRequest.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Run/Run_Async.h"
#include "Steam/Steam_Callbacks.h"
#include "SteamTestSupport.h"

namespace {

// Tests here move in frames. A request for a new board starts a find, the next frame delivers the
// board and sends what was held, and the frame after that delivers the results as events. Settle
// finishes the start-up work first, so the frames a test counts belong to its own requests.
class SteamLeaderboard : public CSteamTest {
protected:
    void SetUp() override
    {
        CSteamTest::SetUp();
        StartSteam();
        Settle();
    }

    // A buffer holding the bytes 1, 2, 3, ... with its position after them.
    static int32_t BufferOf(int32_t size)
    {
        // Fixed size with an alignment of 1, so the writes fill the buffer without gaps and leave
        // the position at size. The position matters because the uploads take the bytes before it.
        const int32_t index = Buffer_CreateOfType(size, BUFFER_FIXED, 1);
        IBuffer* buffer = Buffer_GetByIndex(index);
        for (int32_t i = 0; i < size; ++i) {
            // The cast wraps, so the byte at offset 255 is 0 and the one after it is 1 again.
            const uint8_t byte = uint8_t(i + 1);
            buffer->WriteRaw(&byte, 1, 1);
        }
        return index;
    }

    // The one download event of a frame.
    SSteamEvent DownloadEvent()
    {
        // For a new board the first frame finds it and sends the download, and the second brings
        // the scores.
        Frame();
        Frame();
        std::vector<SSteamEvent> events = TakeEvents();
        EXPECT_EQ(events.size(), 1u);
        // An empty event is returned when none came, so the caller's checks fail in the ordinary
        // way instead of reading past the list.
        return events.empty() ? SSteamEvent{} : events[0];
    }
};

// What a board without entries must produce, byte for byte. It is still valid JSON with an empty
// list.
const std::string kBareEntries = "{\n\"entries\": [\n]}";

}  // namespace

// The built-in answers the post id at once; the board is found once, the
// upload goes with the caller's method, and one event follows.
TEST_F(SteamLeaderboard, AFirstUploadFindsTheBoardThenSends)
{
    fake.addBoard("speed");
    EXPECT_EQ(CallReal("steam_upload_score_ext", {Text("speed"), Real(100), Real(1)}), 1.0);
    // Only the find has gone out. The upload can't be sent yet because it needs the board that the
    // find returns.
    EXPECT_EQ(Calls(), "ISteamUserStats::FindLeaderboard speed\nSteamAPI_RegisterCallResult 1104 1\n");
    Frame();
    EXPECT_TRUE(
        SteamTest_InOrder(DebugText(), {"found leaderboard: speed\n", "Sending queued LB post: speed, 100 \n"}));
    // The 2 after the name is the upload method chosen by the caller's last argument, 1. The plain
    // upload at the end of this test sends 1 there instead. The final 0 is the number of details.
    EXPECT_EQ(CallCount("ISteamUserStats::UploadLeaderboardScore speed 2 100 0"), 1) << Calls();
    // This frame sent the upload; its result belongs to the next one.
    EXPECT_TRUE(TakeEvents().empty());
    Frame();
    const std::vector<SSteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    const SSteamEvent& event = events[0];
    EXPECT_EQ(event.Text("event_type"), "leaderboard_upload");
    EXPECT_EQ(event.Text("lb_name"), "speed");
    EXPECT_EQ(event.Number("success"), 1.0);
    EXPECT_EQ(event.Number("updated"), 1.0);
    EXPECT_EQ(event.Number("post_id"), 1.0);
    EXPECT_EQ(event.Number("score"), 100.0);
    // An upload is identified by "post_id", while "id" is what download events carry. Game code
    // can tell the two kinds apart by the key.
    EXPECT_FALSE(event.Has("id"));
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"uploaded score 100 to lb speed - score was updated\n"}));
    // A found board takes the next upload at once, keep-best by default.
    Forget();
    EXPECT_EQ(CallReal("steam_upload_score", {Text("speed"), Real(7)}), 2.0);
    EXPECT_EQ(CallCount("ISteamUserStats::FindLeaderboard"), 0);
    EXPECT_EQ(CallCount("ISteamUserStats::UploadLeaderboardScore speed 1 7 0"), 1);
}

TEST_F(SteamLeaderboard, TwoDownloadsOfANewBoardShareOneFindAndGoNewestFirst)
{
    // Both entries are put on the board in advance, one with two details and one with none, so
    // each download below should report 2 entries.
    const int32_t details[] = {1, 2};
    fake.addEntry("times", 11, 500, 1, details, 2);
    fake.addEntry("times", 12, 400, 2, nullptr, 0);
    const double first = CallReal("steam_download_scores", {Text("times"), Real(1), Real(10)});
    const double second = CallReal("steam_download_scores_around_user", {Text("times"), Real(-5), Real(5)});
    EXPECT_NE(first, second);
    // The second request finds the board's search already running and joins it instead of starting
    // another.
    EXPECT_EQ(CallCount("ISteamUserStats::FindLeaderboard"), 1);
    Frame();
    // The number after the request id is the kind of download: 1 around the user, 0 by rank. The
    // held requests leave in the reverse of the order they were made, so the second one is
    // expected first.
    const std::string sentSecond = "Sending queued LB get: times, " + std::to_string(int32_t(second)) + ", 1, -5, 5 \n";
    const std::string sentFirst = "Sending queued LB get: times, " + std::to_string(int32_t(first)) + ", 0, 1, 10 \n";
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {sentSecond, sentFirst})) << DebugText();
    EXPECT_TRUE(SteamTest_InOrder(Calls(), {"ISteamUserStats::DownloadLeaderboardEntries times 1 -5 5\n",
                                            "ISteamUserStats::DownloadLeaderboardEntries times 0 1 10\n"}));
    Frame();
    std::vector<SSteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    std::vector<double> ids;
    for (const SSteamEvent& event : events) {
        ids.push_back(event.Number("id"));
        EXPECT_EQ(event.Text("event_type"), "leaderboard_download");
        EXPECT_EQ(event.Number("status"), 0.0);
        EXPECT_EQ(event.Text("lb_name"), "times");
        EXPECT_EQ(event.Number("num_entries"), 2.0);
    }
    // Both ids must be there, but the order of the events is left open. The ids were checked to
    // differ above, so this can't pass with one request reported twice.
    EXPECT_TRUE((ids == std::vector<double>{first, second}) || (ids == std::vector<double>{second, first}));
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"got scores for lb:times 2 entries\n"}));
}

// Downloads of a board that does not exist end with "status" -1, uploads
// vanish, and the next request for the name finds again.
TEST_F(SteamLeaderboard, AMissingBoardFailsDownloadsAndDropsUploads)
{
    const double download = CallReal("steam_download_friends_scores", {Text("nope")});
    EXPECT_EQ(CallReal("steam_upload_score", {Text("nope"), Real(3)}), 1.0);
    // One frame is enough here: the failed find ends the download itself, as nothing was ever sent
    // that could answer later.
    Frame();
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"Failed to find leaderboard \"nope\"\n"}));
    const std::vector<SSteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u) << "the upload ends silently";
    EXPECT_EQ(events[0].Text("event_type"), "leaderboard_download");
    EXPECT_EQ(events[0].Number("id"), download);
    EXPECT_EQ(events[0].Number("status"), -1.0);
    // A failed download carries the number 0 under the same keys that hold a text or a count on
    // success, so a script should look at "status" first.
    EXPECT_EQ(events[0].Number("lb_name"), 0.0);
    EXPECT_EQ(events[0].Number("num_entries"), 0.0);
    EXPECT_EQ(events[0].Number("entries"), 0.0);
    // A further frame shows that neither request brings a late event.
    Frame();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(CallCount("ISteamUserStats::UploadLeaderboardScore"), 0);
    Forget();
    CallReal("steam_upload_score", {Text("nope"), Real(4)});
    EXPECT_EQ(CallCount("ISteamUserStats::FindLeaderboard nope"), 1) << "a new find";
}

// Up to 256 bytes before the position, padded to whole values.
TEST_F(SteamLeaderboard, DetailsComeFromTheBufferUpToItsPosition)
{
    fake.addBoard("b");
    // The board is made and found before the uploads, so that each one goes out inside its call
    // and its details can be read back without running a frame.
    CallReal("steam_create_leaderboard", {Text("b"), Real(1), Real(0)});
    Frame();
    int32_t count = 0;
    EXPECT_EQ(CallReal("steam_upload_score_buffer", {Text("b"), Real(5), Real(BufferOf(10))}), 1.0);
    const int32_t* values = fake.lastDetails(&count);
    // 10 bytes need 3 values of 4 bytes, which makes 12, and the last two bytes must be zero
    // rather than whatever lay in memory.
    ASSERT_EQ(count, 3);
    const uint8_t expected[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0};
    EXPECT_EQ(memcmp(values, expected, sizeof expected), 0);
    EXPECT_EQ(CallReal("steam_upload_score_buffer_ext", {Text("b"), Real(5), Real(BufferOf(300)), Real(1)}), 2.0);
    values = fake.lastDetails(&count);
    // 300 bytes are cut to 256, and 256 / 4 gives 64 values.
    EXPECT_EQ(count, 64);
    // Offsets 252 to 255 hold FD, FE, FF and 00, which read as a little-endian value give
    // 0x00FFFEFD.
    EXPECT_EQ(values[63], int32_t(0x00FFFEFD)) << "bytes 253 to 256 (the bytes wrap at 256)";
    EXPECT_TRUE(
        SteamTest_InOrder(DebugText(), {"steam_upload_score_buffer: requested upload of 300 bytes was truncated to "
                                        "max of 256 bytes\n"}));
    // A missing buffer does not stop the upload. The score still takes the next post id, 3, and is
    // sent with no details.
    EXPECT_EQ(CallReal("steam_upload_score_buffer", {Text("b"), Real(5), Real(99)}), 3.0);
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"buffer index 99 does not exist - no data will be uploaded\n"}));
    fake.lastDetails(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(SteamLeaderboard, AtMostAHundredEntriesAndTheBareTextForNone)
{
    // 150 entries are stored and 150 asked for, so the limit of 100 is the only thing that can
    // shorten the result.
    for (int32_t i = 0; i < 150; ++i) fake.addEntry("many", uint64_t(1000 + i), i, i + 1, nullptr, 0);
    fake.addBoard("none");
    CallReal("steam_download_scores", {Text("many"), Real(1), Real(150)});
    SSteamEvent event = DownloadEvent();
    EXPECT_EQ(event.Number("num_entries"), 100.0);
    std::string out;
    // Counts the entries in the text itself, so "num_entries" and the list can't disagree
    // unnoticed. The script opens the text as a file named by its first argument.
    ASSERT_TRUE(Oracle_RunPython("import json,sys\nprint(len(json.load(open(sys.argv[1]))['entries']))",
                                 event.Text("entries"), &out))
        << out;
    EXPECT_EQ(out, "100\n");
    CallReal("steam_download_scores", {Text("none"), Real(1), Real(10)});
    event = DownloadEvent();
    EXPECT_EQ(event.Number("num_entries"), 0.0);
    EXPECT_EQ(event.Text("entries"), kBareEntries);
}

// Names with quotes, backslashes and control characters come back whole
// from a JSON reader, with their scores, ranks and details.
TEST_F(SteamLeaderboard, TheEntriesTextIsJson)
{
    const std::vector<std::string> names = {"say \"hi\"", "back\\slash", "two\nlines",
                                            "tab\there",  "bell\x07",    "plain"};
    // A negative number and the largest 32-bit one show that sign and full width survive the
    // packing into the text.
    const int32_t details[] = {1, -2, 0x7FFFFFFF};
    // The shared id, 50 + i, ties each name to its entry. Scores run 0, 10, ... 50 and ranks 1 to
    // 6, and entries with an even index get three details while the others get none.
    for (size_t i = 0; i < names.size(); ++i) {
        fake.addPersona(uint64_t(50 + i), names[i].c_str(), true);
        fake.addEntry("json", uint64_t(50 + i), int32_t(i) * 10, int32_t(i) + 1, details, i % 2 == 0 ? 3 : 0);
    }
    CallReal("steam_download_scores", {Text("json"), Real(1), Real(10)});
    const std::string text = DownloadEvent().Text("entries");
    // Names are printed as hex because one holds a line break and another a control character,
    // which would upset a comparison line by line. The details are decoded from base64 and
    // unpacked as little-endian 32-bit integers; an entry without "data" prints an empty list.
    const std::string script =
        "import base64,json,struct,sys\n"
        "for e in json.load(open(sys.argv[1], encoding='utf-8'))['entries']:\n"
        "    data = list(struct.unpack('<%di' % (len(base64.b64decode(e['data'])) // 4), base64.b64decode(e['data'])))"
        " if 'data' in e else []\n"
        "    print(e['name'].encode().hex(), e['score'], e['rank'], data)\n";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, text, &out)) << out << "\n" << text;
    std::string expected;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string hex;
        // Taken as unsigned so that a byte above 127 would not widen to a negative number and
        // print more than two digits.
        for (const unsigned char c : names[i]) {
            char pair[3];
            snprintf(pair, sizeof pair, "%02x", c);
            hex += pair;
        }
        expected += hex + " " + std::to_string(i * 10) + " " + std::to_string(i + 1) + " " +
                    (i % 2 == 0 ? "[1, -2, 2147483647]" : "[]") + "\n";
    }
    EXPECT_EQ(out, expected) << text;
    // The parsed values can't show the exact spelling, so two entries are also compared as text:
    // one with escaped quotes and a "data" field, and the last one, which has no "data" and no
    // comma after it.
    EXPECT_NE(text.find("{ \"name\":\"say \\\"hi\\\"\" , \"score\":0 , \"rank\":1, \"data\":\""), std::string::npos)
        << text;
    EXPECT_NE(text.find("{ \"name\":\"plain\" , \"score\":50 , \"rank\":6 }\n]}"), std::string::npos) << text;
}

// A name must fit its 128-byte field with its terminator.
TEST_F(SteamLeaderboard, NamesOf128BytesOrMoreAreRefused)
{
    const std::string fits(127, 'n');
    const std::string tooLong(128, 'n');
    // One argument list serves all three built-ins, and its length check comes first in each.
    // Create answers -1 here too, although a logged-off user gets 0 from it.
    for (const char* builtin : {"steam_upload_score", "steam_download_friends_scores", "steam_create_leaderboard"}) {
        ClearDebugText();
        std::vector<ScriptValue> args = {Text(tooLong), Real(1), Real(1)};
        EXPECT_EQ(CallReal(builtin, args), -1.0) << builtin;
        EXPECT_EQ(DebugText(), "Leaderboard name of 128 bytes refused: names must be shorter than 128 bytes\n");
    }
    EXPECT_EQ(Calls(), "");
    // 127 bytes and the terminator fill the field exactly. The post id is 1, so the refused upload
    // before it did not use one up.
    EXPECT_EQ(CallReal("steam_upload_score", {Text(fits), Real(1)}), 1.0);
    EXPECT_EQ(CallCount("ISteamUserStats::FindLeaderboard " + fits), 1);
}

TEST_F(SteamLeaderboard, ALoggedOffUserIsRefused)
{
    fake.set("logged_on", 0);
    // Uploads and downloads answer with an id, so their refusal is -1, while create answers 1 or 0
    // for success or failure.
    EXPECT_EQ(CallReal("steam_upload_score", {Text("b"), Real(1)}), -1.0);
    EXPECT_EQ(CallReal("steam_download_scores", {Text("b"), Real(1), Real(2)}), -1.0);
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Text("b"), Real(1), Real(1)}), 0.0);
    EXPECT_EQ(DebugText(),
              "Upload score failed: must be logged on\n"
              "Download scores failed: must be logged on\n"
              "Create leaderboard failed: must be logged on\n");
    EXPECT_EQ(Calls(), "");
    fake.set("logged_on", 1);
    EXPECT_EQ(CallReal("steam_upload_score", {Text("b"), Real(1)}), 1.0) << "the post id did not move";
}

// A find that fails for I/O is started again at once; a board made by
// create is asked for once however often create is called.
TEST_F(SteamLeaderboard, FindsRetryAfterAnIOFailureAndCreateAsksOnce)
{
    fake.addBoard("b");
    CallReal("steam_upload_score", {Text("b"), Real(1)});
    // Set after the find has gone out, so it is the find's result that fails, not its start.
    fake.set("io_failure", 1);
    Frame();
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"IO Error finding leaderboard \"b\" - retrying\n"}));
    // The original find and its retry. The upload stays held through the failure and goes out once
    // the second find succeeds, without the script asking again.
    EXPECT_EQ(CallCount("ISteamUserStats::FindLeaderboard b"), 2);
    fake.set("io_failure", 0);
    Frame();
    EXPECT_EQ(CallCount("ISteamUserStats::UploadLeaderboardScore b"), 1);
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Text("c"), Real(2), Real(3)}), 1.0);
    EXPECT_EQ(CallReal("steam_create_leaderboard", {Text("c"), Real(2), Real(3)}), 1.0);
    // Both calls answered 1.0, but the second saw the first still pending and sent nothing.
    EXPECT_EQ(CallCount("ISteamUserStats::FindOrCreateLeaderboard c 2 3"), 1);
    EXPECT_EQ(Steam_LiveCallHandlers(), 2) << "the upload's and the create's";
}

// A download whose call, or whose board's find, does not start still ends
// with its one event; the next request finds again.
TEST_F(SteamLeaderboard, ADownloadThatDoesNotStartFailsAtOnce)
{
    fake.addBoard("b");
    // "b" must be found before zero_calls is set. The first download below then fails at its own
    // call, while the one for "new" fails at the find, so both paths are covered.
    CallReal("steam_create_leaderboard", {Text("b"), Real(1), Real(1)});
    Frame();
    fake.set("zero_calls", 1);
    const double sent = CallReal("steam_download_scores", {Text("b"), Real(1), Real(2)});
    const double found = CallReal("steam_download_scores", {Text("new"), Real(1), Real(2)});
    // The upload gets its post id as usual, but it ends without an event; the two events counted
    // below are the downloads'.
    EXPECT_EQ(CallReal("steam_upload_score", {Text("new"), Real(1)}), 1.0);
    EXPECT_TRUE(SteamTest_InOrder(DebugText(), {"Failed to find leaderboard \"new\"\n"}));
    // The asynchronous stage alone is enough, because the failures were already queued inside the
    // calls.
    HandleAsyncEvents();
    const std::vector<SSteamEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    for (const SSteamEvent& event : events) {
        EXPECT_TRUE(event.Number("id") == sent || event.Number("id") == found);
        EXPECT_EQ(event.Number("status"), -1.0);
    }
    // A call that did not start must leave no handler behind, as no result would come to release
    // it.
    EXPECT_EQ(Steam_LiveCallHandlers(), 0);
    fake.set("zero_calls", 0);
    Forget();
    CallReal("steam_upload_score", {Text("new"), Real(1)});
    EXPECT_EQ(CallCount("ISteamUserStats::FindLeaderboard new"), 1);
}

// Other threads link and unlink requests while downloads complete and are
// dropped: the list is only walked, and records changed, under the lock.
TEST_F(SteamLeaderboard, DownloadsShareTheRequestListWithOtherThreads)
{
    fake.addEntry("b", 1, 1, 1, nullptr, 0);
    std::atomic<bool> stop{false};
    std::thread other([&stop] {
        while (!stop.load()) {
            // The record is unlinked before it is deleted; otherwise the shared list would keep a
            // pointer to freed memory that the main thread could walk into.
            auto* request = new HTTP_REQ_CONTEXT(nullptr, 16, nullptr, nullptr, nullptr, false);
            HttpRequest_Unlink(request);
            delete request;
        }
    });
    // Two downloads in each of 40 rounds make 80 events. "gone" is never added, so in even rounds
    // the second download fails and is dropped, while in odd rounds both complete. Each must still
    // bring exactly one event.
    int32_t received = 0;
    for (int32_t round = 0; round < 40; ++round) {
        CallReal("steam_download_scores", {Text("b"), Real(1), Real(1)});
        CallReal("steam_download_scores", {Text(round % 2 == 0 ? "gone" : "b"), Real(1), Real(1)});
        // The first frame can find a board and send its download, and the second brings the
        // scores, so each round ends with nothing left over.
        Frame();
        Frame();
        received += int32_t(TakeEvents().size());
    }
    // The thread must be stopped and joined before the test returns: it reads stop by reference,
    // and destroying a std::thread that is still joinable ends the program. The count is checked
    // after that for the same reason.
    stop = true;
    other.join();
    EXPECT_EQ(received, 80);
}
