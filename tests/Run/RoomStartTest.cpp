// Room start and end, game start and end: the order of the creation
// events in a new room, persistent rooms and persistent instances carried
// between rooms, room changes requested while a room starts or ends, the
// extensions' initialisation failing, the headless exit, and repeated
// game restarts.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/ErrorTestSupport.h"
#include "Extension/Extension_Main.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Option/Options.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Main.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Command.h"
#include "Run/Run_Step.h"
#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "support/DataFileWriter.h"
#include "support/ExtensionChunkWriter.h"

namespace {

// ------------------------------------------------------- compiled units ---
// Each unit appends "<label> <self id>" to the trace, then runs its hook.

constexpr int32_t kUnitCount = 64;

struct SUnit {
    std::string label;
    std::function<void(CInstance*)> hook;
};

std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

std::array<SUnit, kUnitCount>& Units()
{
    static std::array<SUnit, kUnitCount> units;
    return units;
}

template <int32_t N>
void RunUnit(CInstance* self, CInstance*)
{
    const SUnit& unit = Units()[N];
    Trace().push_back(unit.label + " " + std::to_string(self != nullptr ? self->id : -1));
    if (unit.hook) unit.hook(self);
}

template <size_t... N>
constexpr std::array<SCompiledFunction, sizeof...(N)> MakeUnitTable(std::index_sequence<N...>)
{
    return {SCompiledFunction{"lcl_room_unit", RunUnit<int32_t(N)>}...};
}

const std::array<SCompiledFunction, kUnitCount> kUnitTable = MakeUnitTable(std::make_index_sequence<kUnitCount>());

void RecordHeadlessExit() { Trace().push_back("headless exit"); }

// The events every fixture object reports, with their labels.
struct SReportedEvent {
    int32_t type;
    int32_t subtype;
    const char* label;
};

const SReportedEvent kReportedEvents[] = {
    {EVENT_PRE_CREATE, 0, "PreCreate"}, {EVENT_CREATE, 0, "Create"},   {EVENT_OTHER, 2, "GameStart"},
    {EVENT_OTHER, 3, "GameEnd"},        {EVENT_OTHER, 4, "RoomStart"}, {EVENT_OTHER, 5, "RoomEnd"},
    {EVENT_CLEAN_UP, 0, "CleanUp"},
};

class RoomStartTest : public testing::Test {
protected:
    void SetUp() override
    {
        Code_CompiledFunctions = SCompiledFunctionTable{kUnitTable.data(), kUnitCount};
        Trace().clear();
        for (SUnit& unit : Units()) unit = SUnit{};
        m_headless = Runner_Headless;
        m_exit = Run_HeadlessExit;
        Runner_Headless = false;
        Run_HeadlessExit = RecordHeadlessExit;
    }
    void TearDown() override
    {
        RoomArray_SetLength(0);
        Run_FreeCarriedInstances();
        Run_CurrentRoom = nullptr;
        Object_FreeEventLists();
        Extension_Reset();
        Runner_Headless = m_headless;
        Run_HeadlessExit = m_exit;
    }

    int32_t NewUnit(const std::string& label, std::function<void(CInstance*)> hook = {})
    {
        EXPECT_LT(m_units, kUnitCount);
        Units()[size_t(m_units)] = SUnit{label, std::move(hook)};
        return m_units++;
    }
    // A code-entry place for rooms to store.
    int32_t CodePlace(const std::string& label, std::function<void(CInstance*)> hook = {})
    {
        return Code_CreateEntry(NewUnit(label, std::move(hook)), 0);
    }
    // An object reporting every event of kReportedEvents as "<name>.<event>".
    int32_t AddObject(const std::string& name, uint32_t flags = kObjectFlagVisible, int32_t depth = 0)
    {
        const int32_t object = CRoomTestGuard::AddObject(depth, flags);
        for (const SReportedEvent& e : kReportedEvents) On(object, e.type, e.subtype, name + "." + e.label);
        return object;
    }
    // Replaces the object's handler for the event.
    void On(int32_t object, int32_t type, int32_t subtype, const std::string& label,
            std::function<void(CInstance*)> hook = {})
    {
        CEvent* event = Object_Get(object)->MakeEvent(type, subtype);
        delete event->code;
        event->code = new CCode(NewUnit(label, std::move(hook)), 0);
    }
    static int32_t AddRoom(bool persistent = false)
    {
        const int32_t room = Room_Add();
        Room_Get(room)->persistent = persistent;
        return room;
    }
    // Places an instance in the room's definition; answers its id.
    static int32_t Place(int32_t room, int32_t object, float x = 0.0f, float y = 0.0f)
    {
        return Room_Get(room)->AddInstanceRecord(object, x, y);
    }
    static SRoomInstanceRecord& LastRecord(int32_t room)
    {
        CRoom* definition = Room_Get(room);
        return definition->placedInstances.records[definition->placedInstances.count - 1];
    }
    static void SetRoomOrder(const std::vector<int32_t>& order)
    {
        MemoryManager_Free(GeneralInfo.roomOrder);
        GeneralInfo.roomOrder =
            static_cast<int32_t*>(MemoryManager_Alloc(order.size() * sizeof(int32_t), __FILE__, __LINE__, false));
        for (size_t i = 0; i < order.size(); ++i) GeneralInfo.roomOrder[i] = order[i];
        GeneralInfo.roomOrderCount = int32_t(order.size());
    }
    static std::string Entry(const std::string& label, int32_t id) { return label + " " + std::to_string(id); }
    // The trace since the last call.
    std::vector<std::string> TakeTrace()
    {
        std::vector<std::string> taken;
        taken.swap(Trace());
        return taken;
    }

