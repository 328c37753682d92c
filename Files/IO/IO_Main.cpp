/*
 * Turns the input events gathered between frames into one snapshot per frame, FrameSide, which the
 * key, button, wheel and keyboard-string getters answer from. IO_Update drives it: it drops the
 * last frame's edges, then either copies the event side in, polls the gamepads and adds the
 * virtual buttons, or reads a recorded frame instead. A recording is written last, so it holds the
 * finished snapshot. IO_Init must run before the first update, since it builds the key map, the
 * recorder and the button table. Setters that must outlast the next latch write the event side as
 * well as the snapshot.
 */
#include "IO/IO_Main.h"

#include <bitset>
#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_Window.h"
#include "IO/GamePad.h"
#include "IO/IO_VirtualKeys.h"
#include "Platform/Console.h"
#include "Room/Room_Draw.h"
#include "Support/RunSwitches.h"

namespace {

// 1024 characters and the ending zero, 1025 units. The last unit has to stay zero, because
// IO_GetKeyboardString sizes its output by it.
constexpr int32_t kStringUnits = kIOKeyboardStringMax + 1;

// One byte per key code, 0 or 1. Held is a level and lasts until it is overwritten; pressed and
// released are edges that IO_EndFrameFlags drops at the next update.
struct SKeyFlags {
    uint8_t held[kIOKeyCount];
    uint8_t pressed[kIOKeyCount];
    uint8_t released[kIOKeyCount];
};

// Fixed for the frame; index device * 3 + button - 1 for the buttons.
struct SFrameSide {
    SKeyFlags keys;
    int32_t currentKey;
    int32_t lastKey;
    uint16_t lastChar;
    uint16_t text[kStringUnits];
    // Not part of the latch: a live frame leaves this and lastMouseButton as the setters or
    // IO_ClearMouseDevice left them, while a played-back frame overwrites both.
    int32_t mouseButton[kIOMouseDevices];
    int32_t lastMouseButton[kIOMouseDevices];
    uint8_t buttonHeld[kIOMouseDevices * kIOMouseButtons];
    uint8_t buttonPressed[kIOMouseDevices * kIOMouseButtons];
    uint8_t buttonReleased[kIOMouseDevices * kIOMouseButtons];
    uint8_t wheelUp[kIOMouseDevices];
    uint8_t wheelDown[kIOMouseDevices];
};

// The pointer positions are the window module's (Window_SetPointerPosition),
// which the latch and the playback write.
static_assert(kIOMouseDevices == kWindowPointerDevices, "one device numbering for input and window");

SFrameSide FrameSide;
// Zero until IO_ResetKeyMap runs, which would send every code 0 to 255 to key 0, so IO_Init and
// IO_Reset both build the identity map.
int32_t KeyMap[kIOKeyCount];
// A 16-bit unit takes at most three UTF-8 bytes, so 1024 units and the ending zero fit exactly in
// 3073 bytes.
char KeyboardStringUTF8[kIOKeyboardStringMax * 3 + 1];

// Bit n: a pointer was down on virtual button n in the last update.
using THitMask = std::bitset<kIOVirtualButtons>;
// Compared with the new hits to find which buttons changed. It is replaced only after all buttons
// were handled, and emptied by IO_Init, IO_Reset and IO_Shutdown.
THitMask PreviousHits;

// The mode leaves kOff only after RecorderFile was opened, and CloseRecorder puts both back
// together.
enum class ERecorderMode { kOff, kRecord, kPlayback };
FILE* RecorderFile = nullptr;
ERecorderMode RecorderMode = ERecorderMode::kOff;

// The unsigned cast turns a negative code into a huge value, so one comparison rejects both ends
// of the range.
bool IsKey(int32_t key) { return uint32_t(key) < uint32_t(kIOKeyCount); }
bool IsDevice(int32_t device) { return uint32_t(device) < uint32_t(kIOMouseDevices); }
// Button 0 wraps to 0xFFFFFFFF after the subtraction and fails; 1, 2 and 3 become 0, 1 and 2 and
// pass.
bool IsButton(int32_t button) { return uint32_t(button) - 1u < uint32_t(kIOMouseButtons); }
// Device 2, button 3 gives 2 * 3 + 3 - 1 = 8. Both arguments must be checked first, as nothing
// here limits the index.
int32_t ButtonSlot(int32_t button, int32_t device) { return device * kIOMouseButtons + button - 1; }

// ------------------------------------------------------------- text ---

// Decodes one character of the engine's UTF-8 model (the lead byte alone
// decides the length; the zero byte is never stepped over).
uint16_t UTF8_Decode(const uint8_t** cursor)
{
    const uint8_t* p = *cursor;
    uint32_t code = p[0];
    int32_t length = 1;
    if (code >= 0x80) {
        // Bit 5 of the lead byte tells two bytes from three. For 0xC3 0xA9 it is clear: the lead
        // keeps 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
        length = (code & 0x20) == 0 ? 2 : 3;
        code &= length == 2 ? 0x1Fu : 0x0Fu;
        for (int32_t i = 1; i < length; ++i) {
            // A sequence cut short by the end of the text stops in front of the zero, so the
            // caller's loop still sees the terminator instead of running past it.
            if (p[i] == 0) {
                length = i;
                break;
            }
            code = (code << 6) | (p[i] & 0x3Fu);
        }
    }
    *cursor = p + length;
    // Three bytes carry at most 4 + 6 + 6 = 16 bits, so the cast loses nothing.
    return uint16_t(code);
}

// Writes one unit and returns the place after it, without an ending zero; the caller needs room
// for three bytes. 0x20AC becomes 0xE2 0x82 0xAC. Each unit is encoded by itself, so a surrogate
// pair comes out as two three-byte sequences.
char* UTF8_Encode(char* out, uint16_t code)
{
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

// --------------------------------------------------------------- latch ---

void IO_EndFrameFlags()
{
    std::memset(FrameSide.keys.pressed, 0, sizeof FrameSide.keys.pressed);
    std::memset(FrameSide.keys.released, 0, sizeof FrameSide.keys.released);
    std::memset(FrameSide.buttonPressed, 0, sizeof FrameSide.buttonPressed);
    std::memset(FrameSide.buttonReleased, 0, sizeof FrameSide.buttonReleased);
    std::memset(FrameSide.wheelUp, 0, sizeof FrameSide.wheelUp);
    std::memset(FrameSide.wheelDown, 0, sizeof FrameSide.wheelDown);
}

void IO_LatchButtons()
{
    constexpr uint32_t kBits[] = {kIOButtonBitLeft, kIOButtonBitRight, kIOButtonBitMiddle};
    for (int32_t i = 0; i < kIOMouseButtons; ++i) {
        const bool now = (IO_RawMouseState.buttons & kBits[i]) != 0;
        // Comparing levels finds a change that lasted to the end of the interval; the wentDown and
        // wentUp bits add those that did not. For a quick click both levels are 0, yet both bits
        // are set, so the frame gets pressed = 1, released = 1, held = 0.
        const bool changed = ((IO_RawMouseState.buttons ^ IO_RawMouseState.previousButtons) & kBits[i]) != 0;
        const int32_t slot = ButtonSlot(i + 1, 0);
        FrameSide.buttonHeld[slot] = now;
        if ((changed && now) || (IO_RawMouseState.buttonsWentDown & kBits[i]) != 0) FrameSide.buttonPressed[slot] = 1;
        if ((changed && !now) || (IO_RawMouseState.buttonsWentUp & kBits[i]) != 0) FrameSide.buttonReleased[slot] = 1;
    }
    // The current level becomes the base for the next comparison, and the remembered edges are
    // consumed so that they count for one frame only.
    IO_RawMouseState.previousButtons = IO_RawMouseState.buttons;
    IO_RawMouseState.buttonsWentDown = 0;
    IO_RawMouseState.buttonsWentUp = 0;
}

// Starts at device 1 because slot 0 to 2 belong to the mouse. A finger has only button 1, and its
// edges are reset once copied so that each is reported in a single frame.
void IO_LatchTouches()
{
    for (int32_t device = 1; device < kIOMouseDevices; ++device) {
        SIORawTouch& touch = IO_RawTouches[device];
        const int32_t slot = ButtonSlot(1, device);
        FrameSide.buttonHeld[slot] = touch.down;
        FrameSide.buttonPressed[slot] = touch.wentDown;
        FrameSide.buttonReleased[slot] = touch.wentUp;
        Window_SetPointerPosition(device, touch.x, touch.y);
        touch.wentDown = false;
        touch.wentUp = false;
    }
}

// Copies levels and consumes edges. It replaces the key arrays whole, so whatever adds keys of its
// own, such as the virtual buttons, has to run afterwards.
void IO_LatchEvents()
{
    Window_SetPointerPosition(0, IO_RawMouseState.x, IO_RawMouseState.y);
    IO_LatchButtons();
    IO_LatchTouches();
    FrameSide.wheelUp[0] = IO_RawMouseState.wheelUp;
    // Up wins when both directions came in one interval, which keeps the frame to a single
    // direction.
    FrameSide.wheelDown[0] = IO_RawMouseState.wheelUp == 0 ? IO_RawMouseState.wheelDown : 0;
    IO_RawMouseState.wheelUp = 0;
    IO_RawMouseState.wheelDown = 0;
    // Copies all 1025 units, ending zero included. The event side keeps its string, so typing goes
    // on from it in the next interval.
    std::memcpy(FrameSide.text, IO_RawKeyState.text, sizeof FrameSide.text);
    FrameSide.lastChar = uint16_t(IO_RawKeyState.lastChar);
    FrameSide.currentKey = IO_RawKeyState.currentKey;
    FrameSide.lastKey = IO_RawKeyState.lastKey;
    std::memcpy(FrameSide.keys.held, IO_RawKeyState.held, kIOKeyCount);
    std::memcpy(FrameSide.keys.pressed, IO_RawKeyState.pressed, kIOKeyCount);
    std::memcpy(FrameSide.keys.released, IO_RawKeyState.released, kIOKeyCount);
    // Only the edges are emptied on the event side. Its held flags stay, since a key kept down
    // need not send another event.
    std::memset(IO_RawKeyState.pressed, 0, kIOKeyCount);
    std::memset(IO_RawKeyState.released, 0, kIOKeyCount);
}

// ------------------------------------------------------ virtual buttons ---

// The GUI point of a window point, through the 2-D part of the GUI's
// inverse transform as it stands now (the drawing of the buttons maps
// through the same transform).
void WindowToGUI(const float* m, const IO_PointerSlot& pointer, int32_t* x, int32_t* y)
{
    const float px = float(pointer.x);
    const float py = float(pointer.y);
    *x = Real_TruncateToInt32(m[0] * px + m[4] * py + m[12]);
    *y = Real_TruncateToInt32(m[1] * px + m[5] * py + m[13]);
}

// The shown flag plays no part here, so a slot in use reacts to pointers whether or not it is
// drawn.
bool InUse(const IO_VirtualButton& button) { return (button.flags & kIOVirtualButtonInUse) != 0; }

// Every down pointer is consumed; the buttons it lies on are hit.
THitMask HitButtons(int32_t count)
{
    THitMask hits;
    // Recomputed before the matrix is read, so that the test uses the present layout and not that
    // of the last GUI pass.
    Room_ComputeGUITransform();
    const float* inverse = Room_GetGUIInverseMatrix();
    for (IO_PointerSlot& pointer : IO_PointerSlots) {
        // Bit 31 is the sign bit, so a pointer that is down has a negative state.
        if (pointer.state >= 0) continue;
        int32_t x = 0, y = 0;
        WindowToGUI(inverse, pointer, &x, &y);
        for (int32_t n = 0; n < count; ++n) {
            const IO_VirtualButton& b = *IO_GetVirtualButton(n);
            // Right and bottom are exclusive: a button with x = 10 and w = 20 is hit from 10 to
            // 29, so buttons side by side share no pixel.
            if (InUse(b) && x >= b.x && x < b.right && y >= b.y && y < b.bottom) hits.set(size_t(n));
        }
        // Consumed even when it lay on no button, so it takes part again only after the slot is
        // filled anew.
        pointer.state = 0;
    }
    return hits;
}

// A hit that began this update presses, one that goes on holds, one that
// ended releases.
void Raise(uint8_t* held, uint8_t* pressed, uint8_t* released, bool now, bool changed)
{
    *pressed |= uint8_t(now && changed);
    *held |= uint8_t(now && !changed);
    *released |= uint8_t(!now && changed);
}

// ------------------------------------------------------------ recorder ---

// One frame of the record file, little-endian, in this order: last
// character (u16), keyboard string (1025 u16), last key, current key (s32),
// key held, released, pressed (256 bytes each), mouse_lastbutton and
// mouse_button (10 s32 each), mouse held, released, pressed (30 bytes
// each, device * 3 + button - 1), wheel up and down (10 bytes each), 8 zero
// bytes, then the event side's mouse x and y (s32). Written once, as a
// template over the direction.
template <class TFields>
void FrameFields(TFields& io)
{
    io.U16(&FrameSide.lastChar, 1);
    io.U16(FrameSide.text, kStringUnits);
    io.S32(&FrameSide.lastKey, 1);
    io.S32(&FrameSide.currentKey, 1);
    io.Flags(FrameSide.keys.held, kIOKeyCount);
    io.Flags(FrameSide.keys.released, kIOKeyCount);
    io.Flags(FrameSide.keys.pressed, kIOKeyCount);
    io.S32(FrameSide.lastMouseButton, kIOMouseDevices);
    io.S32(FrameSide.mouseButton, kIOMouseDevices);
    io.Flags(FrameSide.buttonHeld, kIOMouseDevices * kIOMouseButtons);
    io.Flags(FrameSide.buttonReleased, kIOMouseDevices * kIOMouseButtons);
    io.Flags(FrameSide.buttonPressed, kIOMouseDevices * kIOMouseButtons);
    io.Flags(FrameSide.wheelUp, kIOMouseDevices);
    io.Flags(FrameSide.wheelDown, kIOMouseDevices);
    io.Reserved(8);
    // The raw position is stored, not the window module's copy; IO_PlaybackFrame hands it on after
    // reading.
    io.S32(&IO_RawMouseState.x, 1);
    io.S32(&IO_RawMouseState.y, 1);
}

// Writes at a moving position into a buffer the caller owns. Integers go out byte by byte, so the
// file does not depend on the machine's byte order: 0x0102 in two bytes becomes 02 01.
struct SFrameWriter {
    uint8_t* at;

    void Little(uint32_t value, int32_t bytes)
    {
        for (int32_t i = 0; i < bytes; ++i) *at++ = uint8_t(value >> (8 * i));
    }
    void U16(const uint16_t* values, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) Little(values[i], 2);
    }
    void S32(const int32_t* values, int32_t n)
    {
        // The cast to unsigned keeps the bit pattern of a negative value and makes the shifts well
        // defined.
        for (int32_t i = 0; i < n; ++i) Little(uint32_t(values[i]), 4);
    }
    void Flags(const uint8_t* flags, int32_t n)
    {
        std::memcpy(at, flags, size_t(n));
        at += n;
    }
    void Reserved(int32_t n)
    {
        std::memset(at, 0, size_t(n));
        at += n;
    }
};

// Any bytes read back give a sound state: flags become 0 or 1.
struct SFrameReader {
    const uint8_t* at;

