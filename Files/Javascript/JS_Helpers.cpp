#include "Javascript/JS_Helpers.h"

void JS_RegisterHelperBuiltins() {}
