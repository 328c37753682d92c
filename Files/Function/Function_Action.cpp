// The registration of the action built-ins: the 136 action names in their
// fixed order. The bodies live in Function_ActionMotion.cpp,
// Function_ActionControl.cpp and Function_ActionDraw.cpp.
#include "Function/Function_Action.h"

#include <cstdint>

#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_ActionBodies.h"
#include "Function/Function_ActionDraw.h"

namespace {

// The names the authoring tool no longer generates: they do nothing and
// leave the result undefined, whatever they are given.
void F_ActionNothing(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*) {}

using SActionBuiltin = SBuiltinRow;

// A body is refused whole when given fewer arguments than its registered
// count, and sees self and other as game instances or null. Names that
// share a body share one registered function.
#define ACTION(name, body, count, flag) {name, ZQBuiltin<body, count>, count, flag}
// Unlike ACTION, this puts the function in the row directly, without the ZQBuiltin wrapper. The
// wrapper's check on the number of arguments and its handling of self and other are therefore
// skipped, which is harmless because F_ActionNothing reads none of its parameters. The count goes
// only into the row: NOTHING("action_path_old", 3) becomes {"action_path_old", F_ActionNothing, 3,
// false}. The result keeps whatever value the caller put there. Giving one of these names a real
// body means changing its row to ACTION, since the bodies rely on the wrapper's checks before they
// index their arguments.
#define NOTHING(name, count) {name, F_ActionNothing, count, false}

// ACTION uses the count twice, as the wrapper's template argument and as the row's own field, so
// the two cannot disagree. It must cover the highest argument the body reads, because bodies index
// args without checking a length. F_ActionExecuteScript takes the script from args[0] and copies
// args[1] to args[5], hence its 6; a smaller count would let a short call read past its arguments.
// Spelling pairs such as action_color and action_colour must keep the same body and count, or they
// become two different wrappers. A null self still reaches the body, so each body that uses self
// has to test it.
const SActionBuiltin kActionBuiltins[] = {
    NOTHING("action_path_old", 3),
    ACTION("action_set_sprite", F_ActionSetSprite, 2, false),
    NOTHING("action_draw_font", 1),
    NOTHING("action_draw_font_old", 6),
    NOTHING("action_fill_color", 1),
    NOTHING("action_fill_colour", 1),
    NOTHING("action_line_color", 1),
    NOTHING("action_line_colour", 1),
    NOTHING("action_highscore", 0),
    ACTION("action_set_relative", F_ActionSetRelative, 1, false),
    ACTION("action_move", F_ActionMove, 2, false),
    ACTION("action_set_motion", F_ActionSetMotion, 2, false),
    ACTION("action_set_hspeed", F_ActionSetHspeed, 1, false),
    ACTION("action_set_vspeed", F_ActionSetVspeed, 1, false),
    ACTION("action_set_gravity", F_ActionSetGravity, 2, false),
    ACTION("action_set_friction", F_ActionSetFriction, 1, false),
    ACTION("action_move_point", F_ActionMovePoint, 3, false),
    ACTION("action_move_to", F_ActionMoveTo, 2, false),
    ACTION("action_move_start", F_ActionMoveStart, 0, false),
    ACTION("action_move_random", F_ActionMoveRandom, 2, false),
    ACTION("action_snap", F_ActionSnap, 2, false),
    ACTION("action_wrap", F_ActionWrap, 1, false),
    ACTION("action_reverse_xdir", F_ActionReverseXdir, 0, false),
    ACTION("action_reverse_ydir", F_ActionReverseYdir, 0, false),
    ACTION("action_move_contact", F_ActionMoveContact, 3, false),
    ACTION("action_bounce", F_ActionBounce, 2, false),
    ACTION("action_path", F_ActionPath, 4, false),
    ACTION("action_path_end", F_ActionPathEnd, 0, false),
    ACTION("action_path_position", F_ActionPathPosition, 1, false),
    ACTION("action_path_speed", F_ActionPathSpeed, 1, false),
    ACTION("action_linear_step", F_ActionLinearStep, 4, false),
    ACTION("action_potential_step", F_ActionPotentialStep, 4, false),
    ACTION("action_kill_object", F_ActionKillObject, 0, false),
    ACTION("action_create_object", F_ActionCreateObject, 3, false),
    ACTION("action_create_object_motion", F_ActionCreateObjectMotion, 5, false),
    ACTION("action_create_object_random", F_ActionCreateObjectRandom, 6, false),
    ACTION("action_change_object", F_ActionChangeObject, 2, false),
    ACTION("action_kill_position", F_ActionKillPosition, 2, false),
    ACTION("action_sprite_set", F_ActionSpriteSet, 3, false),
    ACTION("action_sprite_transform", F_ActionSpriteTransform, 4, true),
    ACTION("action_sprite_color", F_ActionSpriteColor, 2, true),
    ACTION("action_sprite_colour", F_ActionSpriteColor, 2, true),
    ACTION("action_sound", F_ActionSound, 2, false),
    ACTION("action_end_sound", F_ActionEndSound, 1, false),
    ACTION("action_if_sound", F_ActionIfSound, 1, false),
    ACTION("action_another_room", F_ActionAnotherRoom, 1, false),
    ACTION("action_current_room", F_ActionCurrentRoom, 0, false),
    ACTION("action_previous_room", F_ActionPreviousRoom, 0, false),
    ACTION("action_next_room", F_ActionNextRoom, 0, false),
    ACTION("action_if_previous_room", F_ActionIfPreviousRoom, 0, false),
    ACTION("action_if_next_room", F_ActionIfNextRoom, 0, false),
    ACTION("action_set_alarm", F_ActionSetAlarm, 2, false),
    ACTION("action_sleep", F_ActionSleep, 2, false),
    ACTION("action_set_timeline", F_ActionSetTimeline, 2, false),
    ACTION("action_set_timeline_position", F_ActionSetTimelinePosition, 1, false),
    ACTION("action_set_timeline_speed", F_ActionSetTimelineSpeed, 1, false),
    ACTION("action_timeline_set", F_ActionTimelineSet, 4, false),
    ACTION("action_timeline_start", F_ActionTimelineStart, 0, false),
    ACTION("action_timeline_pause", F_ActionTimelinePause, 0, false),
    ACTION("action_timeline_stop", F_ActionTimelineStop, 0, false),
    ACTION("action_message", F_ActionMessage, 1, false),
    ACTION("action_show_info", F_ActionShowInfo, 0, false),
    ACTION("action_show_video", F_ActionShowVideo, 3, true),
    ACTION("action_end_game", F_ActionEndGame, 0, false),
    ACTION("action_restart_game", F_ActionRestartGame, 0, false),
    ACTION("action_save_game", F_ActionSaveGame, 1, false),
    ACTION("action_load_game", F_ActionLoadGame, 1, false),
    ACTION("action_replace_sprite", F_ActionReplaceSprite, 3, true),
    ACTION("action_replace_sound", F_ActionReplaceSound, 2, true),
    ACTION("action_replace_background", F_ActionReplaceBackground, 2, true),
    ACTION("action_if_empty", F_ActionIfEmpty, 3, false),
    ACTION("action_if_collision", F_ActionIfCollision, 3, false),
    ACTION("action_if", F_ActionIf, 1, false),
    ACTION("action_if_number", F_ActionIfNumber, 3, false),
    ACTION("action_if_object", F_ActionIfObject, 3, false),
    ACTION("action_if_question", F_ActionIfQuestion, 1, false),
    ACTION("action_if_dice", F_ActionIfDice, 1, false),
    ACTION("action_if_mouse", F_ActionIfMouse, 1, false),
    ACTION("action_if_aligned", F_ActionIfAligned, 2, false),
    ACTION("action_execute_script", F_ActionExecuteScript, 6, false),
    ACTION("action_inherited", F_ActionInherited, 0, false),
    ACTION("action_if_variable", F_ActionIfVariable, 3, false),
    ACTION("action_draw_variable", F_ActionDrawVariable, 3, false),
    ACTION("action_set_score", F_ActionSetScore, 1, false),
    ACTION("action_if_score", F_ActionIfScore, 2, false),
    ACTION("action_draw_score", F_ActionDrawScore, 3, false),
    ACTION("action_highscore_show", F_ActionHighscoreShow, 11, false),
    ACTION("action_highscore_clear", F_ActionHighscoreClear, 0, false),
    ACTION("action_set_life", F_ActionSetLife, 1, false),
    ACTION("action_if_life", F_ActionIfLife, 2, false),
    ACTION("action_draw_life", F_ActionDrawLife, 3, false),
    ACTION("action_draw_life_images", F_ActionDrawLifeImages, 3, false),
    ACTION("action_set_health", F_ActionSetHealth, 1, false),
    ACTION("action_if_health", F_ActionIfHealth, 2, false),
    ACTION("action_draw_health", F_ActionDrawHealth, 6, false),
    ACTION("action_set_caption", F_ActionSetCaption, 6, false),
    ACTION("action_partsyst_create", F_ActionPartsystCreate, 1, true),
    ACTION("action_partsyst_destroy", F_ActionPartsystDestroy, 0, true),
    ACTION("action_partsyst_clear", F_ActionPartsystClear, 0, true),
    ACTION("action_parttype_create_old", F_ActionParttypeCreateOld, 6, true),
    ACTION("action_parttype_create", F_ActionParttypeCreate, 6, true),
    ACTION("action_parttype_color", F_ActionParttypeColor, 6, true),
    ACTION("action_parttype_colour", F_ActionParttypeColor, 6, true),
    ACTION("action_parttype_life", F_ActionParttypeLife, 3, true),
    ACTION("action_parttype_speed", F_ActionParttypeSpeed, 6, true),
    ACTION("action_parttype_gravity", F_ActionParttypeGravity, 3, true),
    ACTION("action_parttype_secondary", F_ActionParttypeSecondary, 5, true),
    ACTION("action_partemit_create", F_ActionPartemitCreate, 6, true),
    ACTION("action_partemit_destroy", F_ActionPartemitDestroy, 1, true),
    ACTION("action_partemit_burst", F_ActionPartemitBurst, 3, true),
    ACTION("action_partemit_stream", F_ActionPartemitStream, 3, true),
    ACTION("action_cd_play", F_ActionCdPlay, 2, true),
    ACTION("action_cd_stop", F_ActionCdStop, 0, true),
    ACTION("action_cd_pause", F_ActionCdPause, 0, true),
    ACTION("action_cd_resume", F_ActionCdResume, 0, true),
    ACTION("action_cd_present", F_ActionCdPresent, 0, true),
    ACTION("action_cd_playing", F_ActionCdPlaying, 0, true),
    ACTION("action_set_cursor", F_ActionSetCursor, 2, true),
    ACTION("action_webpage", F_ActionWebpage, 1, true),
    ACTION("action_draw_sprite", F_ActionDrawSprite, 4, false),
    ACTION("action_draw_background", F_ActionDrawBackground, 4, false),
    ACTION("action_draw_text", F_ActionDrawText, 3, false),
    ACTION("action_draw_text_transformed", F_ActionDrawTextTransformed, 6, true),
    ACTION("action_draw_rectangle", F_ActionDrawRectangle, 5, false),
    ACTION("action_draw_gradient_hor", F_ActionDrawGradientHor, 6, true),
    ACTION("action_draw_gradient_vert", F_ActionDrawGradientVert, 6, true),
    ACTION("action_draw_ellipse", F_ActionDrawEllipse, 5, false),
    ACTION("action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6, true),
    ACTION("action_draw_line", F_ActionDrawLine, 4, false),
    ACTION("action_draw_arrow", F_ActionDrawArrow, 5, false),
    ACTION("action_color", F_ActionColor, 1, false),
    ACTION("action_colour", F_ActionColor, 1, false),
    ACTION("action_font", F_ActionFont, 2, false),
    ACTION("action_fullscreen", F_ActionFullscreen, 1, false),
    ACTION("action_snapshot", F_ActionSnapshot, 1, true),
    ACTION("action_effect", F_ActionEffect, 6, true),
};

#undef ACTION
#undef NOTHING

}  // namespace

// Nothing here depends on Run_NewFormat, unlike Init3DFunctions, so data files of both formats get
// the same names. Choices that depend on settings are left to the bodies when they run:
// F_ActionSound, for example, goes through Fast_ActionSound, which tests NewAudioFlag on every
// call and then uses either the audio voices or the older sound list. ActionRelative is not
// touched here either. There is no guard against a second call, which would reset the particle
// slots again and hand over the whole table once more, so this belongs in start-up and not in a
// game restart.
void InitActionFunctions()
{
    // The slots are state shared by the particle actions, which scripts reach by name through the
    // rows added next. Clearing them first means that this call makes none of those names
    // available while a slot still holds an assignment from earlier use. Keep the reset ahead of
    // the registration if more set-up is added between the two, above all if that set-up could run
    // game code.
    ActionParticles_Reset();
    // The table is passed without a count, so the number of rows comes from the array's type. It
    // has to stay a real array here: turned into a plain pointer, it would lose its length. A new
    // action therefore needs only its body and a row, with no total to update in this function.
    // The table, the name literals and the functions all last for the whole run, so the rows stay
    // valid after this function returns. Bodies without a row are not made callable by name here,
    // while the Fast_ functions are called directly from C++ and need no row.
    Code_Function_AddRows(kActionBuiltins);
}