    CErrorStateGuard m_errors;
    CRoomTestGuard m_rooms;
    int32_t m_units = 0;
    bool m_headless = false;
    TRunHeadlessExit m_exit = nullptr;
};

using Lines = std::vector<std::string>;

// ------------------------------------------------------------ new rooms ---

TEST_F(RoomStartTest, NewRoomRunsCreationEventsInPlacementOrderThenGameStartRoomCodeAndRoomStart)
{
    const int32_t a = AddObject("A");
    const int32_t first = AddRoom();
    const int32_t second = AddRoom();
    const int32_t one = Place(first, a);
    LastRecord(first).preCreateCode = CodePlace("pre");
    LastRecord(first).creationCode = CodePlace("code");
    const int32_t two = Place(first, a);
    Room_Get(first)->creationCode = Code_GetEntry(CodePlace("room"));
    const int32_t three = Place(second, a);
    SetRoomOrder({first, second});

    StartGame();
    // Without the collector the room code runs on a scratch instance with id 0.
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.PreCreate", one), Entry("pre", one), Entry("A.Create", one),
                                  Entry("code", one), Entry("A.PreCreate", two), Entry("A.Create", two),
                                  Entry("A.GameStart", one), Entry("A.GameStart", two), Entry("room", 0),
                                  Entry("A.RoomStart", one), Entry("A.RoomStart", two)}));
    ASSERT_NE(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_CurrentRoomIndex, first);
    EXPECT_EQ(Run_CurrentRoom->placed.count, 0);
    EXPECT_EQ(ActiveIds(*Run_CurrentRoom), (std::vector<int32_t>{one, two}));

    // Game Start belongs to the first room only.
    SwitchRoom(second);
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.RoomEnd", one), Entry("A.RoomEnd", two), Entry("A.PreCreate", three),
                                  Entry("A.Create", three), Entry("A.RoomStart", three)}));
    EXPECT_EQ(Run_CurrentRoomIndex, second);
    EXPECT_EQ(Run_Rooms[first], nullptr);
    EXPECT_EQ(InstanceIdMap.Find(one), nullptr);
    EXPECT_EQ(Object_Get(a)->ownInstances.count, 1);
    EXPECT_TRUE(Run_CurrentRoom->Validate());
}

// An instance destroyed by an earlier instance's Create gets no creation
// events and no creation code, and is gone once the room has started.
TEST_F(RoomStartTest, InstanceDestroyedByAnEarlierCreateGetsNoCreationEvents)
{
    const int32_t a = AddObject("A");
    const int32_t b = AddObject("B");
    const int32_t room = AddRoom();
    const int32_t killer = Place(room, a);
    const int32_t victim = Place(room, b);
    LastRecord(room).creationCode = CodePlace("victim code");
    const int32_t after = Place(room, b);
    On(a, EVENT_CREATE, 0, "A.Create", [victim](CInstance*) {
        CInstance* target = InstanceIdMap.Find(victim);
        ASSERT_NE(target, nullptr);
        target->marked = true;
        ++Room_DestroyedThisStage;
    });
    SetRoomOrder({room});

    StartGame();
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.PreCreate", killer), Entry("A.Create", killer), Entry("B.PreCreate", after),
                                  Entry("B.Create", after), Entry("A.GameStart", killer), Entry("B.GameStart", after),
                                  Entry("A.RoomStart", killer), Entry("B.RoomStart", after)}));
    EXPECT_EQ(InstanceIdMap.Find(victim), nullptr);
    EXPECT_EQ(ActiveIds(*Run_CurrentRoom), (std::vector<int32_t>{killer, after}));
}

