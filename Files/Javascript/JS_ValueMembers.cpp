/*
 * Finds the built-in function for an owner and member name of Boolean, Number, Date, JSON and
 * Math. Math names go to a lookup of their own; the others are matched against a constant table.
 */
#include <cstring>

#include "Javascript/JS_Boolean.h"
#include "Javascript/JS_Date.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_JsonObject.h"
#include "Javascript/JS_Math.h"
#include "Javascript/JS_Members.h"
#include "Javascript/JS_Number.h"

namespace {

struct SValueMember {
    const char* owner;
    // Empty for the owner called as a function, "new" for its construction: Date has a separate
    // function for each.
    const char* name;
    TBuiltinFunction function;
};

// Members of Date.prototype other than toISOString are left to the
// unimplemented function.
constexpr SValueMember kValueMembers[] = {
    {"Boolean", "", JS_Boolean_Call},
    {"Boolean", "new", JS_NewBooleanObject},
    {"Boolean.prototype", "toString", JS_Boolean_ToString},
    {"Boolean.prototype", "valueOf", JS_Boolean_ValueOf},
    {"Number", "", JS_Number_Call},
    {"Number", "new", JS_NewNumberObject},
    {"Number.prototype", "toString", JS_Number_ToString},
    {"Number.prototype", "toLocaleString", JS_Number_ToLocaleString},
    {"Number.prototype", "valueOf", JS_Number_ValueOf},
    {"Number.prototype", "toFixed", JS_Number_ToFixed},
    {"Number.prototype", "toExponential", JS_Number_ToExponential},
    {"Number.prototype", "toPrecision", JS_Number_ToPrecision},
    {"Date", "", JS_Date_Call},
    {"Date", "new", JS_Date_Construct},
    {"Date", "now", JS_Date_Now},
    {"Date", "UTC", JS_Date_UTC},
    {"Date", "parse", JS_Date_Parse},
    {"Date.prototype", "toISOString", JS_Date_ToISOString},
    {"JSON", "parse", JS_Json_Parse},
    {"JSON", "stringify", JS_Json_Stringify},
};

}  // namespace

TBuiltinFunction JS_ValueMemberFunction(const char* owner, const char* name)
{
    // This return comes before the table, so a Math row added there would never be found.
    if (std::strcmp(owner, "Math") == 0) return JS_MathFunction(name);
    for (const SValueMember& member : kValueMembers)
        if (std::strcmp(member.owner, owner) == 0 && std::strcmp(member.name, name) == 0) return member.function;
    // ("Date.prototype", "getTime") ends here, since that owner's one row is toISOString; callers
    // must expect null.
    return nullptr;
}
