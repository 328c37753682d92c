// The keyboard and mouse stages: which Keyboard, Key Press, Key Release and
// Mouse events each frame performs and in what order, Mouse Enter and
// Leave from the pointer-over state, the gesture step's bookkeeping, and
// the instance query under a point.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "Graphics/Graphics_Window.h"
#include "IO/Gesture.h"
#include "IO/IO_Main.h"
#include "Mac_Runner/ZQGLView.h"
#include "Platform/MemoryManager.h"
#include "Run/EventLogWorld.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Input.h"

namespace {

// The game's view, without a window, turning the events into the input
// module's event side.
ZQGLView View;

// Fixture for these tests. Input goes in as SDL events through View, IO_Update latches it,
// HandleKeyboard or HandleMouse turns the latched state into performed events, and TakeLog hands
// back what was performed. A test therefore queues its input first and then runs a frame,
// comparing the log in exact order.
class InputDispatchTest : public CEventLogWorld {
protected:
    void TearDown() override
    {
        // NoButtonGoesEveryFrameToTheInstancesUnderThePointerOnly clears this global. Left false,
        // it would silence the mouse stage for the tests that run after it.
        WindowVisibleFlag = true;
        CEventLogWorld::TearDown();
    }

    // Just the scancode is filled in, so the test relies on the view translating it:
    // SDL_SCANCODE_A is 4 in SDL, yet the expected event subtype is 65.
    static void Key(SDL_Scancode key, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = key;
        View.handleEvent(event);
    }

    // Sends the button at the position last given to MovePointer, so a click can't contradict
    // where the pointer already is.
    static void Button(uint8_t button, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = button;
        event.button.x = PointerX;
        event.button.y = PointerY;
        View.handleEvent(event);
    }

    // Keeps the position for later Button calls and sets it on the view directly, with no SDL
    // motion event.
    static void MovePointer(int32_t x, int32_t y)
    {
        PointerX = x;
        PointerY = y;
        View.updateMousePos(x, y);
    }

    // One frame of the two input stages, after the input latch.
    static std::vector<SPerformed> KeyboardFrame()
    {
        // The latch has to come before the handler. It turns the input queued since the previous
        // frame into this frame's state and ends the press and release edges of the frame before.
        IO_Update();
        HandleKeyboard();
        return TakeLog();
    }

    static std::vector<SPerformed> MouseFrame()
    {
        IO_Update();
        HandleMouse();
        return TakeLog();
    }

