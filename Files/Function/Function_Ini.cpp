#include "Function/Function_Ini.h"

void INI_InitFunctions() {}
double INI_ReadReal(const char*, const char*, double fallback) { return fallback; }
void INI_CloseCurrent() {}
void INI_Reset() {}
