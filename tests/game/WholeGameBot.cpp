#include "WholeGameBot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Base/Instance.h"
#include "Room/InstanceGeometry.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

// What hurts the player: the enemy shots (14, 15), blocks and walls.
constexpr int32_t kHazardObjects[] = {14, 15, 20, 21};
constexpr int32_t kPlayerObject = 1;
// The player's steering: 11 pixels a step, only from inside 80-400.
constexpr double kStep = 11;
constexpr double kTop = 80;
constexpr double kBottom = 400;
constexpr int32_t kLookAhead = 45;
// Kept between the boxes, for the rounding of the engine's boxes.
constexpr double kMargin = 3;

// The live instances of an object in the running room.
std::vector<CInstance*> Live(int32_t object)
{
    std::vector<CInstance*> found;
    if (Run_CurrentRoom == nullptr) return found;
    for (CInstance* instance = Run_CurrentRoom->activeInstances.first; instance != nullptr;
         instance = instance->listNext)
        if (!instance->marked && !instance->deactivated && instance->object_index == object) {
            if (instance->bboxDirty) Compute_BoundingBox(instance, true);
            found.push_back(instance);
        }
    return found;
}

double Moved(double y, int32_t key)
{
    if (key > 0 && y < kBottom) return y + kStep;
    if (key < 0 && y > kTop) return y - kStep;
    return y;
}

} // namespace

std::vector<CWholeGameBot::SBox> CWholeGameBot::Hazards()
{
    std::vector<SBox> boxes;
    for (int32_t object : kHazardObjects)
        for (CInstance* instance : Live(object))
            boxes.push_back({double(instance->bbox_left), double(instance->bbox_top), double(instance->bbox_right),
                             double(instance->bbox_bottom), double(instance->hspeed), double(instance->vspeed)});
    return boxes;
}

// Whether the box, `frames` steps on, touches the player standing at y.
bool CWholeGameBot::Hit(const SPlayer& player, double y, const SBox& box, int32_t frames)
{
    const double dx = box.hspeed * frames, dy = box.vspeed * frames;
    return box.left + dx <= player.x + player.right + kMargin && box.right + dx >= player.x + player.left - kMargin &&
           box.top + dy <= y + player.bottom + kMargin && box.bottom + dy >= y + player.top - kMargin;
}

// The longest clear run from each height, found backwards over the look
// ahead; heights are the player's start plus whole steps.
int32_t CWholeGameBot::Dodge(const SPlayer& player, const std::vector<SBox>& hazards, const double* target)
{
    constexpr int32_t kSpan = kLookAhead + 1;
    const auto height = [&](int32_t j) { return player.y + kStep * (j - kSpan); };
    const auto index = [&](double y) { return int32_t(std::lround((y - player.y) / kStep)) + kSpan; };
    std::vector<int32_t> clear(2 * kSpan + 1, kLookAhead), next(clear);
    for (int32_t frame = kLookAhead - 1; frame >= 1; --frame) {
        for (int32_t j = 0; j <= 2 * kSpan; ++j) {
            const double y = height(j);
            bool hit = false;
            for (const SBox& box : hazards) hit = hit || Hit(player, y, box, frame + 1);
            int32_t best = frame;
            if (!hit)
                for (int32_t key = -1; key <= 1; ++key)
                    best = std::max(best, clear[size_t(std::clamp(index(Moved(y, key)), 0, 2 * kSpan))]);
            next[size_t(j)] = best;
        }
        std::swap(clear, next);
    }
    // Ties keep still, then move towards the middle of the lane; with a
    // target, ties move towards it first.
    int32_t chosen = 0, longest = -1;
    const double towards = target != nullptr ? *target : 240;
    int32_t first = player.y > towards ? -1 : 1;
    if (target != nullptr && std::abs(*target - player.y) > kStep / 2) {
        const int32_t run = clear[size_t(index(Moved(player.y, first)))];
        if (run >= clear[size_t(index(player.y))] && run >= clear[size_t(index(Moved(player.y, -first)))])
            return first;
    }
    const int32_t order[] = {0, first, -first};
    for (int32_t key : order) {
        const int32_t run = clear[size_t(index(Moved(player.y, key)))];
        if (run > longest) {
            longest = run;
            chosen = key;
        }
    }
    return chosen;
}

// Towards the height of whatever comes soonest.
int32_t CWholeGameBot::Seek(const SPlayer& player, const std::vector<SBox>& hazards)
{
    double soonest = std::numeric_limits<double>::max(), target = player.y;
    for (const SBox& box : hazards) {
        const double gap = box.left - (player.x + player.right);
        const double closing = -box.hspeed;
        if (box.right < player.x + player.left || closing <= 0) continue;
        const double frames = std::max(gap, 0.0) / closing;
        if (frames < soonest) {
            soonest = frames;
            target = (box.top + box.bottom) / 2 + box.vspeed * frames;
        }
    }
    if (target > player.y + kStep / 2) return 1;
    if (target < player.y - kStep / 2) return -1;
    return 0;
}

int32_t CWholeGameBot::Decide(EBotMode mode, double target) const
{
    const std::vector<CInstance*> players = Live(kPlayerObject);
    if (players.empty()) return 0;
    const CInstance& found = *players[0];
    SPlayer player;
    player.x = found.x;
    player.y = found.y;
    player.left = found.bbox_left - player.x;
    player.right = found.bbox_right - player.x;
    player.top = found.bbox_top - player.y;
    player.bottom = found.bbox_bottom - player.y;
    const std::vector<SBox> hazards = Hazards();
    if (mode == EBotMode::kFight) return Dodge(player, hazards, &target);
    return mode == EBotMode::kDodge ? Dodge(player, hazards) : Seek(player, hazards);
}
