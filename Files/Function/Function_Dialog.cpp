#include "Function/Function_Dialog.h"

#include "Function/Function_HighScore.h"

void InitDialogFunctions() { InitHighScoreFunctions(); }
