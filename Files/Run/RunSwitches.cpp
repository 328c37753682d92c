/*
 * Defines a global format switch, which starts out false.
 */
#include "Run/RunSwitches.h"

bool Run_NewFormat = false;
