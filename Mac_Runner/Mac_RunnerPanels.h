// The dialog bridges: plain functions through which the engine's modules
// reach the application delegate's panels and its engine-drawn message box
// (Platform_ShowErrorWindow, Platform_ShowMessageAsync and
// Platform_ShowLoginAsync are declared with the platform's window
// operations). Panels answer at once (see Host/Panels.h), so a caller
// polling for visibility finds them gone.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Platform/PlatformWindow.h"

class CBackground;
class CSprite;

// The dialog request that the error window and the login panel complete;
// -1 when none.
extern int32_t Mac_PendingDialogId;

// The engine-drawn message box with the buttons whose text is not empty;
// answers 0 once a button closed it. While the game is quitting it only
// logs and answers 0.
int32_t Mac_ShowMessage(const char* message, const char* button1, const char* button2, const char* button3);
// The box's background and button sprite (null for none).
void Mac_SetMessageBackground(CBackground* background);
void Mac_SetMessageButtonSprite(CSprite* sprite);

// The text and question panels (Mac_ShowInputPanel, Mac_ShowQuestionPanel)
// are declared with the platform's window operations, where the dialog
// module reaches them.
bool Mac_InputPanelVisible();
bool Mac_QuestionPanelVisible();
// The wait between visibility polls: 0.01 s.
void Mac_DialogSleep();
