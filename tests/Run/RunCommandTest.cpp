// Run commands: creating, destroying and changing instances with their
// events, room-change requests and their fatal errors, the sprite command,
// the game-wide values, and the screen save with its PNG writer.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Code/ErrorTestSupport.h"
#include "Graphics/Graphics_Support.h"
#include "Option/Options.h"
#include "Platform/PlatformPaths.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Draw.h"
#include "Run/Run_Command.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/Oracle.h"

namespace {

// What a handler saw: its unit, the event type, self and other.
struct SEventRun {
    // Index of the handler in kUnits, the same number that AddObject hands to CCode.
    int32_t unit;
    // Copied from Event_CurrentType while the handler runs, so a unit bound to several events
    // still shows which one called it.
    int32_t type;
    int32_t self;
    // The id of other, or -1 when the handler got none. The events expected in these tests pass
    // the instance itself as other.
    int32_t other;
    // Lets EXPECT_EQ compare whole vectors, so a missing, repeated or reordered event fails a test
    // just as a wrong id does.
    bool operator==(const SEventRun&) const = default;
};

std::vector<SEventRun>& EventRuns()
{
    // Outlives each fixture, so SetUp empties it; a test also clears it midway to drop the events
    // of its own preparation.
    static std::vector<SEventRun> runs;
    return runs;
}

// A handler receives only self and other and cannot tell which unit it is, so the number is baked
// in as a template argument, giving one function per unit.
template <int32_t Unit>
void RecordEvent(CInstance* self, CInstance* other)
{
    EventRuns().push_back(SEventRun{Unit, Event_CurrentType, self->id, other != nullptr ? other->id : -1});
}

// A Destroy handler that destroys its own instance again.
constexpr int32_t kUnitDestroySelf = 4;

// Recorded before the nested destroy, so a second run of the Destroy event would show as a second
// entry. The nested call comes while the outer Command_DestroyInstance is still at work; if it ran
// the event again, the two would call each other without end.
void DestroySelf(CInstance* self, CInstance* other)
{
    RecordEvent<kUnitDestroySelf>(self, other);
    Command_DestroyInstance(self);
}

// The position in this table is the unit number, so DestroySelf has to stay at index 4 to match
// kUnitDestroySelf.
const SCompiledFunction kUnits[] = {
    {"lcl_unit_0", RecordEvent<0>}, {"lcl_unit_1", RecordEvent<1>},     {"lcl_unit_2", RecordEvent<2>},
    {"lcl_unit_3", RecordEvent<3>}, {"lcl_unit_destroy_self", DestroySelf},
};

// A running room with the recording units bound; objects get handlers from
// the units.
class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reports go to the consoles only: an error panel would answer
        // abort and turn every error fatal.
        Runner_ShowErrors = false;
        Code_CompiledFunctions = SCompiledFunctionTable{kUnits, int32_t(std::size(kUnits))};
        Sprite_Init();
        // Instance ids start where a game's do, above every object index.
        Room_SetLastInstanceId(100000);
        EventRuns().clear();
        // The room was built with the fixture; from here on the commands create their instances in
        // it, which is why the tests count m_room->activeInstances.
        Run_CurrentRoom = m_room.get();
    }
    void TearDown() override
    {
        // Freed here and not left to the fixture's destructor, which runs after TearDown: the room
        // and its instances must be gone before Sprite_Init is called again.
        m_room.reset();
        Sprite_Init();
    }

    // An object with a 10 x 10 box sprite and a handler per listed event.
    static int32_t AddObject(std::initializer_list<std::pair<int32_t, int32_t>> handlers)
    {
        const int32_t index = CRoomTestGuard::AddObject(0);
        const int32_t sprite = Sprite_CreateEmpty();
        // The box's edges are inclusive: 0 to 9 covers 10 pixels. An instance at x = 20 is hit at
        // 29 and missed at 30.
        Sprite_Get(sprite)->bbox = tagZQRECT{0, 0, 9, 9};
        Sprite_Get(sprite)->width = Sprite_Get(sprite)->height = 10;
        Sprite_Get(sprite)->frameCount = 1;
        Object_Get(index)->sprite = sprite;
        // Each pair is an event type and a unit number. The subtype is fixed at 0, so only events
        // of subtype 0 can be given a handler this way.
        for (auto [type, unit] : handlers) Object_Get(index)->MakeEvent(type, 0)->code = new CCode(unit, 0);
        return index;
    }

    // Declared before m_room, so the guards are set up before the room is built and outlast it,
    // members being destroyed in reverse order.
    CRoomTestGuard m_guard;
    CErrorStateGuard m_errors;
    std::unique_ptr<CRoom> m_room{new CRoom()};
};