    uint32_t Little(int32_t bytes)
    {
        uint32_t value = 0;
        for (int32_t i = 0; i < bytes; ++i) value |= uint32_t(*at++) << (8 * i);
        return value;
    }
    void U16(uint16_t* values, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) values[i] = uint16_t(Little(2));
    }
    void S32(int32_t* values, int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) values[i] = int32_t(Little(4));
    }
    void Flags(uint8_t* flags, int32_t n)
    {
        // Normalised because IO_Validate and the readers of the shared key arrays expect exactly 0
        // or 1; a stored 7 becomes 1.
        for (int32_t i = 0; i < n; ++i) flags[i] = *at++ != 0 ? 1 : 0;
    }
    void Reserved(int32_t n) { at += n; }
};

// Can be called with no file open, which OpenRecorder, IO_Reset and IO_Shutdown rely on.
void CloseRecorder()
{
    if (RecorderFile != nullptr) fclose(RecorderFile);
    RecorderFile = nullptr;
    RecorderMode = ERecorderMode::kOff;
}

// Playing back wins over recording when both were asked for. A file that
// cannot be opened leaves the recorder off, said on the error console.
void OpenRecorder()
{
    // Closes a file left from an earlier IO_Init first, so that its handle is not lost.
    CloseRecorder();
    const char* path = Runner_RecordPlaybackFile;
    if (path == nullptr || path[0] == 0 || !(Runner_RecordInput || Runner_PlaybackInput)) return;
    if (Runner_PlaybackInput) Runner_RecordInput = false;
    const bool playback = Runner_PlaybackInput;
    // Recording empties an existing file of that name; playback opens it for reading only.
    RecorderFile = fopen(path, playback ? "rb" : "w+b");
    if (RecorderFile == nullptr) {
        ErrorConsole->Output("The input %s file %s could not be opened\n", playback ? "playback" : "record", path);
        return;
    }
    // Must come before the first read or write on the stream, the only time setvbuf may be used.
    setvbuf(RecorderFile, nullptr, _IONBF, 0);
    RecorderMode = playback ? ERecorderMode::kPlayback : ERecorderMode::kRecord;
}

}  // namespace

