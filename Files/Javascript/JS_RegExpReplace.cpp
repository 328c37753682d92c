// String.prototype.replace and split: the replacement patterns, the
// function mode and the splitting rules, by regular expression or by text.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ZQObjectBase.h"
#include "Javascript/JS_Access.h"
#include "Javascript/JS_ArrayMethods.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Exception.h"
#include "Javascript/JS_Function.h"
#include "Javascript/JS_Object.h"
#include "Javascript/JS_RegExp.h"
#include "Javascript/JS_String.h"
#include "Javascript/JS_UTF16String.h"
#include "Support/UTF8.h"
#include "Variable/Variable.h"

namespace {

constexpr const char* kNoMessage = "NoMessage";
constexpr int64_t kNoLimit = -1;

const char* TextOf(const ScriptValue* value)
{
    const char* text = ScriptValue_GetText(value);
    return text != nullptr ? text : "";
}

// What a replacement is made from: a function to call, or a text to
// expand.
struct SReplacement {
    ZQObjectBase* function = nullptr;
    std::string text;
};

// The replacement of argument 1; false when it has none (an exception
// raised or pending). `valueForm` keeps the value-to-text form of the
// value (two decimals for a fractional number) instead of its string.
bool ReadReplacement(int32_t n, ScriptValue* args, bool valueForm, SReplacement* out)
{
    const ScriptValue* value = JS_Argument(n, args, 1);
    if (value->Kind() != KIND_UNSET && JS_IsCallable(value)) {
        out->function = value->obj;
        return true;
    }
    ScriptValue text = ScriptValue::Unset();
    const int32_t status = JS_ToString(&text, value);
    if (status == kJSStatusFailed) JS_ThrowTypeError(kNoMessage);
    if (status != kJSStatusDone) return false;
    if (valueForm) JS_String_AppendValueText(&out->text, value);
    else out->text = TextOf(&text);
    return true;
}

// Where one match lies in the subject, for the dollar forms.
struct SSpan {
    const char* subject;
    int32_t length;
    int32_t start;
    int32_t end;
};

// $$, $&, $` and $'; false for any other character.
bool AppendCommonDollar(std::string* out, char c, const SSpan& span)
{
    switch (c) {
    case '$': out->push_back('$'); return true;
    case '&': out->append(span.subject + span.start, size_t(span.end - span.start)); return true;
    case '`': out->append(span.subject, size_t(span.start)); return true;
    case '\'': out->append(span.subject + span.end, size_t(span.length - span.end)); return true;
    default: return false;
    }
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// $d, or $de when the match has ten groups or more: the group's text.
// Answers the characters consumed after the dollar sign.
int32_t AppendGroup(std::string* out, const char* at, const SSpan& span, const SRegExpMatch& match)
{
    int32_t group = at[0] - '0';
    int32_t used = 1;
    if (match.groups >= 10 && IsDigit(at[1])) {
        group = group * 10 + (at[1] - '0');
        used = 2;
    }
    if (group < match.groups && match.Took(group)) {
        const int start = match.offsets[size_t(2 * group)];
        out->append(span.subject + start, size_t(match.offsets[size_t(2 * group + 1)] - start));
    }
    return used;
}

// The replacement text with its dollar forms expanded; without a match
// (a text search) there are no group numbers.
void Expand(std::string* out, const std::string& pattern, const SSpan& span, const SRegExpMatch* match)
{
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '$' || i + 1 == pattern.size()) {
            out->push_back(c);
            continue;
        }
        const char next = pattern[i + 1];
        if (AppendCommonDollar(out, next, span)) {
            ++i;
        } else if (match != nullptr && IsDigit(next)) {
            i += size_t(AppendGroup(out, pattern.c_str() + i + 1, span, *match));
        } else {
            out->push_back('$');
        }
    }
}

// Calls the replacement function with the global scope as this; false
// when it left an exception pending.
bool CallReplacement(std::string* out, ZQObjectBase* function, std::vector<ScriptValue>& args)
{
    ScriptValue answer;
    if (JS_Function_Call(GlobalScope, &answer, static_cast<CScriptRef*>(function), int32_t(args.size()),
                         args.data()) == kJSStatusPending)
        return false;
    JS_String_AppendValueText(out, &answer);
    return true;
}

ScriptValue TextValue(const char* start, size_t length)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, std::string(start, length).c_str());
    return value;
}

