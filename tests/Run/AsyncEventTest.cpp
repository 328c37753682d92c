// The asynchronous stage: which subtypes it performs, the life of the event
// maps and of finished and progressing requests, the order of their
// events, and that game code in the events runs with neither "HttpMutex"
// nor "DsMutex" held.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Async/HttpRequest.h"
#include "Platform/Mutex.h"
#include "Run/EventLogWorld.h"
#include "Run/Run_Async.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"

namespace {

// What a request's callbacks were asked to do and saw.
struct SRequestScript {
    int32_t subtype = 70;
    bool makeMap = true;
    int32_t madeMap = -1;
    int32_t cleanups = 0;
};

int32_t ScriptedProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* map)
{
    auto* script = static_cast<SRequestScript*>(userData);
    if (script->makeMap) *map = script->madeMap = DS_MapCreateFromPairs(1, "kind", 1.0, static_cast<const char*>(nullptr));
    return script->subtype;
}

void ScriptedCleanup(HTTP_REQ_CONTEXT* request) { static_cast<SRequestScript*>(request->userData)->cleanups += 1; }

class AsyncEventTest : public CEventLogWorld {
protected:
    void TearDown() override
    {
        while (HttpRequestList != nullptr) {
            HTTP_REQ_CONTEXT* request = HttpRequestList;
            HttpRequest_Unlink(request);
            delete request;
        }
        CEventLogWorld::TearDown();
    }

    static HTTP_REQ_CONTEXT* NewRequest(SRequestScript* script, int32_t status, bool withProcess = true)
    {
        auto* request = new HTTP_REQ_CONTEXT("http://example.test/file", 0, withProcess ? ScriptedProcess : nullptr,
                                             ScriptedCleanup, script, true);
        request->status = status;
        return request;
    }

    static bool InList(const HTTP_REQ_CONTEXT* request)
    {
        for (const HTTP_REQ_CONTEXT* r = HttpRequestList; r != nullptr; r = r->next)
            if (r == request) return true;
        return false;
    }

    // The handled subtypes 59 to 76 on one object.
    int32_t AddAsyncObject(int32_t unit = kUnitLog)
    {
        const int32_t index = AddLoggingObject({}, unit);
        for (int32_t subtype = 59; subtype <= 76; ++subtype)
            ObjectTable->Find(index)->MakeEvent(EVENT_OTHER, subtype)->code = new CCode(unit, 0);
        Object_BuildEventLists();
        return index;
    }
};

TEST_F(AsyncEventTest, OnlyTheStagesOwnSubtypesArePerformedAndEveryMapIsDestroyed)
{
    const int32_t id = Make(AddAsyncObject(), 0, 0)->id;
    struct SCase {
        int32_t subtype;
        bool performed;
    };
    const SCase cases[] = {{10, false}, {59, false}, {60, true}, {62, true}, {64, true}, {65, false}, {66, false},
                           {67, true},  {68, false}, {69, true}, {72, true}, {75, true}, {76, false}};
    for (const SCase& c : cases) {
        SRequestScript script;
        script.subtype = c.subtype;
        NewRequest(&script, kHttpStatusComplete);
        HandleAsyncEvents();
        const std::vector<SPerformed> expected =
            c.performed ? std::vector<SPerformed>{{id, EVENT_OTHER, c.subtype}} : std::vector<SPerformed>{};
        EXPECT_EQ(TakeLog(), expected) << "subtype " << c.subtype;
        EXPECT_EQ(DS_GetMap(script.madeMap), nullptr) << "subtype " << c.subtype;
        EXPECT_EQ(script.cleanups, 1);
        EXPECT_EQ(HttpRequestList, nullptr);
        EXPECT_EQ(Async_LoadMap, -1);
    }
}