SIORawKeyState IO_RawKeyState;
SIORawMouseState IO_RawMouseState;
SIORawTouch IO_RawTouches[kIOMouseDevices];
IO_PointerSlot IO_PointerSlots[kIOPointerSlots];

// Clears both sides before anything can read them. The key map follows separately because its
// starting state is the identity, not zero.
void IO_Init()
{
    Error_SetInputClear(IO_Clear);
    std::memset(IO_PointerSlots, 0, sizeof IO_PointerSlots);
    std::memset(&IO_RawKeyState, 0, sizeof IO_RawKeyState);
    std::memset(&IO_RawMouseState, 0, sizeof IO_RawMouseState);
    std::memset(IO_RawTouches, 0, sizeof IO_RawTouches);
    std::memset(&FrameSide, 0, sizeof FrameSide);
    Window_ClearPointerPositions();
    IO_ResetKeyMap();
    OpenRecorder();
    PreviousHits.reset();
    IO_CreateVirtualButtons();
}

// Also frees what IO_Init made, the recorder's file and the button table, before it zeroes the
// state.
void IO_Reset()
{
    Error_SetInputClear(IO_Clear);
    CloseRecorder();
    IO_FreeVirtualButtons();
    IO_ReadOptions(nullptr);
    PreviousHits.reset();
    std::memset(IO_PointerSlots, 0, sizeof IO_PointerSlots);
    std::memset(&IO_RawKeyState, 0, sizeof IO_RawKeyState);
    std::memset(&IO_RawMouseState, 0, sizeof IO_RawMouseState);
    std::memset(IO_RawTouches, 0, sizeof IO_RawTouches);
    std::memset(&FrameSide, 0, sizeof FrameSide);
    Window_ClearPointerPositions();
    IO_ResetKeyMap();
}

