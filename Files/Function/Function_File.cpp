#include "Function/Function_File.h"

void File_InitFunctions() {}

void File_CloseAll() {}
