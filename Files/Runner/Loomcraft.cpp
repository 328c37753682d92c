#include "Runner/Loomcraft.h"

#include <cstring>

#include "Base/Console.h"
#include "Platform/MemoryManager.h"

namespace {

char s_token[kRunnerTokenBufferSize];
// Memory-manager copies of the tokens read since the last parse began.
char* s_tokens[kRunnerMaxTokens];
int32_t s_tokenCount = 0;

// Bytes compare as signed 8-bit values, so each byte of a non-ASCII UTF-8
// character separates tokens just as a blank does.
bool IsSeparator(char c)
{
    return static_cast<signed char>(c) < 33;
}

char* CopyToken()
{
    size_t size = strlen(s_token) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy != nullptr) memcpy(copy, s_token, size);
    return copy;
}

void KeepToken()
{
    if (s_tokenCount >= kRunnerMaxTokens) return;
    char* copy = CopyToken();
    if (copy != nullptr) s_tokens[s_tokenCount++] = copy;
}

void ClearTokens()
{
    for (int32_t i = 0; i < s_tokenCount; ++i) MemoryManager_Free(s_tokens[i]);
    s_tokenCount = 0;
}

// Reads the option's value token and stores a copy of it in `slot`.
int32_t ReadFileName(int32_t position, const char* text, char** slot)
{
    position = Runner_NextToken(position, text);
    MemoryManager_Free(*slot);
    *slot = CopyToken();
    return position;
}

// ------------------------------------------------------------- options ---
// Each handler gets the position after the option's own token and answers
// the position after the values it read.

typedef int32_t (*OptionHandler)(int32_t position, const char* text);

struct SCommandLineOption {
    const char* name;
    OptionHandler apply;
};

int32_t ApplyOutput(int32_t position, const char* text)
{
    Console_OutputLog = true;
    return ReadFileName(position, text, &Console_OutputLogFile);
}

int32_t ApplyDebugOutput(int32_t position, const char* text)
{
    Console_ShowSilentText();
    Console_DebugOutputLog = true;
    return ReadFileName(position, text, &Console_DebugOutputLogFile);
}

int32_t ApplyHeadless(int32_t position, const char*)
{
    Console_Headless = true;
    return position;
}

// Tested in this order; names compare exactly and case-sensitively.
const SCommandLineOption kOptions[] = {
    {"-output", ApplyOutput},
    {"-debugoutput", ApplyDebugOutput},
    {"-headless", ApplyHeadless},
};

const SCommandLineOption* FindOption(const char* token)
{
    for (const SCommandLineOption& option : kOptions) {
        if (strcmp(option.name, token) == 0) return &option;
    }
    return nullptr;
}

}  // namespace

int32_t Runner_NextToken(int32_t position, const char* text)
{
    s_token[0] = '\0';
    if (text == nullptr || position < 0 || size_t(position) >= strlen(text)) return position;
    while (text[position] != '\0' && IsSeparator(text[position])) ++position;
    if (text[position] == '\0') return position;

    int32_t length = 0;
    bool quoted = false;
    for (; text[position] != '\0'; ++position) {
        char c = text[position];
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && IsSeparator(c)) {
            break;
        } else if (length < kRunnerTokenBufferSize - 1) {
            s_token[length++] = c;
        }
    }
    s_token[length] = '\0';
    KeepToken();
    return position;
}

const char* Runner_Token()
{
    return s_token;
}

void Runner_ParseCommandLine(const char* text)
{
    if (text == nullptr) return;
    ClearTokens();
    int32_t position = 0;
    while (text[position] != '\0') {
        position = Runner_NextToken(position, text);
        const SCommandLineOption* option = FindOption(s_token);
        if (option != nullptr) position = option->apply(position, text);
    }
}

int32_t Runner_ParameterCount()
{
    return s_tokenCount;
}

const char* Runner_ParameterString(int32_t index)
{
    return index >= 0 && index < s_tokenCount ? s_tokens[index] : nullptr;
}
