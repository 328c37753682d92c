/*
 * Formats a fatal message into a stack buffer and passes it to the installed handler, or to the
 * error console when none is set.
 */
#include "Base/Errors.h"

#include <cstdarg>
#include <cstdio>

#include "Platform/Console.h"

bool Error_AllFatal = false;

namespace {

// Without the interpreter's report the message is at least logged.
void LogOnly(const char* message)
{
    ErrorConsole->Output("ERROR!!! :: %s\n", message);
}

TErrorHandler s_handler = LogOnly;

}  // namespace

void Errors_SetHandler(TErrorHandler handler)
{
    s_handler = handler != nullptr ? handler : LogOnly;
}

void Error_Fatal(const char* format, ...)
{
    char message[kErrorMessageSize];
    // A null format still reaches the handler, as an empty message.
    message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        vsnprintf(message, sizeof message, format, args);
        va_end(args);
    }
    s_handler(message);
}
