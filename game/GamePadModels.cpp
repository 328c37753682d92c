/*
 * Holds a constant table of gamepad models, each row pairing what identifies a pad (a family, two
 * numbers and one or more names) with the fourteen cells that remap its controls and a last value
 * for special handling. Names alone do not tell rows apart: "USB Gamepad " stands under Windows
 * once and under Mac twice, where only the numbers differ, 11 and 6 against 13 and 7. The Android
 * rows carry 0 for both numbers, which leaves the name to tell them apart. Trailing spaces, double
 * spaces and letter case are part of the names and have to survive editing.
 */
#include "game/GamePadModels.h"

#include <iterator>

namespace {

// A short name that keeps the rows readable; it marks a cell the model leaves alone. Row W1
// changes five cells of fourteen: face 1-4 become 1, 2, 0 and 3, the left stick's vertical becomes
// 4, and the other nine are K. Some rows also write a plain -1 beside K, as W5 does for select, so
// do not swap one for the other when editing.
constexpr int32_t K = kPadKeep;
using P = EGamePadFamily;
using R = EGamePadReady;

} // namespace

// Cells: face 1-4, pad up, down, left, right, start, select, left stick
// horizontal, vertical, right stick horizontal, vertical.
const SGamePadModel kGamePadModels[] = {
    {"W1", P::kWindows, 10, 5, {"USB Gamepad "}, {1, 2, 0, 3, K, K, K, K, K, K, K, 4, K, K}, R::kNone},
    {"W2", P::kWindows, 16, 4, {"Mayflash Wiimote PC Adapter"}, {3, 2, 1, 0, 12, 14, 15, 13, K, K, K, K, K, K}, R::kNone},
    {"W3", P::kWindows, 20, 6, {"GameCube Controller Adapter"}, {1, 2, 0, 3, 12, 14, 15, 13, K, K, K, K, K, K}, R::kNone},
    {"W4", P::kWindows, 20, 4, {"Dual Box WII"}, {1, 2, 0, 3, 12, 14, 15, 13, K, K, K, K, K, K}, R::kNone},
    {"W5", P::kWindows, 20, 4, {"USB GamePad"}, {1, 2, 0, 7, 12, 14, 15, 13, K, -1, K, K, K, K}, R::kNone},
    {"W6", P::kWindows, 16, 4, {"Gemini Industries Inc. "}, {2, 3, 0, 1, 12, 14, 15, 13, 11, 10, K, K, K, K}, R::kNone},
    {"W7", P::kWindows, 13, 4, {"PS3 Controller"}, {11, 10, 9, 8, K, K, K, K, 7, 6, K, K, K, K}, R::kNone},
    {"W8", P::kWindows, 17, 5, {"NGS Phantom"}, {0, 3, 1, 2, K, K, K, K, K, 16, K, K, K, K}, R::kNone},
    {"W9", P::kWindows, 17, 4, {"Mayflash WiiU Pro Game Controller Adapter (DInput)"},
     {1, 0, 3, 2, K, K, K, K, K, 16, K, K, K, K}, R::kNone},
    {"W10", P::kWindows, 23, 2, {"NEXT Classic USB Game Controller"}, {1, 17, 0, 18, K, K, K, K, K, 16, K, K, K, K},
     R::kNone},
    {"W11", P::kWindows, 17, 4, {"Piranha xtreme", "GamePad Pro USB", "PS1 USB"},
     {K, K, K, K, K, K, K, K, K, 16, K, K, K, K}, R::kNone},
    {"W12", P::kWindows, 17, 5, {"PS2 USB"}, {K, K, K, K, K, K, K, K, K, 16, K, K, K, K}, R::kNone},
    {"W13", P::kWindows, 20, 6, {"Sony DualShock 4"}, {K, K, K, K, K, K, K, K, K, 19, K, K, K, K}, R::kNone},
    {"W14", P::kWindows, 19, 6, {"Wireless Controller"}, {1, 2, 0, 3, 15, 17, 18, 16, K, K, K, K, K, K}, R::kNone},
    {"W15", P::kWindows, 18, 4, {"Core (Plus) Wired Controller"}, {2, 1, 3, 0, 14, 16, 17, 15, K, K, K, K, K, K},
     R::kNone},
    {"W16", P::kWindows, 22, 8, {"NVIDIA Controller v01.04"}, {11, 10, 9, 8, 18, 20, 21, 19, 3, 13, K, K, K, K},
     R::kNone},
    {"W17", P::kWindows, 17, 6, {"OUYA Controller"}, {K, K, K, K, K, K, K, K, 5, 4, K, K, K, K}, R::kNone},

    {"M1", P::kMac, 15, 8, {"Android Gamepad"}, {K, K, 3, 4, K, K, K, K, 11, 10, K, K, K, K}, R::kNone},
    {"M2", P::kMac, 11, 6, {"USB Gamepad "}, {1, 2, 3, 0, K, K, K, K, K, K, 3, K, 3, 2}, R::kAxis4},
    {"M3", P::kMac, 10, 2, {"GamePad Pro USB "}, {1, 2, 0, 3, K, K, K, K, K, K, K, K, K, K}, R::kNone},
    {"M4", P::kMac, 48, 24, {"Mayflash WiiU Pro Game Controller Adapter"}, {2, 1, 3, 0, K, K, K, K, K, K, K, K, K, K},
     R::kNone},
    {"M5", P::kMac, 310, 9, {"Bluetooth Gamepad"}, {295, 296, 298, 299, K, K, K, K, 306, 305, 3, 4, 7, 8}, R::kNone},
    {"M6", P::kMac, 11, 2, {"usb gamepad           "}, {1, 2, 0, 3, K, K, K, K, K, K, K, K, K, K}, R::kNone},
    {"M7", P::kMac, 13, 7, {"Generic   USB  Joystick  "}, {2, 1, 3, 0, K, K, K, K, K, K, K, K, 3, 2}, R::kNone},
    {"M8", P::kMac, 13, 7, {"2In1 USB Joystick"}, {2, 1, 3, 0, K, K, K, K, K, K, 2, 3, 0, 1}, R::kNone},
    {"M9", P::kMac, 26, 12, {"Twin USB Joystick"}, {2, 1, 3, 0, K, K, K, K, K, K, 2, 3, 1, 0}, R::kNone},
    {"M10", P::kMac, 64, 32, {"GameCube Controller Adapter"}, {1, 2, 0, 3, 12, 14, 15, 13, K, K, K, K, 3, 2},
     R::kNone},
    {"M11", P::kMac, 17, 7, {"Dual Box WII"}, {1, 2, 3, 0, 12, 14, 15, 13, K, K, 2, 3, 0, 1}, R::kNone},
    {"M12", P::kMac, 34, 12, {"USB GamePad"}, {1, 2, 8, 7, 12, 14, 15, 13, K, -1, K, K, K, K}, R::kNone},
    {"M13", P::kMac, 12, 6, {"Gemini Industries Inc. "}, {2, 3, 0, 1, K, K, K, K, 11, 10, K, K, 3, 2}, R::kNone},
    {"M14", P::kMac, 13, 7, {"USB Gamepad "}, {2, 1, 3, 0, K, K, K, K, K, K, 3, K, 2, 1}, R::kAxis4},
    {"M15", P::kMac, 293, 5, {"VR BOX          "}, {7, 0, 10, 11, K, -1, K, -1, 13, K, K, K, K, K}, R::kNone},
    {"M16", P::kMac, 48, 24, {"Mayflash Wiimote PC Adapter"}, {3, 2, 1, 0, K, K, K, K, K, K, K, K, K, K}, R::kNone},
    {"M17", P::kMac, 14, 64, {"Wireless Controller"}, {1, 2, 0, 3, K, K, K, K, K, K, K, K, -1, -1},
     R::kRightStickFrom},
    {"M17", P::kMac, 16, 62, {"Wireless Controller"}, {1, 2, 0, 3, K, K, K, K, K, K, K, K, -1, -1},
     R::kRightStickFrom},
    {"M18", P::kMac, 14, 6, {"Core (Plus) Wired Controller"}, {2, 1, 3, 0, K, K, K, K, K, K, 2, 3, K, K},
     R::kAxes4And5},
    {"M19", P::kMac, 18, 328, {"NVIDIA Controller v01.04"}, {3, 4, 5, 6, -1, -1, -1, -1, 11, 16, K, K, K, K},
     R::kNone},
    {"M20", P::kMac, 16, 1190, {"Joy-Con (R)"}, {1, 0, 3, 2, -1, -1, -1, -1, 9, -1, 1184, 1185, -1, -1}, R::kNone},
    {"M20", P::kMac, 16, 1190, {"Joy-Con (L)"}, {1, 0, 3, 2, -1, -1, -1, -1, 8, -1, 1184, 1185, -1, -1}, R::kNone},
    {"M21", P::kMac, 19, 20, {"OUYA Game Controller"}, {3, 6, 4, 5, 11, 12, 13, 14, 8, 7, -1, -1, -1, -1}, R::kNone},

    {"A1", P::kAndroid, 0, 0, {"SZMy-power LTD CO.  Dual Box WII"}, {1, 2, 0, 3, K, K, K, K, K, K, K, K, K, K},
     R::kNone},
    {"A2", P::kAndroid, 0, 0, {"mayflash limited GameCube Controller Adapter"},
     {1, 2, 0, 3, K, K, K, K, K, K, K, K, K, K}, R::kNone},
    {"A3", P::kAndroid, 0, 0, {"usb gamepad           "}, {1, 2, 0, 3, K, K, K, K, K, K, K, K, K, K}, R::kNone},
    {"A4", P::kAndroid, 0, 0, {"HuiJia  USB GamePad"}, {1, 2, 0, 3, K, K, K, K, K, K, K, K, K, K}, R::kNone},
};

// Taken from the array itself, whose bound comes from its initializer, so a new row is counted
// without a change here. It counts rows, not model ids: there are 44 rows but 42 ids, because M17
// is listed twice with different numbers and M20 twice with different names. Code that looks a
// model up by id must expect more than one row.
const int32_t kGamePadModelCount = int32_t(std::size(kGamePadModels));

// All in capitals, so a case-sensitive search finds it only in text that is in capitals too. None
// of the names in the table contains the word in any case; "PS3 Controller" and "Sony DualShock 4"
// are matched by their rows instead.
const char* const kGamePlayStationWord = "PLAYSTATION";
