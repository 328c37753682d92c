#include "IO/GamePad.h"

void GamePadRestart() {}
