#include "Function/Function_GraphicGroups.h"

void Graphic_RegisterTextureFunctions() {}

void Graphic_RegisterTextureScaleFunctions() {}