// Releases resources only; the key and mouse state and the key map keep their last values.
void IO_Shutdown()
{
    GamepadQuitM();
    CloseRecorder();
    IO_FreeVirtualButtons();
    PreviousHits.reset();
}

// The order matters. Edges are dropped first because parts of the latch only add to them, and
// virtual buttons come after the latch because it would overwrite their keys. During playback the
// event side is not latched and the gamepads are not polled.
void IO_Update()
{
    IO_EndFrameFlags();
    if (RecorderMode == ERecorderMode::kPlayback) {
        IO_PlaybackFrame();
    } else {
        IO_LatchEvents();
        GamepadUpdateM();
        IO_UpdateVirtualButtons();
    }
    if (RecorderMode == ERecorderMode::kRecord) IO_RecordFrame();
}

void IO_Clear()
{
    IO_ClearKeyboardString();
    IO_ClearKeyboard();
    IO_ClearMouseDevice(0);
}

// The exclusive-or with the last hits marks what began or ended: last 0110 and now 0011 give 0101,
// so bit 0 presses, bit 2 releases and bit 1 is held. With an empty table it returns before
// consuming any pointer.
void IO_UpdateVirtualButtons()
{
    const int32_t count = IO_VirtualButtonCount();
    if (count == 0) return;
    const THitMask hits = HitButtons(count);
    const THitMask changes = hits ^ PreviousHits;
    for (int32_t n = 0; n < count; ++n) {
        const IO_VirtualButton& b = *IO_GetVirtualButton(n);
        if (!InUse(b)) continue;
        const bool now = hits.test(size_t(n));
        const bool changed = changes.test(size_t(n));
        // Key 1 to 255 takes precedence; the button field counts only when key is 0. Any other
        // combination raises nothing.
        if (b.key >= 1 && b.key <= 255) {
            Raise(&FrameSide.keys.held[b.key], &FrameSide.keys.pressed[b.key], &FrameSide.keys.released[b.key], now,
                  changed);
        } else if (b.key == 0 && IsButton(b.button)) {
            const int32_t slot = ButtonSlot(b.button, 0);
            Raise(&FrameSide.buttonHeld[slot], &FrameSide.buttonPressed[slot], &FrameSide.buttonReleased[slot], now,
                  changed);
        }
    }
    PreviousHits = hits;
}

