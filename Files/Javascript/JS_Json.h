// The object runtime's side of the JSON writer: the members a script
// object is written with, for values of kind object.
#pragma once

#include <vector>

#include "Base/ScriptValue.h"

// One member: the name the walk gave (a string) and the value stored under
// it, held so that its string or array lives as long as the member.
struct SJsonMember {
    ScriptValue name;
    ScriptValue value;
};

// Replaces *members by one member per name a for-in walk over the object
// yields (enumerable names, own first, then inherited ones no nearer
// object hides; "[[" names passed over), in the walk's order. A member's
// value is the one stored by the first object of the chain that has the
// name: getters are never run, an accessor pair being written as the
// object it is. A name found nowhere holds undefined, written as null.
// False, with *members empty, when the value holds no object.
bool JS_ObjectToJson(const ScriptValue* value, std::vector<SJsonMember>* members);