// ======================================================== creation ===

TEST_F(RunCommandTest, CreationPerformsPreCreateThenCreateOnTheNewInstance)
{
    // Create is listed before Pre Create on purpose: the order of the recorded events has to come
    // from the command, not from the order of binding. The Destroy handler must stay silent.
    const int32_t object = AddObject({{EVENT_CREATE, 1}, {EVENT_PRE_CREATE, 0}, {EVENT_DESTROY, 2}});
    CInstance* plain = Command_CreateInstance(object, 5.0f, 6.0f);
    // The object's own depth is 0, so a depth of -30 can only come from the argument.
    CInstance* deep = Command_CreateInstanceAtDepth(object, -30, 1.0f, 2.0f);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(plain->x, 5.0f);
    EXPECT_EQ(plain->y, 6.0f);
    EXPECT_EQ(deep->depth, -30.0f);
    const std::vector<SEventRun> expected = {
        {0, EVENT_PRE_CREATE, plain->id, plain->id},
        {1, EVENT_CREATE, plain->id, plain->id},
        {0, EVENT_PRE_CREATE, deep->id, deep->id},
        {1, EVENT_CREATE, deep->id, deep->id},
    };
    EXPECT_EQ(EventRuns(), expected);
    EXPECT_EQ(m_room->activeInstances.count, 2);
}

TEST_F(RunCommandTest, CreatingAMissingObjectReportsAndMakesNothing)
{
    EXPECT_EQ(Command_CreateInstance(9999, 0.0f, 0.0f), nullptr);
    EXPECT_NE(m_errors.LastShown().find("Creating instance for non-existing object: 9999"), std::string::npos)
        << m_errors.LastShown();
    // A negative index is refused in the same way as one past the last object.
    EXPECT_EQ(Command_CreateInstanceAtDepth(-5, 0, 0.0f, 0.0f), nullptr);
    EXPECT_NE(m_errors.LastShown().find("Creating instance for non-existing object: -5"), std::string::npos);
    EXPECT_EQ(m_room->activeInstances.count, 0);
    // A fatal error would have left kRoomChangeQuit here, as the failing cases of
    // RoomRequestsAndTheirFatalErrors show.
    EXPECT_EQ(Run_PendingRoom, kRoomChangeNone) << "not a fatal error";
}

TEST_F(RunCommandTest, CreatingOnALayerThatDoesNotExist)
{
    // The object exists, so the layer alone makes the two calls fail. The call by id is checked in
    // the log, the one by name in the last error's text.
    const int32_t object = AddObject({});
    EXPECT_EQ(Command_CreateInstanceOnLayer(object, 12, 0.0f, 0.0f), nullptr);
    EXPECT_NE(m_errors.Logged().find("Specified layer does not exist\n"), std::string::npos) << m_errors.Logged();
    EXPECT_EQ(Command_CreateInstanceOnNamedLayer(object, "Foreground", 0.0f, 0.0f), nullptr);
    EXPECT_STREQ(Error_GetLastError(), "instance_create_layer :: specified layer \"Foreground\" does not exist");
    EXPECT_EQ(m_room->activeInstances.count, 0);
}

