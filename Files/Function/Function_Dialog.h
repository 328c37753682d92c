// The dialog built-ins: the modal and asynchronous messages, questions and
// text entry, the file panels, the engine-drawn message window and its
// settings, and the older splash, show and menu built-ins, most of which
// do nothing on this platform.
//
// So far only the registration that the interaction module calls; the
// dialog built-ins come with the dialog module.
#pragma once

// Adds the dialog block in its fixed order; the high-score built-ins
// (InitHighScoreFunctions) sit inside it, after load_info and before
// show_message_ext. The key and mouse built-ins follow the block.
void InitDialogFunctions();
