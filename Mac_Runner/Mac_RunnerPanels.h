// The dialog bridges: plain functions through which the engine's modules
// reach the application delegate's panels and its engine-drawn message box
// (Platform_ShowErrorWindow, Platform_ShowMessageAsync,
// Platform_ShowLoginAsync and the message box, Mac_ShowMessage, are
// declared with the platform's window operations). Panels answer at once
// (see Host/Panels.h), so a caller polling for visibility finds them gone.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Platform/PlatformWindow.h"

// The dialog request that the error window and the login panel complete;
// -1 when none.
extern int32_t Mac_PendingDialogId;

// The text and question panels (Mac_ShowInputPanel, Mac_ShowQuestionPanel)
// are declared with the platform's window operations, where the dialog
// module reaches them.
bool Mac_InputPanelVisible();
bool Mac_QuestionPanelVisible();
// The wait between visibility polls: 0.01 s.
void Mac_DialogSleep();
