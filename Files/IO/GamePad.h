// Game controllers: the state of each pad, the table of pads and the back
// ends that feed them.
//
// A back end creates the pads, marks them connected or lost and feeds them
// new values once per frame (GamepadUpdateM from the input update); the
// gamepad built-ins translate the game's button and axis codes and ask the
// pads. Connection changes reach game code as asynchronous system events
// ("gamepad discovered", "gamepad lost").
//
// The back end is the helper library "libRuvoGamepad.so" beside the
// executable when it loads, else the system back end over the media
// library's controllers (Host/Gamepad) with four slots. The pad class and
// its static table are exported from the program so that the helper
// library can create and fill pads itself.
//
// Pad button codes (after translation): 0 to count - 1 a button; bit
// 0x1000 an axis read as a button (bit 0x2000 its negative direction); a
// negative code none. Pad axis codes: 0 to count - 1 an axis (bit 0x8000
// inverts it); bit 0x1000 a button read as an axis; negative none.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kGamePadDeviceIdSize = 512;
constexpr int32_t kPadCodeAxisAsButton = 0x1000;
constexpr int32_t kPadCodeNegativeAxis = 0x2000;
constexpr int32_t kPadCodeInvertAxis = 0x8000;
// Bits cleared from an axis-as-button code to leave the axis index.
constexpr int32_t kPadCodeAxisAsButtonBits = 0x1000 | 0x2000 | 0x4000;
// Game codes from here up are the named gp_ constants, translated per pad;
// below it a code is a raw pad code.
constexpr int32_t kGamePadFirstNamedCode = 32768;
// The slots of the system back end.
constexpr int32_t kGamePadSystemSlots = 4;

class LCGamePad {
public:
    // An empty pad: counts 0, no arrays.
    LCGamePad();
    // buttons and axes zero-filled values.
    LCGamePad(int32_t buttons, int32_t axes);
    ~LCGamePad();
    LCGamePad(const LCGamePad&) = delete;
    LCGamePad& operator=(const LCGamePad&) = delete;
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Resizes the table to n entries (new ones null; pads past n are not
    // destroyed).
    static void SetGamePadCount(int32_t n);
    void UpdateCounts(int32_t buttons, int32_t axes);
    // A change posts "gamepad discovered" or "gamepad lost"; a pad that is
    // (now) disconnected has its values zeroed either way.
    void SetConnected(bool connected);
    // Copies at most 511 characters; null changes nothing.
    void SetDeviceId(const char* text);
    // Current values become the previous ones; the arrays hold the button
    // count and axis count floats (axes unread with an axis count of 0).
    void Update(const float* buttons, const float* axes);
    void Clear();

    // 0 while disconnected.
    int32_t ButtonCount() const;
    int32_t AxisCount() const;
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    // An axis read as a button, from the given axis values.
    float GetButtonValueFromAxis(int32_t code, const float* axisValues) const;
    float AxisValue(int32_t code) const;
    // Both clamped to [0, 1].
    void SetMotorSpeeds(float left, float right);
    // Nothing on this platform.
    static void SetColour(int32_t padIndex, int32_t colour);

    bool connected = false;
    int32_t buttonCount = 0;
    int32_t axisCount = 0;
    float* previousButtons = nullptr;
    float* buttons = nullptr;
    float* axes = nullptr;
    float* previousAxes = nullptr;
    float buttonThreshold = 0.5f;
    float axisDeadZone = 0.0f;
    float leftMotor = 0.0f;
    float rightMotor = 0.0f;
    char deviceId[kGamePadDeviceIdSize] = {};

    static int32_t msGamePadCount;
    // msGamePadCount entries; an entry may be null.
    static LCGamePad** ms_ppGamePads;
};

// SetConnected(false) on every pad.
void ForgetAllGamePads();
// Announces every connected pad again as discovered (game restart).
void GamePadRestart();

// ------------------------------------------------------------ back ends

// Start (end of the gamepad built-in registration), once per frame (input
// update) and shutdown.
void GamepadInitM();
void GamepadUpdateM();
void GamepadQuitM();
// The game's button or axis code for a pad as a pad code; -1 for none.
int32_t Gamepad_TranslateButton(int32_t pad, int32_t code);
int32_t Gamepad_TranslateAxis(int32_t pad, int32_t code);
// The built-ins' availability test (always true here) and the start they
// run when it fails (nothing here).
bool Gamepad_IsAvailable();
void Gamepad_Start();

// Where GamepadInitM looks for the helper library: null (the default)
// means "libRuvoGamepad.so" beside the running executable. Tests point it
// at a library of their own; the text must outlive the next GamepadInitM.
// The library's entry points, found by these C names, each optional (a
// missing one is never called; a missing translation answers -1):
//   void EnumerateGamepads()       called first, before the start
//   void RuvoGamepadInitM()        fills the pad table through LCGamePad
//   void RuvoGamepadUpdateM()      once per frame
//   void RuvoGamepadQuitM()        releases its pads; the library is then
//                                  closed
//   int32_t RuvoTranslateGamepadButtonM(int32_t pad, int32_t code)
//   int32_t RuvoTranslateGamepadAxisM(int32_t pad, int32_t code)
extern const char* Gamepad_LibraryPath;
// True once GamepadInitM fell back to the system back end.
bool Gamepad_UsingSystemBackEnd();

// Stops the back end as GamepadQuitM does but without its log lines,
// destroys whatever pads are left and forgets the back end (test fixtures
// between runner boots).
void Gamepad_Reset();