// -------------------------------------------------------- persistence ---

TEST_F(RoomStartTest, PersistentRoomKeepsItsInstancesAndOnlyRunsRoomStartWhenEnteredAgain)
{
    const int32_t a = AddObject("A");
    const int32_t p = AddObject("P");
    const int32_t plain = AddRoom();
    const int32_t kept = AddRoom(true);
    const int32_t visitor = Place(plain, a);
    const int32_t resident = Place(kept, p, 10.0f, 20.0f);
    SetRoomOrder({plain, kept});

    StartGame();
    SwitchRoom(kept);
    CInstance* instance = InstanceIdMap.Find(resident);
    ASSERT_NE(instance, nullptr);
    instance->SetPosition(77.0f, 88.0f);
    instance->SetAlarm(3, 9);
    TakeTrace();

    SwitchRoom(plain);
    // Away, the kept room's instances are in no object list and not in the
    // id map, but the copy holds them.
    ASSERT_NE(Run_Rooms[kept], nullptr);
    EXPECT_EQ(InstanceIdMap.Find(resident), nullptr);
    EXPECT_EQ(Object_Get(p)->ownInstances.count, 0);
    EXPECT_EQ(Run_Rooms[kept]->activeInstances.count, 1);

    SwitchRoom(kept);
    EXPECT_EQ(TakeTrace(), (Lines{Entry("P.RoomEnd", resident), Entry("A.PreCreate", visitor), Entry("A.Create", visitor),
                                  Entry("A.RoomStart", visitor), Entry("A.RoomEnd", visitor),
                                  Entry("P.RoomStart", resident)}));
    EXPECT_EQ(InstanceIdMap.Find(resident), instance);
    EXPECT_EQ(instance->x, 77.0f);
    EXPECT_EQ(instance->y, 88.0f);
    EXPECT_EQ(instance->GetAlarm(3), 9);
    EXPECT_EQ(Object_Get(p)->ownInstances.count, 1);
    EXPECT_EQ(Run_CurrentRoom, Run_Rooms[kept]);
    EXPECT_TRUE(Run_CurrentRoom->Validate());
}

// Instances whose activation changes during the Room End of a persistent
// room (the queue is dropped with the room) leave and rejoin the object
// lists and the id map with the room, each exactly once, and are gone
// from both once destroyed.
TEST_F(RoomStartTest, ActivationChangedAtRoomEndOfAPersistentRoomKeepsEachInstanceListedOnce)
{
    const int32_t p = AddObject("P");
    const int32_t plain = AddRoom();
    const int32_t kept = AddRoom(true);
    const int32_t sleeper = Place(kept, p);
    const int32_t waker = Place(kept, p);
    // The active one goes to sleep at Room End and wakes the other.
    On(p, EVENT_OTHER, 5, "P.RoomEnd", [sleeper, waker](CInstance* self) {
        Run_QueueInstance(&Run_PendingActivations, self);
        self->SetDeactivated(true);
        CInstance* other = InstanceIdMap.Find(self->id == sleeper ? waker : sleeper);
        Run_QueueInstance(&Run_PendingActivations, other);
        other->SetDeactivated(false);
    });
    SetRoomOrder({kept, plain});
    StartGame();
    InstanceIdMap.Find(waker)->SetDeactivated(true);
    Run_CurrentRoom->UpdateActivation();
    const auto idEntries = [](int32_t id) {
        int32_t entries = 0;
        InstanceIdMap.ForEach([&](int32_t key, CInstance*) { entries += key == id ? 1 : 0; });
        return entries;
    };

    for (int visit = 0; visit < 2; ++visit) {
        SCOPED_TRACE(visit);
        SwitchRoom(plain);
        EXPECT_TRUE(Run_ValidateRooms());
        EXPECT_EQ(idEntries(sleeper), 0);
        EXPECT_EQ(idEntries(waker), 0);
        EXPECT_EQ(Object_Get(p)->ownInstances.count, 0);
        SwitchRoom(kept);
        EXPECT_TRUE(Run_ValidateRooms());
        EXPECT_EQ(idEntries(sleeper), 1);
        EXPECT_EQ(idEntries(waker), 1);
        EXPECT_LE(Object_Get(p)->ownInstances.count, 2);
        // The dropped queue's changes take effect with the next update.
        Run_CurrentRoom->UpdateActivation();
        EXPECT_TRUE(Run_ValidateRooms());
        EXPECT_EQ(Object_Get(p)->ownInstances.count, int32_t(!InstanceIdMap.Find(sleeper)->deactivated) +
                                                          int32_t(!InstanceIdMap.Find(waker)->deactivated));
    }
    // Destroyed with the room, they leave nothing behind.
    EndGame();
    EXPECT_EQ(InstanceIdMap.Count(), 0);
    EXPECT_EQ(Object_Get(p)->ownInstances.count, 0);
}

