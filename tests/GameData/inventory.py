#!/usr/bin/python3
"""The game's inventory as the test tree's own transcription, and the
comparison of a data file's summary (game_data_reader.py) with it.

Values left open by the inventory (positions it does not give, frame counts
it states only as "at least", resource names it does not name) are not
compared; everything it states is.

    inventory.py FILE [SECTION...]   prints every difference; exit status 1
                                     when there is one, 2 when FILE is not
                                     readable as a data file
"""

import io
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game_data_reader  # noqa: E402

# ------------------------------------------------------- the code entries ---
# In code-entry order: the scripts by name, the object events by object,
# event type and subtype, room creation code by room, instance creation
# code by instance number.
CODE_ENTRIES = [
    "lcl_Script_audio_is_paused_2",
    "lcl_Script_audio_is_paused_id_2",
    "lcl_Script_audio_is_playing_2",
    "lcl_Script_audio_is_playing_id_2",
    "lcl_Script_audio_master_gain_2",
    "lcl_Script_audio_pause_all_2",
    "lcl_Script_audio_pause_sound_2",
    "lcl_Script_audio_pause_sound_id_2",
    "lcl_Script_audio_play_sound_2",
    "lcl_Script_audio_resume_all_2",
    "lcl_Script_audio_resume_sound_2",
    "lcl_Script_audio_resume_sound_id_2",
    "lcl_Script_audio_sound_gain_2",
    "lcl_Script_audio_sound_gain_id_2",
    "lcl_Script_audio_stop_all_2",
    "lcl_Script_audio_stop_sound_2",
    "lcl_Script_audio_stop_sound_id_2",
    "lcl_Script_close_savefile",
    "lcl_Script_device_can_quit_game",
    "lcl_Script_device_gamepad",
    "lcl_Script_device_gamepad_last",
    "lcl_Script_device_keyboard",
    "lcl_Script_device_mouse",
    "lcl_Script_device_touch",
    "lcl_Script_gamepad_axis_count_2",
    "lcl_Script_gamepad_axis_value_2",
    "lcl_Script_gamepad_button_check_2",
    "lcl_Script_gamepad_button_check_pressed_2",
    "lcl_Script_gamepad_button_check_released_2",
    "lcl_Script_gamepad_button_count_2",
    "lcl_Script_gamepad_get_description_2",
    "lcl_Script_gamepad_get_device_count_2",
    "lcl_Script_gamepad_is_connected_2",
    "lcl_Script_gamepad_is_supported_2",
    "lcl_Script_gamepad_set_button_threshold_2",
    "lcl_Script_gj_init",
    "lcl_Script_gj_result_clear",
    "lcl_Script_gj_result_data_field",
    "lcl_Script_gj_result_id",
    "lcl_Script_gj_result_status",
    "lcl_Script_gj_scores_add",
    "lcl_Script_gj_trophy_add",
    "lcl_Script_gj_trophy_get",
    "lcl_Script_gj_trophy_get_id",
    "lcl_Script_gj_user_autologin",
    "lcl_Script_gj_user_username",
    "lcl_Script_ini_write_real2",
    "lcl_Script_keep_screen_on",
    "lcl_Script_keyboard_check_2",
    "lcl_Script_keyboard_check_pressed_2",
    "lcl_Script_keyboard_check_released_2",
    "lcl_Script_keyboard_connected_2",
    "lcl_Script_keyboard_get_count_2",
    "lcl_Script_keyboard_get_description_2",
    "lcl_Script_keyboard_get_id_2",
    "lcl_Script_open_savefile",
    "lcl_Script_scr_display_size",
    "lcl_Script_scr_display_size_web",
    "lcl_Script_scr_effects_volume",
    "lcl_Script_scr_go_back_to_menu",
    "lcl_Script_scr_music_volume",
    "lcl_Script_scr_pause",
    "lcl_Script_scr_quit_game",
    "lcl_Script_scr_rage_bomb",
    "lcl_Script_scr_remap_gamepads",
    "lcl_Script_scr_set_depth",
    "lcl_Script_scr_set_gamepad_count",
    "lcl_Script_scr_set_language",
    "lcl_Script_scr_skip_keys",
    "lcl_Script_scr_stop_music",
    "lcl_Script_scr_unpause",
    "lcl_Script_scr_using_ps_controller",
    "lcl_Script_show_message_async_2",
    "lcl_Object_obj_player_Create_0",
    "lcl_Object_obj_player_Alarm_0",
    "lcl_Object_obj_player_Alarm_1",
    "lcl_Object_obj_player_Alarm_2",
    "lcl_Object_obj_player_Alarm_3",
    "lcl_Object_obj_player_Step_0",
    "lcl_Object_obj_player_Step_2",
    "lcl_Object_obj_player_Collision_14",
    "lcl_Object_obj_player_Collision_15",
    "lcl_Object_obj_player_Collision_20",
    "lcl_Object_obj_player_Collision_21",
    "lcl_Object_obj_player_Collision_24",
    "lcl_Object_obj_player_Collision_25",
    "lcl_Object_obj_player_Collision_26",
    "lcl_Object_obj_blast_Create_0",
    "lcl_Object_obj_blast_Destroy_0",
    "lcl_Object_obj_blast_Alarm_0",
    "lcl_Object_obj_blast_Step_0",
    "lcl_Object_obj_blast_Draw_0",
    "lcl_Object_obj_bomb_Create_0",
    "lcl_Object_obj_bomb_Alarm_0",
    "lcl_Object_obj_bomb_Other_7",
    "lcl_Object_obj_rhino_Create_0",
    "lcl_Object_obj_rhino_Alarm_0",
    "lcl_Object_obj_rhino_Step_2",
    "lcl_Object_obj_rhino_Collision_1",
    "lcl_Object_obj_rage_bomb_Create_0",
    "lcl_Object_obj_rage_bomb_Step_0",
    "lcl_Object_obj_par_enemy_Step_1",
    "lcl_Object_obj_par_en_attack_Step_1",
    "lcl_Object_obj_par_boss_Collision_2",
    "lcl_Object_obj_par_boss_Collision_3",
    "lcl_Object_obj_vorle_Create_0",
    "lcl_Object_obj_vorle_Destroy_0",
    "lcl_Object_obj_vorle_Alarm_0",
    "lcl_Object_obj_vorle_Step_0",
    "lcl_Object_obj_mask_Create_0",
    "lcl_Object_obj_mask_Destroy_0",
    "lcl_Object_obj_mask_Alarm_0",
    "lcl_Object_obj_mask_Step_0",
    "lcl_Object_obj_boss2_Create_0",
    "lcl_Object_obj_boss2_Destroy_0",
    "lcl_Object_obj_boss2_Alarm_0",
    "lcl_Object_obj_boss2_Alarm_1",
    "lcl_Object_obj_boss2_Step_0",
    "lcl_Object_obj_boss_Create_0",
    "lcl_Object_obj_boss_Destroy_0",
    "lcl_Object_obj_boss_Alarm_0",
    "lcl_Object_obj_boss_Step_0",
    "lcl_Object_obj_exabolt_Create_0",
    "lcl_Object_obj_exabolt_Destroy_0",
    "lcl_Object_obj_exabolt_Alarm_0",
    "lcl_Object_obj_exabolt_Step_0",
    "lcl_Object_obj_direct_a_Create_0",
    "lcl_Object_obj_direct_a_Destroy_0",
    "lcl_Object_obj_direct_a_Alarm_0",
    "lcl_Object_obj_direct_a_Collision_0",
    "lcl_Object_obj_attack_Create_0",
    "lcl_Object_obj_attack_Destroy_0",
    "lcl_Object_obj_attack_Alarm_0",
    "lcl_Object_obj_attack_Collision_0",
    "lcl_Object_obj_big_ship_Create_0",
    "lcl_Object_obj_big_ship_Alarm_0",
    "lcl_Object_obj_big_ship_Step_0",
    "lcl_Object_obj_big_ship_Collision_2",
    "lcl_Object_obj_big_ship_Collision_3",
    "lcl_Object_obj_ship_Create_0",
    "lcl_Object_obj_ship_Alarm_0",
    "lcl_Object_obj_ship_Step_0",
    "lcl_Object_obj_ship_Collision_2",
    "lcl_Object_obj_ship_Collision_3",
    "lcl_Object_obj_moving_ship_Create_0",
    "lcl_Object_obj_moving_ship_Alarm_0",
    "lcl_Object_obj_moving_ship_Step_0",
    "lcl_Object_obj_moving_ship_Collision_2",
    "lcl_Object_obj_moving_ship_Collision_3",
    "lcl_Object_obj_block_Create_0",
    "lcl_Object_obj_block_Step_0",
    "lcl_Object_obj_block_Collision_2",
    "lcl_Object_obj_block_Collision_3",
    "lcl_Object_obj_wall_Create_0",
    "lcl_Object_obj_wall_Collision_2",
    "lcl_Object_obj_wall_Collision_3",
    "lcl_Object_obj_wall_Collision_14",
    "lcl_Object_obj_wall_Collision_15",
    "lcl_Object_obj_wall_Draw_0",
    "lcl_Object_obj_jogger_Create_0",
    "lcl_Object_obj_jogger_Alarm_0",
    "lcl_Object_obj_jogger_Step_0",
    "lcl_Object_obj_granny_Create_0",
    "lcl_Object_obj_granny_Alarm_0",
    "lcl_Object_obj_granny_Step_0",
    "lcl_Object_obj_bomb_fire_Create_0",
    "lcl_Object_obj_shot_fire_Create_0",
    "lcl_Object_obj_r_fire_Create_0",
    "lcl_Object_obj_globe_Create_0",
    "lcl_Object_obj_globe_Alarm_0",
    "lcl_Object_obj_globe_Alarm_1",
    "lcl_Object_obj_globe_Step_0",
    "lcl_Object_obj_globe_Step_1",
    "lcl_Object_obj_globe_Mouse_56",
    "lcl_Object_obj_globe_Other_2",
    "lcl_Object_obj_globe_Other_4",
    "lcl_Object_obj_globe_Other_5",
    "lcl_Object_obj_globe_Other_62",
    "lcl_Object_obj_globe_Draw_0",
    "lcl_Object_obj_creator_Create_0",
    "lcl_Object_obj_creator_Alarm_0",
    "lcl_Object_obj_creator_Alarm_1",
    "lcl_Object_obj_creator_Alarm_2",
    "lcl_Object_obj_hud_Create_0",
    "lcl_Object_obj_hud_Alarm_0",
    "lcl_Object_obj_hud_Step_0",
    "lcl_Object_obj_hud_Step_1",
    "lcl_Object_obj_hud_Step_2",
    "lcl_Object_obj_hud_Mouse_53",
    "lcl_Object_obj_hud_Mouse_56",
    "lcl_Object_obj_hud_Other_5",
    "lcl_Object_obj_hud_Draw_73",
    "lcl_Object_obj_menu_Create_0",
    "lcl_Object_obj_menu_Alarm_0",
    "lcl_Object_obj_menu_Alarm_1",
    "lcl_Object_obj_menu_Alarm_2",
    "lcl_Object_obj_menu_Step_0",
    "lcl_Object_obj_menu_Step_1",
    "lcl_Object_obj_menu_Mouse_56",
    "lcl_Object_obj_menu_Other_4",
    "lcl_Object_obj_menu_Other_10",
    "lcl_Object_obj_menu_Other_11",
    "lcl_Object_obj_menu_Other_12",
    "lcl_Object_obj_menu_Other_13",
    "lcl_Object_obj_menu_Other_14",
    "lcl_Object_obj_menu_Other_15",
    "lcl_Object_obj_menu_Other_16",
    "lcl_Object_obj_menu_Other_17",
    "lcl_Object_obj_menu_Other_18",
    "lcl_Object_obj_menu_Other_19",
    "lcl_Object_obj_menu_Other_20",
    "lcl_Object_obj_menu_Other_21",
    "lcl_Object_obj_menu_Other_22",
    "lcl_Object_obj_menu_Other_63",
    "lcl_Object_obj_menu_Draw_73",
    "lcl_Object_obj_gamepad_Create_0",
    "lcl_Object_obj_gamepad_Alarm_0",
    "lcl_Object_obj_gamepad_Alarm_1",
    "lcl_Object_obj_gamepad_Alarm_2",
    "lcl_Object_obj_gamepad_Step_0",
    "lcl_Object_obj_gamepad_Mouse_50",
    "lcl_Object_obj_gamepad_Draw_0",
    "lcl_Object_obj_gamepad_Draw_73",
    "lcl_Object_obj_level_select_Create_0",
    "lcl_Object_obj_level_select_Step_0",
    "lcl_Object_obj_level_select_Step_1",
    "lcl_Object_obj_level_select_Other_11",
    "lcl_Object_obj_level_select_Other_12",
    "lcl_Object_obj_level_select_Other_13",
    "lcl_Object_obj_level_select_Other_14",
    "lcl_Object_obj_level_select_Other_15",
    "lcl_Object_obj_level_select_Other_16",
    "lcl_Object_obj_level_select_Draw_73",
    "lcl_Object_obj_language_Create_0",
    "lcl_Object_obj_language_Step_0",
    "lcl_Object_obj_language_Step_1",
    "lcl_Object_obj_language_Other_11",
    "lcl_Object_obj_language_Other_12",
    "lcl_Object_obj_language_Draw_73",
    "lcl_Object_obj_virtual_key_Create_0",
    "lcl_Object_obj_virtual_key_Alarm_0",
    "lcl_Object_obj_virtual_key_Step_0",
    "lcl_Object_obj_gph_block_Create_0",
    "lcl_Object_obj_gph_block_Step_0",
    "lcl_Object_obj_gph_rhino_Create_0",
    "lcl_Object_obj_gph_rhino_Step_0",
    "lcl_Object_obj_gph_chicken_Create_0",
    "lcl_Object_obj_gph_chicken_Step_0",
    "lcl_Object_obj_gph_jogger_Create_0",
    "lcl_Object_obj_gph_jogger_Step_0",
    "lcl_Object_obj_gph_vorle_Create_0",
    "lcl_Object_obj_gph_vorle_Step_0",
    "lcl_Object_obj_gph_turtle_Create_0",
    "lcl_Object_obj_gph_turtle_Step_0",
    "lcl_Object_obj_gph_exavolt_Create_0",
    "lcl_Object_obj_gph_exavolt_Step_0",
    "lcl_Object_obj_gph_bees_Create_0",
    "lcl_Object_obj_gph_bees_Step_0",
    "lcl_Object_obj_gph_skunk_Create_0",
    "lcl_Object_obj_gph_skunk_Step_0",
    "lcl_Object_obj_gph_ship_Create_0",
    "lcl_Object_obj_gph_ship_Step_0",
    "lcl_Object_obj_gph_mask_Create_0",
    "lcl_Object_obj_gph_mask_Step_0",
    "lcl_Object_obj_gph_monkey_Create_0",
    "lcl_Object_obj_gph_monkey_Step_0",
    "lcl_Object_obj_particle_Other_7",
    "lcl_Object_obj_trophy_list_Create_0",
    "lcl_Object_obj_trophy_list_Step_0",
    "lcl_Object_obj_trophy_list_Other_4",
    "lcl_Object_obj_trophy_list_Other_5",
    "lcl_Object_obj_trophy_list_Other_10",
    "lcl_Object_obj_trophy_list_Draw_73",
    "lcl_Object_obj_credits_Create_0",
    "lcl_Object_obj_credits_Step_0",
    "lcl_Object_obj_credits_Mouse_56",
    "lcl_Object_obj_credits_Other_4",
    "lcl_Object_obj_credits_Other_5",
    "lcl_Object_obj_credits_Other_10",
    "lcl_Object_obj_credits_Draw_73",
    "lcl_Room_rm_intro_Create",
    "lcl_Room_rm_language_Create",
    "lcl_Room_rm_castle_Create",
    "lcl_Room_rm_robot_town_Create",
    "lcl_Room_rm_jungle_Create",
    "lcl_Room_rm_space_Create",
    "lcl_Room_rm_game_Create",
    "lcl_RoomCC_rm_language_282_Create",
    "lcl_RoomCC_rm_language_283_Create",
    "lcl_RoomCC_rm_menu_284_Create",
    "lcl_RoomCC_rm_menu_285_Create",
    "lcl_RoomCC_rm_menu_286_Create",
    "lcl_RoomCC_rm_menu_287_Create",
    "lcl_RoomCC_rm_menu_288_Create",
    "lcl_RoomCC_rm_menu_289_Create",
    "lcl_RoomCC_rm_menu_290_Create",
    "lcl_RoomCC_rm_menu_291_Create",
    "lcl_RoomCC_rm_menu_292_Create",
    "lcl_RoomCC_rm_menu_293_Create",
    "lcl_RoomCC_rm_menu_294_Create",
    "lcl_RoomCC_rm_menu_295_Create",
    "lcl_RoomCC_rm_level_select_296_Create",
    "lcl_RoomCC_rm_level_select_297_Create",
    "lcl_RoomCC_rm_level_select_298_Create",
    "lcl_RoomCC_rm_level_select_299_Create",
    "lcl_RoomCC_rm_level_select_300_Create",
    "lcl_RoomCC_rm_level_select_301_Create",
]

