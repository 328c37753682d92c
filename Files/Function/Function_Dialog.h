// The dialog built-ins: the modal and asynchronous messages, questions and
// text entry, the file panels, the engine-drawn message window and its
// settings, and the older splash, show and menu built-ins, most of which
// do nothing on this platform.
//
// Every dialog is titled with the dialog caption. The texts of show_message,
// show_message_async, show_question_async and the defaults of the text
// entries may be values of any kind, shown in their text form, where "#"
// is a line break in games of the older format ("\#" a "#"). The modal
// dialogs, and the built-ins that stand in for them, clear the keyboard and
// mouse state when they return, so the key or click that closed them does
// not reach the game. The asynchronous dialogs answer their request id at
// once; their answers arrive later as asynchronous event 63.
//
// Main thread only.
#pragma once

#include <cstdint>

// Makes the dialog caption a copy of the runner's caption, then adds the
// dialog block in its fixed order; the high-score built-ins
// (InitHighScoreFunctions) sit inside it, after load_info and before
// show_message_ext. The key and mouse built-ins follow the block.
void InitDialogFunctions();

// The title the dialogs show.
const char* Dialog_GetCaption();
// Replaces it; the window code calls it whenever game code sets the
// window caption. Null is the empty caption.
void Dialog_SetCaption(const char* text);
// Forgets the caption until the next registration.
void Dialog_Reset();

// The platform side of show_video, splash_show_video and
// action_show_video; of show_image and splash_show_image; of show_text and
// splash_show_text. Nothing is shown on this platform: each reports
// success.
bool Run_ShowVideo(const char* file, bool fullScreen, bool loop);
bool Run_ShowImage(const char* file, bool fullScreen, int32_t delay);
bool Run_ShowText(const char* file, bool fullScreen, int32_t backgroundColour, int32_t delay);
