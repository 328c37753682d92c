/*
 * Builds the global environment of the object runtime: the standard constructors, prototypes and
 * namespace objects, and the names visible from global scope. Constant tables describe the
 * members; a few helpers turn each row into a function object and hang it on its holder. What is
 * built is kept in the JS_... globals, which later steps read, so the order in InitEnvironment
 * matters. Two further entry points, called separately, publish the game's assets by name and give
 * instances their built-in variables as accessors.
 */
#include "Javascript/JS_Init.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Assets.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Function.h"
#include "Code/GarbageCollector.h"
#include "Javascript/JS_Accessor.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Error.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_FunctionProto.h"
#include "Javascript/JS_Global.h"
#include "Javascript/JS_Members.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Javascript/JS_StandardObjects.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"

namespace {

constexpr uint32_t kHidden = kJSAttributesHidden;  // 6
constexpr uint32_t kEnumerable = VALUE_FLAG_ENUMERABLE;

// Answers the native function of a member, or null when it has none. The owner is a name such as
// "Date.prototype" for prototype methods, or "Date" for the constructor's own members.
typedef TBuiltinFunction (*TMemberLookup)(const char* owner, const char* name);

// A method of a standard object. A null native is asked of the owner's
// member lookup; what it does not answer raises "unimplemented function".
struct SMember {
    const char* name;
    // Becomes the "length" of the function object; it does not limit how many arguments a call may
    // pass.
    int32_t length;
    // Flags of the property that holds the method, not of the function object itself.
    uint32_t attributes;
    TBuiltinFunction native;
};

// ------------------------------------------------------------- tables ---

const SMember kFunctionPrototype[] = {
    {"toString", 0, kHidden, JS_FunctionProto_ToString},
    {"apply", 1, kHidden, JS_FunctionProto_Apply},
    {"call", 1, kHidden, JS_FunctionProto_Call},
    {"bind", 1, kHidden, JS_FunctionProto_Bind},
};

// These are added without a member lookup, so each row names its native. The four URI names exist
// as functions, but calling one raises the ReferenceError of JS_Unimplemented.
const SMember kGlobalFunctions[] = {
    {"isNaN", 0, kHidden, JS_Global_IsNaN},
    {"isFinite", 0, kHidden, JS_Global_IsFinite},
    {"parseInt", 0, kHidden, JS_Global_ParseInt},
    {"parseFloat", 0, kHidden, JS_Global_ParseFloat},
    {"decodeURI", 0, kHidden, JS_Unimplemented},
    {"decodeURIComponent", 0, kHidden, JS_Unimplemented},
    {"encodeURI", 0, kHidden, JS_Unimplemented},
    {"encodeURIComponent", 0, kHidden, JS_Unimplemented},
};

// InitObject passes no lookup for this table or the next, so a null native here would turn
// straight into JS_Unimplemented.
const SMember kObjectPrototype[] = {
    {"toString", 0, kHidden, JS_ObjectProto_ToString},
    {"toLocaleString", 0, kHidden, JS_ObjectProto_ToLocaleString},
    {"valueOf", 0, kHidden, JS_ObjectProto_ValueOf},
    {"hasOwnProperty", 0, kHidden, JS_ObjectProto_HasOwnProperty},
    {"isPrototypeOf", 0, kHidden, JS_ObjectProto_IsPrototypeOf},
    {"propertyIsEnumerable", 0, kHidden, JS_ObjectProto_PropertyIsEnumerable},
};

const SMember kObjectStatics[] = {
    {"getPrototypeOf", 1, kHidden, JS_Object_GetPrototypeOf},
    {"getOwnPropertyDescriptor", 2, kHidden, JS_Object_GetOwnPropertyDescriptor},
    {"getOwnPropertyNames", 1, kHidden, JS_Object_GetOwnPropertyNames},
    {"create", 2, kHidden, JS_Object_Create},
    {"defineProperty", 3, kHidden, JS_Object_DefineProperty},
    {"defineProperties", 2, kHidden, JS_Object_DefineProperties},
    {"seal", 1, kHidden, JS_Object_Seal},
    {"freeze", 1, kHidden, JS_Object_Freeze},
    {"preventExtensions", 1, kHidden, JS_Object_PreventExtensions},
    {"isSealed", 1, kHidden, JS_Object_IsSealed},
    {"isFrozen", 1, kHidden, JS_Object_IsFrozen},
    {"isExtensible", 1, kHidden, JS_Object_IsExtensible},
    {"keys", 1, kHidden, JS_Object_Keys},
};

// Each native is null and so is asked of JS_TextMemberFunction under the owner "Array.prototype"
// when MakeConstructor runs. A row whose name the lookup does not know still yields a callable
// property, one that raises.
const SMember kArrayPrototype[] = {
    {"toString", 0, kHidden, nullptr},    {"toLocaleString", 0, kHidden, nullptr}, {"concat", 1, kHidden, nullptr},
    {"join", 0, kHidden, nullptr},        {"pop", 0, kHidden, nullptr},            {"push", 1, kHidden, nullptr},
    {"reverse", 0, kHidden, nullptr},     {"shift", 0, kHidden, nullptr},          {"slice", 2, kHidden, nullptr},
    {"sort", 1, kHidden, nullptr},        {"splice", 2, kHidden, nullptr},         {"unshift", 1, kHidden, nullptr},
    {"indexOf", 1, kHidden, nullptr},     {"lastIndexOf", 1, kHidden, nullptr},    {"every", 1, kHidden, nullptr},
    {"some", 1, kHidden, nullptr},        {"forEach", 1, kHidden, nullptr},        {"map", 1, kHidden, nullptr},
    {"filter", 1, kHidden, nullptr},      {"reduce", 1, kHidden, nullptr},         {"reduceRight", 1, kHidden, nullptr},
};
// Has its own native, so the lookup is not asked.
const SMember kArrayStatics[] = {{"isArray", 0, 0, JS_Array_IsArray}};

const SMember kStringPrototype[] = {
    {"toString", 0, kHidden, nullptr},          {"valueOf", 0, kHidden, nullptr},
    {"charAt", 1, kHidden, nullptr},            {"charCodeAt", 1, kHidden, nullptr},
    {"concat", 1, kHidden, nullptr},            {"indexOf", 1, kHidden, nullptr},
    {"lastIndexOf", 1, kHidden, nullptr},       {"localeCompare", 1, kHidden, nullptr},
    {"match", 1, kHidden, nullptr},             {"replace", 2, kHidden, nullptr},
    {"search", 1, kHidden, nullptr},            {"slice", 2, kHidden, nullptr},
    {"split", 2, kHidden, nullptr},             {"substring", 2, kHidden, nullptr},
    {"toLowerCase", 0, kHidden, nullptr},       {"toLocaleLowerCase", 0, kHidden, nullptr},
    {"toUpperCase", 0, kHidden, nullptr},       {"toLocaleUpperCase", 0, kHidden, nullptr},
    {"trim", 0, kHidden, nullptr},
};
const SMember kStringStatics[] = {{"fromCharCode", 1, 0, nullptr}};

// MakeNamespace resolves these through JS_ValueMemberFunction with the owner "Math", for instance
// ("Math", "abs"). The length is 0 throughout, also for the methods of two arguments.
const SMember kMathMethods[] = {
    {"abs", 0, 0, nullptr},   {"acos", 0, 0, nullptr},   {"asin", 0, 0, nullptr}, {"atan", 0, 0, nullptr},
    {"atan2", 0, 0, nullptr}, {"ceil", 0, 0, nullptr},   {"cos", 0, 0, nullptr},  {"exp", 0, 0, nullptr},
    {"floor", 0, 0, nullptr}, {"log", 0, 0, nullptr},    {"max", 0, 0, nullptr},  {"min", 0, 0, nullptr},
    {"pow", 0, 0, nullptr},   {"random", 0, 0, nullptr}, {"round", 0, 0, nullptr}, {"sin", 0, 0, nullptr},
    {"sqrt", 0, 0, nullptr},  {"tan", 0, 0, nullptr},
};

const SMember kBooleanPrototype[] = {{"toString", 0, 0, nullptr}, {"valueOf", 0, 0, nullptr}};

const SMember kNumberPrototype[] = {
    {"toString", 0, kHidden, nullptr}, {"toLocaleString", 0, kHidden, nullptr}, {"valueOf", 0, kHidden, nullptr},
    {"toFixed", 1, kHidden, nullptr},  {"toExponential", 1, kHidden, nullptr},  {"toPrecision", 1, kHidden, nullptr},
};

const SMember kDatePrototype[] = {
    {"toString", 0, kHidden, nullptr},           {"toDateString", 0, kHidden, nullptr},
    {"toTimeString", 0, kHidden, nullptr},       {"toLocaleString", 0, kHidden, nullptr},
    {"toLocaleDateString", 0, kHidden, nullptr}, {"toLocaleTimeString", 0, kHidden, nullptr},
    {"valueOf", 0, kHidden, nullptr},            {"getTime", 0, kHidden, nullptr},
    {"getFullYear", 0, kHidden, nullptr},        {"getUTCFullYear", 0, kHidden, nullptr},
    {"getMonth", 0, kHidden, nullptr},           {"getUTCMonth", 0, kHidden, nullptr},
    {"getDate", 0, kHidden, nullptr},            {"getUTCDate", 0, kHidden, nullptr},
    {"getDay", 0, kHidden, nullptr},             {"getUTCDay", 0, kHidden, nullptr},
    {"getHours", 0, kHidden, nullptr},           {"getUTCHours", 0, kHidden, nullptr},
    {"getMinutes", 0, kHidden, nullptr},         {"getUTCMinutes", 0, kHidden, nullptr},
    {"getSeconds", 0, kHidden, nullptr},         {"getUTCSeconds", 0, kHidden, nullptr},
    {"getMilliseconds", 0, kHidden, nullptr},    {"getUTCMilliseconds", 0, kHidden, nullptr},
    {"getTimezoneOffset", 0, kHidden, nullptr},  {"setTime", 0, kHidden, nullptr},
    {"setMilliseconds", 0, kHidden, nullptr},    {"setUTCMilliseconds", 0, kHidden, nullptr},
    {"setSeconds", 0, kHidden, nullptr},         {"setUTCSeconds", 0, kHidden, nullptr},
    {"setMinutes", 0, kHidden, nullptr},         {"setUTCMinutes", 0, kHidden, nullptr},
    {"setHours", 0, kHidden, nullptr},           {"setUTCHours", 0, kHidden, nullptr},
    {"setDate", 0, kHidden, nullptr},            {"setUTCDate", 0, kHidden, nullptr},
    {"setMonth", 0, kHidden, nullptr},           {"setUTCMonth", 0, kHidden, nullptr},
    {"setFullYear", 0, kHidden, nullptr},        {"setUTCFullYear", 0, kHidden, nullptr},
    {"toUTCString", 0, kHidden, nullptr},        {"toISOString", 0, kHidden, nullptr},
    {"toJSON", 0, kHidden, nullptr},
};
// Looked up under "Date", while the table above is looked up under "Date.prototype"; the same
// member name may therefore have a different native in each.
const SMember kDateStatics[] = {{"now", 0, 0, nullptr}, {"UTC", 7, 0, nullptr}, {"parse", 0, 0, nullptr}};

const SMember kRegExpPrototype[] = {
    {"toString", 0, kHidden, nullptr}, {"exec", 1, kHidden, nullptr}, {"test", 1, kHidden, nullptr}};

const SMember kJSONMethods[] = {{"parse", 0, kHidden, nullptr}, {"stringify", 0, kHidden, nullptr}};

// A list of members and its length.
struct SMembers {
    // Points at one of the constant tables and owns nothing; null goes with a count of 0 for
    // constructors without statics.
    const SMember* rows;
    size_t count;
};
// Takes the count from the array's type, so adding a row to a table needs no second change.
template <size_t N>
constexpr SMembers Rows(const SMember (&rows)[N])
{
    return {rows, N};
}

// A constructor and its prototype. A constructor without a call function
// of its own belongs to another module: its call is that lookup's member
// "" and its construct hook the member "new" (`construct` when it
// answers none).
struct SConstructor {
    // Serves as the name on the global object and also as the lookup owner of the statics, the
    // call function and the construct hook.
    const char* name;
    const char* prototypeOwner;
    // Class name given to the prototype object. Array and String use a bracketed name here, the
    // other constructors their plain name.
    const char* prototypeClass;
    // Addresses of the globals that receive the two objects. They are written even when creation
    // fails, so a global then holds null and later steps can test for it.
    ZQObjectBase** prototype;
    ZQObjectBase** constructor;
    TMemberLookup lookup;
    // When set, it also switches off the lookup of "" and "new", so `construct` is then used as it
    // stands.
    TBuiltinFunction call;
    TConstructHook construct;
    int32_t length;
    // Attributes of the link from the constructor to its prototype (key 0), not of the name on the
    // global object, which gets 0.
    uint32_t keyAttributes;
    SMembers prototypeMembers;
    SMembers statics;
};

// Calling Array and constructing it run the same function. Because the call function is set, the
// lookup serves only the prototype's methods.
const SConstructor kArray = {"Array", "Array.prototype", "[[Array]]", &JS_ArrayPrototype, &JS_ArrayConstructor,
                             JS_TextMemberFunction, JS_Array_Construct, JS_Array_Construct, 0, 0,
                             Rows(kArrayPrototype), Rows(kArrayStatics)};
// The call function is null, so it comes from the lookup of ("String", ""). JS_NewStringObject
// constructs only if ("String", "new") has no answer.
const SConstructor kString = {"String", "String.prototype", "[[String]]", &JS_StringPrototype,
                              &JS_StringConstructor, JS_TextMemberFunction, nullptr, JS_NewStringObject, 1, 0,
                              Rows(kStringPrototype), Rows(kStringStatics)};
const SConstructor kBoolean = {"Boolean", "Boolean.prototype", "Boolean", &JS_BooleanPrototype,
                               &JS_BooleanConstructor, JS_ValueMemberFunction, nullptr, JS_NewBooleanObject, 0,
                               kHidden, Rows(kBooleanPrototype), {nullptr, 0}};
const SConstructor kNumber = {"Number", "Number.prototype", "Number", &JS_NumberPrototype, &JS_NumberConstructor,
                              JS_ValueMemberFunction, nullptr, JS_NewNumberObject, 0, kHidden,
                              Rows(kNumberPrototype), {nullptr, 0}};
// The fallback hook raises, so constructing a Date works only through what the lookup answers for
// "new".
const SConstructor kDate = {"Date", "Date.prototype", "Date", &JS_DatePrototype, &JS_DateConstructor,
                            JS_ValueMemberFunction, nullptr, JS_Unimplemented, 7, kHidden,
                            Rows(kDatePrototype), Rows(kDateStatics)};
const SConstructor kRegExp = {"RegExp", "RegExp.prototype", "RegExp", &JS_RegExpPrototype, &JS_RegExpConstructor,
                              JS_TextMemberFunction, nullptr, JS_Unimplemented, 2, kHidden,
                              Rows(kRegExpPrototype), {nullptr, 0}};

// Math's values, the doubles nearest to the constants.
struct SValue {
    const char* name;
    double value;
};
const SValue kMathValues[] = {
    {"E", 2.718281828459045},        {"LN10", 2.302585092994046},    {"LN2", 0.6931471805599453},
    {"LOG2E", 1.4426950408889634},   {"LOG10E", 0.4342944819032518}, {"PI", 3.141592653589793},
    {"SQRT1_2", 0.7071067811865476}, {"SQRT2", 1.4142135623730951},
};

// The NaN of the global object and Number: all payload bits set.
double PatternNaN()
{
    // A clear sign bit, all eleven exponent bits set and a fraction that is not zero: by IEEE 754
    // that is a NaN.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double value = 0;
    // Copying the bytes keeps the exact bit pattern without reading an integer through a pointer
    // to double.
    memcpy(&value, &bits, sizeof value);
    return value;
}

// MIN_VALUE is the smallest positive value, a denormal of about 5e-324, and not the most negative
// number.
const SValue kNumberValues[] = {
    {"MAX_VALUE", std::numeric_limits<double>::max()},
    {"MIN_VALUE", std::numeric_limits<double>::denorm_min()},
    {"NaN", PatternNaN()},
    {"NEGATIVE_INFINITY", -std::numeric_limits<double>::infinity()},
    {"POSITIVE_INFINITY", std::numeric_limits<double>::infinity()},
};

// Decides where a built-in variable appears: a name listed here becomes an accessor on the lc
// object, any other name an accessor on the instances. A new global variable therefore needs an
// entry here. The order has no effect, since the search compares every entry until one matches.
const char* const kGlobalBuiltinVariables[] = {
    "application_surface", "argument", "argument0", "argument1", "argument10", "argument11", "argument12",
    "argument13", "argument14", "argument15", "argument2", "argument3", "argument4", "argument5", "argument6",
    "argument7", "argument8", "argument9", "argument_count", "argument_relative", "async_load", "background_alpha",
    "background_blend", "background_color", "background_colour", "background_foreground", "background_height",
    "background_hspeed", "background_htiled", "background_index", "background_showcolor", "background_showcolour",
    "background_visible", "background_vspeed", "background_vtiled", "background_width", "background_x",
    "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width", "caption_health",
    "caption_lives", "caption_score", "current_day", "current_hour", "current_minute", "current_month",
    "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite", "debug_mode", "delta_time",
    "display_aa", "error_last", "error_occurred", "event_action", "event_number", "event_object", "event_type",
    "fps", "fps_real", "game_display_name", "game_id", "game_project_name", "game_save_id", "loomcraft_version",
    "health", "iap_data", "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar", "keyboard_lastkey",
    "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x", "mouse_y", "os_browser", "os_device",
    "os_type", "os_version", "pointer_invalid", "pointer_null", "program_directory", "room", "room_caption",
    "room_first", "room_height", "room_last", "room_persistent", "room_speed", "room_width", "score", "secure_mode",
    "show_health", "show_lives", "show_score", "temp_directory", "transition_color", "transition_kind",
    "transition_steps", "undefined", "view_angle", "view_current", "view_enabled", "view_hborder", "view_hport",
    "view_hspeed", "view_hview", "view_object", "view_surface_id", "view_camera", "view_vborder", "view_visible",
    "view_vspeed", "view_wport", "view_wview", "view_xport", "view_xview", "view_yport", "view_yview",
    "webgl_enabled", "working_directory",
};

// ------------------------------------------------------------ helpers ---

void SetupHooks(ZQObjectBase* object, const char* className, ZQObjectBase* prototype)
{
    // Only the pointer is stored, so the name must outlive the object; the callers pass literals.
    object->className = className;
    object->prototype = prototype;
    object->flags |= OBJECT_FLAG_EXTENSIBLE;
    // These three hooks give the object the default reading, deleting and defining of own
    // properties. The function prototype, the object prototype and the global object get them here
    // because they are not made by JS_MakePlainObject.
    object->getOwnPropertyHook = JS_DefaultGetOwnProperty;
    object->deleteHook = JS_DefaultDelete;
    object->defineOwnPropertyHook = JS_DefaultDefineOwnProperty;
}

TBuiltinFunction Resolve(TMemberLookup lookup, const char* owner, const SMember& member)
{
    // A native in the table wins over the lookup, and a null lookup is allowed. The result is
    // never null, so the callers need no test of their own.
    if (member.native != nullptr) return member.native;
    TBuiltinFunction found = lookup != nullptr ? lookup(owner, member.name) : nullptr;
    return found != nullptr ? found : JS_Unimplemented;
}

void AddMethod(ZQObjectBase* holder, const char* name, TBuiltinFunction native, int32_t length, uint32_t attributes)
{
    CScriptRef* method = JS_MakeFunctionObject(native, length);
    // Without memory the name is left out and the remaining members are still added.
    if (method != nullptr) holder->AddObjectProperty(name, method, attributes);
}

void AddMembers(ZQObjectBase* holder, TMemberLookup lookup, const char* owner, SMembers members)
{
    // With count 0 the rows pointer is not touched, which is what lets {nullptr, 0} stand for "no
    // statics".
    for (size_t i = 0; i < members.count; ++i) {
        const SMember& member = members.rows[i];
        AddMethod(holder, member.name, Resolve(lookup, owner, member), member.length, member.attributes);
    }
}

void AddValues(ZQObjectBase* holder, const SValue* values, size_t count)
{
    for (size_t i = 0; i < count; ++i) holder->AddRealProperty(values[i].name, values[i].value, 0);
}

// A new plain object kept at once in its standard-object global.
ZQObjectBase* NewStandardObject(ZQObjectBase** place, const char* className)
{
    ZQObjectBase* object = JS_MakePlainObject();
    *place = object;
    // Replaces the class name JS_MakePlainObject gave; its prototype and hooks stay as they were
    // made.
    if (object != nullptr) object->className = className;
    return object;
}

CScriptRef* NewConstructor(ZQObjectBase** place, TBuiltinFunction call, TConstructHook construct, int32_t length)
{
    CScriptRef* constructor = JS_MakeFunctionObject(call, length);
    *place = constructor;
    // Set after creation because JS_MakeFunctionObject takes only the call function and the
    // length.
    if (constructor != nullptr) constructor->constructHook = construct;
    return constructor;
}

// Joins a constructor and its prototype and names it on the global object.
void Publish(ZQObjectBase* global, const char* name, CScriptRef* constructor, ZQObjectBase* prototype,
             uint32_t keyAttributes, uint32_t constructorAttributes)
{
    // Neither object may be null here; both callers have tested them. The two then refer to each
    // other, the constructor through key 0 and the prototype through "constructor".
    JS_SetKeyObject(constructor, kJSKeyPrototype, prototype, keyAttributes);
    prototype->AddObjectProperty("constructor", constructor, constructorAttributes);
    global->AddObjectProperty(name, constructor, 0);
}

// Makes the prototype with its methods first, then the constructor with its statics, and joins
// them last, so the global name appears only when both exist. If the constructor cannot be made,
// the prototype stays in its global but no name leads to it.
void MakeConstructor(ZQObjectBase* global, const SConstructor& layout)
{
    ZQObjectBase* prototype = NewStandardObject(layout.prototype, layout.prototypeClass);
    if (prototype == nullptr) return;
    AddMembers(prototype, layout.lookup, layout.prototypeOwner, layout.prototypeMembers);
    TBuiltinFunction call = layout.call;
    TConstructHook construct = layout.construct;
    if (call == nullptr) {
        // The empty name asks for the call function itself. For Date this is lookup("Date", ""),
        // and without an answer calling Date raises.
        call = Resolve(layout.lookup, layout.name, SMember{"", 0, 0, nullptr});
        // The lookup is called without a null test, so a row that leaves `call` null has to name a
        // lookup.
        if (TConstructHook hook = layout.lookup(layout.name, "new")) construct = hook;
    }
    CScriptRef* constructor = NewConstructor(layout.constructor, call, construct, layout.length);
    if (constructor == nullptr) return;
    AddMembers(constructor, layout.lookup, layout.name, layout.statics);
    Publish(global, layout.name, constructor, prototype, layout.keyAttributes, 0);
}

// A namespace object (Math, JSON) named on the global object.
ZQObjectBase* MakeNamespace(ZQObjectBase* global, ZQObjectBase** place, const char* name, SMembers members)
{
    ZQObjectBase* object = NewStandardObject(place, name);
    if (object == nullptr) return nullptr;
    // The name serves three times: as class name, as lookup owner and as the property on the
    // global object.
    AddMembers(object, JS_ValueMemberFunction, name, members);
    global->AddObjectProperty(name, object, 0);
    return object;
}

// ------------------------------------------------------------- steps ---

void InitFunction(ZQObjectBase* global)
{
    // The function prototype is itself a function object. It is made directly from a method value
    // and fitted out by hand, as its properties, hooks and native are all given below.
    ScriptValue made;
    ScriptValue_CreateMethodObject(&made);
    auto* prototype = static_cast<CScriptRef*>(made.obj);
    // Stored before the first member is added, so the global is already set while the methods'
    // function objects are being made.
    JS_FunctionPrototype = prototype;
    if (prototype == nullptr) return;
    // There is no object prototype yet; InitObject fills in this link at its end.
    SetupHooks(prototype, "[[Function]]", nullptr);
    prototype->builtin = JS_Function_DoNothing;
    prototype->AddRealProperty("length", 0, 0);
    AddMembers(prototype, nullptr, "Function.prototype", Rows(kFunctionPrototype));
    // Call and construct share the native that returns undefined, so no code is ever built from a
    // text.
    CScriptRef* constructor = NewConstructor(&JS_FunctionConstructor, JS_Function_DoNothing, JS_Function_DoNothing, 0);
    if (constructor != nullptr) Publish(global, "Function", constructor, prototype, kHidden, 0);
}

// Fills lc from three tables: functions as methods, constants as plain values, and global
// variables as accessor pairs. It reads the tables as they are at this moment, so whatever is to
// be visible has to be registered before JS_Init runs.
void FillLC(ZQObjectBase* lc)
{
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        // A name registered twice resolves to its first entry.
        if (!lc->HasOwnProperty(entry.name)) AddMethod(lc, entry.name, entry.function, entry.argumentCount, kEnumerable);
    }
    for (int32_t i = 0; i < BuiltinConstantTable.count; ++i) {
        const char* name = BuiltinConstantTable.names[i];
        // The constant of that name is left out because InitGlobals defines "global" on the global
        // object, with the object itself as value.
        if (name != nullptr && strcmp(name, "global") != 0)
            lc->AddValueProperty(name, &BuiltinConstantTable.values[i], kEnumerable);
    }
    for (int32_t i = 0; i < BuiltinVariables.count; ++i) {
        const BuiltinVariableEntry& entry = BuiltinVariables.entries[i];
        if (entry.name == nullptr || !JS_IsGlobalBuiltinVariable(entry.name)) continue;
        // A pair of getter and setter rather than a value, so a read asks for the current state
        // and not the one at start-up.
        ZQObjectBase* pair = JS_NewBuiltinAccessor(entry.getter, entry.setter);
        if (pair != nullptr) lc->AddObjectProperty(entry.name, pair, kEnumerable);
    }
}

