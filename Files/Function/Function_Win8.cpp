#include "Function/Function_Win8.h"

void InitWin8Functions() {}