    // Static, so the position carries over from one test to the next. A test that depends on it
    // calls MovePointer first.
    static inline int32_t PointerX = 0;
    static inline int32_t PointerY = 0;
};

// ------------------------------------------------------------ keyboard ---

TEST_F(InputDispatchTest, HoldingAKeyGivesKeyboardEveryFrameAndKeyPressOnlyInTheFirst)
{
    // Listens to one key (65) and to the two summary subtypes. Across the four kinds of frame
    // below, each event type gives exactly one summary: 1 when some key matched, 0 when none did.
    // The summaries follow the key's own events, in the order Keyboard, Key Press, Key Release.
    const int32_t object = AddLoggingObject({{EVENT_KEYBOARD, 65}, {EVENT_KEYBOARD, 0}, {EVENT_KEYBOARD, 1},
                                             {EVENT_KEY_PRESS, 65}, {EVENT_KEY_PRESS, 0}, {EVENT_KEY_PRESS, 1},
                                             {EVENT_KEY_RELEASE, 65}, {EVENT_KEY_RELEASE, 0}, {EVENT_KEY_RELEASE, 1}});
    const int32_t id = Make(object, 0, 0)->id;

    Key(SDL_SCANCODE_A, true);
    EXPECT_EQ(KeyboardFrame(), (std::vector<SPerformed>{{id, EVENT_KEYBOARD, 65}, {id, EVENT_KEY_PRESS, 65},
                                                        {id, EVENT_KEYBOARD, 1}, {id, EVENT_KEY_PRESS, 1},
                                                        {id, EVENT_KEY_RELEASE, 0}}));
    // The press edge lasted one frame, so Key Press falls back to its 0 form while Keyboard stays
    // at 65 and 1.
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(KeyboardFrame(), (std::vector<SPerformed>{{id, EVENT_KEYBOARD, 65}, {id, EVENT_KEYBOARD, 1},
                                                            {id, EVENT_KEY_PRESS, 0}, {id, EVENT_KEY_RELEASE, 0}}));
    // In the release frame the key no longer counts as held: Keyboard gives 0 although Key Release
    // gives 65 and 1.
    Key(SDL_SCANCODE_A, false);
    EXPECT_EQ(KeyboardFrame(), (std::vector<SPerformed>{{id, EVENT_KEY_RELEASE, 65}, {id, EVENT_KEYBOARD, 0},
                                                        {id, EVENT_KEY_PRESS, 0}, {id, EVENT_KEY_RELEASE, 1}}));
    EXPECT_EQ(KeyboardFrame(), (std::vector<SPerformed>{{id, EVENT_KEYBOARD, 0}, {id, EVENT_KEY_PRESS, 0},
                                                        {id, EVENT_KEY_RELEASE, 0}}));
}

// Backspace (8) is the lowest code with events of its own; a press and
// release within one frame still gives Keyboard, Key Press and Key Release.
TEST_F(InputDispatchTest, AKeyTappedWithinOneFrameGivesAllThreeEvents)
{
    const int32_t object = AddLoggingObject({{EVENT_KEYBOARD, 8}, {EVENT_KEY_PRESS, 8}, {EVENT_KEY_RELEASE, 8}});
    const int32_t id = Make(object, 0, 0)->id;
    // Both transitions arrive before a single latch. If the latch kept just the final up state,
    // Keyboard and Key Press would be lost.
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_BACKSPACE, false);
    EXPECT_EQ(KeyboardFrame(),
              (std::vector<SPerformed>{{id, EVENT_KEYBOARD, 8}, {id, EVENT_KEY_PRESS, 8}, {id, EVENT_KEY_RELEASE, 8}}));
}

// Each key's perform is its own walk: an instance made by the Key Press of
// 65 is not in that walk but is in the walk of 66.
TEST_F(InputDispatchTest, AnInstanceMadeByOneKeysEventReceivesTheNextKeysEvents)
{
    const int32_t object = AddLoggingObject({{EVENT_KEY_PRESS, 65}, {EVENT_KEY_PRESS, 66}}, kUnitLogAndAct);
    const int32_t first = Make(object, 0, 0)->id;
    int32_t made = -1;
    // The action captures locals by reference, so it is valid only while this test body runs. The
    // check on made limits it to one creation, and the subtype check ties that creation to the
    // walk of 65.
    HandlerAction() = [&](CInstance* self) {
        if (made < 0 && Event_CurrentSubtype == 65) made = Make(self->object_index, 0, 0)->id;
    };
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_B, true);
    const std::vector<SPerformed> log = KeyboardFrame();
    EXPECT_EQ(log, (std::vector<SPerformed>{{first, EVENT_KEY_PRESS, 65}, {first, EVENT_KEY_PRESS, 66},
                                            {made, EVENT_KEY_PRESS, 66}}));
}

// --------------------------------------------------------------- mouse ---

TEST_F(InputDispatchTest, NoButtonGoesEveryFrameToTheInstancesUnderThePointerOnly)
{
    const int32_t object = AddLoggingObject({{EVENT_MOUSE, kMouseNoButton}});
    const int32_t under = Make(object, 100, 100)->id;
    Make(object, 300, 300);
    // The point lies 5 pixels inside the instance at 100, 100 and far from the one at 300, 300,
    // whose id is not kept because it must never appear in the log.
    MovePointer(105, 105);
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_EQ(MouseFrame(), (std::vector<SPerformed>{{under, EVENT_MOUSE, kMouseNoButton}}));

    Button(SDL_BUTTON_LEFT, true);
    EXPECT_TRUE(MouseFrame().empty()) << "No Button while a button is held";

    WindowVisibleFlag = false;
    Button(SDL_BUTTON_LEFT, false);
    EXPECT_TRUE(MouseFrame().empty()) << "no mouse events while the window is not visible";
}

