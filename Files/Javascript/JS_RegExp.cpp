/*
 * Builds RegExp objects over PCRE and runs them for exec, test, match and search. Construction
 * reduces its arguments to a pattern text and flag letters, compiles them and hangs the compiled
 * code on the object beside its script-visible properties. Matching goes through JS_RegExp_Run,
 * which prepares the offsets and calls pcre_exec; JS_RegExp_ExecStep wraps it and moves
 * "lastIndex", while test and search call it directly and leave "lastIndex" alone. The step
 * counters are globals of this file, so a built-in needs a CRegExpBudget alive from its first line
 * for its runs to share one budget.
 */
#include "Javascript/JS_RegExp.h"

#include <pcre.h>

#include <cstring>
#include <string>

#include "Base/ZQObjectBase.h"
#include "Code/Code_Args.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_Array.h"
#include "Javascript/JS_ArrayMethods.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_Roots.h"
#include "Javascript/JS_StandardObjects.h"
#include "Javascript/JS_String.h"
#include "Javascript/JS_UTF16String.h"
#include "Platform/Console.h"

namespace {

constexpr const char* kNoMessage = "NoMessage";
constexpr const char* kPatternText = "Could not convert pattern argument to a string in new RegExp";
constexpr uint32_t kAttributesAll = kJSAttributesAll;

// The flag letters, in the order toString writes them, with their
// property names and PCRE options.
struct SFlag {
    char letter;
    const char* name;
    int option;
};
// The row number doubles as the index into the bool flags arrays of ReadFlags, Compile and
// JS_RegExp_Construct. "g" has no PCRE option: it only changes where the callers start and whether
// they loop.
constexpr SFlag kFlags[] = {
    {'g', "global", 0},
    {'i', "ignoreCase", PCRE_CASELESS},
    {'m', "multiline", PCRE_MULTILINE},
};
// Sizes those arrays and bounds the loops over them, so it must equal the number of rows above.
constexpr int32_t kFlagCount = 3;

struct SErrorText {
    int code;
    const char* text;
};
// Codes without a row, PCRE_ERROR_MATCHLIMIT and PCRE_ERROR_CALLOUT among them, get the unknown
// error line of ReportError.
constexpr SErrorText kErrorTexts[] = {
    {PCRE_ERROR_NULL, "PCRE_ERROR_NULL error\n"},
    {PCRE_ERROR_BADOPTION, "PCRE_ERROR_BADOPTION error\n"},
    {PCRE_ERROR_BADMAGIC, "PCRE_ERROR_BADMAGIC error\n"},
    {PCRE_ERROR_UNKNOWN_NODE, "PCRE_ERROR_UNKNOWN_NODE error\n"},
    {PCRE_ERROR_NOMEMORY, "PCRE_ERROR_NOMEMORY error\n"},
};

// The step budget of the current built-in call (see CRegExpBudget).
int32_t gBudgetScopes = 0;
unsigned long gStepsTaken = 0;
// Set when CountStep has stopped a run and cleared only by StartBudget, which is how one budget
// raises its RangeError a single time.
bool gBudgetSpent = false;

void StartBudget()
{
    gStepsTaken = 0;
    gBudgetSpent = false;
}

// Called by PCRE before every item of a pattern: a negative answer ends
// the whole pcre_exec with that code.
int CountStep(pcre_callout_block*)
{
    // Testing before counting lets exactly kRegExpStepBudget items through: item 500000 passes,
    // the next one is refused, and the counter stays at the budget.
    if (gStepsTaken >= kRegExpStepBudget) return PCRE_ERROR_CALLOUT;
    ++gStepsTaken;
    // Zero lets the match go on. A positive answer would only fail the current path and let PCRE
    // backtrack into others, so the stop above has to be negative.
    return 0;
}

void ReportError(int code, bool searchText)
{
    for (const SErrorText& e : kErrorTexts)
        if (e.code == code) return DebugConsole->Output("%s", e.text);
    DebugConsole->Output("%s", searchText ? "unknown error\n" : "unkown error\n");
}

// Replaces a null text by an empty one, so callers can hand the answer straight to strlen or
// std::string. They keep the value alive for as long as they use the text.
const char* TextOf(const ScriptValue* value)
{
    const char* text = ScriptValue_GetText(value);
    return text != nullptr ? text : "";
}

void PutLastIndex(ZQObjectBase* regexp, double value, bool throwFlag)
{
    const ScriptValue number = ScriptValue::FromReal(value);
    JS_Object_Put(regexp, &number, "lastIndex", throwFlag);
}

// Capturing groups without the whole match: "(a)(b)" gives 2. An object with no compiled code
// gives 0, so JS_RegExp_Run still makes room for one group.
int32_t CaptureCount(ZQObjectBase* regexp)
{
    int count = 0;
    if (regexp->regexCode == nullptr ||
        pcre_fullinfo(static_cast<pcre*>(regexp->regexCode), static_cast<pcre_extra*>(regexp->regexExtra),
                      PCRE_INFO_CAPTURECOUNT, &count) != 0)
        return 0;
    return count;
}

// The letters of the flags text into bits of kFlags; false when a letter
// is unknown or repeated (the letters before it still count).
bool ReadFlags(const char* text, bool flags[kFlagCount])
{
    for (const char* p = text; *p != 0; ++p) {
        int32_t k = 0;
        while (k < kFlagCount && kFlags[k].letter != *p) ++k;
        // The bound is tested first, so flags[k] is not read past its end. For "gig" the second
        // "g" stops the loop with global and ignoreCase already set.
        if (k == kFlagCount || flags[k]) return false;
        flags[k] = true;
    }
    return true;
}

// The pattern and flags texts of the arguments; false when construction
// stops (an exception raised or pending).
bool SourceAndFlags(int32_t n, ScriptValue* args, std::string* pattern, std::string* flagText)
{
    const ScriptValue* patternArg = JS_Argument(n, args, 0);
    const ScriptValue* flagsArg = JS_Argument(n, args, 1);
    // An existing RegExp is taken over through its properties, not its compiled code: one made
    // from "a" with "gi" yields the texts "a" and "gi", which are then compiled afresh.
    if (JS_IsRegExp(patternArg)) {
        if (flagsArg->Kind() != KIND_UNDEFINED) {
            JS_ThrowTypeError("flags is not undefined at RegExp construction");
            return false;
        }
        ScriptValue source = ScriptValue::Unset();
        JS_Object_Get(patternArg->obj, &source, "source");
        *pattern = TextOf(&source);
        for (const SFlag& f : kFlags)
            if (JS_RegExp_Flag(patternArg->obj, f.name)) flagText->push_back(f.letter);
        return true;
    }
    const struct {
        const ScriptValue* value;
        std::string* text;
        const char* refusal;
    } parts[] = {{patternArg, pattern, kPatternText},
                 {flagsArg, flagText, "Could not convert flags argument to a string in new RegExp"}};
    for (const auto& part : parts) {
        // Undefined leaves the text empty, which means an empty pattern or no flags rather than
        // the word "undefined".
        if (part.value->Kind() == KIND_UNDEFINED) continue;
        ScriptValue text = ScriptValue::Unset();
        const int32_t status = JS_ToString(&text, part.value);
        // Only the failed status needs an exception raised here; with any other status short of
        // done, the function stops without raising a second one.
        if (status == kJSStatusFailed) JS_ThrowTypeError(part.refusal);
        if (status != kJSStatusDone) return false;
        *part.text = TextOf(&text);
    }
    return true;
}

// Compiles and studies the pattern into the object; false, with
// SyntaxError raised, when PCRE refuses it.
bool Compile(ZQObjectBase* regexp, const std::string& pattern, const bool flags[kFlagCount])
{
    // Without PCRE_AUTO_CALLOUT, PCRE would call CountStep only for callouts written in the
    // pattern itself, and the step budget would hardly ever run down.
    int options = PCRE_JAVASCRIPT_COMPAT | PCRE_AUTO_CALLOUT;
    for (int32_t k = 0; k < kFlagCount; ++k)
        if (flags[k]) options |= kFlags[k].option;
    const char* error = nullptr;
    int errorOffset = 0;
    pcre* code = pcre_compile(pattern.c_str(), options, &error, &errorOffset, nullptr);
    if (code == nullptr) {
        JS_ThrowSyntaxError(error != nullptr ? error : "");
        return false;
    }
    // PCRE_STUDY_EXTRA_NEEDED asks for a pcre_extra block even when studying finds nothing to
    // speed up; otherwise simple patterns would give null and have no place for the limits below.
    pcre_extra* extra = pcre_study(code, PCRE_STUDY_EXTRA_NEEDED, &error);
    if (extra != nullptr) {
        // PCRE reads the two limit fields only when these bits are set, and otherwise uses its
        // built-in defaults.
        extra->flags |= PCRE_EXTRA_MATCH_LIMIT | PCRE_EXTRA_MATCH_LIMIT_RECURSION;
        extra->match_limit = kRegExpMatchLimit;
        extra->match_limit_recursion = kRegExpRecursionLimit;
    }
    regexp->regexCode = code;
    regexp->regexExtra = extra;
    return true;
}

// The this object of exec, test and toString: a RegExp, else TypeError.
ZQObjectBase* ReceiverRegExp(CInstance* self)
{
    auto* object = reinterpret_cast<ZQObjectBase*>(self);
    if (object != nullptr && object->className != nullptr && strcmp(object->className, "RegExp") == 0) return object;
    JS_ThrowTypeError(kNoMessage);
    return nullptr;
}

// The subject of exec and test: argument 0 as a text.
bool SubjectText(int32_t n, ScriptValue* args, ScriptValue* out)
{
    const int32_t status = JS_ToString(out, JS_Argument(n, args, 0));
    if (status == kJSStatusFailed) JS_ThrowTypeError(kPatternText);
    return status == kJSStatusDone;
}

// Where exec and test start: "lastIndex" for a global expression, else 0.
int32_t StartOffset(ZQObjectBase* regexp)
{
    // A non-global expression ignores "lastIndex" although ExecStep still writes it: "a" run twice
    // on "ba" starts at 0 both times and leaves 2 each time.
    if (!JS_RegExp_Flag(regexp, "global")) return 0;
    ScriptValue lastIndex = ScriptValue::Unset();
    JS_Object_Get(regexp, &lastIndex, "lastIndex");
    // Scripts can write "lastIndex", so the number may be negative or past the end of the text;
    // the callers check the range.
    return ZQGetInt32(&lastIndex, 0);
}

// A new string of the subject's bytes from start to end.
ScriptValue Piece(const char* text, int start, int end)
{
    // The temporary string supplies the terminating zero that a slice of the subject lacks. Equal
    // offsets give an empty string, which is distinct from the undefined of a group that took no
    // part.
    ScriptValue value;
    ScriptValue_CreateString(&value, std::string(text + start, size_t(end - start)).c_str());
    return value;
}

void SetNull(ScriptValue* result)
{
    ScriptValue_Free(result);
    *result = ScriptValue();
    result->kind = KIND_NULL;
}

void DefineOn(ZQObjectBase* object, const char* name, ScriptValue value, uint32_t attributes)
{
    // The attributes travel in the value's own flags field. The parameter is a copy, so the
    // caller's value, such as the subject, keeps its flags.
    value.flags = attributes;
    JS_DefineOwnProperty(object, name, &value, false);
}

// The match array of exec: the group texts (undefined for groups that took
// no part) with "index" and "input".
void MatchArray(ScriptValue* result, const ScriptValue* subject, const SRegExpMatch& match)
{
    CJSNewArray array(match.groups);
    ZQObjectBase* object = array.Object();
    if (object == nullptr) return;
    DefineOn(object, "index", ScriptValue::FromReal(match.Start()), kAttributesAll);
    DefineOn(object, "input", *subject, kAttributesAll);
    const char* text = TextOf(subject);
    // Runs to the pattern's group count, not to rc, so trailing groups that took no part still get
    // an element. "(a)|(b)" on "xa" has 3 groups but rc 2, giving "a", "a" and undefined, with
    // "index" 1.
    for (int32_t k = 0; k < match.groups; ++k) {
        const ScriptValue group =
            match.Took(k) ? Piece(text, match.offsets[size_t(2 * k)], match.offsets[size_t(2 * k + 1)]) : ScriptValue();
        array.Append(&group, kAttributesAll);
    }
    array.Give(result);
}

// exec of the expression on a subject text.
void ExecOn(ZQObjectBase* regexp, const ScriptValue* subject, ScriptValue* result)
{
    const char* text = TextOf(subject);
    SRegExpMatch match;
    // Null is also the result when the step budget ran out; the RangeError has then already been
    // raised by the run that spent it.
    if (!JS_RegExp_ExecStep(regexp, text, int32_t(strlen(text)), StartOffset(regexp), &match)) return SetNull(result);
    MatchArray(result, subject, match);
}

}  // namespace

