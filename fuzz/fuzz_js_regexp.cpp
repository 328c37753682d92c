// Regular expressions and the String methods over any bytes: the input is
// a pattern, flags, a subject and a replacement, split at zero bytes. The
// expression is built, run by exec, test, match, search, replace and split,
// and the String methods read the subject, which need not be UTF-8. Two
// invariants: replacing every match by itself ("$&") gives the subject
// back, and the pieces of split("") joined are the subject.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Base/ZQObjectBase.h"
#include "Code/Code_Error.h"
#include "Code/Code_Variable.h"
#include "Code/GarbageCollector.h"
#include "FuzzSupport.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_RegExp.h"
#include "Javascript/JS_StandardObjects.h"
#include "Javascript/JS_String.h"

namespace {

// None of these texts holds a zero byte, since Split drops them, so their c_str() carries the
// whole field.
struct SParts {
    std::string pattern, flags, subject, replacement;
};

// The first three zero bytes each move on to the next field, and later ones are dropped. With 0
// for a zero byte, a+ 0 g 0 xaab 0 - 0 z gives pattern "a+", flags "g", subject "xaab" and
// replacement "-z". Fields the input doesn't reach stay empty.
SParts Split(const uint8_t* data, size_t size)
{
    SParts parts;
    std::string* fields[] = {&parts.pattern, &parts.flags, &parts.subject, &parts.replacement};
    size_t field = 0;
    for (size_t i = 0; i < size; ++i) {
        // In the last field a zero byte fails both tests, which keeps the index at 3 or below.
        if (data[i] == 0 && field < 3) ++field;
        else if (data[i] != 0) fields[field]->push_back(char(data[i]));
    }
    return parts;
}

ScriptValue TextValue(const std::string& text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text.c_str());
    return value;
}

// A null pointer becomes a KIND_NULL value, so a value of KIND_OBJECT made here has an object
// behind it.
ScriptValue ObjectValue(ZQObjectBase* object)
{
    ScriptValue value;
    value.kind = object != nullptr ? KIND_OBJECT : KIND_NULL;
    value.obj = object;
    return value;
}

// Runs one builtin as the runtime would, with self's object as both instances, or null when self
// is not an object. The arguments are this call's own copy of the vector, because builtins take
// them by non-const pointer.
ScriptValue Call(TBuiltinFunction fn, const ScriptValue& self, std::vector<ScriptValue> args)
{
    ScriptValue result;
    auto* instance = reinterpret_cast<CInstance*>(self.Kind() == KIND_OBJECT ? self.obj : nullptr);
    fn(&result, instance, instance, int32_t(args.size()), args.data());
    // Whatever the builtin raised is cleared here, so one refused call doesn't carry over into the
    // next. Callers judge by the result's kind instead.
    JS_ResetExceptions();
    Error_ClearLastError();
    Error_Quitting = false;
    return result;
}

// A replacement function that answers the whole match.
void Same(ScriptValue* result, CInstance*, CInstance*, int32_t n, ScriptValue* args)
{
    if (n > 0) result->Assign(args[0]);
}

// What String objects need to convert to their texts.
void MakeStringPrototype()
{
    // Made for each input before its String object, as FreeObjects ends every input by freeing the
    // objects.
    JS_StringPrototype = JS_MakePlainObject();
    for (const char* name : {"toString", "valueOf"})
        JS_StringPrototype->AddObjectProperty(name, JS_MakeFunctionObject(JS_String_ToString, 0), kJSAttributesHidden);
}

void FreeObjects()
{
    const bool enabled = GC_Enabled;
    // Collection is switched on for this sweep and then put back to the setting it had.
    GC_Enabled = true;
    GC_FreeAllObjects();
    GC_Enabled = enabled;
    ZQObjectBase::PurgeFreeList();
    JS_ResetExceptions();
    JS_String_Reset();
    Error_ClearLastError();
    Error_Quitting = false;
}

// Appends the element store's slots in index order: "a", "b", "c" give "abc". A value that is not
// an object, or has no store, gives the empty string, and a slot without text adds nothing.
std::string Joined(const ScriptValue& array)
{
    std::string out;
    ZQObjectBase* store = array.Kind() == KIND_OBJECT ? JS_Array_ElementStore(array.obj) : nullptr;
    for (uint32_t i = 0; store != nullptr && i < store->slotCount; ++i)
        if (const char* piece = ScriptValue_GetText(&store->slots[i])) out += piece;
    return out;
}

