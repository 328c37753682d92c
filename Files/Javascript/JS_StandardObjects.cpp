#include "Javascript/JS_StandardObjects.h"

ZQObjectBase* JS_ObjectPrototype = nullptr;
ZQObjectBase* JS_FunctionPrototype = nullptr;
int32_t JS_LengthSlotId = -1;

ZQObjectBase** const JS_StandardObjectGlobals[] = {
    &JS_ObjectPrototype,
    &JS_FunctionPrototype,
};
const int32_t JS_StandardObjectGlobalCount = int32_t(sizeof(JS_StandardObjectGlobals) / sizeof(JS_StandardObjectGlobals[0]));