void IO_RecordFrame()
{
    if (RecorderMode != ERecorderMode::kRecord || RecorderFile == nullptr) return;
    uint8_t frame[kIORecordFrameBytes];
    SFrameWriter writer{frame};
    FrameFields(writer);
    // A short write ends the recording at once, since a frame appended after a partial one would
    // be read out of step.
    if (fwrite(frame, 1, sizeof frame, RecorderFile) != sizeof frame) {
        ErrorConsole->Output("The input record file could not be written; recording stops\n");
        CloseRecorder();
        return;
    }
    // Hands each frame on at once, so the frames already recorded do not depend on an orderly
    // shutdown.
    fflush(RecorderFile);
}

void IO_PlaybackFrame()
{
    if (RecorderMode != ERecorderMode::kPlayback || RecorderFile == nullptr) return;
    uint8_t frame[kIORecordFrameBytes];
    // At the end of the file the snapshot is left alone: keys held in the last frame stay held,
    // while their edges were already dropped by IO_EndFrameFlags. The mode stays kPlayback, so
    // live input does not take over.
    if (fread(frame, 1, sizeof frame, RecorderFile) != sizeof frame) return;
    SFrameReader reader{frame};
    FrameFields(reader);
    // The record keeps the pointer in the raw state only; device 0's frame
    // position is written from it, as a live frame latches it.
    Window_SetPointerPosition(0, IO_RawMouseState.x, IO_RawMouseState.y);
    // The string ends at its last unit whatever the file held.
    FrameSide.text[kIOKeyboardStringMax] = 0;
}