// The replacement of one regular-expression match.
bool AppendMatchReplacement(std::string* out, const SReplacement& with, const SSpan& span, const SRegExpMatch& match,
                            const ScriptValue* subject)
{
    if (with.function == nullptr) {
        Expand(out, with.text, span, &match);
        return true;
    }
    std::vector<ScriptValue> args(size_t(match.groups) + 2);
    for (int32_t k = 0; k < match.groups; ++k) {
        if (!match.Took(k)) continue;
        const int start = match.offsets[size_t(2 * k)];
        args[size_t(k)] = TextValue(span.subject + start, size_t(match.offsets[size_t(2 * k + 1)] - start));
    }
    args[size_t(match.groups)] = ScriptValue::FromReal(match.Start());
    args[size_t(match.groups) + 1] = *subject;
    return CallReplacement(out, with.function, args);
}

// Every match of a global expression (the first of any other), found
// before any replacement is made.
std::vector<SRegExpMatch> CollectMatches(ZQObjectBase* regexp, const char* text, int32_t length)
{
    std::vector<SRegExpMatch> matches;
    SRegExpMatch match;
    if (!JS_RegExp_Flag(regexp, "global")) {
        if (JS_RegExp_ExecStep(regexp, text, length, 0, &match)) matches.push_back(match);
        return matches;
    }
    const ScriptValue zero = ScriptValue::FromReal(0);
    JS_Object_Put(regexp, &zero, "lastIndex", false);
    for (int32_t from = 0; JS_RegExp_ExecStep(regexp, text, length, from, &match);) {
        matches.push_back(match);
        from = JS_RegExp_NextStart(text, from, match.End());
    }
    return matches;
}

void ReplaceByRegExp(ScriptValue* result, const ScriptValue* subject, ZQObjectBase* regexp, const SReplacement& with)
{
    const char* text = TextOf(subject);
    const int32_t length = int32_t(strlen(text));
    const std::vector<SRegExpMatch> matches = CollectMatches(regexp, text, length);
    std::string out;
    int32_t copied = 0;
    for (const SRegExpMatch& match : matches) {
        out.append(text + copied, size_t(match.Start() - copied));
        if (!AppendMatchReplacement(&out, with, {text, length, match.Start(), match.End()}, match, subject)) return;
        copied = match.End();
    }
    out.append(text + copied, size_t(length - copied));
    JS_String_SetResult(result, out);
}

void ReplaceByText(ScriptValue* result, const ScriptValue* subject, const char* search, int32_t n, ScriptValue* args)
{
    const char* text = TextOf(subject);
    const char* at = UTF8_FindSubstring(text, search);
    if (at == nullptr) return result->Assign(*subject);
    SReplacement with;
    if (!ReadReplacement(n, args, false, &with)) return;
    const int32_t length = int32_t(strlen(text));
    const int32_t start = int32_t(at - text);
    // The search compares characters, and text that is not well-formed can
    // spell a character in more or fewer bytes than the search does: the
    // match ends where the search's character count ends in the text.
    const char* end = at;
    for (int32_t i = UTF8_Length(search); i > 0; --i) UTF8_DecodeChar(&end);
    const SSpan span{text, length, start, int32_t(end - text)};
    std::string out(text, size_t(start));
    if (with.function != nullptr) {
        std::vector<ScriptValue> callArgs(3);
        ScriptValue_CreateString(&callArgs[0], search);
        callArgs[1] = ScriptValue::FromReal(start);
        callArgs[2] = *subject;
        if (!CallReplacement(&out, with.function, callArgs)) return;
    } else {
        Expand(&out, with.text, span, nullptr);
    }
    out.append(text + span.end);
    JS_String_SetResult(result, out);
}

// ----------------------------------------------------------------- split

// The limit argument: kNoLimit when absent, undefined or 2^31 and above;
// 0 for NaN, the infinities and a failed conversion.
bool SplitLimit(int32_t n, ScriptValue* args, int64_t* limit)
{
    *limit = kNoLimit;
    if (n < 2 || args[1].Kind() == KIND_UNDEFINED) return true;
    ScriptValue number = ScriptValue::FromReal(0);
    const int32_t status = JS_ToNumber(&number, &args[1]);
    if (status == kJSStatusPending) return false;
    const double x = number.real;
    if (status != kJSStatusDone || std::isnan(x) || std::isinf(x)) {
        *limit = 0;
        return true;
    }
    const double wrapped = std::fmod(std::trunc(x), 4294967296.0);
    const int64_t value = int64_t(wrapped < 0 ? wrapped + 4294967296.0 : wrapped);
    *limit = value >= (int64_t(1) << 31) ? kNoLimit : value;
    return true;
}

// The pieces of a split, up to the limit.
class CPieces {
public:
    explicit CPieces(int64_t limit) : m_array(0), m_limit(limit) {}
    bool Full() const { return m_limit != kNoLimit && int64_t(m_array.Count()) >= m_limit; }
    // A piece of text, or undefined for a null start; false once the
    // limit is reached.
    bool Add(const char* start, size_t length)
    {
        if (Full()) return false;
        const ScriptValue piece = start != nullptr ? TextValue(start, length) : ScriptValue();
        m_array.Append(&piece, kJSAttributesHidden);
        return !Full();
    }
    void Give(ScriptValue* result) const { m_array.Give(result); }

private:
    CJSNewArray m_array;
    int64_t m_limit;
};

