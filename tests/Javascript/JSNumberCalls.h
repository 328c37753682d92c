// Shared by the tests of Math, Boolean, Number, Date and JSON: calling a
// native with a this object, reading what it threw, the bits of doubles,
// and running an oracle script over lines.
#pragma once

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "JSTestSupport.h"
#include "support/ConsoleGuard.h"
#include "support/RecordingConsole.h"

namespace jsvalue {

using namespace jstest;

// The runtime fixture with the consoles kept quiet: a throw that no
// script catches is reported, and these tests throw often.
class JSValueTest : public JSRuntimeTest {
protected:
    void SetUp() override
    {
        JSRuntimeTest::SetUp();
        Console_Headless = true;
        ErrorConsole = &m_console;
        DebugConsole = &m_console;
    }

private:
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_console;
};

// The native's result, with the this object as self and other; the result
// starts as `preset` (undefined by default).
inline ScriptValue Call(TBuiltinFunction fn, std::vector<ScriptValue> args, ZQObjectBase* self = nullptr,
                        ScriptValue preset = ScriptValue())
{
    ScriptValue result = preset;
    auto* as = reinterpret_cast<CInstance*>(self);
    fn(&result, as, as, int32_t(args.size()), args.data());
    return result;
}

// "Name: message" of the exception the last call raised, "" when none;
// the exception state is cleared for the next call.
inline std::string Thrown()
{
    std::string text;
    if (JS_PendingException.Kind() == KIND_OBJECT)
        text = GetShown(JS_PendingException.obj, "name") + ": " + GetShown(JS_PendingException.obj, "message");
    JS_ResetExceptions();
    Error_ClearLastError();
    Error_Quitting = false;
    return text;
}

inline uint64_t Bits(double x)
{
    return std::bit_cast<uint64_t>(x);
}

inline double FromBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

// A string result's text; "<kind N>" for anything else.
inline std::string TextResult(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return value.Kind() == KIND_STRING && text != nullptr ? text : "<kind " + std::to_string(value.Kind()) + ">";
}

// The script's output split into lines; empty, with the reason in
// *failure, when the oracle could not run.
inline std::vector<std::string> OracleLines(bool node, const std::string& script, const std::string& input,
                                            std::string* failure)
{
    std::string out;
    const bool ran = node ? Oracle_RunNode(script, input, &out) : Oracle_RunPython(script, input, &out);
    std::vector<std::string> lines;
    if (!ran) {
        *failure = out;
        return lines;
    }
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A Number object holding the value, as the wrapper recipe makes it.
inline ZQObjectBase* NumberObject(double value)
{
    ScriptValue made;
    std::vector<ScriptValue> args = {Num(value)};
    JS_NewNumberObject(&made, nullptr, nullptr, 1, args.data());
    return made.obj;
}

}  // namespace jsvalue