void RunRegExp(const ScriptValue& subjectObject, const SParts& parts)
{
    const ScriptValue regexp =
        Call(JS_RegExp_Construct, ScriptValue(), {TextValue(parts.pattern), TextValue(parts.flags)});
    if (regexp.Kind() != KIND_OBJECT) return;
    const ScriptValue subject = TextValue(parts.subject);
    // In JavaScript a global expression's exec resumes at lastIndex, so repeated calls go on from
    // the earlier match: "a" with "g" on "aab" matches at 0, then at 1, then fails.
    for (int32_t i = 0; i < 3; ++i) Call(JS_RegExp_Exec, regexp, {subject});
    Call(JS_RegExp_Test, regexp, {subject});
    Call(JS_RegExp_ToString, regexp, {});
    Call(JS_String_Match, subjectObject, {regexp});
    Call(JS_String_Search, subjectObject, {regexp});
    Call(JS_String_Replace, subjectObject, {regexp, TextValue(parts.replacement)});
    Call(JS_String_Replace, subjectObject, {regexp, ObjectValue(JS_MakeFunctionObject(Same, 1))});
    Call(JS_String_Split, subjectObject, {regexp});
    Call(JS_String_Split, subjectObject, {regexp, ScriptValue::FromReal(3)});
    // Built again with "g" alone, so that the check below covers every match whatever flags the
    // input gave.
    const ScriptValue global =
        Call(JS_RegExp_Construct, ScriptValue(), {TextValue(parts.pattern), TextValue("g")});
    if (global.Kind() != KIND_OBJECT) return;
    // For "a+" on "xaab" the match "aa" is replaced by "aa", which leaves "xaab".
    const ScriptValue same = Call(JS_String_Replace, subjectObject, {global, TextValue("$&")});
    const char* text = ScriptValue_GetText(&same);
    if (text == nullptr || parts.subject != text) Fuzz_Fail("replacing every match by itself changed the subject");
}

void RunStringMethods(const ScriptValue& subjectObject, const SParts& parts)
{
    const ScriptValue other = TextValue(parts.replacement);
    // Positions before the start, at it, inside or past a short subject, and one too large for 32
    // bits.
    for (double position : {-1.0, 0.0, 1.0, 2.0, 5.0, 1e10}) {
        const ScriptValue at = ScriptValue::FromReal(position);
        Call(JS_String_CharAt, subjectObject, {at});
        Call(JS_String_CharCodeAt, subjectObject, {at});
        Call(JS_String_IndexOf, subjectObject, {other, at});
        Call(JS_String_LastIndexOf, subjectObject, {other, at});
        // The negated position counts from the end in slice: 1 asks for slice(1, -1), the subject
        // without its first and last characters.
        Call(JS_String_Slice, subjectObject, {at, ScriptValue::FromReal(-position)});
        Call(JS_String_Substring, subjectObject, {ScriptValue::FromReal(-position), at});
    }
    for (TBuiltinFunction fn : {JS_String_ToLowerCase, JS_String_ToUpperCase, JS_String_Trim, JS_String_ToString})
        Call(fn, subjectObject, {});
    Call(JS_String_Concat, subjectObject, {other, other});
    Call(JS_String_LocaleCompare, subjectObject, {other});
    Call(JS_String_Split, subjectObject, {other});
    Call(JS_String_Replace, subjectObject, {TextValue(parts.pattern), other});
    // The code grows with the subject's length: 3 bytes give 2931, and from 68 bytes (66436) it no
    // longer fits 16 bits.
    Call(JS_String_FromCharCode, ScriptValue(), {ScriptValue::FromReal(double(parts.subject.size()) * 977)});
    ScriptValue seen = ScriptValue::Unset();
    // Reads an index as a property name; the answer is not checked. This uses subjectObject.obj
    // directly, so the caller must pass an object.
    JS_Object_Get(subjectObject.obj, &seen, "1");
    if (Joined(Call(JS_String_Split, subjectObject, {TextValue("")})) != parts.subject)
        Fuzz_Fail("the pieces of split(\"\") are not the subject");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    // Keys 0 and 1 of objects are addressed without a name (an Array's
    // element store is key 1): no member name may take them.
    ZQObjectBase* probe = ZQObjectBase::Alloc(0, KIND_UNSET, false);
    Code_Variable_FindOrAddSlot(probe, "[[key 0]]");
    Code_Variable_FindOrAddSlot(probe, "[[key 1]]");
    ZQObjectBase::Free(probe);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SParts parts = Split(data, size);
    MakeStringPrototype();
    ScriptValue subject = TextValue(parts.subject);
    ScriptValue subjectObject;
    JS_NewStringObject(&subjectObject, nullptr, nullptr, 1, &subject);
    // Both runs need a real object as their subject.
    if (subjectObject.Kind() == KIND_OBJECT) {
        RunRegExp(subjectObject, parts);
        RunStringMethods(subjectObject, parts);
    }
    // Comes after both runs, whose values point to the objects freed here.
    FreeObjects();
    return 0;
}
