// The machine-information fragment of the start-up report
// (GetOSSpecificJSON, declared in PlatformLayer.h): facts from uname,
// /proc/cpuinfo and /proc/meminfo, the screens and the OpenGL driver.
#include <SDL.h>
#include <SDL_opengl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Platform/StringBuffer.h"

namespace {

// The longest processor name kept, as the system's own query allows.
constexpr size_t kCpuNameCapacity = 256;

void ReportMissing(const char* source, const char* reason)
{
    DebugConsole->Output("GetOSSpecificJSON:: %s: %s\n", source, reason);
}

// ------------------------------------------------------------ escaping

// The length of the well-formed UTF-8 sequence at `c`, or 0.
size_t Utf8SequenceLength(const unsigned char* c)
{
    // Lead bytes: 2 bytes from 0xC2, 3 from 0xE0, 4 from 0xF0 to 0xF4; each
    // length has a lowest code point below which the form is overlong.
    size_t length;
    uint32_t lowest;
    if (c[0] >= 0xC2 && c[0] <= 0xDF) {
        length = 2;
        lowest = 0x80;
    } else if (c[0] >= 0xE0 && c[0] <= 0xEF) {
        length = 3;
        lowest = 0x800;
    } else if (c[0] >= 0xF0 && c[0] <= 0xF4) {
        length = 4;
        lowest = 0x10000;
    } else {
        return 0;
    }
    uint32_t code = c[0] & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((c[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (c[i] & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code >= lowest && code <= 0x10FFFF && !surrogate ? length : 0;
}

// The text as the inside of a JSON string: quotation marks, backslashes
// and control characters escaped, and every byte that starts no well-formed
// UTF-8 sequence replaced by U+FFFD, so any reader of JSON accepts it.
std::string JsonEscaped(const char* text)
{
    std::string out;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    while (*c != 0) {
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += char(*c++);
        } else if (*c < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", unsigned(*c++));
            out += escape;
        } else if (*c < 0x80) {
            out += char(*c++);
        } else if (size_t length = Utf8SequenceLength(c); length > 0) {
            out.append(reinterpret_cast<const char*>(c), length);
            c += length;
        } else {
            out += "\\ufffd";
            ++c;
        }
    }
    return out;
}

void AppendPair(StringBuffer* json, const char* key, const char* value)
{
    StringBuffer_AppendFormat(json, "\"%s\":\"%s\",", key, JsonEscaped(value).c_str());
}

// ------------------------------------------------------------ /proc

// The value of a "key<tab>: value" line of the /proc files, or null when
// the line is not about `key`.
const char* ProcValue(const char* line, const char* key)
{
    const size_t length = strlen(key);
    if (strncmp(line, key, length) != 0) return nullptr;
    const char* c = line + length;
    while (*c == ' ' || *c == '\t') ++c;
    if (*c != ':') return nullptr;
    ++c;
    while (*c == ' ' || *c == '\t') ++c;
    return c;
}

struct SCpuFacts {
    std::string name;
    int32_t physical = 0;
    int32_t logical = 0;
};

// The processor's name, and the number of cores (distinct pairs of
// package and core) and of logical processors. A system that does not
// name cores counts each logical processor as one.
void ReadCpuFacts(SCpuFacts* facts)
{
    FILE* file = fopen("/proc/cpuinfo", "r");
    if (file == nullptr) {
        ReportMissing("/proc/cpuinfo", strerror(errno));
        return;
    }
    std::set<std::pair<std::string, std::string>> cores;
    std::string package;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t read;
    while ((read = getline(&line, &capacity, file)) > 0) {
        line[strcspn(line, "\n")] = '\0';
        const char* value;
        if (ProcValue(line, "processor") != nullptr) ++facts->logical;
        else if ((value = ProcValue(line, "model name")) != nullptr && facts->name.empty())
            facts->name.assign(value, strnlen(value, kCpuNameCapacity - 1));
        else if ((value = ProcValue(line, "physical id")) != nullptr) package = value;
        else if ((value = ProcValue(line, "core id")) != nullptr) cores.emplace(package, value);
    }
    free(line);
    fclose(file);
    if (facts->name.empty()) ReportMissing("/proc/cpuinfo model name", "not given");
    if (facts->logical == 0) facts->logical = int32_t(sysconf(_SC_NPROCESSORS_ONLN));
    facts->physical = cores.empty() ? facts->logical : int32_t(cores.size());
}

// The physical memory in bytes ("MemTotal", given in kB), or 0.
unsigned long long ReadMemoryBytes()
{
    FILE* file = fopen("/proc/meminfo", "r");
    if (file == nullptr) {
        ReportMissing("/proc/meminfo", strerror(errno));
        return 0;
    }
    unsigned long long kilobytes = 0;
    bool found = false;
    char line[256];
    while (!found && fgets(line, sizeof line, file) != nullptr) {
        const char* value = ProcValue(line, "MemTotal");
        found = value != nullptr && sscanf(value, "%llu", &kilobytes) == 1;
    }
    fclose(file);
    if (!found) ReportMissing("/proc/meminfo MemTotal", "not given");
    return kilobytes * 1024;
}

// ------------------------------------------------------------ graphics

void AppendGLString(StringBuffer* json, const char* key, GLenum name)
{
    const GLubyte* text = glGetString(name);
    if (text != nullptr) AppendPair(json, key, reinterpret_cast<const char*>(text));
}

}  // namespace

char* GetOSSpecificJSON()
{
    StringBuffer json;
    AppendPair(&json, "bID", Platform_GetBundleIdentifier());
    AppendPair(&json, "bVer", Platform_GetBundleVersion());

    SCpuFacts cpu;
    ReadCpuFacts(&cpu);
    AppendPair(&json, "cpu", cpu.name.c_str());
    StringBuffer_AppendFormat(&json, "\"cpuN\":\"%d,%d\",", cpu.physical, cpu.logical);
    StringBuffer_AppendFormat(&json, "\"phyM\":\"0x%016llx\",", ReadMemoryBytes());

    utsname names;
    if (uname(&names) != 0) {
        ReportMissing("uname", strerror(errno));
        names.machine[0] = '\0';
    }
    AppendPair(&json, "w64", names.machine);

    char* screens = Platform_GetScreenDescription();
    if (screens != nullptr) AppendPair(&json, "mon", screens);
    MemoryManager_Free(screens);

    // Without a current context the driver has nothing to answer.
    if (SDL_GL_GetCurrentContext() != nullptr) {
        AppendGLString(&json, "glV", GL_VENDOR);
        AppendGLString(&json, "glR", GL_RENDERER);
        AppendGLString(&json, "glVer", GL_VERSION);
    }

    const size_t size = size_t(json.length) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, false));
    if (copy != nullptr) memcpy(copy, json.Text(), size);
    return copy;
}
