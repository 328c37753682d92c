#include "Function/Function_File.h"

#include "Function/Function_Json.h"

void File_InitFunctions()
{
    // json_encode and json_decode have their place among the file
    // built-ins.
    JSON_InitFunctions();
}

void File_CloseAll() {}