// The groups of a separator match, as pieces (undefined for a group that
// took no part); false once the limit is reached.
bool AddGroups(CPieces* pieces, const char* text, const SRegExpMatch& match)
{
    for (int32_t k = 1; k < match.groups; ++k) {
        const int start = match.offsets[size_t(2 * k)];
        const bool took = match.Took(k);
        if (!pieces->Add(took ? text + start : nullptr, took ? size_t(match.offsets[size_t(2 * k + 1)] - start) : 0))
            return false;
    }
    return true;
}

void SplitByRegExp(CPieces* pieces, const char* text, ZQObjectBase* regexp)
{
    const int32_t length = int32_t(strlen(text));
    SRegExpMatch match;
    if (length == 0) {
        if (!JS_RegExp_Run(regexp, text, 0, 0, &match, false)) pieces->Add(text, 0);
        return;
    }
    int32_t piece = 0;
    int32_t from = 0;
    // A match starting at the end of the text splits nothing off.
    while (from < length && JS_RegExp_Run(regexp, text, length, from, &match, false) && match.Start() < length) {
        if (match.End() == piece) {
            from += UTF16String_CharBytes(text, from);
            continue;
        }
        if (!pieces->Add(text + piece, size_t(match.Start() - piece)) || !AddGroups(pieces, text, match)) return;
        piece = match.End();
        from = piece;
    }
    pieces->Add(text + piece, size_t(length - piece));
}

void SplitByText(CPieces* pieces, const char* text, const char* separator)
{
    if (text[0] == 0) {
        if (separator[0] != 0) pieces->Add(text, 0);
        return;
    }
    if (separator[0] == 0) {
        for (int32_t at = 0; text[at] != 0;) {
            const int32_t bytes = UTF16String_CharBytes(text, at);
            if (!pieces->Add(text + at, size_t(bytes))) return;
            at += bytes;
        }
        return;
    }
    const size_t step = strlen(separator);
    const char* piece = text;
    for (const char* at = strstr(piece, separator); at != nullptr; at = strstr(piece, separator)) {
        if (!pieces->Add(piece, size_t(at - piece))) return;
        piece = at + step;
    }
    pieces->Add(piece, strlen(piece));
}

}  // namespace

void JS_String_Replace(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    CRegExpBudget budget;
    ScriptValue subject = ScriptValue::Unset();
    if (!JS_String_ReceiverText(self, &subject)) return;
    const ScriptValue* search = JS_Argument(argumentCount, arguments, 0);
    if (JS_IsRegExp(search)) {
        SReplacement with;
        if (!ReadReplacement(argumentCount, arguments, true, &with)) return;
        CJSRoot kept(with.function);
        return ReplaceByRegExp(result, &subject, search->obj, with);
    }
    ScriptValue searchText = ScriptValue::Unset();
    const int32_t status = JS_ToString(&searchText, search);
    if (status == kJSStatusFailed) JS_ThrowTypeError(kNoMessage);
    if (status != kJSStatusDone) return;
    ReplaceByText(result, &subject, TextOf(&searchText), argumentCount, arguments);
}

void JS_String_Split(ScriptValue* result, CInstance* self, CInstance*, int32_t argumentCount, ScriptValue* arguments)
{
    CRegExpBudget budget;
    ScriptValue subject = ScriptValue::Unset();
    int64_t limit = kNoLimit;
    if (!JS_String_ReceiverText(self, &subject) || !SplitLimit(argumentCount, arguments, &limit)) return;
    const char* text = TextOf(&subject);
    const ScriptValue* separator = JS_Argument(argumentCount, arguments, 0);
    if (separator->Kind() == KIND_UNDEFINED) {
        CPieces whole(kNoLimit);
        whole.Add(text, strlen(text));
        return whole.Give(result);
    }
    CPieces pieces(limit);
    if (limit == 0) return pieces.Give(result);
    if (JS_IsRegExp(separator)) {
        SplitByRegExp(&pieces, text, separator->obj);
        return pieces.Give(result);
    }
    ScriptValue separatorText = ScriptValue::Unset();
    const int32_t status = JS_ToString(&separatorText, separator);
    if (status == kJSStatusFailed) JS_ThrowTypeError(kNoMessage);
    if (status != kJSStatusDone) return;
    SplitByText(&pieces, text, TextOf(&separatorText));
    pieces.Give(result);
}