EVENT_TYPES = {"Create": 0, "Destroy": 1, "Alarm": 2, "Step": 3, "Collision": 4, "Mouse": 6, "Other": 7, "Draw": 8}
ROOM_CODE = {0: 280, 1: 281, 6: 282, 7: 283, 8: 284, 9: 285, 10: 286}
NO_SPRITE = -1

# ---------------------------------------------------------------- objects ---
# (name, parent, sprite, depth, visible, persistent); every object is also
# not solid, has mask -1 and no physics.
OBJECTS = [
    ("obj_zone", -1, 65, 0, False, False),
    ("obj_player", -1, 3, 0, True, False),
    ("obj_blast", -1, 4, 0, True, False),
    ("obj_bomb", -1, 9, 0, True, False),
    ("obj_rhino", -1, 10, 0, True, False),
    ("obj_rage_bomb", -1, 2, -1000, True, False),
    ("obj_par_enemy", -1, NO_SPRITE, 0, True, False),
    ("obj_par_en_attack", -1, NO_SPRITE, 0, True, False),
    ("obj_par_boss", 6, NO_SPRITE, 0, True, False),
    ("obj_vorle", 8, 18, 0, True, False),
    ("obj_mask", 8, 19, 0, True, False),
    ("obj_boss2", 8, 20, 0, True, False),
    ("obj_boss", 8, 21, 0, True, False),
    ("obj_exabolt", 8, 22, 0, True, False),
    ("obj_direct_a", 7, 38, 0, True, False),
    ("obj_attack", 7, 45, 0, True, False),
    ("obj_par_ship", 6, NO_SPRITE, 0, True, False),
    ("obj_big_ship", 16, 30, 0, True, False),
    ("obj_ship", 16, 35, 0, True, False),
    ("obj_moving_ship", 16, 26, 0, True, False),
    ("obj_block", 6, 46, 0, True, False),
    ("obj_wall", 6, 54, 0, True, False),
    ("obj_jogger", -1, 47, 0, True, False),
    ("obj_granny", -1, 59, 0, True, False),
    ("obj_bomb_fire", -1, 5, 0, True, False),
    ("obj_shot_fire", -1, 6, 0, True, False),
    ("obj_r_fire", -1, 7, 0, True, False),
    ("obj_globe", -1, NO_SPRITE, 0, False, True),
    ("obj_creator", -1, NO_SPRITE, 0, False, False),
    ("obj_hud", -1, NO_SPRITE, 0, True, False),
    ("obj_unused_30", -1, NO_SPRITE, 0, False, False),
    ("obj_menu", -1, NO_SPRITE, 0, True, False),
    ("obj_gamepad", -1, 64, -100, True, False),
    ("obj_level_select", -1, NO_SPRITE, 0, True, False),
    ("obj_language", -1, NO_SPRITE, 0, True, False),
    ("obj_virtual_key", -1, 40, 0, False, False),
    # The decorations, in trophy order.
    ("obj_gph_block", -1, 66, 10, False, False),
    ("obj_gph_rhino", -1, 10, 10, False, False),
    ("obj_gph_chicken", -1, 68, 10, False, False),
    ("obj_gph_jogger", -1, 42, 10, False, False),
    ("obj_gph_vorle", -1, 18, 10, False, False),
    ("obj_gph_turtle", -1, 67, 10, False, False),
    ("obj_gph_exavolt", -1, 22, 10, False, False),
    ("obj_gph_bees", -1, 69, 10, False, False),
    ("obj_gph_skunk", -1, 25, 10, False, False),
    ("obj_gph_ship", -1, 29, 10, False, False),
    ("obj_gph_mask", -1, 19, 10, False, False),
    ("obj_gph_monkey", -1, 70, 10, False, False),
    ("obj_particle", -1, 63, -100, True, False),
    ("obj_trophy_list", -1, NO_SPRITE, 0, True, False),
    ("obj_credits", -1, NO_SPRITE, 0, True, False),
]

