// Where the global object finds the native functions behind the members of
// the standard objects whose behaviour lives in modules of their own:
// texts, regular expressions and Array.prototype (JS_TextMembers.cpp);
// Math, Boolean, Number, Date and JSON (JS_ValueMembers.cpp).
//
// Owners are named as script code names them: "String",
// "String.prototype", "RegExp", "RegExp.prototype", "Array.prototype",
// "Math", "Boolean", "Boolean.prototype", "Number", "Number.prototype",
// "Date", "Date.prototype", "JSON". A constructor's call function is its
// owner's member "" and its construct hook the member "new". Null means
// the module has no function for the member: JS_Init then installs
// JS_Unimplemented (or, for a construct hook, the one it already has).
#pragma once

#include "Code/Code_Function.h"

TBuiltinFunction JS_TextMemberFunction(const char* owner, const char* name);
TBuiltinFunction JS_ValueMemberFunction(const char* owner, const char* name);
