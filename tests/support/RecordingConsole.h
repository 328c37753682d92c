// A console that keeps every line it is given, for tests that check what
// was logged. Install it with a CConsoleStateGuard alive, so that the
// global consoles are put back afterwards.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Platform/Console.h"

class CRecordingConsole : public tagIConsole {
public:
    bool IsAvailable() override { return true; }
    void Output(const char* format, ...) override
    {
        if (format == nullptr) return;
        char line[1024];
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
        text += line;
    }
    bool Holds(const std::string& part) const { return text.find(part) != std::string::npos; }

    std::string text;
};

// Whether the error console's text since a mark is exactly one runtime-error
// report of the message (framed with where the game was), or nothing for
// null.
inline bool IsRuntimeReportOf(const std::string& logged, const char* message)
{
    if (message == nullptr) return logged.empty();
    return logged.rfind("ERROR!!! :: ", 0) == 0 && logged.find("ERROR!!!", 1) == std::string::npos &&
           logged.find(std::string("\n") + message + "\n") != std::string::npos;
}