// ============================================================== shared ===

CRegExpBudget::CRegExpBudget()
{
    // Only the step from 0 to 1 starts a budget. An exec called from inside a replacement function
    // finds the count at 1 and draws on what is left.
    if (gBudgetScopes++ == 0) StartBudget();
}

CRegExpBudget::~CRegExpBudget()
{
    // Leaves the counters as they are, so JS_RegExp_StepsTaken can still be read after the call;
    // the next outermost scope resets them.
    --gBudgetScopes;
}

unsigned long JS_RegExp_StepsTaken()
{
    return gStepsTaken;
}

bool JS_IsRegExp(const ScriptValue* value)
{
    return value->Kind() == KIND_OBJECT && value->obj != nullptr && value->obj->className != nullptr &&
           strcmp(value->obj->className, "RegExp") == 0;
}

bool JS_RegExp_Flag(ZQObjectBase* regexp, const char* name)
{
    ScriptValue flag = ScriptValue::Unset();
    JS_Object_Get(regexp, &flag, name);
    // The value starts unset, so a lookup that fills nothing in reads as false.
    return flag.Kind() != KIND_UNSET && ZQGetBool(&flag, 0);
}

bool JS_RegExp_Run(ZQObjectBase* regexp, const char* subject, int32_t length, int32_t from, SRegExpMatch* match,
                   bool searchText)
{
    match->groups = CaptureCount(regexp) + 1;
    // pcre_exec wants three ints per group: two thirds return the offset pairs, the last third is
    // its workspace. Two captures make 3 groups and 9 ints. Refilling with -1 also clears what an
    // earlier run left in a reused match.
    match->offsets.assign(size_t(match->groups) * 3, -1);
    // Within a scope the budget must not restart here, or each run of a match or split loop would
    // get a full one.
    if (gBudgetScopes == 0) StartBudget();
    if (gBudgetSpent) {
        match->rc = PCRE_ERROR_CALLOUT;
        return false;
    }
    // This is a variable of the PCRE library shared by all its users, so it is set again before
    // each run.
    pcre_callout = CountStep;
    const int rc = pcre_exec(static_cast<pcre*>(regexp->regexCode), static_cast<pcre_extra*>(regexp->regexExtra),
                             subject, length, from, 0, match->offsets.data(), int(match->offsets.size()));
    match->rc = rc;
    // A positive rc is the highest group that took part plus one: 1 when only the whole match did.
    // SRegExpMatch::Took relies on this.
    if (rc >= 0) return true;
    if (rc != PCRE_ERROR_NOMATCH) ReportError(rc, searchText);
    // PCRE reserves this code for callout functions, so here it means that CountStep refused an
    // item.
    if (rc == PCRE_ERROR_CALLOUT) {
        gBudgetSpent = true;
        JS_ThrowRangeError("regular expression took too many steps");
    }
    return false;
}