void InitGlobals(ZQObjectBase* global)
{
    const ScriptValue undefined;
    global->AddValueProperty("undefined", &undefined, 0);
    global->AddRealProperty("NaN", PatternNaN(), 0);
    global->AddRealProperty("Infinity", std::numeric_limits<double>::infinity(), 0);
    AddMembers(global, nullptr, "", Rows(kGlobalFunctions));
    SetupHooks(global, "Object", nullptr);
    ZQObjectBase* lc = NewStandardObject(&JS_LCObject, "Object");
    if (lc == nullptr) return;
    // JS_MakePlainObject may have given a prototype; lc is to have none, so that a name is found
    // on it only when it is its own.
    lc->prototype = nullptr;
    FillLC(lc);
    global->AddObjectProperty("lc", lc, kEnumerable);
    global->AddObjectProperty("global", global, kEnumerable);
    // Links the scopes: what the global object lacks can be looked for on lc, and the null outer
    // scope below ends the chain there.
    global->outerScope = lc;
    lc->outerScope = nullptr;
}

void InitObject(ZQObjectBase* global)
{
    // Allocated directly, as this object is the end of the prototype chains and so gets a null
    // prototype below.
    ZQObjectBase* prototype = ZQObjectBase::Alloc(kObjectStandardSlotCount, KIND_UNSET, false);
    JS_ObjectPrototype = prototype;
    if (prototype == nullptr) return;
    SetupHooks(prototype, "[[Object]]", nullptr);
    CScriptRef* constructor = NewConstructor(&JS_ObjectConstructor, JS_Object_CallFunction, JS_Object_Construct, 1);
    if (constructor != nullptr) {
        // The steps of Publish are written out here because "constructor" goes on the prototype
        // before its methods, with the hidden attributes, while the global name is added only
        // after the statics.
        JS_SetKeyObject(constructor, kJSKeyPrototype, prototype, kHidden);
        prototype->AddObjectProperty("constructor", constructor, kHidden);
    }
    AddMembers(prototype, nullptr, "Object.prototype", Rows(kObjectPrototype));
    if (constructor != nullptr) {
        AddMembers(constructor, nullptr, "Object", Rows(kObjectStatics));
        global->AddObjectProperty("Object", constructor, 0);
    }
    // Closes the gap InitFunction left: from here on functions reach the methods of
    // Object.prototype through their own prototype. This needs InitFunction to have run first.
    if (JS_FunctionPrototype != nullptr) JS_FunctionPrototype->prototype = prototype;
}

