// The standard environment JS_Init builds: every object, member, "length"
// and attribute against a transcription of the runtime's documents, the
// "lc" object, for-in over the global object, the resource object and the
// per-instance accessors, and a booted game with the object model on.
#include "JSTestSupport.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "Base/Array.h"
#include "Code/Code_Constant.h"
#include "Code/Script_Main.h"
#include "Function/Variable_Global.h"
#include "Javascript/JS_ForIn.h"
#include "Javascript/JS_Init.h"
#include "Javascript/JS_ObjectCtor.h"
#include "Object/Object_Main.h"
#include "Run/Run_Room.h"
#include "Variable/Variable.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/BytecodeGameWriter.h"
#include "support/CodeChunkWriter.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/RoomChunkWriter.h"

using namespace jstest;

namespace {

// ------------------------------------------------------- transcription ---
// Each object's own properties, sorted: "name(L)/A" a function of "length"
// L, "name:Class/A" another object, "name=value/A" any other value; A the
// attributes.

const std::map<std::string, std::string> kTranscription = {
    {"global",
     "Array(0)/0 Boolean(0)/0 Date(7)/0 Error(0)/0 EvalError(0)/0 Function(0)/0 Infinity=Infinity/0 JSON:JSON/0 "
     "Math:Math/0 NaN=NaN/0 Number(0)/0 Object(1)/0 RangeError(0)/0 ReferenceError(0)/0 RegExp(2)/0 String(1)/0 "
     "SyntaxError(0)/0 TypeError(0)/0 URIError(0)/0 decodeURI(0)/6 decodeURIComponent(0)/6 encodeURI(0)/6 "
     "encodeURIComponent(0)/6 global:Object/1 isFinite(0)/6 isNaN(0)/6 lc:Object/1 parseFloat(0)/6 parseInt(0)/6 "
     "undefined=undefined/0"},
    {"Function.prototype", "apply(1)/6 bind(1)/6 call(1)/6 constructor(0)/0 length=0/0 toString(0)/6"},
    {"Function", "length=0/0"},
    {"Object.prototype",
     "constructor(1)/6 hasOwnProperty(0)/6 isPrototypeOf(0)/6 propertyIsEnumerable(0)/6 toLocaleString(0)/6 "
     "toString(0)/6 valueOf(0)/6"},
    {"Object",
     "create(2)/6 defineProperties(2)/6 defineProperty(3)/6 freeze(1)/6 getOwnPropertyDescriptor(2)/6 "
     "getOwnPropertyNames(1)/6 getPrototypeOf(1)/6 isExtensible(1)/6 isFrozen(1)/6 isSealed(1)/6 keys(1)/6 "
     "length=1/0 preventExtensions(1)/6 seal(1)/6"},
    {"Array.prototype",
     "concat(1)/6 constructor(0)/0 every(1)/6 filter(1)/6 forEach(1)/6 indexOf(1)/6 join(0)/6 lastIndexOf(1)/6 "
     "map(1)/6 pop(0)/6 push(1)/6 reduce(1)/6 reduceRight(1)/6 reverse(0)/6 shift(0)/6 slice(2)/6 some(1)/6 "
     "sort(1)/6 splice(2)/6 toLocaleString(0)/6 toString(0)/6 unshift(1)/6"},
    {"Array", "isArray(0)/0 length=0/0"},
    {"String.prototype",
     "charAt(1)/6 charCodeAt(1)/6 concat(1)/6 constructor(1)/0 indexOf(1)/6 lastIndexOf(1)/6 length=0/0 "
     "localeCompare(1)/6 match(1)/6 replace(2)/6 search(1)/6 slice(2)/6 split(2)/6 substring(2)/6 "
     "toLocaleLowerCase(0)/6 toLocaleUpperCase(0)/6 toLowerCase(0)/6 toString(0)/6 toUpperCase(0)/6 trim(0)/6 "
     "valueOf(0)/6"},
    {"String", "fromCharCode(1)/0 length=1/0"},
    {"Math",
     "E=2.718281828459045/0 LN10=2.302585092994046/0 LN2=0.6931471805599453/0 LOG10E=0.4342944819032518/0 "
     "LOG2E=1.4426950408889634/0 PI=3.141592653589793/0 SQRT1_2=0.7071067811865476/0 SQRT2=1.4142135623730951/0 "
     "abs(0)/0 acos(0)/0 asin(0)/0 atan(0)/0 atan2(0)/0 ceil(0)/0 cos(0)/0 exp(0)/0 floor(0)/0 log(0)/0 max(0)/0 "
     "min(0)/0 pow(0)/0 random(0)/0 round(0)/0 sin(0)/0 sqrt(0)/0 tan(0)/0"},
    {"Boolean.prototype", "constructor(0)/0 toString(0)/0 valueOf(0)/0"},
    {"Boolean", "length=0/0"},
    {"Number.prototype",
     "constructor(0)/0 toExponential(1)/6 toFixed(1)/6 toLocaleString(0)/6 toPrecision(1)/6 toString(0)/6 "
     "valueOf(0)/6"},
    {"Number",
     "MAX_VALUE=1.7976931348623157e+308/0 MIN_VALUE=5e-324/0 NEGATIVE_INFINITY=-Infinity/0 NaN=NaN/0 "
     "POSITIVE_INFINITY=Infinity/0 length=0/0"},
    {"Date.prototype",
     "constructor(7)/0 getDate(0)/6 getDay(0)/6 getFullYear(0)/6 getHours(0)/6 getMilliseconds(0)/6 getMinutes(0)/6 "
     "getMonth(0)/6 getSeconds(0)/6 getTime(0)/6 getTimezoneOffset(0)/6 getUTCDate(0)/6 getUTCDay(0)/6 "
     "getUTCFullYear(0)/6 getUTCHours(0)/6 getUTCMilliseconds(0)/6 getUTCMinutes(0)/6 getUTCMonth(0)/6 "
     "getUTCSeconds(0)/6 setDate(0)/6 setFullYear(0)/6 setHours(0)/6 setMilliseconds(0)/6 setMinutes(0)/6 "
     "setMonth(0)/6 setSeconds(0)/6 setTime(0)/6 setUTCDate(0)/6 setUTCFullYear(0)/6 setUTCHours(0)/6 "
     "setUTCMilliseconds(0)/6 setUTCMinutes(0)/6 setUTCMonth(0)/6 setUTCSeconds(0)/6 toDateString(0)/6 "
     "toISOString(0)/6 toJSON(0)/6 toLocaleDateString(0)/6 toLocaleString(0)/6 toLocaleTimeString(0)/6 "
     "toString(0)/6 toTimeString(0)/6 toUTCString(0)/6 valueOf(0)/6"},
    {"Date", "UTC(7)/0 length=7/0 now(0)/0 parse(0)/0"},
    {"RegExp.prototype", "constructor(2)/0 exec(1)/6 test(1)/6 toString(0)/6"},
    {"RegExp", "length=2/0"},
    {"JSON", "parse(0)/6 stringify(0)/6"},
};

// Own properties through the own-name listing (mask 0) and the own lookup.
std::string Describe(ZQObjectBase* object)
{
    // Turns an object into one line that can be compared with the transcription. A function
    // "apply" of length 1 with attributes 6, for example, becomes "apply(1)/6".
    ScriptValue target = Obj(object);
    ScriptValue names;
    JS_Object_GetOwnPropertyNames(&names, nullptr, nullptr, 1, &target);
    std::vector<std::string> entries;
    // The names arrive in an array object, so its length is read as text and parsed; a length that
    // is not a number would throw and fail the test.
    const int32_t count = std::stoi(GetShown(names.obj, "length"));
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = GetShown(names.obj, std::to_string(i).c_str());
        SJSView own;
        // An own lookup, so that a member inherited from a prototype cannot stand in for one the
        // object lacks.
        JS_GetOwnProperty(object, &own.value, name.c_str());
        std::string entry = name;
        // Functions are objects too, so they are picked out first; otherwise they would be listed
        // by class name and their length would go unchecked.
        if (own.value.Kind() == KIND_OBJECT && JS_IsFunctionObject(own.value.obj)) {
            entry += "(" + GetShown(own.value.obj, "length") + ")";
        } else if (own.value.Kind() == KIND_OBJECT) {
            // An object may have no class name, and adding a null pointer to a string is
            // undefined, hence the "?".
            entry += std::string(":") + (own.value.obj->className != nullptr ? own.value.obj->className : "?");
        } else {
            entry += "=" + Show(own.value);
        }
        entries.push_back(entry + "/" + std::to_string(own.value.flags));
    }
    // Sorts whole entries by byte value, which makes the order of registration irrelevant.
    // Capitals come before small letters, and "atan(0)/0" comes before "atan2(0)/0" because "(" is
    // lower than "2". New transcription entries must follow this order.
    std::sort(entries.begin(), entries.end());
    std::string text;
    // The separator goes before every entry but the first, so the line has no trailing space to
    // upset the comparison.
    for (const std::string& entry : entries) text += (text.empty() ? "" : " ") + entry;
    return text;
}