// ===================================================== destruction ===

TEST_F(RunCommandTest, DestroyRunsDestroyAndCleanUpOnceEvenFromItsOwnDestroyEvent)
{
    const int32_t object = AddObject({{EVENT_DESTROY, kUnitDestroySelf}, {EVENT_CLEAN_UP, 3}});
    CInstance* instance = Command_CreateInstance(object, 0.0f, 0.0f);
    ASSERT_NE(instance, nullptr);
    // Three destroy calls reach the instance: this one, the one its Destroy handler makes, and the
    // next line's. Together they must give one Destroy, one Clean Up and a count of 1.
    Command_DestroyInstance(instance);
    Command_DestroyInstance(instance);
    const std::vector<SEventRun> expected = {
        {kUnitDestroySelf, EVENT_DESTROY, instance->id, instance->id},
        {3, EVENT_CLEAN_UP, instance->id, instance->id},
    };
    EXPECT_EQ(EventRuns(), expected);
    EXPECT_TRUE(instance->marked);
    EXPECT_EQ(Room_DestroyedThisStage, 1);
    // Destroying only marks the instance, so its fields could still be read above. This call takes
    // it out of the room, and the pointer must not be used afterwards.
    m_room->RemoveMarkedInstances();
    EXPECT_EQ(m_room->activeInstances.count, 0);
}

TEST_F(RunCommandTest, AtPositionCommandsTakeEveryInstanceUnderThePoint)
{
    const int32_t object = AddObject({{EVENT_DESTROY, 2}});
    const int32_t other = AddObject({{EVENT_CREATE, 1}});
    // With the 10 x 10 boxes, a covers 0 to 9, b 5 to 14 and away 50 to 59 on both axes. The point
    // (7, 7) lies in a and b, the point (55, 55) only in away.
    CInstance* a = Command_CreateInstance(object, 0.0f, 0.0f);
    CInstance* b = Command_CreateInstance(object, 5.0f, 5.0f);
    CInstance* away = Command_CreateInstance(object, 50.0f, 50.0f);
    Command_ChangeAtPosition(other, true, 7.0f, 7.0f);
    EXPECT_EQ(a->object_index, other);
    EXPECT_EQ(b->object_index, other);
    EXPECT_EQ(away->object_index, object);
    // The change ran with events, so the Destroy and Create events of a and b are dropped before
    // destruction is checked.
    EventRuns().clear();

    Command_DestroyAtPosition(55.0f, 55.0f);
    // The instance under the point is already marked, so a second call must not run its Destroy
    // event again.
    Command_DestroyAtPosition(55.0f, 55.0f);
    EXPECT_TRUE(away->marked);
    EXPECT_FALSE(a->marked);
    EXPECT_EQ(EventRuns(), (std::vector<SEventRun>{{2, EVENT_DESTROY, away->id, away->id}}));
}

// ========================================================== change ===

TEST_F(RunCommandTest, ChangeWithAndWithoutEvents)
{
    const int32_t from = AddObject({{EVENT_DESTROY, 0}, {EVENT_CLEAN_UP, 1}, {EVENT_CREATE, 3}});
    const int32_t to = AddObject({{EVENT_PRE_CREATE, 2}, {EVENT_CREATE, 3}});
    for (bool events : {false, true}) {
        SCOPED_TRACE(events);
        CInstance* instance = Command_CreateInstance(from, 0.0f, 0.0f);
        // Creation ran the old object's Create, unit 3, which would otherwise be taken for the new
        // object's.
        EventRuns().clear();
        Command_ChangeInstance(instance, to, events);
        EXPECT_EQ(instance->object_index, to);
        const int32_t id = instance->id;
        // With events, units 0 and 1 are the old object's Destroy and Clean Up and units 2 and 3
        // the new object's Pre Create and Create: the instance leaves its old object fully before
        // it enters the new one.
        const std::vector<SEventRun> expected =
            events ? std::vector<SEventRun>{{0, EVENT_DESTROY, id, id},
                                            {1, EVENT_CLEAN_UP, id, id},
                                            {2, EVENT_PRE_CREATE, id, id},
                                            {3, EVENT_CREATE, id, id}}
                   : std::vector<SEventRun>{};
        EXPECT_EQ(EventRuns(), expected);
        EXPECT_FALSE(instance->marked) << "a change is no destruction";
        EventRuns().clear();
        // In the second pass the change has already run Destroy and Clean Up on this instance. If
        // it still counted as destroyed, this call would do nothing and marked would stay false.
        Command_DestroyInstance(instance);
        EXPECT_TRUE(instance->marked) << "the changed instance can still be destroyed";
        EXPECT_TRUE(EventRuns().empty()) << "its new object has no Destroy event";
    }
}

