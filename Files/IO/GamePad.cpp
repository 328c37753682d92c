#include "IO/GamePad.h"

// Placeholder bodies while the pads are written.
const char* Gamepad_LibraryPath = nullptr;
void GamePadRestart() {}
void ForgetAllGamePads() {}
void GamepadInitM() {}
void GamepadUpdateM() {}
void GamepadQuitM() {}
int32_t Gamepad_TranslateButton(int32_t, int32_t) { return -1; }
int32_t Gamepad_TranslateAxis(int32_t, int32_t) { return -1; }
bool Gamepad_IsAvailable() { return true; }
void Gamepad_Start() {}
bool Gamepad_UsingSystemBackEnd() { return true; }
void Gamepad_Reset() {}