// A persistent instance takes over the placed instance with its id in the
// next room (no creation events there) and is entered as a new instance
// where nothing has its id.
TEST_F(RoomStartTest, PersistentInstanceReplacesThePlacedInstanceWithItsIdOrJoinsTheRoom)
{
    const int32_t a = AddObject("A");
    const int32_t q = AddObject("Q", kObjectFlagVisible | kObjectFlagPersistent);
    const int32_t start = AddRoom();
    const int32_t next = AddRoom();
    const int32_t empty = AddRoom();
    const int32_t carried = Place(start, q, 5.0f, 6.0f);
    const int32_t other = Place(next, a);
    Place(next, a);
    LastRecord(next).id = carried;
    LastRecord(next).creationCode = CodePlace("replaced code");
    SetRoomOrder({start, next, empty});

    StartGame();
    InstanceIdMap.Find(carried)->SetPosition(55.0f, 66.0f);
    TakeTrace();

    SwitchRoom(next);
    EXPECT_EQ(TakeTrace(), (Lines{Entry("Q.RoomEnd", carried), Entry("A.PreCreate", other), Entry("A.Create", other),
                                  Entry("A.RoomStart", other), Entry("Q.RoomStart", carried)}));
    CInstance* instance = InstanceIdMap.Find(carried);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->object_index, q);
    EXPECT_EQ(instance->x, 55.0f);
    EXPECT_TRUE(instance->persistent);
    EXPECT_EQ(ActiveIds(*Run_CurrentRoom), (std::vector<int32_t>{other, carried}));
    EXPECT_EQ(Object_Get(a)->ownInstances.count, 1);
    EXPECT_EQ(Object_Get(q)->ownInstances.count, 1);
    EXPECT_EQ(Run_CarriedCount, 0);
    EXPECT_EQ(Run_CarriedInstances, nullptr);

    SwitchRoom(empty);
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.RoomEnd", other), Entry("Q.RoomEnd", carried), Entry("Q.RoomStart", carried)}));
    instance = InstanceIdMap.Find(carried);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->x, 55.0f);
    EXPECT_EQ(ActiveIds(*Run_CurrentRoom), (std::vector<int32_t>{carried}));
    EXPECT_EQ(Object_Get(q)->ownInstances.count, 1);
    EXPECT_TRUE(Run_CurrentRoom->Validate());
}

// ------------------------------------------------------- room changes ---

// A change requested while the first room starts is followed at once; one
// requested while another room starts stays pending for the main loop.
TEST_F(RoomStartTest, RoomChangeRequestedWhileARoomStarts)
{
    const int32_t a = AddObject("A");
    const int32_t b = AddObject("B");
    const int32_t first = AddRoom();
    const int32_t second = AddRoom();
    const int32_t third = AddRoom();
    Place(first, a);
    const int32_t arrival = Place(second, b);
    On(a, EVENT_CREATE, 0, "A.Create", [second](CInstance*) { Run_PendingRoom = second; });
    On(b, EVENT_CREATE, 0, "B.Create", [third](CInstance*) { Run_PendingRoom = third; });
    SetRoomOrder({first, second, third});

    StartGame();
    EXPECT_EQ(Run_CurrentRoomIndex, second);
    EXPECT_EQ(Run_PendingRoom, third);
    EXPECT_EQ(ActiveIds(*Run_CurrentRoom), (std::vector<int32_t>{arrival}));
    EXPECT_EQ(Run_Rooms[first], nullptr);
    const Lines trace = TakeTrace();
    EXPECT_EQ(trace.back(), Entry("B.Create", arrival));
    for (const std::string& line : trace) EXPECT_EQ(line.find("GameStart"), std::string::npos) << line;
}