void InitMath(ZQObjectBase* global)
{
    ZQObjectBase* math = MakeNamespace(global, &JS_MathObject, "Math", Rows(kMathMethods));
    if (math != nullptr) AddValues(math, kMathValues, sizeof kMathValues / sizeof kMathValues[0]);
}

// The wrapper prototypes hold the primitive a wrapper of nothing has.
void GivePrimitives()
{
    // Each prototype is tested separately, since one that could not be made leaves its global null
    // without stopping the others.
    if (JS_StringPrototype != nullptr) {
        JS_StringPrototype->AddRealProperty("length", 0, 0);
        JS_StringPrototype->AddStringProperty("[[PrimitiveValue]]", "", 0);
    }
    if (JS_BooleanPrototype != nullptr) JS_BooleanPrototype->AddBoolProperty("[[PrimitiveValue]]", false, 0);
    if (JS_NumberPrototype != nullptr) JS_NumberPrototype->AddRealProperty("[[PrimitiveValue]]", 0, 0);
}

// ---------------------------------------------------------- resources ---

// The asset kinds the resource object names, in this order.
const EAssetKind kResourceKinds[] = {
    ASSET_OBJECT, ASSET_SPRITE, ASSET_SOUND, ASSET_AUDIO, ASSET_BACKGROUND, ASSET_PATH,
    ASSET_FONT, ASSET_TIMELINE, ASSET_SCRIPT, ASSET_ROOM, ASSET_SHADER,
};

