#include "Support/RunSwitches.h"

bool Run_NewFormat = false;