// The code pending when the room ends is put back after Room End, whatever
// Room End requested; Room End runs even though a change is pending.
TEST_F(RoomStartTest, CodePendingWhenTheRoomEndsIsRestoredAfterRoomEnd)
{
    const int32_t a = AddObject("A");
    const int32_t room = AddRoom();
    const int32_t id = Place(room, a);
    On(a, EVENT_OTHER, 5, "A.RoomEnd", [](CInstance*) { Run_PendingRoom = 0; });
    SetRoomOrder({room});
    StartGame();
    TakeTrace();

    Run_PendingRoom = kRoomChangeEndGame;
    EndRoom(false);
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.RoomEnd", id)}));
    EXPECT_EQ(Run_PendingRoom, kRoomChangeEndGame);
    EXPECT_EQ(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_PendingActivations.count, 0);
}

// ------------------------------------------------------ game start, end ---

TEST_F(RoomStartTest, GameEndGivesPersistentInstancesCleanUpBeforeEveryoneGetsGameEnd)
{
    const int32_t a = AddObject("A", kObjectFlagVisible, 0);
    const int32_t p = AddObject("P", kObjectFlagVisible | kObjectFlagPersistent, 10);
    const int32_t room = AddRoom();
    const int32_t plain = Place(room, a);
    const int32_t persistent = Place(room, p);
    SetRoomOrder({room});
    StartGame();
    TakeTrace();

    EndGame();
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.RoomEnd", plain), Entry("P.RoomEnd", persistent),
                                  Entry("P.CleanUp", persistent), Entry("A.GameEnd", plain),
                                  Entry("P.GameEnd", persistent)}));
    EXPECT_EQ(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_RoomsLength, 0);
    EXPECT_EQ(Run_Rooms, nullptr);
    EXPECT_EQ(InstanceIdMap.Count(), 0);
    // The persistent instance waits as a copy until the next game starts.
    EXPECT_EQ(Run_CarriedCount, 1);
}

// The carried list starts at 10 and grows to the count plus 6 when full.
TEST_F(RoomStartTest, CarriedListGrowsByCountPlusSix)
{
    const int32_t p = AddObject("P", kObjectFlagVisible | kObjectFlagPersistent);
    const int32_t room = AddRoom();
    for (int32_t i = 0; i < 11; ++i) Place(room, p);
    SetRoomOrder({room});
    StartGame();

    EndRoom(false);
    EXPECT_EQ(Run_CarriedCount, 11);
    EXPECT_EQ(Run_CarriedCapacity, 16);
    EXPECT_EQ(InstanceIdMap.Count(), 0);
}

// Shrinking the room array deletes the copies that lose their slot; growing
// keeps the ones that stay.
TEST_F(RoomStartTest, RoomArrayShrinkDeletesCopiesBeyondTheNewLength)
{
    const int32_t a = AddObject("A");
    const int32_t first = AddRoom();
    const int32_t kept = AddRoom(true);
    Place(kept, a);
    SetRoomOrder({first, kept});
    StartGame();
    SwitchRoom(kept);
    SwitchRoom(first);
    ASSERT_NE(Run_Rooms[kept], nullptr);
    CRoom* current = Run_Rooms[first];

    const int64_t blocks = MemoryManager_BlockCount();
    RoomArray_SetLength(1);
    EXPECT_EQ(Run_RoomsLength, 1);
    EXPECT_LT(MemoryManager_BlockCount(), blocks);
    RoomArray_SetLength(4);
    EXPECT_EQ(Run_Rooms[first], current);
    for (int32_t i = 1; i < 4; ++i) EXPECT_EQ(Run_Rooms[i], nullptr) << i;
}

TEST_F(RoomStartTest, FailingExtensionInitialisationLeavesTheGameWithoutARoom)
{
    AddObject("A");
    const int32_t room = AddRoom();
    Place(room, 0);
    SetRoomOrder({room});
    SWrittenExtensionFile file;
    file.fileName = "missing.so";
    file.initFunction = "missing_init";
    SWrittenExtensionPackage package;
    package.text1 = "Pkg";
    package.files = {file};
    CDataFileWriter writer;
    writer.AddChunk("EXTN", ExtensionChunk_Write({package}));
    std::vector<uint8_t> bytes = writer.Build();
    uint8_t* image = GameDataImage;
    const uint32_t imageSize = GameDataImageSize;
    GameDataImage = bytes.data();
    GameDataImageSize = uint32_t(bytes.size());
    ASSERT_TRUE(Extension_Load(bytes.data() + 16, uint32_t(bytes.size() - 16), bytes.data()));
    GameDataImage = image;
    GameDataImageSize = imageSize;

    StartGame();
    EXPECT_EQ(Run_CurrentRoom, nullptr);
    EXPECT_EQ(Run_RoomsLength, 0);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_STREQ(ScriptValue_GetText(Error_LastError()), "Could not locate initialization function missing_init");
}

