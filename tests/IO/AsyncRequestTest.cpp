// Asynchronous requests as game code meets them in the asynchronous stage:
// events posted from other threads, events carrying a buffer, the response
// headers of a record, and the buffer save and load groups with their
// messages, their files below the group's folder and the buffers they
// hold in use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Async/HttpRequest.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Buffer.h"
#include "Function/Function_BufferAsync.h"
#include "Run/EventLogWorld.h"
#include "Run/Run_Async.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"

namespace {

constexpr int32_t kSystemEvent = 75;

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

ScriptValue Real(double value) { return ScriptValue::FromReal(value); }

// Calls one of the five built-ins with the arguments and answers its
// result as a number (NaN when it left none).
template <size_t N>
double Call(TBuiltinFunction builtin, ScriptValue (&&args)[N])
{
    ScriptValue result;
    builtin(&result, nullptr, nullptr, int32_t(N), args);
    return result.Kind() == KIND_NUMBER ? result.real : std::nan("");
}

double CallEnd()
{
    ScriptValue result;
    F_BufferAsyncGroupEnd(&result, nullptr, nullptr, 0, nullptr);
    return result.real;
}

double MapNumber(int32_t map, const char* key)
{
    const CDS_Map* found = DS_GetMap(map);
    const CDS_MapEntry* entry = found != nullptr ? found->FindByName(key) : nullptr;
    return entry != nullptr ? entry->value.real : std::nan("");
}

std::string Bytes(const IBuffer* buffer) { return std::string(reinterpret_cast<const char*>(buffer->data), size_t(buffer->size)); }

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// A world with one object handling every asynchronous event, whose handler
// notes each event's map as it reads it: "id", "status" and "n", "thread".
class AsyncRequestTest : public CEventLogWorld {
protected:
    struct SSeen {
        int32_t subtype;
        double id;
        double status;
        double thread;
        double n;
    };

    void SetUp() override
    {
        CEventLogWorld::SetUp();
        Error_Reset();
        const int32_t object = AddLoggingObject({}, kUnitLogAndAct);
        for (int32_t subtype = 60; subtype <= 75; ++subtype)
            ObjectTable->Find(object)->MakeEvent(EVENT_OTHER, subtype)->code = new CCode(kUnitLogAndAct, 0);
        Object_BuildEventLists();
        Make(object, 0, 0);
        HandlerAction() = [this](CInstance*) {
            m_seen.push_back({Event_CurrentSubtype, MapNumber(Async_LoadMap, "id"), MapNumber(Async_LoadMap, "status"),
                              MapNumber(Async_LoadMap, "thread"), MapNumber(Async_LoadMap, "n")});
            if (m_duringEvent) m_duringEvent();
        };
    }

    void TearDown() override
    {
        BufferAsync_Reset();
        while (HttpRequestList != nullptr) {
            HTTP_REQ_CONTEXT* request = HttpRequestList;
            HttpRequest_Unlink(request);
            delete request;
        }
        Buffer_FreeAll();
        Error_Reset();
        CEventLogWorld::TearDown();
    }

    // A fixed buffer holding the bytes.
    static int32_t NewBuffer(const std::string& bytes, uint32_t type = BUFFER_FIXED)
    {
        const int32_t index = Buffer_CreateOfType(int32_t(bytes.size()), type, 1);
        IBuffer* buffer = Buffer_GetByIndex(index);
        EXPECT_NE(buffer, nullptr);
        if (buffer != nullptr && !bytes.empty()) memcpy(buffer->data, bytes.data(), bytes.size());
        return index;
    }

