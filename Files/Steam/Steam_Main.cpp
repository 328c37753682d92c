#include "Steam/Steam_Main.h"

void Steam_Update() {}

void Steam_Shutdown() {}
