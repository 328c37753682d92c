/*
 * Holds the button and axis values of each controller in a static table of pads and picks the
 * source that fills them. GamepadInitM tries the helper library and falls back to the system back
 * end; GamepadUpdateM then brings in new values, and GamepadQuitM shuts the chosen back end down.
 * A pad keeps this frame's arrays beside the last frame's, and the pressed and released queries
 * compare the two, so Update must run once per frame. Game codes go through the translate
 * functions first, and the pad queries take the resulting pad codes. The back end state and the
 * pad table are shared by all of this without locks.
 */
#include "IO/GamePad.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "Async/HttpRequest.h"
#include "Host/Gamepad.h"
#include "IO/GamepadMapping.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Support/Support_Data_Structures/DS_Map.h"

int32_t LCGamePad::msGamePadCount = 0;
LCGamePad** LCGamePad::ms_ppGamePads = nullptr;
const char* Gamepad_LibraryPath = nullptr;

namespace {

// The asynchronous "system" event that carries connection changes.
constexpr int32_t kAsyncSystemEvent = 75;

// A zero-filled array of count values; null for none.
float* NewValues(int32_t count)
{
    if (count <= 0) return nullptr;
    // The count is widened before the multiplication, so the byte size cannot overflow 32 bits.
    return static_cast<float*>(MemoryManager_Alloc(uint64_t(count) * sizeof(float), __FILE__, __LINE__, true));
}

// The array resized: old values kept up to the smaller count, new ones zero.
float* ResizeValues(float* values, int32_t oldCount, int32_t newCount)
{
    float* resized = NewValues(newCount);
    const int32_t kept = oldCount < newCount ? oldCount : newCount;
    if (resized != nullptr && values != nullptr && kept > 0) std::memcpy(resized, values, size_t(kept) * sizeof(float));
    // The old array is released whatever happens above, so the caller must store the result over
    // its old pointer. Growing from 2 to 4 values copies 2 and leaves the last 2 at zero;
    // shrinking from 4 to 2 drops the last 2.
    MemoryManager_Free(values);
    return resized;
}

void ZeroValues(float* values, int32_t count)
{
    if (values != nullptr && count > 0) std::memset(values, 0, size_t(count) * sizeof(float));
}

// A value that is not a number reads as a control at rest: every
// comparison of the queries would otherwise answer false both ways.
float AtRestIfNaN(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

void PostConnectionEvent(bool connected, int32_t index)
{
    const int32_t map = DS_MapCreateFromPairs(2, "event_type", 0.0, connected ? "gamepad discovered" : "gamepad lost",
                                              "pad_index", double(index), static_cast<const char*>(nullptr));
    // A posted event takes the map over. Only when posting fails does the map still belong to this
    // function, which must then destroy it or it would leak.
    if (map >= 0 && Async_PostEvent(map, kAsyncSystemEvent) < 0) DS_MapDestroy(map);
}

}  // namespace

// ================================================================ the pad

void* LCGamePad::operator new(size_t bytes) noexcept
{
    // Because this operator is noexcept, a null result makes the new expression yield null without
    // running the constructor. Users of the table must therefore expect null entries.
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void LCGamePad::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

LCGamePad::LCGamePad() = default;

// Negative totals count as 0, and a total of 0 leaves the matching arrays null because NewValues
// allocates nothing for it. The pad starts disconnected.
LCGamePad::LCGamePad(int32_t buttonTotal, int32_t axisTotal)
    : buttonCount(buttonTotal > 0 ? buttonTotal : 0), axisCount(axisTotal > 0 ? axisTotal : 0)
{
    previousButtons = NewValues(buttonCount);
    buttons = NewValues(buttonCount);
    axes = NewValues(axisCount);
    previousAxes = NewValues(axisCount);
    DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", axisCount,
                         unsigned(reinterpret_cast<uintptr_t>(previousAxes)));
}

LCGamePad::~LCGamePad()
{
    MemoryManager_Free(previousButtons);
    MemoryManager_Free(buttons);
    MemoryManager_Free(axes);
    MemoryManager_Free(previousAxes);
}

// Moves the pointers into a fresh table rather than resizing in place. Whoever shrinks the table
// must first delete the pads beyond the new end, since their pointers are dropped here.
void LCGamePad::SetGamePadCount(int32_t n)
{
    DebugConsole->Output("Attempting to set gamepadcount to %d\n", n);
    if (n < 0) n = 0;
    if (n == msGamePadCount) return;
    LCGamePad** table = nullptr;
    if (n > 0) {
        table = static_cast<LCGamePad**>(MemoryManager_Alloc(uint64_t(n) * sizeof(LCGamePad*), __FILE__, __LINE__, true));
        // Leaving early keeps the old table together with its old count. The two must always
        // match, because every loop over the pads is bounded by msGamePadCount.
        if (table == nullptr) return;
        const int32_t kept = n < msGamePadCount ? n : msGamePadCount;
        if (kept > 0) std::memcpy(table, ms_ppGamePads, size_t(kept) * sizeof(LCGamePad*));
    }
    MemoryManager_Free(ms_ppGamePads);
    ms_ppGamePads = table;
    msGamePadCount = n;
}

// Buttons and axes are resized separately, so a change in one leaves the other's values alone.
// Each count is stored only after both of its arrays are resized, since ResizeValues needs the old
// count to know how much it may copy.
void LCGamePad::UpdateCounts(int32_t buttonTotal, int32_t axisTotal)
{
    if (buttonTotal < 0) buttonTotal = 0;
    if (axisTotal < 0) axisTotal = 0;
    if (buttonTotal != buttonCount) {
        previousButtons = ResizeValues(previousButtons, buttonCount, buttonTotal);
        buttons = ResizeValues(buttons, buttonCount, buttonTotal);
        buttonCount = buttonTotal;
    }
    if (axisTotal != axisCount) {
        axes = ResizeValues(axes, axisCount, axisTotal);
        previousAxes = ResizeValues(previousAxes, axisCount, axisTotal);
        axisCount = axisTotal;
    }
}

// The pad does not know its own index, so it searches the table for itself; a pad that is not in
// the table is announced with index -1. Repeating the current state posts nothing, but a repeated
// false still clears the values.
void LCGamePad::SetConnected(bool flag)
{
    if (flag != connected) {
        connected = flag;
        int32_t index = -1;
        for (int32_t i = 0; i < msGamePadCount && index < 0; ++i)
            if (ms_ppGamePads[i] == this) index = i;
        PostConnectionEvent(flag, index);
    }
    if (!connected) Clear();
}

void LCGamePad::SetDeviceId(const char* text)
{
    // Only the first 511 characters are compared, the most that can be stored, so a longer text
    // whose start is already held is not copied again.
    if (text == nullptr || std::strncmp(deviceId, text, kGamePadDeviceIdSize - 1) == 0) return;
    std::strncpy(deviceId, text, kGamePadDeviceIdSize - 1);
    // strncpy writes no terminator when the text fills the whole length, so the last byte is set
    // by hand.
    deviceId[kGamePadDeviceIdSize - 1] = '\0';
}

// The current values must be saved as previous before they are overwritten, or no press or release
// could be seen. A null array means everything is at rest: a button held last frame then reads as
// released.
void LCGamePad::Update(const float* newButtons, const float* newAxes)
{
    if (buttonCount > 0) {
        std::memcpy(previousButtons, buttons, size_t(buttonCount) * sizeof(float));
        if (newButtons != nullptr)
            std::memcpy(buttons, newButtons, size_t(buttonCount) * sizeof(float));
        else
            ZeroValues(buttons, buttonCount);
    }
    if (axisCount > 0) {
        std::memcpy(previousAxes, axes, size_t(axisCount) * sizeof(float));
        if (newAxes != nullptr)
            std::memcpy(axes, newAxes, size_t(axisCount) * sizeof(float));
        else
            ZeroValues(axes, axisCount);
    }
}

// The previous values are zeroed along with the current ones. With a threshold above 0, a pad that
// was just lost therefore reports neither a press nor a release.
void LCGamePad::Clear()
{
    ZeroValues(previousButtons, buttonCount);
    ZeroValues(buttons, buttonCount);
    ZeroValues(axes, axisCount);
    ZeroValues(previousAxes, axisCount);
}

// The stored count and the arrays keep their size while the pad is disconnected; only the answer
// to the caller becomes 0.
int32_t LCGamePad::ButtonCount() const
{
    return connected ? buttonCount : 0;
}

int32_t LCGamePad::AxisCount() const
{
    return connected ? axisCount : 0;
}

float LCGamePad::GetButtonValueFromAxis(int32_t code, const float* axisValues) const
{
    const int32_t index = code & ~kPadCodeAxisAsButtonBits;
    if (code < 0 || index >= axisCount || axisValues == nullptr) return 0.0f;
    const float value = axisValues[index];
    // Both directions read as a magnitude, so neither is ever negative; NaN
    // fails both comparisons and reads 0.
    if ((code & kPadCodeNegativeAxis) != 0) return value < -axisDeadZone ? -value : 0.0f;
    return value > axisDeadZone ? value : 0.0f;
}

// One query's value of a pad button code, from the current or the previous
// arrays.
static float ButtonCodeValue(const LCGamePad& pad, int32_t code, const float* buttonValues, const float* axisValues)
{
    if (code < 0) return 0.0f;
    // This test comes before the range check because the flag makes the code larger than an
    // ordinary button index: 0x1002 means axis 2, not button 4098.
    if ((code & kPadCodeAxisAsButton) != 0) return pad.GetButtonValueFromAxis(code, axisValues);
    if (code >= pad.buttonCount || buttonValues == nullptr) return 0.0f;
    return AtRestIfNaN(buttonValues[code]);
}

// A value exactly at the threshold counts as down.
bool LCGamePad::ButtonDown(int32_t code) const
{
    return ButtonCodeValue(*this, code, buttons, axes) >= buttonThreshold;
}

// True only in the frame of the change. With a threshold of 0.5, a value going from 0.3 to 0.7 is
// a press; if it stays at 0.7, the next Update makes the previous value 0.7 as well and the answer
// is false.
bool LCGamePad::ButtonPressed(int32_t code) const
{
    return ButtonCodeValue(*this, code, buttons, axes) >= buttonThreshold &&
           ButtonCodeValue(*this, code, previousButtons, previousAxes) < buttonThreshold;
}

// The mirror of ButtonPressed: the previous value must reach the threshold and the current one
// must fall below it.
bool LCGamePad::ButtonReleased(int32_t code) const
{
    return ButtonCodeValue(*this, code, previousButtons, previousAxes) >= buttonThreshold &&
           ButtonCodeValue(*this, code, buttons, axes) < buttonThreshold;
}

float LCGamePad::ButtonValue(int32_t code) const
{
    return ButtonCodeValue(*this, code, buttons, axes);
}

float LCGamePad::AxisValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    // Here bit 0x1000 has the opposite meaning to the button queries: it selects a button, whose
    // value is returned without dead zone or inversion.
    if ((code & kPadCodeAxisAsButton) != 0) {
        const int32_t button = code & ~kPadCodeAxisAsButton;
        return button < buttonCount && buttons != nullptr ? AtRestIfNaN(buttons[button]) : 0.0f;
    }
    const int32_t index = code & ~kPadCodeInvertAxis;
    if (index >= axisCount || axes == nullptr) return 0.0f;
    const float value = AtRestIfNaN(axes[index]);
    const float magnitude = std::fabs(value);
    const float sign = value >= 0.0f ? 1.0f : -1.0f;
    float result = value;
    // The range beyond the dead zone is stretched back to 0 to 1, so movement starts smoothly at
    // its edge. With a dead zone of 0.2, a value of -0.6 becomes -(0.6 - 0.2) / 0.8 = -0.5. A dead
    // zone of 1 or more is handled apart, because the divisor would be zero or negative.
    if (axisDeadZone > 0.0f) {
        if (magnitude < axisDeadZone)
            result = 0.0f;
        else if (axisDeadZone >= 1.0f)
            result = sign;
        else
            result = sign * (magnitude - axisDeadZone) / (1.0f - axisDeadZone);
    }
    return (code & kPadCodeInvertAxis) != 0 ? -result : result;
}

