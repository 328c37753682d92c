#include "Javascript/JS_Members.h"

TBuiltinFunction JS_TextMemberFunction(const char*, const char*)
{
    return nullptr;
}