// Checks every flag array byte by byte, then the last unit of both strings. The unsigned cast also
// rejects a negative textLength, as -1 becomes 4294967295.
bool IO_Validate()
{
    const auto flagsSound = [](const uint8_t* flags, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (flags[i] > 1) return false;
        return true;
    };
    const SFrameSide& f = FrameSide;
    return flagsSound(f.keys.held, sizeof f.keys.held) && flagsSound(f.keys.pressed, sizeof f.keys.pressed) &&
           flagsSound(f.keys.released, sizeof f.keys.released) && flagsSound(f.buttonHeld, sizeof f.buttonHeld) &&
           flagsSound(f.buttonPressed, sizeof f.buttonPressed) &&
           flagsSound(f.buttonReleased, sizeof f.buttonReleased) && flagsSound(f.wheelUp, sizeof f.wheelUp) &&
           flagsSound(f.wheelDown, sizeof f.wheelDown) && f.text[kIOKeyboardStringMax] == 0 &&
           IO_RawKeyState.text[kIOKeyboardStringMax] == 0 && uint32_t(IO_RawKeyState.textLength) <= kIOKeyboardStringMax;
}

// The answer may lie outside 0 to 255, because IO_SetKeyMap does not limit the value it stores.
int32_t IO_MapKey(int32_t key) { return IsKey(key) ? KeyMap[key] : key; }

