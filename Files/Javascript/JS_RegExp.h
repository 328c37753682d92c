// Regular expressions of the object runtime: RegExp objects over PCRE 8
// (8-bit, no UTF-8 mode, JavaScript compatibility, "i" caseless and "m"
// multiline) and the four String.prototype methods that take them.
//
// Matching works on the UTF-8 bytes of the subject: every offset, index
// and "lastIndex" here is a byte offset, unlike the UTF-16 positions of
// the other String methods. After an empty match a search steps one whole
// character on (one byte for ASCII), so no piece or replacement cuts a
// character in two.
//
// Every pattern is studied with match and recursion limits, so that no
// pattern can exhaust the stack or run without end: hitting a limit counts
// as no match, with the diagnostic line of an unknown error.
//
// The match limit holds for one start position only, and a search tries
// every start position of the subject, so a backtracking pattern over a
// long subject could still hold the frame for many seconds. Every pattern
// is therefore compiled with a callout before each of its items, and the
// callouts of one built-in call (exec, test, match, search, replace,
// split: every start position and every match they try, nested calls
// included) draw on one budget of kRegExpStepBudget steps. When it runs
// out the run stops as at a limit, diagnostic line included, and the call
// raises a RangeError that a script can catch.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"

class ZQObjectBase;

constexpr unsigned long kRegExpMatchLimit = 10000000;
constexpr unsigned long kRegExpRecursionLimit = 4000;
// About 100 ms at the slowest step rate seen (deeply backtracking
// patterns), far above what ordinary patterns spend on long texts.
constexpr unsigned long kRegExpStepBudget = 500000;

// The budget of one built-in call: the outermost scope alive starts a new
// budget, nested scopes share it. A run outside any scope has a budget of
// its own.
class CRegExpBudget {
public:
    CRegExpBudget();
    ~CRegExpBudget();
    CRegExpBudget(const CRegExpBudget&) = delete;
    CRegExpBudget& operator=(const CRegExpBudget&) = delete;
};
// The steps the latest (or the current) budget has used.
unsigned long JS_RegExp_StepsTaken();

// One match: the offsets PCRE gave (start and end per group, -1 for a
// group that took no part), rc and the pattern's group count (captures
// plus the whole match).
struct SRegExpMatch {
    std::vector<int> offsets;
    int32_t rc = 0;
    int32_t groups = 0;
    int Start() const { return offsets[0]; }
    int End() const { return offsets[1]; }
    // Whether group i is below rc and took part.
    bool Took(int32_t i) const { return i < rc && offsets[size_t(2 * i)] >= 0; }
};

// True for an object value holding an object of class "RegExp".
bool JS_IsRegExp(const ScriptValue* value);

// PCRE run over the subject from the offset, without touching
// "lastIndex": true on a match. An error code writes its diagnostic
// ("unkown error\n" for the codes without a text of their own, or
// "unknown error\n" when searchText is set); a spent step budget also
// raises its RangeError, once, and every later run of the same budget
// fails at once.
bool JS_RegExp_Run(ZQObjectBase* regexp, const char* subject, int32_t length, int32_t from, SRegExpMatch* match,
                   bool searchText);
// The exec step: as JS_RegExp_Run from `from`, and "lastIndex" becomes the
// match end (0 with no match, or when from lies outside 0..length).
bool JS_RegExp_ExecStep(ZQObjectBase* regexp, const char* subject, int32_t length, int32_t from,
                        SRegExpMatch* match);
// Where the next global search starts after a match that ended at `end`,
// when the search that found it began at `from`.
int32_t JS_RegExp_NextStart(const char* subject, int32_t from, int32_t end);
// The value of "global" (or another flag) read with [[Get]].
bool JS_RegExp_Flag(ZQObjectBase* regexp, const char* name);
// result = argument 0 when it is a RegExp, else a new RegExp of it alone.
// False, with an exception pending or nothing made, when none can be had.
bool JS_RegExp_FromArgument(int32_t argumentCount, ScriptValue* arguments, ScriptValue* result);

// RegExp called or constructed (pattern, flags).
void JS_RegExp_Construct(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                         ScriptValue* arguments);
// RegExp.prototype.exec, test and toString.
void JS_RegExp_Exec(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
void JS_RegExp_Test(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                    ScriptValue* arguments);
void JS_RegExp_ToString(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                        ScriptValue* arguments);

// String.prototype.match, search, replace and split.
void JS_String_Match(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
void JS_String_Search(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                      ScriptValue* arguments);
void JS_String_Replace(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                       ScriptValue* arguments);
void JS_String_Split(ScriptValue* result, CInstance* self, CInstance* other, int32_t argumentCount,
                     ScriptValue* arguments);
