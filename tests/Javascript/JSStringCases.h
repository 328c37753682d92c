// The oracle driver of the text, regular-expression and Array-method
// tests: a case is a method called on a receiver with arguments; the same
// cases run through our natives and through Node.js (js_text_cases.js),
// and both print one line per case: the result, the receiver afterwards
// and what the callbacks logged, texts shown as UTF-16 units.
#pragma once

#include <string>
#include <vector>

#include "JSTestSupport.h"

namespace jstest {

// An argument or receiver: a number, a text (UTF-8), undefined, a new
// RegExp (pattern, flags), a named callback, or an Array of values.
struct SArg {
    enum EKind { NUMBER, TEXT, UNDEFINED, REGEXP, FUNCTION, ARRAY } kind = UNDEFINED;
    double number = 0;
    std::string text;
    std::string flags;
    std::vector<SArg> elements;
};

SArg N(double number);
SArg S(const std::string& text);
SArg U();
SArg Re(const std::string& pattern, const std::string& flags = "");
SArg Fn(const std::string& name);
SArg A(std::vector<SArg> elements);

// A call: receiver.method(args...). The method "fromCharCode" is
// String.fromCharCode (the receiver is ignored); "get" reads
// receiver[argument 0].
struct STextCase {
    SArg receiver;
    std::string method;
    std::vector<SArg> args;
};

// Callbacks by name, natives here and functions in the Node.js twin:
// even, double, add, asc, desc, log, tag, upper.
// Runs the cases through our natives / through Node.js.
std::vector<std::string> RunTextCases(const std::vector<STextCase>& cases);
std::vector<std::string> RunTextCasesInNode(const std::vector<STextCase>& cases, std::string* failure);

// Our native of a method name: String.prototype's for a text receiver,
// Array.prototype's for an Array.
TBuiltinFunction TextMethod(const STextCase& c);

// A value of ours as the lines show it.
std::string ShowValue(const ScriptValue& value);
// Builds our value of an argument (texts, RegExps, Arrays, callbacks).
ScriptValue MakeValue(const SArg& arg);
// Calls a native on a receiver value; "threw <name>" when it raised.
std::string CallShown(TBuiltinFunction fn, ScriptValue receiver, std::vector<ScriptValue> args,
                      ScriptValue* resultOut = nullptr);

// The fixture of these tests: a String prototype whose toString and
// valueOf let String objects convert to their texts.
class JSTextTest : public JSRuntimeTest {
protected:
    void SetUp() override;
};

// Compares our lines with Node's, naming the case of each difference.
void ExpectSameAsNode(const std::vector<STextCase>& cases);

}  // namespace jstest
