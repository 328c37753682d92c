#include "Support/RunSwitches.h"

bool Run_NewFormat = false;

void RunSwitches_Reset() { Run_NewFormat = false; }