// The format changes the press frame alone: the older one performs the held events before the
// pressed ones, the newer one after them. The hold and release frames are the same for both.
TEST_F(InputDispatchTest, LeftClickOrderDependsOnTheFormat)
{
    struct SCase {
        bool newFormat;
        std::vector<int32_t> pressFrame;
    };
    const SCase cases[] = {
        {false, {kMouseButtonHeld, kMouseGlobalHeld, kMouseButtonPressed, kMouseAnyPressed, kMouseGlobalPressed}},
        {true, {kMouseButtonPressed, kMouseAnyPressed, kMouseGlobalPressed, kMouseButtonHeld, kMouseGlobalHeld}},
    };
    // Registers the released forms along with the held and pressed ones, so an event performed in
    // the wrong frame shows up as an extra log entry.
    const int32_t object = AddLoggingObject({{EVENT_MOUSE, kMouseButtonHeld}, {EVENT_MOUSE, kMouseButtonPressed},
                                             {EVENT_MOUSE, kMouseButtonReleased}, {EVENT_MOUSE, kMouseAnyPressed},
                                             {EVENT_MOUSE, kMouseAnyReleased}, {EVENT_MOUSE, kMouseGlobalHeld},
                                             {EVENT_MOUSE, kMouseGlobalPressed}, {EVENT_MOUSE, kMouseGlobalReleased}});
    const int32_t id = Make(object, 0, 0)->id;
    MovePointer(5, 5);
    for (const SCase& c : cases) {
        Run_NewFormat = c.newFormat;
        Button(SDL_BUTTON_LEFT, true);
        std::vector<SPerformed> expected;
        for (int32_t subtype : c.pressFrame) expected.push_back({id, EVENT_MOUSE, subtype});
        EXPECT_EQ(MouseFrame(), expected) << "new format " << c.newFormat;
        EXPECT_EQ(MouseFrame(), (std::vector<SPerformed>{{id, EVENT_MOUSE, kMouseButtonHeld}, {id, EVENT_MOUSE, kMouseGlobalHeld}}));
        // Letting go also prepares the next case: with the button still down, its press would not
        // be a new edge.
        Button(SDL_BUTTON_LEFT, false);
        EXPECT_EQ(MouseFrame(), (std::vector<SPerformed>{{id, EVENT_MOUSE, kMouseButtonReleased},
                                                         {id, EVENT_MOUSE, kMouseAnyReleased},
                                                         {id, EVENT_MOUSE, kMouseGlobalReleased}}));
    }
}

// The at-pointer forms need the pointer over the instance; the global forms
// do not.
TEST_F(InputDispatchTest, RightPressAwayFromTheInstanceGivesOnlyTheGlobalEvents)
{
    // Within each family the right button is one above the left, although SDL numbers them 3 and
    // 1. The point 50, 50 misses the instance at 0, 0, so the expected log is the older format's
    // press order with the at-pointer entries left out. The any-button press stays in it, so it
    // needs no pointer over the instance.
    const int32_t object = AddLoggingObject({{EVENT_MOUSE, kMouseButtonHeld + 1}, {EVENT_MOUSE, kMouseButtonPressed + 1},
                                             {EVENT_MOUSE, kMouseAnyPressed}, {EVENT_MOUSE, kMouseGlobalHeld + 1},
                                             {EVENT_MOUSE, kMouseGlobalPressed + 1}});
    const int32_t id = Make(object, 0, 0)->id;
    MovePointer(50, 50);
    Button(SDL_BUTTON_RIGHT, true);
    EXPECT_EQ(MouseFrame(), (std::vector<SPerformed>{{id, EVENT_MOUSE, kMouseGlobalHeld + 1}, {id, EVENT_MOUSE, kMouseAnyPressed},
                                                     {id, EVENT_MOUSE, kMouseGlobalPressed + 1}}));
}