int32_t IO_GetKeyMap(int32_t key) { return IO_MapKey(key); }

void IO_SetKeyMap(int32_t key, int32_t value)
{
    if (IsKey(key)) KeyMap[key] = value;
}

void IO_ResetKeyMap()
{
    for (int32_t key = 0; key < kIOKeyCount; ++key) KeyMap[key] = key;
}

int32_t IO_GetMouseWindowX(int32_t device) { return Window_GetPointerX(device); }

int32_t IO_GetMouseWindowY(int32_t device) { return Window_GetPointerY(device); }

// Unlike HitButtons it does not recompute the transform. Elements 0, 1, 4 and 5 scale and turn, 12
// and 13 shift: with n[0] = 0.5, n[4] = 0 and n[12] = -10, x = 100 gives 40.
void Device_ToGUICoords(float x, float y, float* guiX, float* guiY)
{
    const float* n = Room_GetGUIInverseMatrix();
    *guiX = n[0] * x + n[4] * y + n[12];
    *guiY = n[1] * x + n[5] * y + n[13];
}

// The range test comes first and stops the evaluation, so a code outside the array is never used
// as an index.
bool IO_KeyDown(int32_t key) { return IsKey(key) && FrameSide.keys.held[key] != 0; }

bool IO_KeyPressed(int32_t key) { return IsKey(key) && FrameSide.keys.pressed[key] != 0; }

bool IO_KeyReleased(int32_t key) { return IsKey(key) && FrameSide.keys.released[key] != 0; }

// Points into static storage that is never moved, so later latches show through it. A const at
// namespace scope would be local to its source file; the extern declaration in the header is what
// makes it visible elsewhere.
const uint8_t* const IO_FrameKeysHeld = FrameSide.keys.held;
const uint8_t* const IO_FrameKeysReleased = FrameSide.keys.released;

// The event side is not touched, so a key still down there is held again after the next live
// latch.
void IO_ClearKey(int32_t key)
{
    if (!IsKey(key)) return;
    FrameSide.keys.held[key] = 0;
    FrameSide.keys.pressed[key] = 0;
    FrameSide.keys.released[key] = 0;
}

void IO_ClearKeyboard()
{
    FrameSide.currentKey = 0;
    FrameSide.lastKey = 0;
    FrameSide.lastChar = 0;
    std::memset(&FrameSide.keys, 0, sizeof FrameSide.keys);
    // Cleared on the event side too, or the next latch would copy the old current and last key
    // straight back.
    IO_RawKeyState.currentKey = 0;
    IO_RawKeyState.lastKey = 0;
}

// A zero in the first unit is enough to empty the string; the units behind it are left. The event
// side's length has to follow, since its text and textLength describe the same string.
void IO_ClearKeyboardString()
{
    FrameSide.text[0] = 0;
    IO_RawKeyState.text[0] = 0;
    IO_RawKeyState.textLength = 0;
}

void IO_ClearMouseButton(int32_t button, int32_t device)
{
    if (!IsButton(button) || !IsDevice(device)) return;
    const int32_t slot = ButtonSlot(button, device);
    FrameSide.buttonHeld[slot] = 0;
    FrameSide.buttonPressed[slot] = 0;
    FrameSide.buttonReleased[slot] = 0;
}