bool JS_RegExp_ExecStep(ZQObjectBase* regexp, const char* subject, int32_t length, int32_t from,
                        SRegExpMatch* match)
{
    // An offset equal to length is still tried, because an empty match can lie at the end: for a
    // text of 3 bytes, 3 is run and 4 is not. An offset out of range skips the run and leaves
    // match unfilled, so callers must not read it after false.
    if (from < 0 || from > length || !JS_RegExp_Run(regexp, subject, length, from, match, false)) {
        PutLastIndex(regexp, 0, false);
        return false;
    }
    // A global "a" on "banana" leaves 2, 4 and 6 here on successive calls; the fourth finds
    // nothing and puts 0 back.
    PutLastIndex(regexp, match->End(), true);
    return true;
}

int32_t JS_RegExp_NextStart(const char* subject, int32_t from, int32_t end)
{
    // An end equal to from means the search did not advance, and a loop restarted there would find
    // the same empty match for ever. On "ab", from 0 with end 0 gives 1.
    if (end != from) return end;
    return end + UTF16String_CharBytes(subject, end);
}

bool JS_RegExp_FromArgument(int32_t argumentCount, ScriptValue* arguments, ScriptValue* result)
{
    const ScriptValue* argument = JS_Argument(argumentCount, arguments, 0);
    if (JS_IsRegExp(argument)) {
        result->Assign(*argument);
        return true;
    }
    ScriptValue pattern = *argument;
    JS_RegExp_Construct(result, nullptr, nullptr, 1, &pattern);
    // JS_RegExp_Construct reports failure only by leaving result as it was, so callers must pass
    // in a value that holds no object.
    return result->Kind() == KIND_OBJECT && result->obj != nullptr;
}