TEST_F(RoomStartTest, HeadlessExitComesRightAfterTheFirstRoomCreationCode)
{
    const int32_t a = AddObject("A");
    const int32_t room = AddRoom();
    const int32_t id = Place(room, a);
    Room_Get(room)->creationCode = Code_GetEntry(CodePlace("room"));
    SetRoomOrder({room});
    Runner_Headless = true;

    StartGame();
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.PreCreate", id), Entry("A.Create", id), Entry("A.GameStart", id),
                                  Entry("room", 0), "headless exit", Entry("A.RoomStart", id)}));
}

TEST_F(RoomStartTest, HeadlessExitAlsoEndsARoomWithoutCreationCode)
{
    const int32_t a = AddObject("A");
    const int32_t room = AddRoom();
    const int32_t id = Place(room, a);
    SetRoomOrder({room});
    Runner_Headless = true;

    StartGame();
    EXPECT_EQ(TakeTrace(), (Lines{Entry("A.PreCreate", id), Entry("A.Create", id), Entry("A.GameStart", id),
                                  "headless exit", Entry("A.RoomStart", id)}));
}

// A newer-format game starts drawing in the options' colour, or in opaque
// white when the options name none.
TEST_F(RoomStartTest, NewerGamesStartWithTheOptionsDrawColourOrWhite)
{
    SetRoomOrder({AddRoom()});
    const bool newFormat = Run_NewFormat;
    const SGameOptions options = Options;
    Run_NewFormat = true;
    const struct {
        bool given;
        uint32_t colour;
        uint32_t expected;
    } cases[] = {{false, 0, 0xFFFFFFFFu}, {true, 0xFF123456u, 0xFF123456u}};
    for (const auto& c : cases) {
        Options.drawColourGiven = c.given;
        Options.drawColour = c.colour;
        StartGame();
        EXPECT_EQ(Graphics_GetDrawColour(), c.expected) << c.given;
        EndGame();
    }
    Options = options;
    Run_NewFormat = newFormat;
    TakeTrace();
}

// Restarting ends the game and starts it again; persistent instances and a
// persistent room from the last game must leave nothing behind.
TEST_F(RoomStartTest, RepeatedRestartsStartEachGameFromNewRoomCopies)
{
    const int32_t a = AddObject("A");
    const int32_t p = AddObject("P", kObjectFlagVisible | kObjectFlagPersistent);
    const int32_t first = AddRoom();
    const int32_t kept = AddRoom(true);
    const int32_t traveller = Place(first, p);
    const int32_t resident = Place(kept, a);
    SetRoomOrder({first, kept});

    // Header blocks held after each game ends: the same from the second
    // game on, or some game leaks what the next one does not reuse.
    std::vector<int64_t> blocksAfterGame;
    for (int32_t game = 0; game < 4; ++game) {
        StartGame();
        SwitchRoom(kept);
        SwitchRoom(first);
        SwitchRoom(kept);
        ASSERT_NE(InstanceIdMap.Find(traveller), nullptr) << game;
        ASSERT_NE(InstanceIdMap.Find(resident), nullptr) << game;
        EXPECT_EQ(Run_CurrentRoom->activeInstances.count, 2) << game;
        EXPECT_TRUE(Run_CurrentRoom->Validate()) << game;
        const Lines trace = TakeTrace();
        // Every game creates the traveller and the resident once.
        int32_t creates = 0;
        for (const std::string& line : trace) creates += line.find(".Create ") != std::string::npos ? 1 : 0;
        EXPECT_EQ(creates, 2) << game;
        EndGame();
        EXPECT_EQ(InstanceIdMap.Count(), 0) << game;
        blocksAfterGame.push_back(MemoryManager_BlockCount());
    }
    EXPECT_EQ(blocksAfterGame[2], blocksAfterGame[1]);
    EXPECT_EQ(blocksAfterGame[3], blocksAfterGame[1]);
}

} // namespace
