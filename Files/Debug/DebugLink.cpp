#include "Debug/DebugLink.h"

#include <cstring>

#include "Platform/MemoryManager.h"

namespace {

// Set by the connection events of the debugger server, which this runner
// never creates.
bool s_connected = false;

// Zero-terminated; s_outputLength is its strlen.
char* s_output = nullptr;
int32_t s_outputLength = 0;

}  // namespace

bool Debug_IsConnected()
{
    return s_connected;
}

void Debug_AppendOutput(const char* text)
{
    if (text == nullptr) return;
    size_t length = strlen(text);
    if (size_t(s_outputLength) + length > size_t(kDebugOutputSize - 2)) return;
    if (s_output == nullptr) {
        s_output = static_cast<char*>(MemoryManager_Alloc(kDebugOutputSize, __FILE__, __LINE__, true));
        if (s_output == nullptr) return;
    }
    memcpy(s_output + s_outputLength, text, length + 1);
    s_outputLength += int32_t(length);
}

void Debug_AddTag(int32_t, const char*, ...) {}
