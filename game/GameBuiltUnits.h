// The units written out in full, one line each, by their function's name:
//   #define GAME_BUILT_<function> ~,
// GameEmptyUnits.cpp makes an empty body for every unit not marked here,
// so a unit moves from empty to written by adding its line and its file.
#pragma once

// save file
#define GAME_BUILT_lcl_Script_open_savefile ~,
#define GAME_BUILT_lcl_Script_close_savefile ~,
#define GAME_BUILT_lcl_Script_ini_write_real2 ~,

// flow scripts and platform hand-overs
#define GAME_BUILT_lcl_Script_scr_rage_bomb ~,
#define GAME_BUILT_lcl_Script_scr_go_back_to_menu ~,
#define GAME_BUILT_lcl_Script_scr_pause ~,
#define GAME_BUILT_lcl_Script_scr_unpause ~,
#define GAME_BUILT_lcl_Script_scr_set_depth ~,
#define GAME_BUILT_lcl_Script_scr_display_size ~,
#define GAME_BUILT_lcl_Script_scr_display_size_web ~,
#define GAME_BUILT_lcl_Script_scr_quit_game ~,
#define GAME_BUILT_lcl_Script_scr_set_language ~,
#define GAME_BUILT_lcl_Script_show_message_async_2 ~,
#define GAME_BUILT_lcl_Script_keep_screen_on ~,

// device tests
#define GAME_BUILT_lcl_Script_device_can_quit_game ~,

// the controller
#define GAME_BUILT_lcl_Object_obj_globe_Create_0 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Alarm_0 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Alarm_1 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Step_0 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Step_1 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Mouse_56 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Other_2 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Other_4 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Other_5 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Other_62 ~,
#define GAME_BUILT_lcl_Object_obj_globe_Draw_0 ~,

// room creation code
#define GAME_BUILT_lcl_Room_rm_intro_Create ~,
#define GAME_BUILT_lcl_Room_rm_language_Create ~,
#define GAME_BUILT_lcl_Room_rm_castle_Create ~,
#define GAME_BUILT_lcl_Room_rm_robot_town_Create ~,
#define GAME_BUILT_lcl_Room_rm_jungle_Create ~,
#define GAME_BUILT_lcl_Room_rm_space_Create ~,
#define GAME_BUILT_lcl_Room_rm_game_Create ~,

// creation code of placed instances
#define GAME_BUILT_lcl_RoomCC_rm_language_282_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_language_283_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_284_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_285_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_286_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_287_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_288_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_289_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_290_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_291_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_292_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_293_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_294_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_menu_295_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_level_select_296_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_level_select_297_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_level_select_298_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_level_select_299_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_level_select_300_Create ~,
#define GAME_BUILT_lcl_RoomCC_rm_level_select_301_Create ~,