// ========================================================= construction ===

void JS_RegExp_Construct(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    ZQObjectBase* regexp = JS_MakePlainObject();
    if (regexp == nullptr) return;
    // Converting the arguments can run script code while nothing but this function refers to the
    // new object, so it is rooted until result takes it.
    CJSRoot kept(regexp);
    regexp->className = "RegExp";
    regexp->prototype = JS_RegExpPrototype;
    regexp->flags |= OBJECT_FLAG_EXTENSIBLE;
    std::string pattern;
    std::string flagText;
    if (!SourceAndFlags(argumentCount, arguments, &pattern, &flagText)) return;
    bool flags[kFlagCount] = {};
    // Malformed flags raise, yet the expression is still made with the
    // flags that were read.
    if (!ReadFlags(flagText.c_str(), flags)) JS_ThrowSyntaxError("malformed flags in RegExp");
    if (!Compile(regexp, pattern, flags)) return;
    // Attributes of 0 make the source and the flags read-only for scripts; "lastIndex" alone is
    // writable, since each exec step stores to it.
    regexp->AddStringProperty("source", pattern.c_str(), 0);
    for (int32_t k = 0; k < kFlagCount; ++k) regexp->AddBoolProperty(kFlags[k].name, flags[k], 0);
    regexp->AddRealProperty("lastIndex", 0, VALUE_FLAG_WRITABLE);
    // Written last, so that each early return above leaves result untouched, which
    // JS_RegExp_FromArgument depends on.
    ScriptValue_Free(result);
    *result = ScriptValue();
    result->kind = KIND_OBJECT;
    result->obj = regexp;
}

