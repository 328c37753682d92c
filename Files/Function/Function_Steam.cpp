#include "Function/Function_Steam.h"

void InitSteamFunctions() {}