// The per-instance accessor pairs, made once: slot i holds variable i's,
// unset for the global ones.
ZQObjectBase* InstanceAccessors()
{
    // A holder made earlier is returned as it is, so variables registered after the first call get
    // no pair.
    if (JS_InstanceAccessors != nullptr) return JS_InstanceAccessors;
    // Slot i belongs to entry i of BuiltinVariables, so the capacity must not be below that
    // table's count.
    ZQObjectBase* holder = ZQObjectBase::Alloc(uint32_t(kBuiltinVariableMax), KIND_UNSET, true);
    JS_InstanceAccessors = holder;
    if (holder == nullptr || holder->slots == nullptr) return holder;
    for (int32_t i = 0; i < BuiltinVariables.count; ++i) {
        const BuiltinVariableEntry& entry = BuiltinVariables.entries[i];
        if (entry.name == nullptr || JS_IsGlobalBuiltinVariable(entry.name)) continue;
        ZQObjectBase* pair = JS_NewBuiltinAccessor(entry.getter, entry.setter);
        // The slot stays unset, and JS_GiveInstanceAccessors passes over it, so the instances
        // merely lack that variable.
        if (pair == nullptr) continue;
        holder->slots[i].kind = KIND_OBJECT;
        holder->slots[i].obj = pair;
        // The slot is written directly and not through AddObjectProperty, so the collector has to
        // be told here that the holder refers to a new object.
        GC_WriteBarrier(holder);
    }
    return holder;
}

}  // namespace