TEST_F(InputDispatchTest, WheelGivesOneDirectionAFrame)
{
    const int32_t object = AddLoggingObject({{EVENT_MOUSE, kMouseWheelUp}, {EVENT_MOUSE, kMouseWheelDown}});
    const int32_t id = Make(object, 0, 0)->id;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -1;
    View.handleEvent(event);
    EXPECT_EQ(MouseFrame(), (std::vector<SPerformed>{{id, EVENT_MOUSE, kMouseWheelDown}}));
    // Sends -1 and then 2 within one frame. Up is both the last direction and the sign of the sum
    // (+1), so the expectation holds under either rule. The empty frame afterwards shows that
    // wheel movement isn't carried over.
    View.handleEvent(event);
    event.wheel.y = 2;
    View.handleEvent(event);
    EXPECT_EQ(MouseFrame(), (std::vector<SPerformed>{{id, EVENT_MOUSE, kMouseWheelUp}}));
    EXPECT_TRUE(MouseFrame().empty());
}

// The pointer path: away, over, over, away, away. An object with both
// events must be tested once a frame (twice would cancel the change bits);
// one with only Mouse Leave gets nothing for being created away.
TEST_F(InputDispatchTest, MouseEnterAndLeaveFireOnceAtEachCrossing)
{
    const int32_t both = AddLoggingObject({{EVENT_MOUSE, kMouseEnter}, {EVENT_MOUSE, kMouseLeave}});
    const int32_t leaveOnly = AddLoggingObject({{EVENT_MOUSE, kMouseLeave}});
    const int32_t a = Make(both, 100, 100)->id;
    const int32_t b = Make(leaveOnly, 100, 100)->id;
    // One row per frame. Frame 1 crosses in and frame 3 crosses out; frames 2 and 4 move without
    // crossing, so they expect nothing.
    const int32_t frames[][2] = {{0, 0}, {105, 105}, {106, 106}, {0, 0}, {1, 1}};
    const std::vector<SPerformed> expected[] = {
        {},
        {{a, EVENT_MOUSE, kMouseEnter}},
        {},
        {{a, EVENT_MOUSE, kMouseLeave}, {b, EVENT_MOUSE, kMouseLeave}},
        {},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        MovePointer(frames[i][0], frames[i][1]);
        EXPECT_EQ(MouseFrame(), expected[i]) << "frame " << i;
    }
}

// ------------------------------------------------------------ gestures ---

// A recogniser that finishes (state -1) after a number of updates and
// counts its deletions.
class CCountdownGesture : public CGesture {
public:
    // The count must be at least 1. Update decrements before comparing with zero, so a start of 0
    // would go to -1 and miss the finish.
    explicit CCountdownGesture(int32_t updates) : CGesture(kRecogniserUnknown, 0), m_left(updates) {}
    ~CCountdownGesture() override { ++Deleted; }
    void Update(int64_t) override
    {
        if (--m_left == 0) state = -1;
    }
    bool UsesDevice(int32_t) const override { return false; }
    bool UsesTouch(int32_t) const override { return false; }
    int32_t TouchCount() const override { return 0; }
    // Shared by all instances because a deleted recogniser can't be asked; the test resets it
    // before use.
    static inline int32_t Deleted = 0;

private:
    int32_t m_left;
};

