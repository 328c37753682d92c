// The unit table: the order rule, the counts per kind, names that spell
// their rows (checked against the game's object and room names) and the
// lookups the builder takes code indices from.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "game/GameUnits.h"

namespace {

// Objects that have events, by index, with their number of events.
struct SObjectEvents {
    int32_t index;
    const char* name;
    // The counts add up to 207, the number of object event rows the table must hold, so a changed
    // count here also means changing the totals and block starts in the counts test.
    int32_t events;
};
const SObjectEvents kObjects[] = {
    {1, "obj_player", 14},        {2, "obj_blast", 5},          {3, "obj_bomb", 3},
    {4, "obj_rhino", 4},          {5, "obj_rage_bomb", 2},      {6, "obj_par_enemy", 1},
    {7, "obj_par_en_attack", 1},  {8, "obj_par_boss", 2},       {9, "obj_vorle", 4},
    {10, "obj_mask", 4},          {11, "obj_boss2", 5},         {12, "obj_boss", 4},
    {13, "obj_exabolt", 4},       {14, "obj_direct_a", 4},      {15, "obj_attack", 4},
    {17, "obj_big_ship", 5},      {18, "obj_ship", 5},          {19, "obj_moving_ship", 5},
    {20, "obj_block", 4},         {21, "obj_wall", 6},          {22, "obj_jogger", 3},
    {23, "obj_granny", 3},        {24, "obj_bomb_fire", 1},     {25, "obj_shot_fire", 1},
    {26, "obj_r_fire", 1},        {27, "obj_globe", 11},        {28, "obj_creator", 4},
    {29, "obj_hud", 9},           {31, "obj_menu", 23},         {32, "obj_gamepad", 8},
    {33, "obj_level_select", 10}, {34, "obj_language", 6},      {35, "obj_virtual_key", 3},
    {36, "obj_gph_block", 2},     {37, "obj_gph_rhino", 2},     {38, "obj_gph_chicken", 2},
    {39, "obj_gph_jogger", 2},    {40, "obj_gph_vorle", 2},     {41, "obj_gph_turtle", 2},
    {42, "obj_gph_exavolt", 2},   {43, "obj_gph_bees", 2},      {44, "obj_gph_skunk", 2},
    {45, "obj_gph_ship", 2},      {46, "obj_gph_mask", 2},      {47, "obj_gph_monkey", 2},
    {48, "obj_particle", 1},      {49, "obj_trophy_list", 6},   {50, "obj_credits", 7},
};

// Rooms 3 and 4 are absent. Rooms 2 and 5 have no creation code row but are still named here,
// because instance rows spell their room too: row 306 belongs to room 5.
const std::map<int32_t, std::string> kRooms = {
    {0, "rm_intro"}, {1, "rm_language"}, {2, "rm_menu"},   {5, "rm_level_select"}, {6, "rm_castle"},
    {7, "rm_robot_town"}, {8, "rm_jungle"}, {9, "rm_space"}, {10, "rm_game"},
};

const std::map<int32_t, std::string> kEventWords = {
    {0, "Create"}, {1, "Destroy"}, {2, "Alarm"}, {3, "Step"},
    {4, "Collision"}, {6, "Mouse"}, {7, "Other"}, {8, "Draw"},
};

std::string ObjectName(int32_t index)
{
    // An index missing from the list gives "?", which turns a bad owner into a failed name
    // comparison rather than a crash.
    for (const SObjectEvents& object : kObjects)
        if (object.index == index) return object.name;
    return "?";
}

std::string RoomName(int32_t index)
{
    auto found = kRooms.find(index);
    return found == kRooms.end() ? "?" : found->second;
}

// The name a row's fields call for.
std::string ExpectedName(const SGameUnit& unit)
{
    switch (unit.kind) {
    case kGameUnitScript:
        // 11 is the length of "lcl_Script_". A script row has no other field that spells its name,
        // so only the prefix is really checked; the rest is copied from the row. Without the
        // prefix the result ends in "?" and cannot match.
        return std::string("lcl_Script_") + (strncmp(unit.name, "lcl_Script_", 11) == 0 ? unit.name + 11 : "?");
    case kGameUnitObjectEvent: {
        auto word = kEventWords.find(unit.eventType);
        // Owner 1, event type 0 and subtype 0 give "lcl_Object_obj_player_Create_0", the name of
        // row 73.
        return "lcl_Object_" + ObjectName(unit.owner) + "_" + (word == kEventWords.end() ? "?" : word->second) +
               "_" + std::to_string(unit.subtype);
    }
    case kGameUnitRoomCreation:
        return "lcl_Room_" + RoomName(unit.owner) + "_Create";
    case kGameUnitInstanceCreation:
        // The room comes from the owner and the number from the instance: room 1 with instance 282
        // gives "lcl_RoomCC_rm_language_282_Create".
        return "lcl_RoomCC_" + RoomName(unit.owner) + "_" + std::to_string(unit.instance) + "_Create";
    }
    return "?";
}

} // namespace