ROOM_NAMES = ["rm_intro", "rm_language", "rm_menu", "rm_trophies", "rm_credits", "rm_level_select",
              "rm_castle", "rm_robot_town", "rm_jungle", "rm_space", "rm_game"]


def object_events():
    """{object index: {type: {subtype: [code index]}}} from the unit names."""
    index_of = {name: i for i, (name, *_rest) in enumerate(OBJECTS)}
    events = {i: {} for i in range(len(OBJECTS))}
    pattern = re.compile(r"^lcl_Object_(.+)_(%s)_(\d+)$" % "|".join(EVENT_TYPES))
    for code, unit in enumerate(CODE_ENTRIES):
        match = pattern.match(unit)
        if match:
            row = events[index_of[match.group(1)]].setdefault(EVENT_TYPES[match.group(2)], {})
            row[int(match.group(3))] = [code]
    return events


def instance_code(room, number):
    return CODE_ENTRIES.index(f"lcl_RoomCC_{ROOM_NAMES[room]}_{number}_Create")


# ------------------------------------------------------------------ rooms ---
# Placed instances: {id: (object, x, y, xscale, yscale, creation code)};
# None where the inventory gives no value. Every instance also has colour
# 0xFFFFFFFF, angle 0 and pre-create code -1.

def key(room, number, x, y, xscale=1.0):
    return 100000 + number, (35, x, y, xscale, 1.0, instance_code(room, number))