TEST_F(InputDispatchTest, GestureStepDeletesFinishedRecognisersAndLastFramesEvents)
{
    CCountdownGesture::Deleted = 0;
    // The gesture step deletes finished recognisers, so the test must not delete these itself, nor
    // touch either pointer once its recogniser has finished.
    auto* quick = new CCountdownGesture(1);
    auto* slow = new CCountdownGesture(2);
    Gesture_Append(quick);
    Gesture_Append(slow);
    Gesture_EventList = new SGestureEvent();

    // This call must leave the countdowns alone: a single update would already finish quick.
    Run_NewFormat = false;
    HandleGestures();
    EXPECT_EQ(Gesture_ActiveList, quick) << "the older format has no gesture step";

    Run_NewFormat = true;
    // One update takes quick from 1 to 0, so it is deleted and unlinked from the head, and slow
    // goes from 2 to 1 and becomes the whole list. The event node from before the step is gone
    // too.
    HandleGestures();
    EXPECT_EQ(Gesture_EventList, nullptr);
    EXPECT_EQ(CCountdownGesture::Deleted, 1);
    // An assertion that stops the test, since the following lines read through slow.
    ASSERT_EQ(Gesture_ActiveList, slow);
    EXPECT_EQ(slow->next, nullptr);
    EXPECT_NE(slow->lastUpdateTime, 0);
    HandleGestures();
    EXPECT_EQ(Gesture_ActiveList, nullptr);
    EXPECT_EQ(CCountdownGesture::Deleted, 2);
    Gesture_FreeAll();
}

TEST(InputGestureHelpersTest, VelocityIsZeroForZeroTime)
{
    // Starting at 1 proves that the zero-time call writes zeros and doesn't just leave the outputs
    // alone.
    float vx = 1.0f;
    float vy = 1.0f;
    Input_Velocity(0, 0, 10, -20, 0.0f, &vx, &vy);
    EXPECT_EQ(vx, 0.0f);
    EXPECT_EQ(vy, 0.0f);
    // From (2, 4) to (10, -20) in 0.5: 8 / 0.5 = 16 and -24 / 0.5 = -48.
    Input_Velocity(2, 4, 10, -20, 0.5f, &vx, &vy);
    EXPECT_FLOAT_EQ(vx, 16.0f);
    EXPECT_FLOAT_EQ(vy, -48.0f);
}

// ---------------------------------------------------------- collecting ---

TEST_F(InputDispatchTest, CollectUnderPointKeepsEarlierEntriesWithoutRepeatingThem)
{
    const int32_t object = AddLoggingObject({{EVENT_MOUSE, kMouseEnter}});
    const int32_t other = AddLoggingObject({{EVENT_MOUSE, kMouseLeave}});
    const int32_t first = Make(object, 10, 10)->id;
    Make(object, 40, 40);
    // Lies under the same point as first but has just Mouse Leave, so a query for Mouse Enter must
    // pass over it.
    Make(other, 10, 10);

    // The query accepts a null array with a count of 0 and allocates it. The same pointer and
    // count go into the later calls, and the caller releases the array with MemoryManager_Free.
    int32_t* ids = nullptr;
    int32_t count = 0;
    Input_CollectInstancesUnderPoint(EVENT_MOUSE, kMouseEnter, &ids, &count, false, 12.7f, 12.2f);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ids[0], first);

    const int32_t second = Make(object, 5, 5)->id;
    // Both first and second cover 12, 12. With keep on, first is already listed and isn't added
    // again, so the count is 2 and not 3, and the earlier entry stays in front.
    Input_CollectInstancesUnderPoint(EVENT_MOUSE, kMouseEnter, &ids, &count, true, 12.0f, 12.0f);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ids[0], first);
    EXPECT_EQ(ids[1], second);

    Input_CollectInstancesUnderPoint(EVENT_MOUSE, kMouseEnter, &ids, &count, false, 45.0f, 45.0f);
    EXPECT_EQ(count, 1) << "without keep the earlier entries are dropped";

    // With either output pointer null the call does nothing: count stays 1, although two matching
    // instances lie under this point.
    Input_CollectInstancesUnderPoint(EVENT_MOUSE, kMouseEnter, nullptr, &count, false, 12.0f, 12.0f);
    Input_CollectInstancesUnderPoint(EVENT_MOUSE, kMouseEnter, &ids, nullptr, false, 12.0f, 12.0f);
    EXPECT_EQ(count, 1);
    MemoryManager_Free(ids);
}

}  // namespace