void LCGamePad::SetMotorSpeeds(float left, float right)
{
    // NaN fails the first test and becomes 0.
    auto clamp = [](float speed) { return !(speed > 0.0f) ? 0.0f : speed > 1.0f ? 1.0f : speed; };
    leftMotor = clamp(left);
    rightMotor = clamp(right);
}

void LCGamePad::SetColour(int32_t, int32_t) {}

// The pads stay in the table and can be marked connected again later. Only those that were
// connected post a lost event.
void ForgetAllGamePads()
{
    for (int32_t i = 0; i < LCGamePad::msGamePadCount; ++i)
        if (LCGamePad* pad = LCGamePad::ms_ppGamePads[i]) pad->SetConnected(false);
}

// Posts the events directly, because SetConnected(true) on a pad that is already connected would
// announce nothing.
void GamePadRestart()
{
    for (int32_t i = 0; i < LCGamePad::msGamePadCount; ++i) {
        const LCGamePad* pad = LCGamePad::ms_ppGamePads[i];
        if (pad != nullptr && pad->connected) PostConnectionEvent(true, i);
    }
}

// ============================================================ back ends

namespace {

constexpr const char* kLibraryName = "libRuvoGamepad.so";

enum class EBackEnd { kNone, kLibrary, kSystem };

// The helper library's entry points; a missing one stays null and is
// never called.
struct SLibrary {
    void* handle = nullptr;
    void (*enumerate)() = nullptr;
    void (*init)() = nullptr;
    void (*quit)() = nullptr;
    void (*update)() = nullptr;
    int32_t (*translateButton)(int32_t pad, int32_t code) = nullptr;
    int32_t (*translateAxis)(int32_t pad, int32_t code) = nullptr;
};

EBackEnd s_backEnd = EBackEnd::kNone;
SLibrary s_library;
// The library path the loader could not load, and its reason (empty when
// it gave none): a later start in this process (a game loaded again) finds
// the same answer without asking the loader.
std::string s_missingPath;
std::string s_missingReason;
// The system back end's slot kinds (EHostGamepadKind), as last polled.
int32_t s_slotKinds[kGamePadSystemSlots] = {};

template <typename T>
void Resolve(void* handle, const char* name, T* entry)
{
    *entry = reinterpret_cast<T>(dlsym(handle, name));
}

std::string LibraryPathBesideExecutable()
{
    const char* executable = Platform_GetExecutablePath();
    const char* slash = std::strrchr(executable, '/');
    // "/opt/game/runner" gives "/opt/game", and a path without a slash gives ".". The result thus
    // contains a slash, which makes dlopen open exactly that file instead of searching the library
    // directories.
    const std::string folder = slash != nullptr ? std::string(executable, size_t(slash - executable)) : ".";
    return folder + "/" + kLibraryName;
}

// The handle is stored before anything is called, so StopBackEnd can close the library later.
// Enumeration runs before the remaining entry points are looked up, and init runs last.
void StartLibrary(void* handle, const std::string& path)
{
    s_backEnd = EBackEnd::kLibrary;
    s_library.handle = handle;
    Resolve(handle, "EnumerateGamepads", &s_library.enumerate);
    if (s_library.enumerate != nullptr) s_library.enumerate();
    Resolve(handle, "RuvoGamepadInitM", &s_library.init);
    Resolve(handle, "RuvoGamepadQuitM", &s_library.quit);
    Resolve(handle, "RuvoGamepadUpdateM", &s_library.update);
    Resolve(handle, "RuvoTranslateGamepadButtonM", &s_library.translateButton);
    Resolve(handle, "RuvoTranslateGamepadAxisM", &s_library.translateAxis);
    if (s_library.init != nullptr) s_library.init();
    DebugConsole->Output("%s found at path %s\n", kLibraryName, path.c_str());
}

// The table must exist before it can be filled. The loop also checks msGamePadCount, because a
// failed allocation leaves the table smaller than the four slots asked for. Entries are
// overwritten without a delete, so no pads may be left in them.
void StartSystemBackEnd()
{
    s_backEnd = EBackEnd::kSystem;
    LCGamePad::SetGamePadCount(kGamePadSystemSlots);
    DebugConsole->Output("GamepadInitM\n");
    for (int32_t i = 0; i < kGamePadSystemSlots && i < LCGamePad::msGamePadCount; ++i)
        LCGamePad::ms_ppGamePads[i] = new LCGamePad(kHostGamepadButtons, kHostGamepadAxes);
    HostGamepad_Start();
}

std::string MappingLineOfGUID(const uint8_t guid[kHostGamepadGUIDBytes])
{
    // An empty line tells the caller that the database has no mapping for this controller on this
    // platform.
    const SGamepadMapping* mapping = SGamepadMapping::FindFromGUID(guid);
    return mapping != nullptr ? mapping->ToMappingLine() : std::string();
}

// Turns one poll of the host's controllers into pad state. For each slot it records the kind,
// which the translate functions read, then sets the pad's sizes and name, then its connection, and
// last its values. The sizes must come before Update, which copies as many floats as the counts
// say.
void PollSystemBackEnd()
{
    SHostGamepadSlot slots[kHostGamepadSlots];
    HostGamepad_Poll(slots, MappingLineOfGUID);
    for (int32_t i = 0; i < kGamePadSystemSlots && i < LCGamePad::msGamePadCount; ++i) {
        LCGamePad* pad = LCGamePad::ms_ppGamePads[i];
        if (pad == nullptr) continue;
        const SHostGamepadSlot& slot = slots[i];
        s_slotKinds[i] = slot.present ? slot.kind : kHostGamepadUnrecognised;
        if (!slot.present) {
            // Acts only on the change from connected to lost, so an empty slot costs nothing in
            // later frames. The name is cleared before the lost event is posted.
            if (pad->connected) {
                pad->SetDeviceId("");
                pad->SetConnected(false);
            }
            continue;
        }
        // The description follows the kind even while connected: a joystick
        // that game code maps becomes a controller in the same slot.
        switch (slot.kind) {
        case kHostGamepadExtended:
            pad->UpdateCounts(kHostGamepadButtons, kHostGamepadAxes);
            pad->SetDeviceId("Extended Controller");
            break;
        case kHostGamepadStandard:
            pad->UpdateCounts(kHostGamepadStandardButtons, 0);
            pad->SetDeviceId("Standard Controller");
            break;
        default:
            pad->SetDeviceId("Unrecognised Controller");
            break;
        }
        if (!pad->connected) pad->SetConnected(true);
        // An unrecognised controller is connected and named but receives no values, and SlotKind
        // makes its named codes translate to -1.
        if (slot.kind != kHostGamepadUnrecognised) pad->Update(slot.buttons, slot.axes);
    }
}

// Every pad destroyed and the table emptied, without the count's log line.
void DestroyAllPads()
{
    for (int32_t i = 0; i < LCGamePad::msGamePadCount; ++i) delete LCGamePad::ms_ppGamePads[i];
    MemoryManager_Free(LCGamePad::ms_ppGamePads);
    LCGamePad::ms_ppGamePads = nullptr;
    LCGamePad::msGamePadCount = 0;
}

// The back end stopped and forgotten; `log` writes the shutdown's lines.
// A restart keeps the host's controller support running, its controllers
// closed, for the start that follows.
void StopBackEnd(bool log, bool restart = false)
{
    if (s_backEnd == EBackEnd::kLibrary) {
        // The library must quit while its code is still loaded. Replacing the struct afterwards
        // drops the function pointers, which would point into unloaded code.
        if (s_library.quit != nullptr) s_library.quit();
        dlclose(s_library.handle);
        s_library = SLibrary{};
    } else if (s_backEnd == EBackEnd::kSystem) {
        if (restart) {
            HostGamepad_CloseControllers();
        } else {
            HostGamepad_Stop();
        }
        // In the logged shutdown the pads are deleted and their entries nulled first, because
        // SetGamePadCount frees only the table. It also writes its own log line.
        if (log) {
            for (int32_t i = 0; i < LCGamePad::msGamePadCount; ++i) {
                delete LCGamePad::ms_ppGamePads[i];
                LCGamePad::ms_ppGamePads[i] = nullptr;
            }
            LCGamePad::SetGamePadCount(0);
            DebugConsole->Output("GamepadQuitM\n");
        }
    }
    // The silent stop clears the table for both back ends, so a following start finds no old pads.
    if (!log) DestroyAllPads();
    std::memset(s_slotKinds, 0, sizeof s_slotKinds);
    s_backEnd = EBackEnd::kNone;
}

// The system back end's button index of a named code (from 32769), or one
// of the two markers below.
constexpr int32_t kNoButton = -1;
// The markers are negative and differ from kNoButton, so they cannot be mistaken for a button
// index. Gamepad_TranslateButton resolves them by the slot's kind.
constexpr int32_t kLeftTrigger = -2;
constexpr int32_t kRightTrigger = -3;
// Indexed by code minus 32769. Its 16 entries cover codes 32769 to 32784, directly below the first
// named axis, so the order of the entries must not change.
constexpr int32_t kNamedButtons[] = {
    11, 12, 13, 14,                // gp_face1 - gp_face4: pressed
    15, 16,                        // gp_shoulderl, gp_shoulderr: pressed
    kLeftTrigger, kRightTrigger,   // gp_shoulderlb, gp_shoulderrb
    kNoButton, 6,                  // gp_select, gp_start (pause)
    kNoButton, kNoButton,          // gp_stickl, gp_stickr
    17, 18, 19, 20,                // gp_padu - gp_padr: pressed
};
constexpr int32_t kFirstNamedButton = 32769;
constexpr int32_t kFirstNamedAxis = 32785;

// The slot's kind for a named code; unrecognised (no translation) for a
// pad index outside the slots.
int32_t SlotKind(int32_t pad)
{
    if (pad < 0 || pad >= kGamePadSystemSlots) return kHostGamepadUnrecognised;
    return s_slotKinds[pad];
}

}  // namespace

