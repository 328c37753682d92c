/*
 * Answers identifier, version and locale questions from the platform layer, which also keeps the
 * version set here. Information values live only in memory, in one map that the lookup, set and
 * reset functions share.
 */
#include "Host/Bundle.h"

#include <cstdio>
#include <map>
#include <string>

#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"

namespace {

// Built on the first call, so a caller that runs during static initialisation still finds a
// constructed map.
std::map<std::string, std::string>& InfoValues()
{
    static std::map<std::string, std::string> values;
    return values;
}

}  // namespace

const char* HostBundle_Identifier() { return Platform_GetBundleIdentifier(); }

const char* HostBundle_Version() { return Platform_GetBundleVersion(); }

bool HostBundle_SetVersion(int32_t major, int32_t minor, int32_t build)
{
    if (major < 0 || minor < 0 || build < 0) return false;
    char text[kPlatformBundleVersionCapacity];
    snprintf(text, sizeof text, "%d.%d.%d", major, minor, build);
    return Platform_SetBundleVersion(text);
}

void HostBundle_LocaleIdentifier(char out[kHostBundleLocaleCapacity])
{
    const char* region = Platform_GetRegion();
    snprintf(out, kHostBundleLocaleCapacity, "%s%s%s", Platform_GetLanguage(), region[0] != '\0' ? "_" : "", region);
}

const char* HostBundle_InfoValue(const char* key)
{
    const auto found = key != nullptr ? InfoValues().find(key) : InfoValues().end();
    // The text belongs to the map: the pointer holds until this key is set again or removed, or
    // the keys are reset.
    return found != InfoValues().end() ? found->second.c_str() : nullptr;
}

void HostBundle_SetInfoValue(const char* key, const char* value)
{
    if (key == nullptr) return;
    if (value != nullptr)
        InfoValues()[key] = value;
    else
        InfoValues().erase(key);
}

void HostBundle_ResetInfo()
{
    InfoValues().clear();
}
