/*
 * Turns the state of the keyboard and of pointer device 0 into game events, and drives the gesture
 * steps. HandleKeyboard and HandleMouse poll the input state and pass event subtypes to the small
 * perform functions at the end, which walk the event lists. Events at the pointer are tested
 * against the room position HandleMouse stores before its button blocks. Enter and leave events
 * rest on a state word kept in each instance, which remembers the previous test.
 */
#include "Run/Run_Input.h"

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Room/Room_Events.h"
#include "Room/Room_WindowMapping.h"
#include "Debug/Profiler.h"
#include "Graphics/Graphics_Window.h"
#include "IO/Gesture.h"
#include "IO/IO_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/Timing.h"
#include "Support/RunSwitches.h"
#include "Run/Run_Stages.h"
#include "Run/Run_Step.h"

int32_t Input_PointerRoomX = 0;
int32_t Input_PointerRoomY = 0;

namespace {

// Key codes below this produce no events of their own.
constexpr int32_t kFirstEventKey = 8;
constexpr int32_t kSubtypeNone = 0;
constexpr int32_t kSubtypeAny = 1;

// pointer-over state word: bits 0-1 the current test, bits 2-3 the
// previous test XOR the current one.
constexpr int32_t kOverBit = 1;
constexpr int32_t kNotOverBit = 2;
constexpr int32_t kOverChangedBit = 4;
constexpr int32_t kNotOverChangedBit = 8;

// ------------------------------------------------------------ keyboard ---

struct SKeyboardNotes {
    bool held = false;
    bool pressed = false;
    bool released = false;
};

// A fresh press counts as held even if the key is already up again, so a quick tap still gets its
// keyboard event, followed by its key-press event. The release is tested separately, so a single
// call can perform all three.
void HandleKey(int32_t key, SKeyboardNotes* notes)
{
    const bool pressed = IO_KeyPressed(key);
    if (IO_KeyDown(key) || pressed) {
        Event_PerformKeyboard(key);
        notes->held = true;
        if (pressed) {
            Event_PerformKeyPress(key);
            notes->pressed = true;
        }
    }
    if (IO_KeyReleased(key)) {
        Event_PerformKeyRelease(key);
        notes->released = true;
    }
}

// --------------------------------------------------------------- mouse ---

bool PointerOver(CInstance* instance)
{
    return instance->CollisionPoint(true, float(Input_PointerRoomX), float(Input_PointerRoomY));
}

// The context is the address of the event subtype. The pointer is tested just before the
// instance's own event, so a move made by an earlier handler counts.
void PerformIfUnderPointer(CInstance* instance, void* context)
{
    if (PointerOver(instance)) Event_Perform(instance, instance, EVENT_MOUSE, *static_cast<const int32_t*>(context));
}

bool ButtonActive(int32_t button) { return IO_MouseButtonDown(button, 0) || IO_MouseButtonPressed(button, 0); }

void HandleButtonBlock()
{
    bool any = false;
    for (int32_t b = 0; b < kIOMouseButtons; ++b) {
        // The input calls number the buttons from 1 and the event subtypes count from 0, so button
        // 1 performs kMouseButtonHeld + 0.
        if (!ButtonActive(b + 1)) continue;
        any = true;
        Event_PerformMouseAtPointer(kMouseButtonHeld + b);
        Event_PerformMouseGlobal(kMouseGlobalHeld + b);
    }
    if (!any) Event_PerformMouseAtPointer(kMouseNoButton);
}

// The pressed and the released block: for each button with the flag, in
// the order left, right, middle: the at-pointer form, the any-button form,
// then the global form.
struct SButtonEdge {
    bool (*test)(int32_t button, int32_t device);
    int32_t atPointer;
    int32_t anyButton;
    int32_t global;
};

constexpr SButtonEdge kPressedBlock = {IO_MouseButtonPressed, kMouseButtonPressed, kMouseAnyPressed, kMouseGlobalPressed};
constexpr SButtonEdge kReleasedBlock = {IO_MouseButtonReleased, kMouseButtonReleased, kMouseAnyReleased, kMouseGlobalReleased};

void HandleEdgeBlock(const SButtonEdge& block)
{
    for (int32_t b = 0; b < kIOMouseButtons; ++b) {
        if (!block.test(b + 1, 0)) continue;
        Event_PerformMouseAtPointer(block.atPointer + b);
        // Performed once for each button with the flag, so two buttons pressed in the same frame
        // perform it twice.
        Event_PerformMouseGlobal(block.anyButton);
        Event_PerformMouseGlobal(block.global + b);
    }
}

// The new test goes into bits 0-1, its change against the old one into
// bits 2-3. The walk takes only instances created before the update's
// serial s; raising an instance's creation serial to s keeps an instance of
// an object in both lists from being tested twice (later stages take
// larger serials, so nothing else changes).
void UpdatePointerOver(CInstance* instance, void* context)
{
    instance->createdAtSerial = *static_cast<const int64_t*>(context);
    const int32_t now = PointerOver(instance) ? kOverBit : kNotOverBit;
    // With an old state of 2 (not over) and a new test of 1 (over), 2 XOR 1 is 3, shifted to 12,
    // plus 1 gives 13. If the next test is again 1, the old bits cancel out and the state becomes
    // 1.
    instance->mouseOverState = (((instance->mouseOverState & 3) ^ now) << 2) + now;
}

void PerformIfStateBits(CInstance* instance, void* context)
{
    const int32_t subtype = *static_cast<const int32_t*>(context);
    const int32_t bits = subtype == kMouseEnter ? kOverBit | kOverChangedBit : kNotOverBit | kNotOverChangedBit;
    // Both bits must be set, the position and its change. Enter needs 5: a state of 13 passes,
    // while 1, a pointer that stays over, does not, so the event is not repeated each frame.
    if ((instance->mouseOverState & bits) == bits) Event_Perform(instance, instance, EVENT_MOUSE, subtype);
}

void HandleWheel()
{
    if (IO_MouseWheelUp(0)) Event_PerformMouseGlobal(kMouseWheelUp);
    if (IO_MouseWheelDown(0)) Event_PerformMouseGlobal(kMouseWheelDown);
}

}  // namespace

