// The object chunk: the game's 51 objects with their sprites, parents,
// depths and flags, and one event record per unit of the object in the
// unit table, each pointing at that unit's code entry.
#include <vector>

#include "World.h"
#include "game/GameUnits.h"
#include "support/ObjectChunkWriter.h"

namespace {

constexpr int32_t kNone = -1;

struct SObjectRow {
    const char* name;
    int32_t parent;
    int32_t sprite;
    int32_t depth;
    bool visible;
    bool persistent;
};

// Indexed by object. Parents: the enemy family under 6 (bosses through 8,
// ships through 16), the enemy shots under 7; every other object has none,
// since parent 0 would make the invisible zone an ancestor and route its
// collisions. Objects without a drawing of their own (controllers, keys,
// the zone) are invisible; the twelve decorations (36-47, in trophy order)
// start invisible and show themselves once their trophy is won.
constexpr SObjectRow kObjects[kWorldObjectCount] = {
    {"obj_zone", kNone, 65, 0, false, false},
    {"obj_player", kNone, 3, 0, true, false},
    {"obj_blast", kNone, 4, 0, true, false},
    {"obj_bomb", kNone, 9, 0, true, false},
    {"obj_rhino", kNone, 10, 0, true, false},
    {"obj_rage_bomb", kNone, 2, -1000, true, false},
    {"obj_par_enemy", kNone, kNone, 0, true, false},
    {"obj_par_en_attack", kNone, kNone, 0, true, false},
    {"obj_par_boss", 6, kNone, 0, true, false},
    {"obj_vorle", 8, 18, 0, true, false},
    {"obj_mask", 8, 19, 0, true, false},
    {"obj_boss2", 8, 20, 0, true, false},
    {"obj_boss", 8, 21, 0, true, false},
    {"obj_exabolt", 8, 22, 0, true, false},
    {"obj_direct_a", 7, 38, 0, true, false},
    {"obj_attack", 7, 45, 0, true, false},
    {"obj_par_ship", 6, kNone, 0, true, false},
    {"obj_big_ship", 16, 30, 0, true, false},
    {"obj_ship", 16, 35, 0, true, false},
    {"obj_moving_ship", 16, 26, 0, true, false},
    {"obj_block", 6, 46, 0, true, false},
    {"obj_wall", 6, 54, 0, true, false},
    {"obj_jogger", kNone, 47, 0, true, false},
    {"obj_granny", kNone, 59, 0, true, false},
    {"obj_bomb_fire", kNone, 5, 0, true, false},
    {"obj_shot_fire", kNone, 6, 0, true, false},
    {"obj_r_fire", kNone, 7, 0, true, false},
    {"obj_globe", kNone, kNone, 0, false, true},
    {"obj_creator", kNone, kNone, 0, false, false},
    {"obj_hud", kNone, kNone, 0, true, false},
    {"obj_unused_30", kNone, kNone, 0, false, false},
    {"obj_menu", kNone, kNone, 0, true, false},
    {"obj_gamepad", kNone, 64, -100, true, false},
    {"obj_level_select", kNone, kNone, 0, true, false},
    {"obj_language", kNone, kNone, 0, true, false},
    {"obj_virtual_key", kNone, 40, 0, false, false},
    {"obj_gph_block", kNone, 66, 10, false, false},
    {"obj_gph_rhino", kNone, 10, 10, false, false},
    {"obj_gph_chicken", kNone, 68, 10, false, false},
    {"obj_gph_jogger", kNone, 42, 10, false, false},
    {"obj_gph_vorle", kNone, 18, 10, false, false},
    {"obj_gph_turtle", kNone, 67, 10, false, false},
    {"obj_gph_exavolt", kNone, 22, 10, false, false},
    {"obj_gph_bees", kNone, 69, 10, false, false},
    {"obj_gph_skunk", kNone, 25, 10, false, false},
    {"obj_gph_ship", kNone, 29, 10, false, false},
    {"obj_gph_mask", kNone, 19, 10, false, false},
    {"obj_gph_monkey", kNone, 70, 10, false, false},
    {"obj_particle", kNone, 63, -100, true, false},
    {"obj_trophy_list", kNone, kNone, 0, true, false},
    {"obj_credits", kNone, kNone, 0, true, false},
};

// The object's events in code-entry order, which is type then subtype.
std::vector<SWrittenObjectEvent> EventsOf(int32_t object)
{
    std::vector<SWrittenObjectEvent> events;
    for (int32_t code = 0; code < kGameUnitCount; ++code) {
        const SGameUnit& unit = kGameUnits[code];
        if (unit.kind == kGameUnitObjectEvent && unit.owner == object)
            events.push_back({unit.eventType, unit.subtype, code});
    }
    return events;
}

}  // namespace

CChunkBytes World_Objects()
{
    std::vector<std::optional<SWrittenObject>> objects;
    for (int32_t i = 0; i < kWorldObjectCount; ++i) {
        const SObjectRow& row = kObjects[i];
        SWrittenObject object;
        object.name = row.name;
        object.spriteWord = uint32_t(row.sprite);
        object.visible = row.visible;
        object.depth = row.depth;
        object.persistent = row.persistent;
        object.parent = row.parent;
        object.events = EventsOf(i);
        objects.push_back(object);
    }
    return ObjectChunk_Write(objects, kGameFormatVersion);
}