TEST_F(RunCommandTest, ChangeIntoTheSameOrAMissingObjectChangesNothing)
{
    const int32_t object = AddObject({{EVENT_DESTROY, 0}, {EVENT_CREATE, 1}});
    CInstance* instance = Command_CreateInstance(object, 0.0f, 0.0f);
    EventRuns().clear();
    Command_ChangeInstance(instance, object, true);
    EXPECT_TRUE(EventRuns().empty());
    // Not even the first step of a destruction may have been taken when the object stays the same.
    EXPECT_FALSE(instance->destroyEventsDone);

    Command_ChangeInstance(instance, 777, true);
    EXPECT_NE(m_errors.LastShown().find("Asking to change into non-existing object: 777"), std::string::npos);
    // The instance's box covers (0, 0), so there is something under the point that a wrong change
    // would alter.
    Command_ChangeAtPosition(778, false, 0.0f, 0.0f);
    EXPECT_NE(m_errors.LastShown().find("Asking to change into non-existing object: 778"), std::string::npos);
    EXPECT_EQ(instance->object_index, object);
    EXPECT_TRUE(EventRuns().empty());
}

TEST_F(RunCommandTest, SetSpriteAndPositionMeeting)
{
    const int32_t object = AddObject({});
    CInstance* instance = Command_CreateInstance(object, 20.0f, 20.0f);
    const int32_t sprite = Object_Get(object)->sprite;
    Command_SetSprite(instance, 4242);
    EXPECT_NE(m_errors.LastShown().find("Setting instance to non-existing sprite: 4242"), std::string::npos);
    EXPECT_EQ(instance->sprite_index, sprite);
    const int32_t other = Sprite_CreateEmpty();
    Command_SetSprite(instance, other);
    EXPECT_EQ(instance->sprite_index, other);

    // The empty sprite was never given a box, so the 10 x 10 one is put back before the position
    // checks. At (20, 20) it covers 20 to 29.
    Command_SetSprite(instance, sprite);
    EXPECT_TRUE(Command_PositionMeeting(object, 25.0f, 25.0f));
    EXPECT_TRUE(Command_PositionMeeting(-3, 29.0f, 29.0f));
    EXPECT_TRUE(Command_PositionMeeting(instance->id, 20.0f, 20.0f));
    // Only x is outside, one pixel past the right edge; y = 25 is still within the box.
    EXPECT_FALSE(Command_PositionMeeting(object, 30.0f, 25.0f));
}

// =========================================================== rooms ===