    std::vector<SSeen> m_seen;
    std::function<void()> m_duringEvent;
};

// Game and save folders of their own for the file tests.
class AsyncSaveLoadTest : public AsyncRequestTest {
protected:
    void SetUp() override
    {
        AsyncRequestTest::SetUp();
        m_game = m_root.File("game");
        m_save = m_root.File("save");
        std::filesystem::create_directories(m_game);
        std::filesystem::create_directories(m_save);
        m_folders = std::make_unique<CGameFolderScope>(m_game + "/", m_save + "/");
        DebugConsole = &m_debug;
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        Buffer_InitFunctions();
    }
    void TearDown() override
    {
        Code_Function_Free();
        Code_Function_Table = m_table;
        LoadSave_ResetWhitelists();
        m_folders.reset();
        AsyncRequestTest::TearDown();
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
    CTempDir m_root;
    std::string m_game;
    std::string m_save;
    std::unique_ptr<CGameFolderScope> m_folders;
    SBuiltinTable m_table{};
};

}  // namespace

// ======================================================== posted events

// Two threads post at once (while the main thread completes an HTTP record
// by id, walking the same list): every event runs at the next stage, and
// each thread's events in the order that thread posted them.
TEST_F(AsyncRequestTest, EventsPostedFromTwoThreadsRunAtTheNextStageEachInOrder)
{
    constexpr int32_t kPerThread = 200;
    auto* transfer = new HTTP_REQ_CONTEXT("http://example.test/", 16, nullptr, nullptr, nullptr, false);
    const int32_t transferId = transfer->id;
    auto post = [](int32_t thread) {
        for (int32_t n = 0; n < kPerThread; ++n) {
            const int32_t map = DS_MapCreateFromPairs(2, "thread", double(thread), static_cast<const char*>(nullptr),
                                                      "n", double(n), static_cast<const char*>(nullptr));
            ASSERT_GE(Async_PostEvent(map, kSystemEvent), 0);
        }
    };
    std::thread first(post, 1);
    std::thread second(post, 2);
    for (int32_t n = 0; n < kPerThread; ++n)
        LoadSave_HttpRequestCompleted(reinterpret_cast<const uint8_t*>("ab"), 200, "X-N: 1\r\n", transferId, 2, nullptr);
    first.join();
    second.join();
    EXPECT_TRUE(m_seen.empty());

    HandleAsyncEvents();
    std::vector<double> order[3];
    for (const SSeen& seen : m_seen) {
        if (seen.subtype != kSystemEvent) continue;
        ASSERT_TRUE(seen.thread == 1 || seen.thread == 2);
        order[int32_t(seen.thread)].push_back(seen.n);
    }
    for (int32_t thread = 1; thread <= 2; ++thread) {
        ASSERT_EQ(order[thread].size(), size_t(kPerThread)) << "thread " << thread;
        for (int32_t n = 0; n < kPerThread; ++n) EXPECT_EQ(order[thread][n], n) << "thread " << thread;
    }
    EXPECT_EQ(HttpRequestList, nullptr);
}

// The buffer an event carries is in use while game code reads it in the
// event, and its slot is freed after it; a slot with no buffer posts
// nothing.
TEST_F(AsyncRequestTest, AnEventsBufferIsInUseDuringTheEventAndFreedAfter)
{
    const int32_t buffer = NewBuffer("abc");
    int32_t usesSeen = -1;
    m_duringEvent = [&] { usesSeen = Buffer_GetByIndex(buffer)->useCount; };
    const int32_t map = DS_MapCreateFromPairs(1, "n", 1.0, static_cast<const char*>(nullptr));
    ASSERT_GE(Async_PostEventWithBuffer(map, buffer, 73), 0);
    EXPECT_EQ(Buffer_GetByIndex(buffer)->useCount, 1);
    HandleAsyncEvents();
    EXPECT_EQ(usesSeen, 1);
    EXPECT_EQ(Buffer_GetByIndex(buffer), nullptr);
    EXPECT_EQ(DS_GetMap(map), nullptr);

    CConsoleStateGuard consoles;
    CRecordingConsole errors;
    ErrorConsole = &errors;
    const int32_t other = DS_MapCreate();
    EXPECT_EQ(Async_PostEventWithBuffer(other, buffer, 73), -1);
    EXPECT_EQ(HttpRequestList, nullptr);
    EXPECT_NE(DS_GetMap(other), nullptr);
    EXPECT_TRUE(errors.Holds("no buffer")) << errors.text;
    DS_MapDestroy(other);
}

// Each "key: value" piece of the header text lands in the response map;
// the first of a repeated key stays, pieces without ": " are passed over.
TEST_F(AsyncRequestTest, ResponseHeadersLandInTheResponseMap)
{
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
    request->ParseResponseHeaders("A: 1\r\nB: two words\r\n\r\nA: 3\nnocolon\nC:4\rD: x: y\n: empty key");
    request->ParseResponseHeaders(nullptr);
    const CDS_Map* map = DS_GetMap(request->responseMap);
    ASSERT_NE(map, nullptr);
    const std::pair<const char*, const char*> expected[] = {{"A", "1"}, {"B", "two words"}, {"D", "x: y"}, {"", "empty key"}};
    for (const auto& [key, value] : expected) {
        const CDS_MapEntry* entry = map->FindByName(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_STREQ(ScriptValue_GetText(&entry->value), value) << key;
    }
    EXPECT_EQ(map->FindByName("C"), nullptr);
    EXPECT_EQ(map->FindByName("C:4"), nullptr);
    EXPECT_EQ(map->Size(), 4);
}

// ==================================================== save/load groups

// The group's misuse, each reported with its text and changing nothing
// else: what is open stays open, what was collected stays collected.
TEST_F(AsyncSaveLoadTest, GroupMisuseIsReportedAndChangesNothing)
{
    const int32_t buffer = NewBuffer("0123");
    EXPECT_EQ(CallEnd(), -1);
    EXPECT_STREQ(Error_GetLastError(), "no matching buffer_group_begin");

    for (const char* name : {"two words", "tab\there", "cr\r", "lf\n", "back\\slash", "for/ward"}) {
        Error_ClearLastError();
        Call(F_BufferAsyncGroupBegin, {Text(name)});
        EXPECT_STREQ(Error_GetLastError(), "Group name should not contain whitespace or slash characters.") << name;
        EXPECT_EQ(BufferAsync_OpenGroup(), nullptr) << name;
    }

    Call(F_BufferAsyncGroupBegin, {Text("slot_1")});
    Error_ClearLastError();
    Call(F_BufferAsyncGroupBegin, {Text("slot_2")});
    EXPECT_STREQ(Error_GetLastError(), "only one buffer group at a time");
    EXPECT_STREQ(BufferAsync_OpenGroup(), "slot_1");

    EXPECT_EQ(CallEnd(), -1);
    EXPECT_STREQ(Error_GetLastError(), "no content in group to save");
    EXPECT_EQ(BufferAsync_OpenGroup(), nullptr);
    EXPECT_EQ(HttpRequestList, nullptr);

    // A load after a save is refused; a save after a load is reported and
    // kept, and the group's loads win at its end.
    Call(F_BufferAsyncGroupBegin, {Text("mixed")});
    Call(F_BufferSaveAsync, {Real(buffer), Text("s.bin"), Real(0), Real(4)});
    Error_ClearLastError();
    EXPECT_EQ(Call(F_BufferLoadAsync, {Real(buffer), Text("l.bin"), Real(0), Real(4)}), -1);
    EXPECT_STREQ(Error_GetLastError(), "mixing async save and loads in the same group");
    EXPECT_EQ(Buffer_GetByIndex(buffer)->useCount, 0);
    EXPECT_GE(CallEnd(), 0);
    HandleAsyncEvents();
    EXPECT_TRUE(std::filesystem::exists(m_save + "/mixed/s.bin"));

    Call(F_BufferAsyncGroupBegin, {Text("mixed2")});
    Call(F_BufferLoadAsync, {Real(buffer), Text("l.bin"), Real(0), Real(4)});
    Error_ClearLastError();
    Call(F_BufferSaveAsync, {Real(buffer), Text("s.bin"), Real(0), Real(4)});
    EXPECT_STREQ(Error_GetLastError(), "mixing async save and loads in the same group");
    EXPECT_GE(CallEnd(), 0);
    HandleAsyncEvents();
    EXPECT_FALSE(std::filesystem::exists(m_save + "/mixed2/s.bin"));
}

// The options: two texts and a switch are kept (answer 1), the integers
// and an unknown option answer 0, the unknown one with a debug line. A
// temporary location opens its folder to the save mapping.
TEST_F(AsyncSaveLoadTest, GroupOptions)
{
    const std::pair<const char*, double> cases[] = {
        {"subtitle", 1}, {"slottitle", 1}, {"showdialog", 1}, {"savepadindex", 0}, {"saveslotsize", 0},
        {"vita_outofspace_msg", 0}, {"accountindex", 0}, {"colour", 0},
    };
    for (const auto& [option, answer] : cases)
        EXPECT_EQ(Call(F_BufferAsyncGroupOption, {Text(option), Real(1)}), answer) << option;
    EXPECT_EQ(m_debug.text, "unknown option colour passed to F_BUFFER_Async_Group_Option\n");

    const std::string outside = m_root.File("outside");
    char mapped[kLoadSavePathCapacity];
    LoadSave_MapSavePath(mapped, (outside + "/f.bin").c_str());
    EXPECT_STREQ(mapped, "");
    EXPECT_EQ(Call(F_BufferAsyncGroupOption, {Text("temprloc"), Text(outside.c_str())}), 0);
    LoadSave_MapSavePath(mapped, (outside + "/f.bin").c_str());
    EXPECT_EQ(std::string(mapped), outside + "/f.bin");
}

// A group with two files writes both below the group's folder; a file
// saved with no group open goes below "default" at once. Nothing is
// written before the stage, which then reports every group with event 72
// and status 1.
TEST_F(AsyncSaveLoadTest, SaveGroupsWriteBelowTheGroupsFolder)
{
    const int32_t buffer = NewBuffer("0123456789");
    Call(F_BufferAsyncGroupBegin, {Text("slot1")});
    EXPECT_EQ(Call(F_BufferSaveAsync, {Real(buffer), Text("a.bin"), Real(0), Real(4)}), -1);
    EXPECT_EQ(Call(F_BufferSaveAsync, {Real(buffer), Text("sub/b.bin"), Real(6), Real(4)}), -1);
    const double group = CallEnd();
    // The bytes are taken when the call is made.
    Buffer_GetByIndex(buffer)->data[0] = 'X';
    const double single = Call(F_BufferSaveAsync, {Real(buffer), Text("c.bin"), Real(0), Real(2)});
    EXPECT_GE(group, 0);
    EXPECT_GE(single, 0);
    EXPECT_FALSE(std::filesystem::exists(m_save + "/slot1"));

    HandleAsyncEvents();
    EXPECT_EQ(ReadWholeFile(m_save + "/slot1/a.bin"), "0123");
    EXPECT_EQ(ReadWholeFile(m_save + "/slot1/sub/b.bin"), "6789");
    EXPECT_EQ(ReadWholeFile(m_save + "/default/c.bin"), "X1");
    ASSERT_EQ(m_seen.size(), 2u);
    for (const SSeen& seen : m_seen) EXPECT_EQ(seen.subtype, kAsyncSaveLoadEvent);
    EXPECT_EQ(m_seen[0].id, single);  // newest request first
    EXPECT_EQ(m_seen[1].id, group);
    EXPECT_EQ(m_seen[0].status, 1);
    EXPECT_EQ(m_seen[1].status, 1);
    EXPECT_EQ(HttpRequestList, nullptr);
}

// buffer_save_async checks its buffer and takes only the buffer's own
// bytes: a bad index is reported and queues nothing; a range past the end
// is cut as buffer_save cuts it.
TEST_F(AsyncSaveLoadTest, SaveChecksTheIndexAndTheRange)
{
    const int32_t buffer = NewBuffer("01234567");
    Buffer_Free(NewBuffer("x"));
    for (const int32_t index : {-1, buffer + 1, 400}) {
        Error_ClearLastError();
        EXPECT_EQ(Call(F_BufferSaveAsync, {Real(index), Text("bad.bin"), Real(0), Real(4)}), -1);
        EXPECT_EQ(std::string(Error_GetLastError()), "Illegal Buffer Index " + std::to_string(index));
        EXPECT_EQ(HttpRequestList, nullptr);
    }
    struct SRange {
        const char* name;
        double offset;
        double size;
        const char* written;
    };
    const SRange ranges[] = {
        {"past.bin", 6, 1000, "67"}, {"negative.bin", -5, 3, "012"}, {"whole.bin", 0, -1, "01234567"},
        {"late.bin", 100, 4, "7"},
    };
    for (const SRange& r : ranges) EXPECT_GE(Call(F_BufferSaveAsync, {Real(buffer), Text(r.name), Real(r.offset), Real(r.size)}), 0);
    HandleAsyncEvents();
    for (const SRange& r : ranges) EXPECT_EQ(ReadWholeFile(m_save + "/default/" + r.name), r.written) << r.name;
}

// Loads read the group's file from the save area, else a game file, else
// the file name alone; a file found nowhere sets the status to 0. The
// buffer a pending load fills is in use until the request is gone.
TEST_F(AsyncSaveLoadTest, LoadsFillTheirBuffersAndHoldThemUntilDone)
{
    WriteFile(m_save + "/grp/saved.bin", "SAVED");
    WriteFile(m_game + "/grp/game.bin", "GAME");
    WriteFile(m_game + "/alone.bin", "ALONE");
    const int32_t fixed = NewBuffer(std::string(8, '.'));
    const int32_t grow = NewBuffer("", BUFFER_GROW);
    const int32_t third = NewBuffer(std::string(6, '.'));
    Call(F_BufferAsyncGroupBegin, {Text("grp")});
    Call(F_BufferLoadAsync, {Real(fixed), Text("saved.bin"), Real(2), Real(-1)});
    Call(F_BufferLoadAsync, {Real(grow), Text("game.bin"), Real(0), Real(-1)});
    Call(F_BufferLoadAsync, {Real(third), Text("alone.bin"), Real(1), Real(3)});
    const double id = CallEnd();
    ASSERT_GE(id, 0);
    for (int32_t buffer : {fixed, grow, third}) EXPECT_EQ(Buffer_GetByIndex(buffer)->useCount, 1);
    Builtin_Call("buffer_delete", Builtin_Reals({double(grow)}));
    EXPECT_STREQ(Error_GetLastError(), "Cannot delete buffer, it's in use by 1 others");
    EXPECT_NE(Buffer_GetByIndex(grow), nullptr);
    // The newest file is a game file: the group may take it from there.
    EXPECT_EQ(m_debug.text, "LOAD: checking file alone.bin\nLOAD: numFiles 1, numBundleFiles 1\n");

    HandleAsyncEvents();
    EXPECT_EQ(Bytes(Buffer_GetByIndex(fixed)), "..SAVED.");
    EXPECT_EQ(Bytes(Buffer_GetByIndex(grow)), "GAME");
    EXPECT_EQ(Bytes(Buffer_GetByIndex(third)), ".ALO..");
    for (int32_t buffer : {fixed, grow, third}) EXPECT_EQ(Buffer_GetByIndex(buffer)->useCount, 0);
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].id, id);
    EXPECT_EQ(m_seen[0].status, 1);

