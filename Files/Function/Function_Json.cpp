// Placeholder: the JSON conversion is being written.
#include "Function/Function_Json.h"

void JSON_InitFunctions() {}
char* JSON_EncodeMapIndex(int32_t) { return nullptr; }
void JSON_MapToText(int32_t, char**) {}
int32_t JSON_TextToMap(const char*, int32_t) { return -1; }