// Gives the own member when it is an object or function, and null both for a missing name and for
// a plain value, so a caller that must tell these apart needs another lookup.
ZQObjectBase* Member(ZQObjectBase* object, const char* name)
{
    SJSView own;
    JS_GetOwnProperty(object, &own.value, name);
    return own.value.Kind() == KIND_OBJECT ? own.value.obj : nullptr;
}

// Checks the link and reads its attributes in one step. 99 stands for a missing or different
// prototype; the expected attributes are 0 or 6, so a broken link always shows up as a mismatch.
uint32_t KeyZeroFlags(ZQObjectBase* constructor, ZQObjectBase* prototype)
{
    const ScriptValue* cell = JS_PeekKey(constructor, kJSKeyPrototype);
    if (cell == nullptr || cell->Kind() != KIND_OBJECT || cell->obj != prototype) return 99;
    return cell->flags;
}

// Lets each test build the environment on an empty global object and puts the previous one back
// afterwards. JS_Init is left to the tests, because some of them must fill tables or set switches
// before it runs.
class JSGlobalObjectTest : public JSRuntimeTest {
protected:
    void SetUp() override
    {
        JSRuntimeTest::SetUp();
        // The objects these tests make live in C++ locals, which the
        // collector does not see.
        m_stress = GC_GetStressInterval();
        // Turned off before the new global object is allocated, since until it is stored nothing
        // but a C++ local would hold it.
        GC_SetStressInterval(0);
        // Both pointers are kept separately, because the scope need not be the global object at
        // this point.
        m_global = GlobalObject;
        m_scope = GlobalScope;
        // Starts empty, so the listing of the global object shows what JS_Init added and nothing
        // from other tests.
        GlobalObject = ZQObjectBase::Alloc(0, KIND_UNSET, false);
        // Global object and global scope must be the same object here, or names could be defined
        // on one and looked up on the other.
        GlobalScope = GlobalObject;
    }
    // The old global object and scope come back before the base class tears down, so that it sees
    // the ones it set up.
    void TearDown() override
    {
        GC_SetStressInterval(m_stress);
        GlobalObject = m_global;
        GlobalScope = m_scope;
        JSRuntimeTest::TearDown();
    }

private:
    ZQObjectBase* m_global = nullptr;
    int32_t m_stress = 0;
    ZQObjectBase* m_scope = nullptr;
};

}  // namespace

