#include "Function/Function_GraphicGroups.h"

void Graphic_RegisterSpriteDrawFunctions() {}
