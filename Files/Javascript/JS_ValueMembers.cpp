#include "Javascript/JS_Members.h"

TBuiltinFunction JS_ValueMemberFunction(const char*, const char*)
{
    return nullptr;
}