TEST(GameUnits, RowsFollowTheOrderRule)
{
    // Comparing neighbours is enough: the order within a kind is strict, so it carries over to the
    // whole block and also rules out two rows with the same key.
    for (int32_t i = 1; i < kGameUnitCount; ++i) {
        const SGameUnit& a = kGameUnits[i - 1];
        const SGameUnit& b = kGameUnits[i];
        SCOPED_TRACE(std::string(a.name) + " before " + b.name);
        ASSERT_LE(a.kind, b.kind) << "the kinds come in order: scripts, events, room code, instance code";
        // At the border between two kinds the keys are different fields, so there is nothing more
        // to compare.
        if (a.kind != b.kind) continue;
        switch (a.kind) {
        case kGameUnitScript:
            EXPECT_LT(strcmp(a.name, b.name), 0) << "scripts by name, byte order";
            break;
        case kGameUnitObjectEvent:
            // The tuples compare owner first, then event type, then subtype. So obj_globe's Other
            // 2 (27, 7, 2) comes before obj_hud's Alarm 0 (29, 2, 0) although Alarm is the lower
            // type.
            EXPECT_LT(std::tie(a.owner, a.eventType, a.subtype), std::tie(b.owner, b.eventType, b.subtype));
            break;
        case kGameUnitRoomCreation:
            EXPECT_LT(a.owner, b.owner);
            break;
        case kGameUnitInstanceCreation:
            // Instance rows are ordered by instance number alone, across rooms; the owner plays no
            // part.
            EXPECT_LT(a.instance, b.instance);
            break;
        }
    }
}

TEST(GameUnits, CountsPerKindAndWhereEachKindStarts)
{
    std::map<int32_t, int32_t> counts, first;
    // Walking backwards makes the last write for each kind its lowest index, which is where the
    // kind starts.
    for (int32_t i = kGameUnitCount - 1; i >= 0; --i) {
        ++counts[kGameUnits[i].kind];
        first[kGameUnits[i].kind] = i;
    }
    EXPECT_EQ(counts, (std::map<int32_t, int32_t>{{kGameUnitScript, 73},
                                                   {kGameUnitObjectEvent, 207},
                                                   {kGameUnitRoomCreation, 7},
                                                   {kGameUnitInstanceCreation, 20}}));
    // Each start is the sum of the counts before it: 73, then 73 + 207 = 280, then 280 + 7 = 287.
    EXPECT_EQ(first, (std::map<int32_t, int32_t>{{kGameUnitScript, 0},
                                                  {kGameUnitObjectEvent, 73},
                                                  {kGameUnitRoomCreation, 280},
                                                  {kGameUnitInstanceCreation, 287}}));

    std::map<int32_t, int32_t> perObject, expected;
    for (const SGameUnit& unit : kGameUnits)
        if (unit.kind == kGameUnitObjectEvent) ++perObject[unit.owner];
    for (const SObjectEvents& object : kObjects) expected[object.index] = object.events;
    // Comparing whole maps fails both for a listed object without rows and for a row whose owner
    // is not listed.
    EXPECT_EQ(perObject, expected) << "objects 0, 16 and 30 have no events";
}