TEST_F(RunCommandTest, RoomRequestsAndTheirFatalErrors)
{
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(Room_Add(), i);
    // Play order 2, 0, 1.
    GeneralInfo.roomOrderCount = 3;
    // Taken from the memory manager because the room order is released with MemoryManager_Free.
    GeneralInfo.roomOrder = static_cast<int32_t*>(MemoryManager_Alloc(3 * sizeof(int32_t), __FILE__, __LINE__, true));
    GeneralInfo.roomOrder[0] = 2;
    GeneralInfo.roomOrder[1] = 0;
    GeneralInfo.roomOrder[2] = 1;

    const struct {
        const char* label;
        int32_t current;
        // A plain function pointer: the lambdas below convert to it only because they capture
        // nothing.
        void (*command)();
        int32_t pending;
        const char* error;  // null: none
    } cases[] = {
        {"next", 2, Command_GotoNextRoom, 0, nullptr},
        {"next from the last", 1, Command_GotoNextRoom, kRoomChangeQuit, "Moving to next room after the last room."},
        {"previous", 1, Command_GotoPreviousRoom, 0, nullptr},
        {"previous from the first", 2, Command_GotoPreviousRoom, kRoomChangeQuit,
         "Moving to previous room before the first room."},
        {"restart", 0, Command_RestartRoom, 0, nullptr},
        {"restart a room that is gone", 7, Command_RestartRoom, kRoomChangeQuit, "Unexisting room number: 7"},
        {"goto", 0, [] { Command_GotoRoom(2); }, 2, nullptr},
        {"goto nowhere", 0, [] { Command_GotoRoom(3); }, kRoomChangeQuit, "Unexisting room number: 3"},
        {"end", 0, Command_EndGame, kRoomChangeEndGame, nullptr},
        {"restart game", 0, Command_RestartGame, kRoomChangeRestartGame, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The failing cases set this flag, and without the reset each later case that expects no
        // error would fail.
        Error_Quitting = false;
        Error_ClearLastError();
        Run_PendingRoom = kRoomChangeNone;
        Run_TransitionKind = 5;
        Run_CurrentRoomIndex = c.current;
        c.command();
        EXPECT_EQ(Run_PendingRoom, c.pending);
        const std::string shown = m_errors.LastShown();
        if (c.error != nullptr) {
            EXPECT_NE(shown.find(c.error), std::string::npos) << shown;
            EXPECT_TRUE(Error_Quitting) << "a fatal error";
        } else {
            EXPECT_FALSE(Error_Quitting);
        }
    }
}

TEST_F(RunCommandTest, SetCurrentRoom)
{
    CRoom other;
    Run_SetCurrentRoom(&other);
    EXPECT_EQ(Run_CurrentRoom, &other);
    // The local room dies at the end of the test, so the pointer must leave it first.
    Run_SetCurrentRoom(m_room.get());
}

// ================================================= game-wide values ===

// A caption record holding one reference, owned by the caller.
RefCountedString* NewCaption(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    RefCountedString* record = value.str;
    // Hands the reference to the caller: with its kind unset, the value no longer counts as
    // holding the string.
    value.kind = KIND_UNSET;
    return record;
}

TEST(RunGameState, ResetAndFree)
{
    // Every value set here differs from the one expected after the reset, so a field the reset
    // forgets shows up.
    Run_Score = 12;
    Run_Lives = 3;
    Run_Health = 4.5;
    Run_ShowScore = false;
    Run_ShowScoreAssigned = Run_ShowLives = Run_ShowHealth = true;
    Run_CursorSprite = 8;
    Run_TransitionKind = 2;
    Run_GameId = 77;
    Run_CaptionScore = NewCaption("Score: ");
    ApplicationSurface.id = 3;
    Run_ResetGameState();
    EXPECT_EQ(Run_Score, 0);
    EXPECT_EQ(Run_Lives, -1);
    EXPECT_EQ(Run_Health, 100.0);
    EXPECT_TRUE(Run_ShowScore);
    EXPECT_FALSE(Run_ShowScoreAssigned || Run_ShowLives || Run_ShowHealth);
    EXPECT_EQ(Run_CursorSprite, -1);
    EXPECT_EQ(Run_TransitionKind, 0);
    EXPECT_EQ(Run_GameId, 0);
    EXPECT_EQ(Run_CaptionScore, nullptr) << "the held reference is released (the leak checker sees it)";
    // The constant is too large for a signed 32-bit integer, hence the cast before comparing.
    EXPECT_EQ(ApplicationSurface.id, int32_t(0xFEEEDEADu));
    EXPECT_EQ(Run_FrameCount, 0);
    EXPECT_TRUE(Run_DrawEnabled);
    EXPECT_FALSE(Run_Running || Run_Paused);

    // Stop frees what the game held: a global object and a data file name
    // of its own, so that the test's neighbours keep theirs.
    ZQObjectBase* const global = GlobalObject;
    ZQObjectBase* const scope = GlobalScope;
    char* const dataPath = GameDataPath;
    // One object stands behind both pointers, and both must be null after the free.
    GlobalObject = GlobalScope = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    // A heap copy, since the game state frees the path; a string literal could not be freed.
    GameDataPath = String_Duplicate("/games/one/game.ios");
    Run_CaptionLives = NewCaption("Lives: ");
    Run_GameId = 9;
    Run_FreeGameState();
    EXPECT_EQ(Run_CaptionLives, nullptr);
    EXPECT_EQ(Run_GameId, 0);
    EXPECT_EQ(GlobalObject, nullptr);
    EXPECT_EQ(GlobalScope, nullptr);
    EXPECT_EQ(GameDataPath, nullptr);
    // The checks above are EXPECTs, which do not end the test, so the saved pointers are put back
    // even when one fails.
    GlobalObject = global;
    GlobalScope = scope;
    GameDataPath = dataPath;
}

// ===================================================== screen save ===

TEST_F(RunCommandTest, SavingTheScreenWithoutAName)
{
    // The cast gives both list elements the same type; a bare nullptr beside "" would not compile
    // here.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        Error_ClearLastError();
        EXPECT_FALSE(Command_SaveScreen(name));
        EXPECT_NE(m_errors.LastShown().find("Trying to save screen to empty image file name."), std::string::npos);
    }
}