// ============================================================== stages ===

void HandleKeyboard()
{
    SKeyboardNotes notes;
    for (int32_t key = kFirstEventKey; key < kIOKeyCount; ++key) HandleKey(key, &notes);
    // HandleKey only ever sets the notes, so after the loop each tells whether at least one key
    // qualified. If the sole activity is one key released, the three calls get subtypes 0, 0 and
    // 1.
    Event_PerformKeyboard(notes.held ? kSubtypeAny : kSubtypeNone);
    Event_PerformKeyPress(notes.pressed ? kSubtypeAny : kSubtypeNone);
    Event_PerformKeyRelease(notes.released ? kSubtypeAny : kSubtypeNone);
}

void HandleMouse()
{
    CProfileScope profile(kProfileHandleMouse);
    // A hidden window skips the whole stage, gestures included, and the stored pointer position
    // and the instances' pointer-over states stay as they were.
    if (!WindowVisibleFlag) return;
    HandleGestures();
    Input_PointerRoomX = Window_DeviceMouseRoomX(0);
    Input_PointerRoomY = Window_DeviceMouseRoomY(0);
    // A fresh press takes part in both blocks, because ButtonActive also accepts pressed buttons.
    // The switch therefore decides only which of the two comes first.
    if (Run_NewFormat) {
        HandleEdgeBlock(kPressedBlock);
        HandleButtonBlock();
    } else {
        HandleButtonBlock();
        HandleEdgeBlock(kPressedBlock);
    }
    HandleEdgeBlock(kReleasedBlock);
    HandleMouseEnterLeave();
    HandleWheel();
}

void HandleMouseEnterLeave()
{
    // With the counter at 50, the two update walks take creation serials up to 49 and raise each
    // tested instance to 50, so the second walk passes over those the first has tested.
    int64_t serial = Run_StageSerial++;
    Run_ForEachEventListInstanceAt(EVENT_MOUSE, kMouseEnter, serial - 1, UpdatePointerOver, &serial);
    Run_ForEachEventListInstanceAt(EVENT_MOUSE, kMouseLeave, serial - 1, UpdatePointerOver, &serial);
    int32_t enter = kMouseEnter;
    // Events start only after both update walks, so a handler that moves instances cannot change
    // who enters or leaves in this frame.
    Run_ForEachEventListInstance(EVENT_MOUSE, kMouseEnter, PerformIfStateBits, &enter);
    int32_t leave = kMouseLeave;
    Run_ForEachEventListInstance(EVENT_MOUSE, kMouseLeave, PerformIfStateBits, &leave);
}

void HandleGestures()
{
    if (!Run_NewFormat) return;
    Gesture_DeleteEvents();
    // Read once, so the steps below that take a time all work with the same moment.
    const int64_t now = Timing_Time();
    Gesture_UpdateTouches(now);
    Gesture_UpdateRecognisers(now);
    Gesture_DispatchEvents();
    Gesture_DeleteFinished();
    Gesture_CreateSingleFingerGestures(now);
    Gesture_DetectPinches(now);
    Gesture_DetectRotations(now);
}

// ============================================================= performs ===

void Event_PerformKeyboard(int32_t key) { Run_PerformEventList(EVENT_KEYBOARD, key); }

void Event_PerformKeyPress(int32_t key) { Run_PerformEventList(EVENT_KEY_PRESS, key); }

void Event_PerformKeyRelease(int32_t key) { Run_PerformEventList(EVENT_KEY_RELEASE, key); }

void Event_PerformMouseGlobal(int32_t subtype) { Run_PerformEventList(EVENT_MOUSE, subtype); }

void Event_PerformMouseAtPointer(int32_t subtype)
{
    Run_ForEachEventListInstance(EVENT_MOUSE, subtype, PerformIfUnderPointer, &subtype);
}