// async_load names the request's map while its event runs.
TEST_F(AsyncEventTest, PostedEventsRunInPostingOrderWithTheirMaps)
{
    const int32_t id = Make(AddAsyncObject(kUnitLogAndAct), 0, 0)->id;
    std::vector<double> seen;
    HandlerAction() = [&](CInstance*) {
        const CDS_Map* map = DS_GetMap(Async_LoadMap);
        ASSERT_NE(map, nullptr);
        seen.push_back(map->FindByName("n")->value.real);
    };
    const int32_t first = DS_MapCreateFromPairs(1, "n", 1.0, static_cast<const char*>(nullptr));
    const int32_t second = DS_MapCreateFromPairs(1, "n", 2.0, static_cast<const char*>(nullptr));
    EXPECT_GE(Async_PostEvent(first, 75), 0);
    EXPECT_GE(Async_PostEvent(second, 69), 0);
    HandleAsyncEvents();
    EXPECT_EQ(TakeLog(), (std::vector<SPerformed>{{id, EVENT_OTHER, 75}, {id, EVENT_OTHER, 69}}));
    EXPECT_EQ(seen, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(DS_GetMap(first), nullptr);
    EXPECT_EQ(DS_GetMap(second), nullptr);
}

// A handler that posts a new event from every event does not hold the
// frame: the stage stops after a bounded number of passes and the last
// posted event waits in the list for the next frame.
TEST_F(AsyncEventTest, EventsPostedByEveryHandlerDoNotHoldTheFrame)
{
    Make(AddAsyncObject(kUnitLogAndAct), 0, 0);
    HandlerAction() = [](CInstance*) {
        Async_PostEvent(DS_MapCreateFromPairs(1, "n", 1.0, static_cast<const char*>(nullptr)), 75);
    };
    Async_PostEvent(DS_MapCreateFromPairs(1, "n", 0.0, static_cast<const char*>(nullptr)), 75);
    HandleAsyncEvents();
    EXPECT_EQ(TakeLog().size(), 64u);
    ASSERT_NE(HttpRequestList, nullptr);
    EXPECT_EQ(HttpRequestList->next, nullptr);
    HandlerAction() = [](CInstance*) {};
    HandleAsyncEvents();
    EXPECT_EQ(TakeLog().size(), 1u);
    EXPECT_EQ(HttpRequestList, nullptr);
}

TEST_F(AsyncEventTest, RequestsWithoutProcessCallbackGiveNoEvent)
{
    Make(AddAsyncObject(), 0, 0);
    SRequestScript finished;
    SRequestScript receiving;
    NewRequest(&finished, kHttpStatusComplete, false);
    HTTP_REQ_CONTEXT* progress = NewRequest(&receiving, kHttpStatusReceiving, false);
    HandleAsyncEvents();
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_EQ(finished.cleanups, 1) << "a finished request is still cleaned up and removed";
    EXPECT_EQ(HttpRequestList, progress);
    EXPECT_EQ(progress->next, nullptr);
}

// A request still receiving gets one progress event a frame, also when a
// finished request behind it leaves the list in the same stage; an
// inactive or pending request gets nothing.
TEST_F(AsyncEventTest, ProgressEventsComeOnceAFrameInListOrder)
{
    const int32_t id = Make(AddAsyncObject(kUnitLogAndAct), 0, 0)->id;
    std::vector<std::string> seen;
    HandlerAction() = [&](CInstance*) {
        const CDS_Map* map = DS_GetMap(Async_LoadMap);
        if (Event_CurrentSubtype != 62 || map == nullptr) return;
        seen.push_back(std::to_string(int(map->FindByName("id")->value.real)) + " " + std::to_string(int(map->FindByName("status")->value.real)) +
                       " " + ScriptValue_GetText(&map->FindByName("url")->value) + " " +
                       std::to_string(int(map->FindByName("contentLength")->value.real)) + " " +
                       std::to_string(int(map->FindByName("sizeDownloaded")->value.real)));
    };
    SRequestScript scripts[4];
    HTTP_REQ_CONTEXT* receiving = NewRequest(&scripts[0], kHttpStatusReceiving);
    receiving->received = 300;
    receiving->contentLength = 1000;
    NewRequest(&scripts[1], kHttpStatusComplete);
    NewRequest(&scripts[2], kHttpStatusReceiving)->active = 0;
    NewRequest(&scripts[3], kHttpStatusPending);

    HandleAsyncEvents();
    EXPECT_EQ(TakeLog(), (std::vector<SPerformed>{{id, EVENT_OTHER, 62}, {id, EVENT_OTHER, 70}}));
    const std::string progress = std::to_string(receiving->id) + " 1 http://example.test/file 1000 300";
    EXPECT_EQ(seen, std::vector<std::string>{progress});
    EXPECT_TRUE(InList(receiving));
    EXPECT_EQ(Async_LoadMap, -1);

    HandleAsyncEvents();
    EXPECT_EQ(TakeLog(), (std::vector<SPerformed>{{id, EVENT_OTHER, 62}}));
    EXPECT_EQ(scripts[2].cleanups + scripts[3].cleanups, 0);
}

TEST_F(AsyncEventTest, AnInstanceCreatedInAnAsyncEventDoesNotReceiveIt)
{
    const int32_t object = AddAsyncObject(kUnitLogAndAct);
    const int32_t id = Make(object, 0, 0)->id;
    HandlerAction() = [&](CInstance* self) { Make(self->object_index, 0, 0); };
    SRequestScript script;
    NewRequest(&script, kHttpStatusComplete);
    HandleAsyncEvents();
    EXPECT_EQ(TakeLog(), (std::vector<SPerformed>{{id, EVENT_OTHER, 70}}));
}

// A worker completes a request while the event runs; the handler waits for
// it. Were either lock held through the event, the worker would block and
// the wait would run out. The request it completed is reported in the same
// stage.
TEST_F(AsyncEventTest, GameCodeRunsWithTheLocksReleased)
{
    const int32_t id = Make(AddAsyncObject(kUnitLogAndAct), 0, 0)->id;
    SRequestScript first;
    SRequestScript second;
    second.subtype = 63;
    NewRequest(&first, kHttpStatusComplete);
    HTTP_REQ_CONTEXT* later = NewRequest(&second, kHttpStatusPending);
    // Kept outside the handler: a held lock would otherwise also hang the
    // future's destructor inside the event.
    std::future<void> worker;
    bool workerDone = false;
    HandlerAction() = [&](CInstance*) {
        if (Event_CurrentSubtype != 70) return;
        worker = std::async(std::launch::async, [later] {
            MutexScope httpLock(HttpMutex_Get());
            DS_LockMutex();
            later->status = kHttpStatusComplete;
            DS_UnlockMutex();
        });
        workerDone = worker.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    };
    HandleAsyncEvents();
    EXPECT_TRUE(workerDone);
    EXPECT_EQ(TakeLog(), (std::vector<SPerformed>{{id, EVENT_OTHER, 70}, {id, EVENT_OTHER, 63}}));
    EXPECT_EQ(HttpRequestList, nullptr);
}

}  // namespace
