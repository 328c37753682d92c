#include "Function/Function_HighScore.h"

void InitHighScoreFunctions() {}