def plain(id_, obj, x=None, y=None, xscale=1.0, yscale=1.0):
    return id_, (obj, x, y, xscale, yscale, -1)


MENU_KEYS = [(284, 370, 280, 1.0), (285, 270, 280, 1.0), (286, 250, 325, 0.5), (287, 350, 325, 0.5),
             (288, 270, 365, 1.0), (289, 270, 405, 1.0), (290, 370, 405, 1.0), (291, 370, 365, 1.0),
             (292, 270, 445, 1.0), (293, 370, 445, 1.0), (294, 290, 325, 0.5), (295, 390, 325, 0.5)]
LEVEL_KEYS = [(296, 270, 250), (297, 370, 250), (298, 270, 290), (299, 270, 330), (300, 370, 290), (301, 370, 330)]
# The decorations stand in room 2's upper band.
DECORATION_BAND = (0, 640, 30, 200)
# Ours: the builder's gap, the widest that keeps the rhino in view.
PLAYER_RHINO_GAP = 160


def room_instances():
    rooms = {
        0: [plain(100001, 27, 0, 0)],
        1: [plain(100002, 34, 0, 0), plain(100003, 32, 0, 0), key(1, 282, 256, 280), key(1, 283, 384, 280)],
        2: [plain(100004, 31), plain(100005, 32)] + [key(2, n, x, y, s) for n, x, y, s in MENU_KEYS]
           + [plain(100006 + k, 36 + k) for k in range(12)],
        3: [plain(100018, 49)],
        4: [plain(100019, 50)],
        5: [plain(100020, 33), plain(100021, 32)] + [key(5, n, x, y) for n, x, y in LEVEL_KEYS],
    }
    for level in range(5):
        first = 100022 + 5 * level
        rooms[6 + level] = [plain(first, 1, 200, 240), plain(first + 1, 4, 200 - PLAYER_RHINO_GAP, 240),
                            plain(first + 2, 28, 0, 0), plain(first + 3, 29, 0, 0),
                            plain(first + 4, 0, 0, 0, 20.0, 15.0)]
    return {room: dict(instances) for room, instances in rooms.items()}