// The one call that puts mouse_button and mouse_lastbutton back to 0, as their setters refuse that
// value. The pointer position is not changed.
void IO_ClearMouseDevice(int32_t device)
{
    if (!IsDevice(device)) return;
    for (int32_t button = 1; button <= kIOMouseButtons; ++button) IO_ClearMouseButton(button, device);
    FrameSide.mouseButton[device] = 0;
    FrameSide.lastMouseButton[device] = 0;
    FrameSide.wheelUp[device] = 0;
    FrameSide.wheelDown[device] = 0;
}

bool IO_MouseButtonDown(int32_t button, int32_t device)
{
    return IsButton(button) && IsDevice(device) && FrameSide.buttonHeld[ButtonSlot(button, device)] != 0;
}

bool IO_MouseButtonPressed(int32_t button, int32_t device)
{
    return IsButton(button) && IsDevice(device) && FrameSide.buttonPressed[ButtonSlot(button, device)] != 0;
}

bool IO_MouseButtonReleased(int32_t button, int32_t device)
{
    return IsButton(button) && IsDevice(device) && FrameSide.buttonReleased[ButtonSlot(button, device)] != 0;
}

bool IO_MouseWheelUp(int32_t device) { return IsDevice(device) && FrameSide.wheelUp[device] != 0; }

bool IO_MouseWheelDown(int32_t device) { return IsDevice(device) && FrameSide.wheelDown[device] != 0; }

int32_t IO_GetMouseButton(int32_t device) { return IsDevice(device) ? FrameSide.mouseButton[device] : 0; }

void IO_SetMouseButton(int32_t button, int32_t device)
{
    if (IsButton(button) && IsDevice(device)) FrameSide.mouseButton[device] = button;
}

int32_t IO_GetLastMouseButton(int32_t device) { return IsDevice(device) ? FrameSide.lastMouseButton[device] : 0; }

void IO_SetLastMouseButton(int32_t button, int32_t device)
{
    if (IsButton(button) && IsDevice(device)) FrameSide.lastMouseButton[device] = button;
}

int32_t IO_GetCurrentKey() { return FrameSide.currentKey; }

// Lasts for the present frame only, since the next live latch copies the event side's current key
// over it.
void IO_SetCurrentKey(int32_t key)
{
    if (IsKey(key)) FrameSide.currentKey = key;
}

int32_t IO_GetLastKey() { return FrameSide.lastKey; }

// Stores the key without a range check. The frame's own current key stays as it is until the next
// latch brings in the zero written here.
void IO_SetLastKey(int32_t key)
{
    FrameSide.lastKey = key;
    IO_RawKeyState.lastKey = key;
    IO_RawKeyState.currentKey = 0;
}

int32_t IO_GetLastChar() { return FrameSide.lastChar; }

// The event side keeps the full value and the latch cuts it to 16 bits in the same way, so 0x10041
// reads as 0x41 both now and after the next latch.
void IO_SetLastChar(int32_t code)
{
    FrameSide.lastChar = uint16_t(code);
    IO_RawKeyState.lastChar = code;
}

const char* IO_GetKeyboardString()
{
    char* out = KeyboardStringUTF8;
    // Stops at the first zero unit. The unit at index 1024 is kept zero, so at most 1024 units are
    // encoded and the buffer suffices.
    for (int32_t i = 0; i < kStringUnits && FrameSide.text[i] != 0; ++i) out = UTF8_Encode(out, FrameSide.text[i]);
    *out = 0;
    return KeyboardStringUTF8;
}

// Decodes into the frame side first, then copies the whole array so that the next latch brings
// back the same string. Text beyond 1024 characters is dropped, which leaves index 1024 free for
// the ending zero.
void IO_SetKeyboardString(const char* text)
{
    int32_t length = 0;
    if (text != nullptr) {
        const uint8_t* cursor = reinterpret_cast<const uint8_t*>(text);
        while (*cursor != 0 && length < kIOKeyboardStringMax) FrameSide.text[length++] = UTF8_Decode(&cursor);
    }
    FrameSide.text[length] = 0;
    IO_RawKeyState.textLength = length;
    std::memcpy(IO_RawKeyState.text, FrameSide.text, sizeof IO_RawKeyState.text);
}