// ============================================================ interface ===

namespace {

// Runs the steps in an order their dependencies set. InitFunction comes before InitObject, which
// completes the function prototype; InitObject comes before the Number step, which reads
// JS_ObjectPrototype; GivePrimitives comes after String, Boolean and Number. A step that runs out
// of memory returns on its own and the next ones still run.
void InitEnvironment(ZQObjectBase* global)
{
    InitFunction(global);
    InitGlobals(global);
    InitObject(global);
    MakeConstructor(global, kArray);
    MakeConstructor(global, kString);
    InitMath(global);
    MakeConstructor(global, kBoolean);
    JS_InitErrorTypes(global);
    MakeConstructor(global, kNumber);
    if (JS_NumberConstructor != nullptr) {
        // Replaces the link the function object was made with, so Number inherits from
        // Object.prototype directly.
        JS_NumberConstructor->prototype = JS_ObjectPrototype;
        AddValues(JS_NumberConstructor, kNumberValues, sizeof kNumberValues / sizeof kNumberValues[0]);
    }
    MakeConstructor(global, kDate);
    MakeConstructor(global, kRegExp);
    MakeNamespace(global, &JS_JSONObject, "JSON", Rows(kJSONMethods));
    GivePrimitives();
}

}  // namespace

void JS_Init()
{
    ZQObjectBase* global = GlobalObject;
    if (global == nullptr) return;
    // The environment is thousands of objects that all live as long as the
    // game: a stress collection at every registration would only mark the
    // same growing tree over and over.
    const int32_t stress = GC_GetStressInterval();
    // Zero suspends the stress collections. The old interval is put back below, and no path leaves
    // between the two calls, because the steps return only to InitEnvironment.
    GC_SetStressInterval(0);
    InitEnvironment(global);
    GC_SetStressInterval(stress);
}

