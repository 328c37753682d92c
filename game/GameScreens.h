// What the screens between runs share (the main menu, the map choice, the
// language choice, the trophy list and the credits): their texts in the
// chosen language, the held flags of their buttons, the button picture,
// the click, and the back inputs of keyboard and pads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/GameFrame.h"

// A text of a screen in both languages; "#" breaks the line where drawn.
struct SGameText {
    EGameVar slot;
    const char* english;
    const char* spanish;
};

// Sets each slot of self to its text, Spanish when is_spanish is true.
void Game_SetTexts(CInstance* self, const SGameText* texts, size_t count);
template <size_t N>
void Game_SetTexts(CInstance* self, const SGameText (&texts)[N])
{
    Game_SetTexts(self, texts, N);
}

// activated[first] = 0, then activated[0] .. activated[count - 1] = 0: the
// highest entry first, so the array is grown once.
void Game_ClearHeld(CInstance* self, int32_t first, int32_t count);
// activated[number], truncated to a sprite frame.
int32_t Game_HeldFrame(CInstance* self, int32_t number);

// The button sprite in the frame of its held flag, its text over it.
void Game_DrawButton(CInstance* self, CInstance* other, int32_t number, float x, float y, EGameVar text);

// "snd_click" when the sounds are on (above the epsilon).
void Game_Click(CInstance* self, CInstance* other);

// The back keys of the menu screens: on os_type 4 its key 8, then its keys
// 67 and 111; elsewhere Backspace, then Escape. True at the first release.
bool Game_BackKeyReleased(CInstance* self, CInstance* other);

// When pads are supported: the slots from gamepad_devices - 1 down to 0,
// each testing the buttons of the given tables (per-slot button codes)
// in order and, when `androidConfirm` is set and os_type is 4, the pad's
// button 39. True at the first release.
bool Game_PadBackReleased(CInstance* self, CInstance* other, const EGameVar* tables, size_t count,
                          bool androidConfirm);
template <size_t N>
bool Game_PadBackReleased(CInstance* self, CInstance* other, const EGameVar (&tables)[N], bool androidConfirm)
{
    return Game_PadBackReleased(self, other, tables, N, androidConfirm);
}

// The back test of the trophy list and the credits: pads (every face,
// start and select), then the skip keys; each that holds performs user
// event 0, so one frame may perform it twice.
void Game_ScreenBack(CInstance* self, CInstance* other);