// May be called again while a back end is running: the old one is then stopped silently first. The
// loader is asked only if the path differs from the one that failed before; otherwise the
// remembered reason is logged again and the system back end starts at once.
void GamepadInitM()
{
    if (s_backEnd != EBackEnd::kNone) StopBackEnd(false, true);
    const std::string path = Gamepad_LibraryPath != nullptr ? Gamepad_LibraryPath : LibraryPathBesideExecutable();
    if (path != s_missingPath) {
        void* handle = dlopen(path.c_str(), RTLD_LAZY);
        if (handle != nullptr) {
            StartLibrary(handle, path);
            return;
        }
        // dlerror must be read straight after the failed dlopen, since another loader call would
        // replace or clear its message.
        const char* reason = dlerror();
        s_missingPath = path;
        s_missingReason = reason != nullptr ? reason : "";
    }
    if (!s_missingReason.empty())
        DebugConsole->Output("Unable to find %s at path %s. Error %s\n", kLibraryName, path.c_str(),
                             s_missingReason.c_str());
    else
        DebugConsole->Output("Unable to find %s at path %s. No dlerror \n", kLibraryName, path.c_str());
    StartSystemBackEnd();
}

void GamepadUpdateM()
{
    if (s_backEnd == EBackEnd::kLibrary) {
        if (s_library.update != nullptr) s_library.update();
    } else if (s_backEnd == EBackEnd::kSystem) {
        PollSystemBackEnd();
    }
}