// Gives the global object a "resource" object that maps asset names to their indexes. It is a
// snapshot: assets added or renamed after the call do not change it, so it belongs after the
// assets are loaded.
void JS_CreateResourceObject()
{
    if (GlobalObject == nullptr) return;
    ZQObjectBase* resources = JS_MakePlainObject();
    if (resources == nullptr) return;
    GlobalObject->AddObjectProperty("resource", resources, kEnumerable);
    for (EAssetKind kind : kResourceKinds) {
        const int32_t count = Asset_Count(kind);
        for (int32_t i = 0; i < count; ++i) {
            // Gaps in a kind's list are skipped without renumbering. With indexes 0 and 2 in use
            // and 1 free, the two names get the values 0 and 2.
            const char* name = Asset_Exists(kind, i) ? Asset_GetName(kind, i) : nullptr;
            if (name != nullptr) resources->AddRealProperty(name, i, kEnumerable);
        }
    }
}

bool JS_IsGlobalBuiltinVariable(const char* name)
{
    // A null name counts as not global; strcmp must not be given one.
    if (name == nullptr) return false;
    for (const char* listed : kGlobalBuiltinVariables)
        if (strcmp(listed, name) == 0) return true;
    return false;
}

// Adds the per-instance built-in variables to an instance. The first call makes the accessor pairs
// and later calls reuse them, so instances share one pair per variable and no pair holds a value
// of its own.
void JS_GiveInstanceAccessors(ZQObjectBase* instance)
{
    // Does nothing while the collector is off, or for an instance that takes no new properties.
    if (!GC_Enabled || instance == nullptr || !instance->IsExtensible()) return;
    ZQObjectBase* holder = InstanceAccessors();
    if (holder == nullptr || holder->slots == nullptr) return;
    // Slot and table entry are matched by index alone, so the table's order must not change after
    // the holder is made. Unset slots are the global variables and the pairs that could not be
    // made.
    for (int32_t i = 0; i < BuiltinVariables.count; ++i)
        if (holder->slots[i].Kind() == KIND_OBJECT)
            instance->AddObjectProperty(BuiltinVariables.entries[i].name, holder->slots[i].obj, kEnumerable);
}