// ============================================================ prototype ===

void JS_RegExp_Exec(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    // Opened before the subject is converted, so that expressions run by a script's own toString
    // count against the same budget.
    CRegExpBudget budget;
    ZQObjectBase* regexp = ReceiverRegExp(self);
    ScriptValue subject = ScriptValue::Unset();
    if (regexp == nullptr || !SubjectText(argumentCount, arguments, &subject)) return;
    ExecOn(regexp, &subject, result);
}

void JS_RegExp_Test(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    CRegExpBudget budget;
    ZQObjectBase* regexp = ReceiverRegExp(self);
    ScriptValue subject = ScriptValue::Unset();
    if (regexp == nullptr || !SubjectText(argumentCount, arguments, &subject)) return;
    const char* text = TextOf(&subject);
    const int32_t length = int32_t(strlen(text));
    const int32_t from = StartOffset(regexp);
    SRegExpMatch match;
    // Calling JS_RegExp_Run directly bypasses the range check of JS_RegExp_ExecStep, so it is
    // repeated here.
    const bool found = from >= 0 && from <= length && JS_RegExp_Run(regexp, text, length, from, &match, false);
    *result = ScriptValue::FromBool(found);
}

void JS_RegExp_ToString(ScriptValue* result, CInstance* self, CInstance*, int32_t, ScriptValue*)
{
    ZQObjectBase* regexp = ReceiverRegExp(self);
    if (regexp == nullptr) return;
    ScriptValue source = ScriptValue::Unset();
    JS_Object_Get(regexp, &source, "source");
    ScriptValue sourceText = ScriptValue::Unset();
    if (JS_ToString(&sourceText, &source) == kJSStatusPending) return;
    std::string text = "/";
    text += TextOf(&sourceText);
    text += '/';
    // The letters come out in table order, whatever order they were given in: "a" made with "ig"
    // prints as "/a/gi".
    for (const SFlag& f : kFlags)
        if (JS_RegExp_Flag(regexp, f.name)) text.push_back(f.letter);
    JS_String_SetResult(result, text);
}

