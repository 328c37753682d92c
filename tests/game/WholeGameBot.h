// The player of the whole-game tests and of the level-frame benchmark: a
// bot that steers the game's player with the arrow keys, from the running
// room's instances as they stand between two frames. While
// it dodges it looks a second ahead: the obstacles and enemy shots move
// on at their speeds, the player moves 11 pixels a step by the key held,
// and the bot keeps the key whose best continuation stays clear longest.
// While it seeks it lines the player up with the nearest enemy shot or
// obstacle coming its way, so that the chaser gains on every hit. While it
// fights it dodges as ever, and among the keys that stay clear longest
// takes the one towards a target height (the boss's), so that its fire,
// which flies straight ahead, meets the target.
#pragma once

#include <cstdint>
#include <vector>

enum class EBotMode : uint8_t { kDodge, kSeek, kFight };

class CWholeGameBot {
public:
    // -1 up, 0 none, 1 down: the key to hold in the coming frame.
    // `target`: the height kFight steers towards.
    int32_t Decide(EBotMode mode, double target = 0) const;

private:
    struct SBox {
        double left, top, right, bottom, hspeed, vspeed;
    };
    struct SPlayer {
        double x, y;
        double left, top, right, bottom;  // box edges less the position
    };
    static std::vector<SBox> Hazards();
    static bool Hit(const SPlayer& player, double y, const SBox& box, int32_t frames);
    static int32_t Dodge(const SPlayer& player, const std::vector<SBox>& hazards, const double* target = nullptr);
    static int32_t Seek(const SPlayer& player, const std::vector<SBox>& hazards);
};