LEVEL_BACKGROUNDS = {6: [1, 2, 3, 4, 5], 7: [6, 7, 8, 9, 10], 8: [11, 12, 13, 14, 15],
                     9: [16, 19, 20, 21, 22], 10: [23, 24, 25, 26, 27]}
# The level rooms' five slots: (y, width, height); all htiled, scrolling
# left at 20 pixels a step.
LEVEL_SLOTS = [(0, 640, 480), (96, 640, 128), (240, 320, 96), (336, 320, 96), (432, 256, 48)]


def room_backgrounds(room):
    """{slot: fields} of the visible slots."""
    if room == 0:
        return {0: {"visible": True, "foreground": False, "background": 0, "x": 0, "y": 0,
                    "htiled": False, "vtiled": False, "hspeed": 0, "vspeed": 0, "stretch": False}}
    if room in LEVEL_BACKGROUNDS:
        return {slot: {"visible": True, "foreground": False, "background": bg, "x": 0, "y": LEVEL_SLOTS[slot][0],
                       "htiled": True, "vtiled": False, "hspeed": -20, "vspeed": 0, "stretch": False}
                for slot, bg in enumerate(LEVEL_BACKGROUNDS[room])}
    return {}


LEVEL_VIEW = {"visible": True, "view_x": 0, "view_y": 0, "view_w": 640, "view_h": 480, "port_x": 0,
              "port_y": 0, "port_w": 640, "port_h": 480, "hborder": 32, "vborder": 32, "hspeed": -1,
              "vspeed": -1, "follow": -1}

# ---------------------------------------------------------------- sprites ---


class AtLeast:
    def __init__(self, n):
        self.n = n

    def accepts(self, value):
        return value >= self.n

    def __repr__(self):
        return f"at least {self.n}"


class Exactly(AtLeast):
    def accepts(self, value):
        return value == self.n

    def __repr__(self):
        return str(self.n)