// The PNG decoded by PIL: its mode, size and every pixel's bytes.
TEST(WritePng, PixelsSurviveADecoderRoundTrip)
{
    CTempDir game, save;
    ASSERT_TRUE(Platform_SetGameDirectory(game.Path().c_str()));
    ASSERT_TRUE(Platform_SetSaveDirectory(save.Path().c_str()));
    const int32_t width = 5, height = 3;
    std::vector<uint8_t> pixels(size_t(width * height * 4));
    // The bytes wrap at 256 and start 11, 48, 85, 122. As 37 is odd, all 60 differ, so swapped
    // channels, rows or pixels cannot go unnoticed, and alpha varies too.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 11);
    // The test does not create the shots folder itself. The relative name must end up below the
    // save directory, where the file is read back.
    EXPECT_TRUE(write_png_file("shots/one.png", pixels.data(), width, height));
    EXPECT_FALSE(write_png_file("shots/none.png", pixels.data(), 0, height));
    EXPECT_FALSE(write_png_file("/outside/both/folders.png", pixels.data(), width, height));

    const std::string png = ReadWholeFile(save.File("shots/one.png"));
    ASSERT_FALSE(png.empty());
    std::string out;
    ASSERT_TRUE(Oracle_RunPython("import sys\nfrom PIL import Image\n"
                                 "im = Image.open(sys.argv[1])\n"
                                 "print(im.mode, im.size[0], im.size[1])\n"
                                 "print(im.tobytes().hex())\n",
                                 png, &out))
        << out;
    std::string hex;
    // Two lowercase digits per byte, high half first, as Python's hex() writes them: 11 becomes
    // "0b".
    for (uint8_t byte : pixels) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    EXPECT_EQ(out, "RGBA 5 3\n" + hex + "\n");
    // Both temporary folders go away with this test, so the platform code must not go on using
    // them.
    Platform_MarkFoldersStale();
}

} // namespace