void GamepadQuitM()
{
    StopBackEnd(true);
}

// Under the system back end, raw codes pass through unchanged and named ones go through the table.
// Code 32769 gives 11, and 32778 gives 6. Code 32775 gives 21 on an extended controller but -1 on
// a standard one. Code 32768 lies below the table's start and gives -1.
int32_t Gamepad_TranslateButton(int32_t pad, int32_t code)
{
    if (s_backEnd == EBackEnd::kLibrary)
        return s_library.translateButton != nullptr ? s_library.translateButton(pad, code) : -1;
    if (code < kGamePadFirstNamedCode) return code;
    const int32_t kind = SlotKind(pad);
    const int32_t named = code - kFirstNamedButton;
    if (kind == kHostGamepadUnrecognised || named < 0 || named >= int32_t(std::size(kNamedButtons))) return -1;
    const int32_t index = kNamedButtons[named];
    if (index == kLeftTrigger) return kind == kHostGamepadExtended ? 21 : -1;
    if (index == kRightTrigger) return kind == kHostGamepadExtended ? 22 : -1;
    return index;
}

// Named axes map in order from 32785, so 32786 gives axis 1. Only extended controllers have axes
// here, so other kinds and empty slots answer -1.
int32_t Gamepad_TranslateAxis(int32_t pad, int32_t code)
{
    if (s_backEnd == EBackEnd::kLibrary)
        return s_library.translateAxis != nullptr ? s_library.translateAxis(pad, code) : -1;
    if (code < kGamePadFirstNamedCode) return code;
    const int32_t axis = code - kFirstNamedAxis;
    if (SlotKind(pad) != kHostGamepadExtended || axis < 0 || axis >= kHostGamepadAxes) return -1;
    return axis;
}

bool Gamepad_IsAvailable()
{
    return true;
}

void Gamepad_Start() {}

bool Gamepad_UsingSystemBackEnd()
{
    return s_backEnd == EBackEnd::kSystem;
}

// Forgetting the failed path as well makes the next GamepadInitM ask the loader again, even for
// the same path.
void Gamepad_Reset()
{
    StopBackEnd(false);
    DestroyAllPads();
    s_missingPath.clear();
    s_missingReason.clear();
}
