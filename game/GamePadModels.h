// The pad models the remapping recognises, and the word that marks a
// PlayStation pad. Descriptions are matched byte for byte (case, inner and
// trailing spaces count), so they live here verbatim, once, each named by
// its row: W1-W17 (the Windows rows), M1-M21 (the macOS rows), A1-A4 (the
// Android pads whose face buttons sit the other way round).
#pragma once

#include <cstdint>

enum class EGamePadFamily : int32_t { kWindows, kMac, kAndroid };

// The controls a row writes, in the order of its cells.
enum EGamePadControl : int32_t {
    kPadFace1, kPadFace2, kPadFace3, kPadFace4,
    kPadUp, kPadDown, kPadLeft, kPadRight,
    kPadStart, kPadSelect,
    kPadLeftH, kPadLeftV, kPadRightH, kPadRightV,
    kPadControlCount,
};

// An empty cell: the control keeps its default.
constexpr int32_t kPadKeep = -1000;

// What a row asks of the pad's extra axes after its writes.
enum class EGamePadReady : int32_t {
    kNone,
    // Axis 4 once read other than -1: left stick vertical 4 (M2, M14).
    kAxis4,
    // Axes a and a + 1 (a = 7 with 62 axes, else 4): the right stick (M17).
    kRightStickFrom,
    // Axes 4 and 5: the right stick, else none (M18).
    kAxes4And5,
};

struct SGamePadModel {
    const char* row;
    EGamePadFamily family;
    int32_t buttons;  // unused by the A rows
    int32_t axes;
    // Up to three; the rest null.
    const char* descriptions[3];
    int32_t controls[kPadControlCount];
    EGamePadReady ready;
};

// Every row in table order: the W rows, the M rows, the A rows. Rows that
// share a count test (M17's two counts, M20's two pads) are consecutive.
extern const SGamePadModel kGamePadModels[];
extern const int32_t kGamePadModelCount;

// Searched for in the upper-cased description.
extern const char* const kGamePlayStationWord;