// ====================================================== String methods ===

void JS_String_Match(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    CRegExpBudget budget;
    ScriptValue subject = ScriptValue::Unset();
    ScriptValue regexpValue = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &subject) || !JS_RegExp_FromArgument(argumentCount, arguments, &regexpValue))
        return;
    ZQObjectBase* regexp = regexpValue.obj;
    CJSRoot kept(regexp);
    if (!JS_RegExp_Flag(regexp, "global")) return ExecOn(regexp, &subject, result);
    // Clears what an earlier exec may have left, so that the search covers the whole subject.
    PutLastIndex(regexp, 0, false);
    CJSNewArray found(0);
    const char* text = TextOf(&subject);
    const int32_t length = int32_t(strlen(text));
    int32_t previous = 0;
    SRegExpMatch match;
    // Each pass reads "lastIndex" back from the object, so the write in the loop body is what
    // moves the search on. The failing step that ends the loop also resets it to 0.
    while (JS_RegExp_ExecStep(regexp, text, length, StartOffset(regexp), &match)) {
        int32_t next = match.End();
        // An end that has not moved since the last pass is an empty match, and the search must be
        // pushed on by one character. With "a*" on "ba" the first match is empty at 0, so
        // "lastIndex" becomes 1; the second takes "a" and ends at 2.
        if (next == previous) {
            next += UTF16String_CharBytes(text, next);
            PutLastIndex(regexp, next, false);
        }
        previous = next;
        const ScriptValue whole = Piece(text, match.Start(), match.End());
        found.Append(&whole, kAttributesAll);
    }
    // No match at all gives null, as in exec, not an empty array.
    if (found.Count() == 0) return SetNull(result);
    found.Give(result);
}

void JS_String_Search(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    CRegExpBudget budget;
    ScriptValue subject = ScriptValue::Unset();
    ScriptValue regexpValue = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &subject)) return;
    if (!JS_RegExp_FromArgument(argumentCount, arguments, &regexpValue)) {
        *result = ScriptValue::FromReal(-1);
        return;
    }
    const char* text = TextOf(&subject);
    SRegExpMatch match;
    // Starts at 0 whatever "global" and "lastIndex" say. The answer is a byte offset: searching
    // "éa" for "a" gives 2, as "é" takes two bytes in UTF-8. A run that fails with an error also
    // answers -1.
    const bool found = JS_RegExp_Run(regexpValue.obj, text, int32_t(strlen(text)), 0, &match, true);
    *result = ScriptValue::FromReal(found ? match.Start() : -1);
}