    m_seen.clear();
    Call(F_BufferLoadAsync, {Real(fixed), Text("nowhere.bin"), Real(0), Real(-1)});
    HandleAsyncEvents();
    ASSERT_EQ(m_seen.size(), 1u);
    EXPECT_EQ(m_seen[0].status, 0);
    EXPECT_EQ(Bytes(Buffer_GetByIndex(fixed)), "..SAVED.");
    Builtin_Call("buffer_delete", Builtin_Reals({double(fixed)}));
    EXPECT_EQ(Buffer_GetByIndex(fixed), nullptr);
}

// A load's bad index is reported and takes no buffer.
TEST_F(AsyncSaveLoadTest, LoadChecksTheIndex)
{
    EXPECT_EQ(Call(F_BufferLoadAsync, {Real(7), Text("x.bin"), Real(0), Real(-1)}), -1);
    EXPECT_STREQ(Error_GetLastError(), "Illegal Buffer Index 7");
    EXPECT_EQ(HttpRequestList, nullptr);
}

// The newest file of a load group may come from the game's read-only
// folder; an older one may not, and the whole group is refused.
TEST_F(AsyncSaveLoadTest, OnlyTheNewestLoadMayComeFromTheGameFolder)
{
    WriteFile(m_game + "/bundled.bin", "B");
    const int32_t buffer = NewBuffer("....");
    Call(F_BufferAsyncGroupBegin, {Text("g")});
    Call(F_BufferLoadAsync, {Real(buffer), Text("saved.bin"), Real(0), Real(-1)});
    Call(F_BufferLoadAsync, {Real(buffer), Text("bundled.bin"), Real(0), Real(-1)});
    EXPECT_GE(CallEnd(), 0);
    EXPECT_EQ(m_debug.text, "LOAD: checking file bundled.bin\nLOAD: numFiles 1, numBundleFiles 1\n");
    HandleAsyncEvents();

    m_debug.text.clear();
    Error_ClearLastError();
    Call(F_BufferAsyncGroupBegin, {Text("g")});
    Call(F_BufferLoadAsync, {Real(buffer), Text("bundled.bin"), Real(0), Real(-1)});
    Call(F_BufferLoadAsync, {Real(buffer), Text("saved.bin"), Real(0), Real(-1)});
    EXPECT_EQ(CallEnd(), -1);
    EXPECT_EQ(m_debug.text,
              "LOAD: checking file saved.bin\nLOAD: checking file bundled.bin\nLOAD: numFiles 2, numBundleFiles 1\n");
    EXPECT_STREQ(Error_GetLastError(), "Do not mix buffer loads from bundle and savedata in one group.");
    EXPECT_EQ(HttpRequestList, nullptr);
    EXPECT_EQ(Buffer_GetByIndex(buffer)->useCount, 0);
    EXPECT_EQ(BufferAsync_OpenGroup(), nullptr);
}
