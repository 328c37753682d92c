#include "Code/Code_Error.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "Base/Console.h"
#include "Base/ScriptValue.h"

namespace {

constexpr int kMessageSize = 1024;

// A reference-counted string, as the error_last variable exposes it. Never
// destroyed: its text is a memory-manager block, and the manager's pools may
// be gone before static destructors run.
ScriptValue& LastError()
{
    alignas(ScriptValue) static unsigned char storage[sizeof(ScriptValue)];
    static ScriptValue* lastError = new (storage) ScriptValue();
    return *lastError;
}

}  // namespace

void Error_Fatal(const char* format, ...)
{
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ErrorConsole->Output("FATAL %s\n", message);
    ScriptValue_SetString(&LastError(), message);
}

const char* Error_GetLastError()
{
    const char* text = ScriptValue_GetText(&LastError());
    return text != nullptr ? text : "";
}

void Error_ClearLastError()
{
    LastError() = ScriptValue();
}
