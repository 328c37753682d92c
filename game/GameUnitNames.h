// How a unit's row spells its name, as text and as the identifier of its
// function; the one place that knows the four name patterns.
#pragma once

#define GAME_SCRIPT_NAME(script) "lcl_Script_" #script
#define GAME_EVENT_NAME(object, Event, subtype) "lcl_Object_" #object "_" #Event "_" #subtype
#define GAME_ROOM_NAME(room) "lcl_Room_" #room "_Create"
#define GAME_INSTANCE_NAME(room, number) "lcl_RoomCC_" #room "_" #number "_Create"

#define GAME_SCRIPT_FUNCTION(script) lcl_Script_##script
#define GAME_EVENT_FUNCTION(object, Event, subtype) lcl_Object_##object##_##Event##_##subtype
#define GAME_ROOM_FUNCTION(room) lcl_Room_##room##_Create
#define GAME_INSTANCE_FUNCTION(room, number) lcl_RoomCC_##room##_##number##_Create
