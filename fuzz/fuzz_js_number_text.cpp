// The object runtime's readings of numbers from text: ToNumber, parseInt,
// parseFloat and Date.parse over the input (to its first zero byte; the
// bytes after it, if any, are parseInt's radix). A number read back from
// the runtime's own text of it must be the same double; parseInt answers
// NaN or a 32-bit integer; Date.parse answers 0 for a text that does not
// open with four digits; none of them may read past the text.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Javascript/JS_Convert.h"
#include "Javascript/JS_Date.h"
#include "Javascript/JS_Global.h"
#include "FuzzSupport.h"

namespace {

uint64_t BitsOf(double x)
{
    uint64_t bits = 0;
    memcpy(&bits, &x, sizeof bits);
    return bits;
}

void CheckRoundTrip(double x)
{
    if (!std::isfinite(x) || x == 0) return;
    const ScriptValue number = ScriptValue::FromReal(x);
    ScriptValue text = ScriptValue::Unset();
    if (JS_ToString(&text, &number) != 0) Fuzz_Fail("no text for %a", x);
    const double back = JS_TextToNumber(ScriptValue_GetText(&text));
    if (BitsOf(back) != BitsOf(x)) Fuzz_Fail("%a reads back from %s as %a", x, ScriptValue_GetText(&text), back);
    ScriptValue_Free(&text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string text = input.substr(0, input.find('\0'));
    ScriptValue args[2];
    ScriptValue_CreateString(&args[0], text.c_str());
    // The byte after the zero byte, when there is one, is the radix.
    const size_t radixAt = text.size() + 1;
    args[1] = ScriptValue::FromReal(radixAt < size ? double(uint8_t(input[radixAt])) : 0);

    ScriptValue number = ScriptValue::Unset();
    if (JS_ToNumber(&number, &args[0]) != 0) Fuzz_Fail("a text failed to convert");
    if (BitsOf(number.real) != BitsOf(JS_TextToNumber(text.c_str())) && !std::isnan(number.real))
        Fuzz_Fail("two readings of one text differ");
    CheckRoundTrip(number.real);

    ScriptValue result;
    JS_Global_ParseInt(&result, nullptr, nullptr, 2, args);
    const double integer = result.real;
    if (!std::isnan(integer) && (integer != std::trunc(integer) || integer < INT32_MIN || integer > INT32_MAX))
        Fuzz_Fail("parseInt gave %a", integer);
    JS_Global_ParseFloat(&result, nullptr, nullptr, 1, args);
    CheckRoundTrip(result.real);
    JS_Global_IsNaN(&result, nullptr, nullptr, 1, args);
    JS_Date_Parse(&result, nullptr, nullptr, 1, args);
    const bool year = text.size() >= 4 && text.find_first_not_of("0123456789") >= 4;
    if (!year && result.real != 0) Fuzz_Fail("Date.parse of a text without a year gave %a", result.real);
    ScriptValue_Free(&args[0]);
    return 0;
}
