// The object runtime's standard objects: the prototypes and constructors
// that JS_Init makes, each held in a global of its own. They are reachable
// from no script value, so the collector roots every one of them, and
// GC_FreeAllObjects forgets them at shutdown.
#pragma once

#include <cstdint>

class ZQObjectBase;

extern ZQObjectBase* JS_ObjectPrototype;
extern ZQObjectBase* JS_FunctionPrototype;
// The wrapper objects' prototypes; null until the global object makes them.
extern ZQObjectBase* JS_BooleanPrototype;
extern ZQObjectBase* JS_NumberPrototype;
extern ZQObjectBase* JS_StringPrototype;
// The other standard prototypes; null until JS_Init makes them.
extern ZQObjectBase* JS_ArrayPrototype;
extern ZQObjectBase* JS_DatePrototype;
extern ZQObjectBase* JS_RegExpPrototype;

// The constructors and namespace objects JS_Init makes; null until then.
extern ZQObjectBase* JS_ObjectConstructor;
extern ZQObjectBase* JS_FunctionConstructor;
extern ZQObjectBase* JS_ArrayConstructor;
extern ZQObjectBase* JS_StringConstructor;
extern ZQObjectBase* JS_BooleanConstructor;
extern ZQObjectBase* JS_NumberConstructor;
extern ZQObjectBase* JS_DateConstructor;
extern ZQObjectBase* JS_RegExpConstructor;
extern ZQObjectBase* JS_MathObject;
extern ZQObjectBase* JS_JSONObject;
// The "lc" object: the engine's built-ins, constants and global variables.
extern ZQObjectBase* JS_LCObject;
// Slot i holds the accessor pair every instance shares for built-in
// variable i; made on first use.
extern ZQObjectBase* JS_InstanceAccessors;

// Slot id of "length", looked up once; -1 until then.
extern int32_t JS_LengthSlotId;

// The address of every global above that holds a standard object. A new
// standard prototype or constructor joins this table, and with it the
// collector's roots.
extern ZQObjectBase** const JS_StandardObjectGlobals[];
extern const int32_t JS_StandardObjectGlobalCount;
