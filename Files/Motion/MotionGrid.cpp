#include "Motion/MotionGrid.h"

void MPGrid_FreeAll() {}
