#include "Function/Function_Gesture.h"

void InitGestureFunctions() {}