MANY = AtLeast(2)
CORNER = (0, 0)
# Ships that stand on the room's right edge: origin on their own right edge.
def STANDING(width, height):
    return (width, height // 2)
# (width, height, frames, origin); origin None is the frame's centre.
SPRITES = [
    (32, 32, 1, CORNER), (48, 48, 1, None), (24, 40, 1, None), (48, 48, 4, None), (24, 12, MANY, None),
    (32, 32, 1, None), (32, 32, 1, None), (32, 32, 1, None), (24, 12, 2, None), (48, 48, 8, None),
    (80, 56, 4, None), (24, 16, 1, None), (16, 16, 1, None), (16, 8, 1, None), (16, 8, 1, None),
    (24, 24, 1, None), (24, 24, 1, None), (24, 16, 1, None), (64, 64, MANY, None), (96, 96, MANY, None),
    (96, 96, MANY, None), (64, 64, MANY, None), (96, 96, MANY, None), (96, 64, MANY, None), (96, 64, MANY, None),
    (64, 64, MANY, STANDING(64, 64)), (96, 64, MANY, None), (96, 64, MANY, None),
    (128, 96, MANY, STANDING(128, 96)), (140, 96, MANY, STANDING(140, 96)), (128, 96, MANY, STANDING(128, 96)),
    (200, 96, MANY, STANDING(200, 96)), (180, 64, MANY, STANDING(180, 64)), (140, 64, MANY, STANDING(140, 64)),
    (96, 64, MANY, STANDING(96, 64)), (96, 64, MANY, STANDING(96, 64)), (120, 64, MANY, STANDING(120, 64)), (16, 16, 2, CORNER), (16, 16, 1, None), (76, 30, 3, None),
    (76, 30, 2, None), (40, 64, MANY, None), (40, 64, MANY, None), (40, 64, MANY, None), (40, 64, MANY, None),
    (24, 12, 1, None), (48, 48, 5, None), (40, 64, MANY, None), (40, 64, MANY, None), (40, 64, MANY, None),
    (40, 64, MANY, None), (40, 64, MANY, None), (4, 16, 1, None), (16, 8, 4, None), (48, 96, MANY, None),
    (48, 48, 5, None), (48, 48, 5, None), (48, 48, 5, None), (48, 48, 5, None), (40, 64, MANY, None),
    (48, 96, MANY, None), (48, 96, MANY, None), (48, 96, MANY, None), (32, 32, 6, None), (20, 20, 1, (20, 10)),
    (32, 32, 1, CORNER), (48, 48, MANY, None), (64, 40, MANY, None), (40, 40, MANY, None), (64, 32, MANY, None),
    (48, 48, MANY, None),
]


def background_sizes():
    sizes = {0: (640, 480), 17: (640, 480), 18: (640, 480)}
    for slots in LEVEL_BACKGROUNDS.values():
        for slot, bg in enumerate(slots):
            sizes[bg] = LEVEL_SLOTS[slot][1:]
    return [sizes[i] for i in range(28)]


# ------------------------------------------------------- fonts and sounds ---
FONT_CODES = list(range(32, 127)) + [ord(c) for c in "¡¿áéíñóú"] + [0x2022]
# (family, size, bold)
FONTS = [("DejaVu Sans", 12, False), ("DejaVu Sans", 20, False), ("DejaVu Sans", 28, True)]

SOUND_NAMES = ["snd_hit", "snd_boss", "snd_shot", "snd_rocket", "snd_click", "snd_metal_hit", "snd_enemy",
               "snd_bullet", "snd_throwing_star", "snd_scunk", "snd_song", "snd_song_castle",
               "snd_song_robot_town", "snd_song_jungle", "snd_song_space", "snd_song_city"]
SONGS = range(10, 16)
# Effects are short WAV; songs a few seconds of Ogg Vorbis.
EFFECT_SECONDS = (0.01, 3.0)
SONG_SECONDS = (1.0, 30.0)

# ------------------------------------------------------------------ paths ---
# Path 0 is given point by point; the others by the box their points span.
PATH_0 = [(520, 120), (600, 240), (520, 360), (440, 240)]
PATH_BOXES = {1: (420, 560, 140, 340), 2: (80, 560, 40, 180), 3: (100, 300, 150, 200), 4: (340, 600, 40, 140),
              5: (180, 600, 60, 110), 6: (480, 600, 100, 400)}


# ------------------------------------------------------------ comparisons ---

class Differences:
    def __init__(self):
        self.lines = []

    def expect(self, what, got, wanted):
        if got != wanted:
            self.lines.append(f"{what}: {got!r}, expected {wanted!r}")

    def note(self, line):
        self.lines.append(line)

    def table(self, summary, key, count):
        """The named table of the summary, its length checked; None when
        the table is missing."""
        table = summary.get(key)
        if table is None:
            self.note(f"{key}: the data file has no such chunk")
            return None
        self.expect(f"{key}: count", len(table), count)
        for i, entry in enumerate(table[:count]):
            if entry is None:
                self.note(f"{key} {i}: empty slot")
        return [entry or {} for entry in table[:count]]


def check_general(summary, out):
    general = summary["general"]
    out.expect("format version", general["format_version"], 15)
    out.expect("major version", general["major_version"], 1)
    out.expect("window size", general.get("window"), [640, 480])
    out.expect("last instance id", general["last_instance_id"], 100301)
    out.expect("room order", general["room_order"], list(range(11)))
    out.expect("garbage-collection flag", general.get("info_flags", 0) >> 15 & 1, 0)
    options = summary.get("options")
    if options is None:
        out.note("options: the data file has no options chunk")
    else:
        out.expect("options: new audio system", options.get("new_audio"), True)


def check_code(summary, out):
    code = out.table(summary, "code", len(CODE_ENTRIES)) or []
    for i, entry in enumerate(code):
        out.expect(f"code entry {i}: name", entry.get("name"), CODE_ENTRIES[i])
        out.expect(f"code entry {i}: bytecode length", entry.get("length"), 0)
    out.expect("functions", summary["functions"]["functions"], [])
    out.expect("global initialisation", summary["global_init"], [])
    variables = summary["variables"]
    out.expect("variables", variables.get("names", []), [])
    scripts = [unit for unit in CODE_ENTRIES if unit.startswith("lcl_Script_")]
    for i, script in enumerate(out.table(summary, "scripts", len(scripts)) or []):
        out.expect(f"script {i}", [script.get("name"), script.get("code")],
                   [scripts[i][len("lcl_Script_"):], i])


def check_objects(summary, out):
    events = object_events()
    for i, obj in enumerate(out.table(summary, "objects", len(OBJECTS)) or []):
        name, parent, sprite, depth, visible, persistent = OBJECTS[i]
        got = [obj.get(k) for k in ("name", "parent", "sprite", "depth", "visible", "persistent",
                                    "solid", "mask", "physics")]
        out.expect(f"object {i} (name, parent, sprite, depth, visible, persistent, solid, mask, physics)",
                   got, [name, parent, sprite, depth, visible, persistent, False, -1, False])
        out.expect(f"object {i} ({name}) events", obj.get("events"), events[i])


def check_instances(room, got, wanted, out):
    ids = [instance["id"] for instance in got]
    if len(set(ids)) != len(ids):
        out.note(f"room {room}: an instance id appears twice: {sorted(ids)}")
    out.expect(f"room {room}: instance ids", sorted(ids), sorted(wanted))
    for instance in got:
        want = wanted.get(instance["id"])
        if want is None:
            continue
        what = f"room {room} instance {instance['id']}"
        obj, x, y, xscale, yscale, code = want
        out.expect(what + " (object, scales, creation code)",
                   [instance["object"], instance["xscale"], instance["yscale"], instance["code"]],
                   [obj, xscale, yscale, code])
        out.expect(what + " (colour, angle, pre-create code)",
                   [instance["colour"], instance["angle"], instance["pre_create"]], [0xFFFFFFFF, 0.0, -1])
        if x is not None:
            out.expect(what + " position", [instance["x"], instance["y"]], [x, y])
        elif 36 <= obj <= 47:
            left, right, top, bottom = DECORATION_BAND
            if not (left <= instance["x"] <= right and top <= instance["y"] <= bottom):
                out.note(f"{what}: decoration at ({instance['x']}, {instance['y']}) outside the upper band")


def check_rooms(summary, out):
    instances = room_instances()
    for i, room in enumerate(out.table(summary, "rooms", len(ROOM_NAMES)) or []):
        if not room:
            continue
        got = [room[k] for k in ("name", "width", "height", "speed", "persistent", "colour", "show_colour", "code")]
        out.expect(f"room {i} (name, size, speed, persistent, colour, show colour, code)", got,
                   [ROOM_NAMES[i], 640, 480, 60, False, 0, True, ROOM_CODE.get(i, -1)])
        visible = {slot: bg for slot, bg in enumerate(room["backgrounds"]) if bg["visible"]}
        out.expect(f"room {i} visible background slots", visible, room_backgrounds(i))
        level = i in LEVEL_BACKGROUNDS
        out.expect(f"room {i} views enabled", room["views_enabled"], level)
        views = {slot: v for slot, v in enumerate(room["views"]) if v["visible"]}
        out.expect(f"room {i} visible views", views, {0: LEVEL_VIEW} if level else {})
        check_instances(i, room["instances"], instances[i], out)
        out.expect(f"room {i} tiles", room["tiles"], 0)


def check_sprites(summary, out):
    entries = summary.get("page_entries", [])
    for i, sprite in enumerate(out.table(summary, "sprites", len(SPRITES)) or []):
        if not sprite:
            continue
        width, height, frames, origin = SPRITES[i]
        frames = frames if isinstance(frames, AtLeast) else Exactly(frames)
        origin = list(origin or (width // 2, height // 2))
        out.expect(f"sprite {i} (size, origin, kind)", [sprite["width"], sprite["height"], sprite["origin"],
                                                        sprite["kind"]], [width, height, origin, 0])
        if sprite["collision"] in (1, 2):
            out.note(f"sprite {i}: collision kind {sprite['collision']}, expected the bounding box")
        if not frames.accepts(len(sprite["frames"])):
            out.note(f"sprite {i}: {len(sprite['frames'])} frames, expected {frames!r}")
        for f, entry in enumerate(sprite["frames"]):
            if entry is None or entry >= len(entries):
                out.note(f"sprite {i} frame {f}: no page entry")
                continue
            e = entries[entry]
            out.expect(f"sprite {i} frame {f} original size", [e["original_width"], e["original_height"]],
                       [width, height])


def check_backgrounds(summary, out):
    entries = summary.get("page_entries", [])
    sizes = background_sizes()
    for i, bg in enumerate(out.table(summary, "backgrounds", len(sizes)) or []):
        if not bg:
            continue
        if bg["entry"] is None or bg["entry"] >= len(entries):
            out.note(f"background {i}: no page entry")
            continue
        e = entries[bg["entry"]]
        out.expect(f"background {i} size", (e["original_width"], e["original_height"]), sizes[i])


def check_fonts(summary, out):
    for i, font in enumerate(out.table(summary, "fonts", len(FONTS)) or []):
        if not font:
            continue
        family, size, bold = FONTS[i]
        out.expect(f"font {i} (family, size, bold, italic)", [font["family"], font["size"], font["bold"],
                                                              font["italic"]], [family, size, bold, False])
        out.expect(f"font {i} glyph codes", [g["code"] for g in font["glyphs"]], FONT_CODES)
        if font["entry"] is None:
            out.note(f"font {i}: no page entry")


def check_paths(summary, out):
    for i, path in enumerate(out.table(summary, "paths", 1 + len(PATH_BOXES)) or []):
        if not path:
            continue
        out.expect(f"path {i} closed", path["closed"], True)
        if not 0 <= path["precision"] <= 8:
            out.note(f"path {i}: precision {path['precision']} outside 0-8")
        points = path["points"]
        if len(points) < 2 or any(p[2] <= 0 for p in points):
            out.note(f"path {i}: fewer than two points, or a point with no speed")
            continue
        if i == 0:
            out.expect("path 0 points", [(p[0], p[1]) for p in points], PATH_0)
            continue
        box = (min(p[0] for p in points), max(p[0] for p in points),
               min(p[1] for p in points), max(p[1] for p in points))
        if any(abs(a - b) > 0.5 for a, b in zip(box, PATH_BOXES[i])):
            out.note(f"path {i}: points span x {box[0]}-{box[1]}, y {box[2]}-{box[3]}, "
                     f"expected {PATH_BOXES[i]}")


def check_sounds(summary, out):
    audio = summary.get("audio", [])
    out.expect("audio groups", len(summary.get("audio_groups", [])), 1)
    for i, sound in enumerate(out.table(summary, "sounds", len(SOUND_NAMES)) or []):
        if not sound:
            continue
        song = i in SONGS
        out.expect(f"sound {i} (name, gain, group)", [sound["name"], sound["gain"], sound["group"]],
                   [SOUND_NAMES[i], 1.0, 0])
        # Songs stay compressed in memory; effects are plain WAV.
        out.expect(f"sound {i} (streamed from file, compressed, decompressed on load)",
                   [sound["streamed"], sound["compressed"], sound["decompress"]], [False, song, False])
        if not 0 <= sound["data"] < len(audio):
            out.note(f"sound {i}: data index {sound['data']} outside the audio chunk")
            continue
        data = audio[sound["data"]]
        low, high = SONG_SECONDS if song else EFFECT_SECONDS
        out.expect(f"sound {i} data format", data["format"], "ogg" if song else "wav")
        if not low <= data["seconds"] <= high:
            out.note(f"sound {i}: {data['seconds']:.3f} s, expected {low}-{high} s")
    used = [s["data"] for s in summary.get("sounds", []) if s]
    if len(set(used)) != len(used):
        out.note(f"sounds share audio entries: {used}")


def check_shaders(summary, out):
    for i, shader in enumerate(out.table(summary, "shaders", 1) or []):
        if not shader.get("glsl_vertex") or not shader.get("glsl_fragment"):
            out.note(f"shader {i}: no GLSL vertex or fragment source")


def page_images(summary, data):
    """Every texture page decoded by Pillow, in page order."""
    from PIL import Image as PilImage
    images = []
    for page in summary.get("pages", []):
        png = data[page["png_offset"]:page["png_offset"] + page["png_length"]]
        image = PilImage.open(io.BytesIO(png))
        image.load()
        images.append(image.convert("RGBA"))
    return images


def entry_crop(images, e):
    return images[e["page"]].crop((e["x"], e["y"], e["x"] + e["width"], e["y"] + e["height"])).tobytes()


def check_pages(summary, data, out):
    """Every page entry lies inside its decoded page, every glyph inside its
    font's entry, and consecutive frames of a sprite differ."""
    images = page_images(summary, data)
    for i, (page, image) in enumerate(zip(summary.get("pages", []), images)):
        out.expect(f"page {i} decoded size", list(image.size), [page["width"], page["height"]])
    entries = summary.get("page_entries", [])
    inside = []
    for i, e in enumerate(entries):
        if not 0 <= e["page"] < len(images):
            out.note(f"page entry {i}: page {e['page']} of {len(images)}")
            inside.append(False)
            continue
        width, height = images[e["page"]].size
        ok = (e["x"] >= 0 and e["y"] >= 0 and e["width"] > 0 and e["height"] > 0
              and e["x"] + e["width"] <= width and e["y"] + e["height"] <= height
              and e["crop_x"] >= 0 and e["crop_y"] >= 0
              and e["crop_x"] + e["crop_width"] <= e["original_width"]
              and e["crop_y"] + e["crop_height"] <= e["original_height"])
        if not ok:
            out.note(f"page entry {i} {e} does not lie inside its {width}x{height} page")
        inside.append(ok)
    for i, font in enumerate(summary.get("fonts", [])):
        if not font or font["entry"] is None:
            continue
        e = entries[font["entry"]]
        for g in font["glyphs"]:
            if g["x"] < 0 or g["y"] < 0 or g["x"] + g["width"] > e["width"] or g["y"] + g["height"] > e["height"]:
                out.note(f"font {i} glyph {g['code']} lies outside the font's page entry")
    for i, sprite in enumerate(summary.get("sprites", [])):
        frames = [f for f in (sprite or {}).get("frames", []) if f is not None and f < len(entries) and inside[f]]
        crops = [entry_crop(images, entries[f]) for f in frames]
        for f in range(1, len(crops)):
            if crops[f] == crops[f - 1]:
                out.note(f"sprite {i}: frames {f - 1} and {f} are the same picture")


SECTIONS = {
    "general": check_general, "code": check_code, "objects": check_objects, "rooms": check_rooms,
    "sprites": check_sprites, "backgrounds": check_backgrounds, "fonts": check_fonts,
    "paths": check_paths, "sounds": check_sounds, "shaders": check_shaders,
}


def compare(data, sections=None):
    """The differences between a data file and the inventory, one text a
    difference, for the named sections ("pages" included) or all of them."""
    out = Differences()
    try:
        summary = game_data_reader.read_game_data(data)
    except game_data_reader.ReadError as error:
        return [f"unreadable: {error}"]
    for name in sections or list(SECTIONS) + ["pages"]:
        if name == "pages":
            check_pages(summary, data, out)
        else:
            SECTIONS[name](summary, out)
    return out.lines


def main(argv):
    if len(argv) < 2 or any(s not in SECTIONS and s != "pages" for s in argv[2:]):
        print("usage: inventory.py FILE [%s]..." % "|".join(list(SECTIONS) + ["pages"]), file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            data = f.read()
    except OSError as error:
        print(f"inventory: {error}", file=sys.stderr)
        return 2
    lines = compare(data, argv[2:])
    for line in lines:
        print(line)
    if lines and lines[0].startswith("unreadable"):
        return 2
    return 1 if lines else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
