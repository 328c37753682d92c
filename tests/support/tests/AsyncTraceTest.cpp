// Golden traces of the asynchronous stage: requests put on the request list
// the stage reads become Other events of the subtype their callback
// answers, each with async_load naming the map the callback made, and
// leave the list with their maps destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Async/HttpRequest.h"
#include "Base/Instance.h"
#include "Run/Run_Async.h"
#include "Run/Run_Command.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/EngineHarness.h"

namespace {

constexpr int32_t kFirstAsync = 60;
constexpr int32_t kLastAsync = 75;
constexpr int32_t kHttpSubtype = 62;

// The subtype travels as the request's user data; the HTTP subtype's
// request also makes a map.
int32_t AnswerSubtype(HTTP_REQ_CONTEXT*, void* userData, int32_t* map)
{
    const int32_t subtype = int32_t(reinterpret_cast<intptr_t>(userData));
    if (subtype == kHttpSubtype) *map = DS_MapCreate();
    return subtype;
}

HTTP_REQ_CONTEXT* Post(int32_t subtype, int32_t status)
{
    auto* request = new HTTP_REQ_CONTEXT("harness://request", 0, AnswerSubtype, nullptr,
                                         reinterpret_cast<void*>(intptr_t(subtype)), true);
    EXPECT_NE(request, nullptr);
    if (request != nullptr) request->status = status;
    return request;
}

void TraceLoadMap(CInstance* self, CInstance*)
{
    if (self->id == 100001)
        CEngineHarness::Current()->Trace(std::string("  async_load ") + (Async_LoadMap >= 0 ? "map" : "-1"));
}

// An object with a handler for every asynchronous subtype.
SHarnessGame AsyncGame()
{
    SHarnessGame game;
    SHarnessObject object{"obj_x"};
    for (int32_t subtype = kFirstAsync; subtype <= kLastAsync; ++subtype)
        object.events.push_back({EVENT_OTHER, subtype, TraceLoadMap});
    game.objects = {object};
    game.rooms = {HarnessRoom("room", {HarnessPlaced(0, 100001)})};
    return game;
}

// What is left after a frame: requests in the list and maps in the table.
void TraceLeftovers(CEngineHarness* harness)
{
    int32_t requests = 0;
    for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) ++requests;
    int32_t length = 0;
    CDS_Map** maps = DS_GetMapTable(&length);
    int32_t live = 0;
    for (int32_t i = 0; i < length; ++i) live += maps[i] != nullptr ? 1 : 0;
    harness->Trace("requests left " + std::to_string(requests) + ", maps left " + std::to_string(live));
}

} // namespace

// Every subtype from 60 to 75 but 65, 66 and 68 is performed, in list
// order; a subtype below 60 is dropped with its request. An instance made
// by an asynchronous event gets the later events of the stage but not that
// one.
TEST(EngineTrace, AsynchronousEventsOfEachSubtype)
{
    SHarnessGame game = AsyncGame();
    game.objects[0].events[0].action = [](CInstance* self, CInstance* other) {
        TraceLoadMap(self, other);
        if (self->id == 100001) Command_CreateInstance(0, 0, 0);
    };
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    Post(7, kHttpStatusComplete);
    for (int32_t subtype = kFirstAsync; subtype <= kLastAsync; ++subtype) Post(subtype, kHttpStatusComplete);
    harness.Step(1);
    TraceLeftovers(&harness);
    harness.Stop();
    EngineHarness_ExpectGolden("async_subtypes", harness.TraceText());
}

// A request still receiving gets one HTTP progress event with its map in
// every frame (a finished request behind it in the list does not repeat
// it: the stage takes every request's state once under the locks and then
// runs the events without them), and its own event when it finishes.
TEST(EngineTrace, AsynchronousProgress)
{
    CEngineHarness harness(AsyncGame());
    ASSERT_TRUE(harness.Booted());
    HTTP_REQ_CONTEXT* receiving = Post(kHttpSubtype, kHttpStatusReceiving);
    Post(70, kHttpStatusComplete);
    harness.Step(2);
    receiving->status = kHttpStatusComplete;
    harness.Step(2);
    TraceLeftovers(&harness);
    harness.Stop();
    EngineHarness_ExpectGolden("async_progress", harness.TraceText());
}