TEST(GameUnits, NamesAreUniqueAndSpellTheirRows)
{
    std::set<std::string> seen;
    for (const SGameUnit& unit : kGameUnits) {
        EXPECT_TRUE(seen.insert(unit.name).second) << "twice: " << unit.name;
        EXPECT_EQ(unit.name, ExpectedName(unit));
        // Fields a kind does not use stay 0; scripts have no owner.
        const bool event = unit.kind == kGameUnitObjectEvent;
        const bool instance = unit.kind == kGameUnitInstanceCreation;
        // Written as an implication: a row that is not an event must have both fields at 0.
        EXPECT_TRUE(event || (unit.eventType == 0 && unit.subtype == 0)) << unit.name;
        EXPECT_TRUE(instance || unit.instance == 0) << unit.name;
        // Comparing the two truths checks both directions: a script must have a negative owner,
        // and any other kind must not.
        EXPECT_EQ(unit.owner < 0, unit.kind == kGameUnitScript) << unit.name;
    }
    // Rows whose place the game's other tables rely on.
    const std::pair<int32_t, const char*> kAnchors[] = {
        {0, "lcl_Script_audio_is_paused_2"},    {61, "lcl_Script_scr_pause"},
        {72, "lcl_Script_show_message_async_2"}, {73, "lcl_Object_obj_player_Create_0"},
        {174, "lcl_Object_obj_globe_Other_2"},   {184, "lcl_Object_obj_hud_Alarm_0"},
        {279, "lcl_Object_obj_credits_Draw_73"}, {280, "lcl_Room_rm_intro_Create"},
        {286, "lcl_Room_rm_game_Create"},        {287, "lcl_RoomCC_rm_language_282_Create"},
        {306, "lcl_RoomCC_rm_level_select_301_Create"},
    };
    // The anchors include the first and last row of each kind, so a row added or removed in one
    // block shows up as a shift in the later ones.
    for (const auto& [code, name] : kAnchors) EXPECT_STREQ(kGameUnits[code].name, name) << code;
}

TEST(GameUnits, EveryRowIsFoundByItsKey)
{
    for (int32_t i = 0; i < kGameUnitCount; ++i) {
        const SGameUnit& unit = kGameUnits[i];
        switch (unit.kind) {
        case kGameUnitScript:
            // A round trip: the index gives the bare name, and that name must lead back to the
            // same index.
            EXPECT_EQ(GameUnit_Script(GameUnit_ScriptName(i)), i) << unit.name;
            EXPECT_STREQ(GameUnit_ScriptName(i), unit.name + strlen("lcl_Script_"));
            break;
        case kGameUnitObjectEvent:
            EXPECT_EQ(GameUnit_ObjectEvent(unit.owner, unit.eventType, unit.subtype), i) << unit.name;
            break;
        case kGameUnitRoomCreation:
            EXPECT_EQ(GameUnit_RoomCreation(unit.owner), i) << unit.name;
            break;
        case kGameUnitInstanceCreation:
            EXPECT_EQ(GameUnit_InstanceCreation(unit.instance), i) << unit.name;
            break;
        }
    }
}

TEST(GameUnits, LookupsOfWhatTheGameLacksAnswerMinusOne)
{
    EXPECT_EQ(GameUnit_ObjectEvent(0, kGameEventCreate, 0), -1) << "object 0 has no events";
    // obj_player has events, but owner and type are not enough: the subtype must match as well.
    EXPECT_EQ(GameUnit_ObjectEvent(1, kGameEventCollision, 16), -1);
    // A script row holds owner -1 with type and subtype 0, the very key asked for here, so the
    // lookup must also tell the kinds apart.
    EXPECT_EQ(GameUnit_ObjectEvent(-1, kGameEventCreate, 0), -1) << "scripts are owned by -1, not events";
    EXPECT_EQ(GameUnit_ObjectEvent(29, kGameEventDraw, 0), -1) << "obj_hud draws in Draw End only";
    // Rooms 2 and 5 exist without creation code, 3 and 4 are not in the room list, and -1 and 11
    // lie just outside it.
    for (int32_t room : {-1, 2, 3, 4, 5, 11}) EXPECT_EQ(GameUnit_RoomCreation(room), -1) << room;
    // The 20 rows run from instance 282 to 301, so 281 and 302 are the nearest misses. 100282 is
    // 282 with 100000 added, which must not be found either.
    for (int32_t instance : {0, 281, 302, 100282}) EXPECT_EQ(GameUnit_InstanceCreation(instance), -1) << instance;
    EXPECT_EQ(GameUnit_Script("lcl_Script_scr_pause"), -1) << "scripts are found by their bare names";
    EXPECT_EQ(GameUnit_Script("room_goto"), -1);
    EXPECT_EQ(GameUnit_Script(""), -1);
    EXPECT_EQ(GameUnit_Script(nullptr), -1);
    // 73 is the first row after the scripts, 306 the last row of the table and the count one past
    // it: rows of other kinds and indices out of range both give null.
    for (int32_t code : {-1, 73, 306, kGameUnitCount}) EXPECT_EQ(GameUnit_ScriptName(code), nullptr) << code;
}
