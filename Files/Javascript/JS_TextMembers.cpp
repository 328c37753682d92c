/*
 * Maps an owner path and a member name to the built-in function that implements the pair, for
 * String, RegExp and Array.prototype. The pairs sit in one constant table that a single lookup
 * scans from the top, so supporting another member means adding a row. Nothing changes at run
 * time: the lookup keeps no state and needs no setup call.
 */
#include <cstring>

#include "Javascript/JS_ArrayMethods.h"
#include "Javascript/JS_Members.h"
#include "Javascript/JS_RegExp.h"
#include "Javascript/JS_String.h"

namespace {

// A row answers only when both texts match. The empty name is the owner called as a function and
// "new" its construction; RegExp lists both with one function, while String has no "new" row.
struct SMember {
    // Compared as a whole, dots included: "String" with "indexOf" finds nothing,
    // "String.prototype" with "indexOf" does.
    const char* owner;
    const char* name;
    TBuiltinFunction function;
};

// String's construct hook stays the wrapper recipe the runtime core has;
// toLocaleLowerCase and toLocaleUpperCase stay unimplemented.
constexpr SMember kMembers[] = {
    {"String", "", JS_String_Call},
    {"String", "fromCharCode", JS_String_FromCharCode},
    {"String.prototype", "toString", JS_String_ToString},
    {"String.prototype", "valueOf", JS_String_ToString},
    {"String.prototype", "charAt", JS_String_CharAt},
    {"String.prototype", "charCodeAt", JS_String_CharCodeAt},
    {"String.prototype", "concat", JS_String_Concat},
    {"String.prototype", "indexOf", JS_String_IndexOf},
    {"String.prototype", "lastIndexOf", JS_String_LastIndexOf},
    {"String.prototype", "localeCompare", JS_String_LocaleCompare},
    {"String.prototype", "match", JS_String_Match},
    {"String.prototype", "replace", JS_String_Replace},
    {"String.prototype", "search", JS_String_Search},
    {"String.prototype", "slice", JS_String_Slice},
    {"String.prototype", "split", JS_String_Split},
    {"String.prototype", "substring", JS_String_Substring},
    {"String.prototype", "toLowerCase", JS_String_ToLowerCase},
    {"String.prototype", "toUpperCase", JS_String_ToUpperCase},
    {"String.prototype", "trim", JS_String_Trim},
    {"RegExp", "", JS_RegExp_Construct},
    {"RegExp", "new", JS_RegExp_Construct},
    {"RegExp.prototype", "toString", JS_RegExp_ToString},
    {"RegExp.prototype", "exec", JS_RegExp_Exec},
    {"RegExp.prototype", "test", JS_RegExp_Test},
    {"Array.prototype", "toString", JS_ArrayProto_ToString},
    {"Array.prototype", "toLocaleString", JS_ArrayProto_ToLocaleString},
    {"Array.prototype", "concat", JS_ArrayProto_Concat},
    {"Array.prototype", "join", JS_ArrayProto_Join},
    {"Array.prototype", "pop", JS_ArrayProto_Pop},
    {"Array.prototype", "push", JS_ArrayProto_Push},
    {"Array.prototype", "reverse", JS_ArrayProto_Reverse},
    {"Array.prototype", "shift", JS_ArrayProto_Shift},
    {"Array.prototype", "slice", JS_ArrayProto_Slice},
    {"Array.prototype", "sort", JS_ArrayProto_Sort},
    {"Array.prototype", "splice", JS_ArrayProto_Splice},
    {"Array.prototype", "unshift", JS_ArrayProto_Unshift},
    {"Array.prototype", "indexOf", JS_ArrayProto_IndexOf},
    {"Array.prototype", "lastIndexOf", JS_ArrayProto_LastIndexOf},
    {"Array.prototype", "every", JS_ArrayProto_Every},
    {"Array.prototype", "some", JS_ArrayProto_Some},
    {"Array.prototype", "forEach", JS_ArrayProto_ForEach},
    {"Array.prototype", "map", JS_ArrayProto_Map},
    {"Array.prototype", "filter", JS_ArrayProto_Filter},
    {"Array.prototype", "reduce", JS_ArrayProto_Reduce},
    {"Array.prototype", "reduceRight", JS_ArrayProto_ReduceRight},
};

}  // namespace

// Both arguments must be terminated strings, since strcmp reads them unchecked, and case counts.
// The first matching row wins, so a duplicate added lower down would never be reached.
TBuiltinFunction JS_TextMemberFunction(const char* owner, const char* name)
{
    for (const SMember& m : kMembers)
        if (strcmp(m.owner, owner) == 0 && strcmp(m.name, name) == 0) return m.function;
    // Null means no row, as for ("String", "new"); a caller has to test for it before calling the
    // result.
    return nullptr;
}