TEST_F(JSGlobalObjectTest, EveryMemberLengthAndAttributeMatchesTheTranscription)
{
    JS_Init();
    ZQObjectBase* global = GlobalObject;
    // The keys must cover those of kTranscription: the loop below uses at(), which throws for a
    // name that is missing here.
    const std::map<std::string, ZQObjectBase*> objects = {
        {"global", global},
        {"Function.prototype", JS_FunctionPrototype},
        {"Function", JS_FunctionConstructor},
        {"Object.prototype", JS_ObjectPrototype},
        {"Object", JS_ObjectConstructor},
        {"Array.prototype", JS_ArrayPrototype},
        {"Array", JS_ArrayConstructor},
        {"String.prototype", JS_StringPrototype},
        {"String", JS_StringConstructor},
        {"Math", JS_MathObject},
        {"Boolean.prototype", JS_BooleanPrototype},
        {"Boolean", JS_BooleanConstructor},
        {"Number.prototype", JS_NumberPrototype},
        {"Number", JS_NumberConstructor},
        {"Date.prototype", JS_DatePrototype},
        {"Date", JS_DateConstructor},
        {"RegExp.prototype", JS_RegExpPrototype},
        {"RegExp", JS_RegExpConstructor},
        {"JSON", JS_JSONObject},
    };
    for (const auto& [name, text] : kTranscription) {
        // Walks the transcription and not this map, so an object listed here without a
        // transcription would go unchecked.
        ZQObjectBase* object = objects.at(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_EQ(Describe(object), text) << name;
    }

    // Constructors keep their prototypes in key 0, with these attributes.
    const struct {
        ZQObjectBase* constructor;
        ZQObjectBase* prototype;
        const char* className;
        // Expected attributes of the constructor's prototype cell: 0 for Array and String, 6 for
        // the others.
        uint32_t flags;
    } links[] = {
        {JS_FunctionConstructor, JS_FunctionPrototype, "[[Function]]", 6},
        {JS_ObjectConstructor, JS_ObjectPrototype, "[[Object]]", 6},
        {JS_ArrayConstructor, JS_ArrayPrototype, "[[Array]]", 0},
        {JS_StringConstructor, JS_StringPrototype, "[[String]]", 0},
        {JS_BooleanConstructor, JS_BooleanPrototype, "Boolean", 6},
        {JS_NumberConstructor, JS_NumberPrototype, "Number", 6},
        {JS_DateConstructor, JS_DatePrototype, "Date", 6},
        {JS_RegExpConstructor, JS_RegExpPrototype, "RegExp", 6},
    };
    for (const auto& link : links) {
        // Together with the "constructor" check below, this proves the link in both directions.
        EXPECT_EQ(KeyZeroFlags(link.constructor, link.prototype), link.flags) << link.className;
        EXPECT_STREQ(link.prototype->className, link.className);
        EXPECT_EQ(Member(link.prototype, "constructor"), link.constructor) << link.className;
        // Object.prototype ends the chain with null, and each of the other prototypes leads
        // straight to it.
        EXPECT_EQ(link.prototype->prototype, link.prototype == JS_ObjectPrototype ? nullptr : JS_ObjectPrototype);
    }
    // The constructors do not all inherit alike: Number goes to Object.prototype, while Array goes
    // to Function.prototype.
    EXPECT_EQ(JS_NumberConstructor->prototype, JS_ObjectPrototype);
    EXPECT_EQ(JS_ArrayConstructor->prototype, JS_FunctionPrototype);
    EXPECT_EQ(global->prototype, nullptr);
    // The global object has no prototype; the "lc" object is attached to it as an outer scope
    // instead, and has no prototype either.
    EXPECT_EQ(global->outerScope, JS_LCObject);
    EXPECT_EQ(JS_LCObject->prototype, nullptr);
    EXPECT_STREQ(global->className, "Object");
    // The global object holds itself under "global", so code that walks members recursively would
    // meet a cycle here.
    EXPECT_EQ(Member(global, "global"), global);
    SJSView own;
    JS_GetOwnProperty(global, &own.value, "NaN");
    uint64_t bits = 0;
    // NaN compares unequal even to itself, so the test looks at the bit pattern, copied with
    // memcpy to avoid reading a double through another type. The expected pattern is a quiet NaN
    // with the sign clear and every other bit set.
    memcpy(&bits, &own.value.real, sizeof bits);
    EXPECT_EQ(bits, 0x7FFFFFFFFFFFFFFFull);
}

TEST_F(JSGlobalObjectTest, UnansweredMembersRaiseUnimplemented)
{
    JS_Init();
    // Two names sample the members that exist with a length and attributes but have no working
    // body.
    for (const char* name : {"encodeURI", "decodeURIComponent"}) {
        ScriptValue result;
        ScriptValue function = Obj(Member(GlobalObject, name));
        JS_Call(GlobalObject, &result, &function, 0, nullptr);
        // The failure shows as a pending exception object, so this flag is checked before its
        // fields are read.
        ASSERT_TRUE(JS_ExceptionInFlight) << name;
        EXPECT_EQ(GetShown(JS_PendingException.obj, "name"), "ReferenceError");
        EXPECT_EQ(GetShown(JS_PendingException.obj, "message"), "unimplemented function");
        // Without the reset, the exception of the first name would still be in flight and would
        // satisfy the check for the second.
        JS_ResetExceptions();
    }
}

TEST_F(JSGlobalObjectTest, ForInOverTheGlobalObjectYieldsOnlyTheEnumerableNames)
{
    GC_Enabled = true;
    JS_Init();
    // Adds "resource" to the global object, the third name expected below.
    JS_CreateResourceObject();
    ScriptValue global = Obj(GlobalObject);
    ScriptValue iterator;
    JS_Builtin_ForInIterator(&iterator, nullptr, nullptr, 1, &global);
    std::vector<std::string> names;
    // The limit stops a faulty iterator from looping forever; with 100 rounds it lies well above
    // the three names expected.
    for (int32_t guard = 0; guard < 100; ++guard) {
        ScriptValue name;
        JS_Builtin_ForInIteratorGetNext(&name, nullptr, nullptr, 1, &iterator);
        // The iterator marks its end by answering something that is not a string.
        if (name.Kind() != KIND_STRING) break;
        names.push_back(ScriptValue_GetText(&name));
    }
    // The iterator is released explicitly once the walk is over.
    JS_Builtin_ForInIteratorDelete(nullptr, nullptr, nullptr, 1, &iterator);
    // Compared unsorted, so the order counts as well. In the transcription "lc" and "global" are
    // the global object's members with attribute 1, while the rest have 0 or 6 and stay hidden
    // from for-in.
    EXPECT_EQ(names, (std::vector<std::string>{"lc", "global", "resource"}));
}

TEST_F(JSGlobalObjectTest, TheLCObjectHoldsTheBuiltinsConstantsAndGlobalVariables)
{
    // Emptied first, so that the table holds just the rows below and the name lookups have known
    // answers.
    Code_Function_Free();
    // "first_builtin" appears twice on purpose, with lengths 2 and 5: the first entry must win. A
    // length of -1 is passed on unchanged as the function's "length".
    const SBuiltinRow rows[] = {
        {"first_builtin", Get42, 2, false},
        {"$FAIL", JS_Builtin_Fail, 1, true},
        {"any_count", Get7, -1, false},
        {"first_builtin", Get7, 5, false},
    };
    Code_Function_AddRows(rows);
    // The test frees the constant table at the end, so it notes whether there were constants to be
    // built again afterwards.
    const bool hadConstants = BuiltinConstantTable.count > 0;
    // Rows, constants and variables all have to be in place before JS_Init, which builds "lc" from
    // them.
    Code_Constant_AddReal("c_answer", 42);
    // Chosen to clash with the name "global", which must not appear on "lc" as a constant.
    Code_Constant_AddReal("global", -5);
    Variable_BuiltIn_Init();
    JS_Init();
    ZQObjectBase* lc = JS_LCObject;
    EXPECT_EQ(GetShown(Member(lc, "first_builtin"), "length"), "2") << "the first entry of a name";
    EXPECT_EQ(GetShown(Member(lc, "$FAIL"), "length"), "1");
    EXPECT_EQ(GetShown(Member(lc, "any_count"), "length"), "-1");
    SJSView own;
    JS_GetOwnProperty(lc, &own.value, "any_count");
    // Attribute 1 is what the enumerable members "lc" and "global" carry too.
    EXPECT_EQ(own.value.flags, 1u);
    EXPECT_EQ(GetShown(lc, "c_answer"), "42");
    JS_GetOwnProperty(lc, &own.value, "global");
    EXPECT_EQ(own.value.Kind(), KIND_UNSET) << "the constant named global stays off lc";

    int32_t accessors = 0;
    // Goes through the whole variable table and requires an accessor exactly where the variable
    // counts as global, so both a missing and a surplus accessor fail.
    for (int32_t i = 0; i < BuiltinVariables.count; ++i) {
        const char* name = BuiltinVariables.entries[i].name;
        JS_GetOwnProperty(lc, &own.value, name);
        EXPECT_EQ(JS_IsAccessorPair(&own.value), JS_IsGlobalBuiltinVariable(name)) << name;
        accessors += JS_IsAccessorPair(&own.value) ? 1 : 0;
    }
    // Without this bound the loop would also pass if no variable counted as global and no accessor
    // existed.
    EXPECT_GT(accessors, 50);
    EXPECT_TRUE(JS_IsGlobalBuiltinVariable("webgl_enabled"));
    EXPECT_TRUE(JS_IsGlobalBuiltinVariable("working_directory"));
    EXPECT_FALSE(JS_IsGlobalBuiltinVariable("x"));
    // One letter short of room_speed: a lookup that accepts a mere beginning of a name would
    // wrongly answer true.
    EXPECT_FALSE(JS_IsGlobalBuiltinVariable("room_spee"));

    Code_Function_Free();
    Code_Constant_Free();
    // Rebuilt only if there were constants before, so an empty table stays empty for the tests
    // that follow.
    if (hadConstants) Code_Constant_Init();
}

// ----------------------------------------------------------- booted game

namespace {

// A booted game with the object model on: one object "thing" (index 1,
// after "obj_first") whose name a script "thing" (index 0) shares, one
// room with an instance of obj_first.
SHarnessDataFile ObjectModelGame()
{
    SBytecodeGame game;
    game.entries.push_back({"lcl_Create", VMAssembler().Words(), 16, 0});
    // This switch turns the object model on for the booted game.
    game.gcEnabled = true;
    game.roomOrder = {0};
    SWrittenObject first;
    first.name = "obj_first";
    // Ties the create event to code entry 0, the one entry this game has.
    first.events = {{EVENT_CREATE, 0, 0}};
    SWrittenObject thing;
    thing.name = "thing";
    SWrittenRoom room;
    room.name = "room_only";
    room.instances = {SWrittenRoomInstance{}};
    // The script "thing" gets index 0 while the object "thing" has index 1, so the number stored
    // under the shared name tells which of them won.
    game.chunks = {{"SCPT", ScriptChunk({SWrittenScript{"thing", 0}})},
                   {"OBJT", ObjectChunk_Write({first, thing}, 15)},
                   {"ROOM", RoomChunk_Write({room}, 15)}};
    SHarnessDataFile file;
    file.bytes = BytecodeGame_Build(game);
    return file;
}

}  // namespace

TEST(JSGlobalObjectGame, AnObjectModelGameBootsWithItsEnvironment)
{
    // The built-in table is emptied before the boot, so rows added by another test cannot mix with
    // those the game sets up.
    Code_Function_Free();
    CEngineHarness harness(ObjectModelGame());
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    ASSERT_NE(JS_ObjectConstructor, nullptr) << "the general chunk ran JS_Init";
    ZQObjectBase* resources = Member(GlobalObject, "resource");
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(GetShown(resources, "obj_first"), "0");
    // Object 1 would have shown "1" here, so "0" can only be the script.
    EXPECT_EQ(GetShown(resources, "thing"), "0") << "the script, a later family, wins over object 1";
    EXPECT_EQ(GetShown(resources, "room_only"), "0");

    // An instance carries the per-instance variables as accessors, not the
    // global ones.
    ZQObjectBase* instance = nullptr;
    // Takes the first instance in the table of live objects. Free slots are null and are skipped,
    // and the loop ends as soon as one is found.
    for (int32_t i = 0; i < GlobalObjectTable.capacity && instance == nullptr; ++i) {
        ZQObjectBase* entry = GlobalObjectTable.entries[i];
        if (entry != nullptr && entry->classKind == OBJECT_KIND_INSTANCE) instance = entry;
    }
    ASSERT_NE(instance, nullptr);
    SJSView own;
    // "x" belongs to each instance, so it is found on the instance itself as an accessor pair, not
    // as a stored number.
    JS_GetOwnProperty(instance, &own.value, "x");
    EXPECT_TRUE(JS_IsAccessorPair(&own.value));
    EXPECT_EQ(own.value.flags, 1u);
    // Global variables belong on "lc"; an accessor on the instance would mean the two groups had
    // been mixed.
    for (const char* global : {"webgl_enabled", "room_speed"}) {
        JS_GetOwnProperty(instance, &own.value, global);
        EXPECT_FALSE(JS_IsAccessorPair(&own.value)) << global;
    }

    // room_speed through lc is the variable itself.
    const ScriptValue speed = Num(45);
    // Writing through "lc" must reach the engine's variable and not create an ordinary property
    // that hides it.
    JS_Object_Put(JS_LCObject, &speed, "room_speed", false);
    ScriptValue read;
    const int32_t id = Variable_BuiltIn_Find("room_speed");
    ASSERT_GE(id, 0);
    // Calls the variable's own getter, which bypasses "lc". If the write had merely stored 45 on
    // the object, this read would not see it.
    BuiltinVariables.entries[id].getter(GlobalObject, kArrayNoIndex, &read);
    EXPECT_EQ(read.real, 45.0);
    EXPECT_EQ(GetShown(JS_LCObject, "room_speed"), "45");
    harness.Stop();
}
