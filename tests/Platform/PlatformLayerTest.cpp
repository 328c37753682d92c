// The platform layer's facts and texts: the machine-information fragment
// read back by Python's json against /proc and uname, the system version
// packing, the locale table, dialog filters and trimming.
#include <gtest/gtest.h>

#include <SDL_opengl.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Function/Variable_Global.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Variable/Variable_BuiltIn.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

// The fragment placed inside an object the way the start-up report places
// it (more pairs follow its final comma), then read by Python's json and
// compared with what the script itself reads from /proc and uname.
const char* const kMachineOracle = R"PY(
import json, os, sys
data = open(sys.argv[1], 'rb').read().decode('utf-8', errors='replace')
bundle_id, bundle_version, fragment = data.split('\n', 2)
facts = json.loads('{' + fragment + '"end":""}')
problems = []
def check(key, expected):
    if facts.get(key) != expected:
        problems.append('%s: %r, expected %r' % (key, facts.get(key), expected))
check('bID', bundle_id)
check('bVer', bundle_version)
name, logical, cores, package = '', 0, set(), ''
for line in open('/proc/cpuinfo'):
    key, _, value = line.partition(':')
    key, value = key.strip(), value.strip()
    if key == 'processor': logical += 1
    elif key == 'model name' and not name: name = value
    elif key == 'physical id': package = value
    elif key == 'core id': cores.add((package, value))
if logical == 0: logical = os.cpu_count()
check('cpu', name)
check('cpuN', '%d,%d' % (len(cores) or logical, logical))
for line in open('/proc/meminfo'):
    if line.startswith('MemTotal:'):
        check('phyM', '0x%016x' % (int(line.split()[1]) * 1024))
check('w64', os.uname().machine)
if 'mon' not in facts: problems.append('no mon')
print('\n'.join(problems) if problems else 'ok')
)PY";

} // namespace

TEST(PlatformLayer, MachineFragmentIsJsonThatMatchesTheSystem)
{
    // A bundle identifier and version with characters JSON must escape, and
    // a byte that is no UTF-8 (read back as U+FFFD).
    const std::string oldBundle = Platform_GetBundleIdentifier();
    ASSERT_TRUE(Platform_SetBundleIdentifier("org.zq.\"quoted\"\ttab"));
    ASSERT_TRUE(Platform_SetBundleVersion("2.5.7 \\ \xC3\xA9 \xFF"));
    char* fragment = GetOSSpecificJSON();
    ASSERT_NE(fragment, nullptr);
    const std::string input = std::string(Platform_GetBundleIdentifier()) + "\n" + Platform_GetBundleVersion() + "\n" +
                              fragment;
    MemoryManager_Free(fragment);
    EXPECT_TRUE(Platform_SetBundleIdentifier(oldBundle.c_str()));

    std::string verdict;
    ASSERT_TRUE(Oracle_RunPython(kMachineOracle, input, &verdict)) << verdict;
    EXPECT_EQ(verdict, "ok\n") << input;
    // A fragment: pairs each followed by a comma, no braces of its own.
    EXPECT_EQ(input.back(), ',');
}

TEST(PlatformLayer, MachineFragmentNamesTheDriverOnlyWithAContext)
{
    const auto fragment = []() {
        char* text = GetOSSpecificJSON();
        std::string copy = text != nullptr ? text : "";
        MemoryManager_Free(text);
        return copy;
    };
    EXPECT_EQ(fragment().find("\"glV\""), std::string::npos);

    CTestGLContext context(16, 16);
    ASSERT_TRUE(context.Ok()) << context.Error();
    const std::string text = fragment();
    const struct {
        const char* key;
        GLenum name;
    } strings[] = {{"glV", GL_VENDOR}, {"glR", GL_RENDERER}, {"glVer", GL_VERSION}};
    for (const auto& s : strings) {
        const std::string pair = std::string("\"") + s.key + "\":\"" +
                                 reinterpret_cast<const char*>(glGetString(s.name)) + "\",";
        EXPECT_NE(text.find(pair), std::string::npos) << pair << "\n" << text;
    }
}

TEST(PlatformLayer, OSVersionPacksMajorMinorAndPatch)
{
    const struct {
        const char* release;
        int32_t version;
    } cases[] = {
        {"10.13.6", (10 << 24) + (13 << 12) + 6},
        {"6.1.0-18-amd64", (6 << 24) + (1 << 12)},
        {"5.15.153.1-microsoft-standard-WSL2", (5 << 24) + (15 << 12) + 153},
        {"4.19", (4 << 24) + (19 << 12)},
        {"3", 3 << 24},
        // Minor and patch keep only their 12 bits.
        {"1.4097.4097", (1 << 24) + (1 << 12) + 1},
        {"", 0},
        {"rc1", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Platform_OSVersionFromRelease(c.release), c.version) << (c.release ? c.release : "null");

    // The built-in variable reads this machine's version, packed from the
    // release Python's os.uname reports.
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython("import os, re\n"
                                 "parts = [int(p) for p in re.match(r'\\d+(?:\\.\\d+){0,2}', "
                                 "os.uname().release).group(0).split('.')] + [0, 0]\n"
                                 "print((parts[0] << 24) + ((parts[1] << 12) & 0xFFF000) + (parts[2] & 0xFFF))\n",
                                 "", &expected))
        << expected;
    Variable_BuiltIn_Init();
    const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("os_version"));
    ASSERT_NE(entry, nullptr);
    ScriptValue value;
    ASSERT_TRUE(entry->getter(nullptr, 0, &value));
    EXPECT_EQ(std::to_string(int64_t(value.real)) + "\n", expected);
    EXPECT_EQ(Platform_GetOSVersion(), int32_t(value.real));
    Variable_BuiltIn_Free();
}

TEST(PlatformLayer, LanguageAndRegionComeFromTheFirstLocaleSetting)
{
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
        const char* region;
    } cases[] = {
        {nullptr, nullptr, "en_GB.UTF-8", "en", "GB"},
        {nullptr, nullptr, "de_DE@euro", "de", "DE"},
        {nullptr, nullptr, "pt_BR", "pt", "BR"},
        {nullptr, nullptr, "fr", "fr", ""},
        {nullptr, nullptr, "es_419.UTF-8", "es", "419"},
        {nullptr, nullptr, "fil_PH.UTF-8", "fi", "PH"},
        {nullptr, nullptr, "C", "en", ""},
        {nullptr, nullptr, "C.UTF-8", "en", ""},
        {nullptr, nullptr, "POSIX", "en", ""},
        {nullptr, nullptr, nullptr, "en", ""},
        {nullptr, nullptr, "en_toolong", "en", ""},
        {nullptr, nullptr, "en_U$", "en", ""},
        // LC_ALL before LC_MESSAGES before LANG; an empty one is passed over.
        {"ja_JP.UTF-8", "de_AT", "fr_FR", "ja", "JP"},
        {nullptr, "de_AT", "fr_FR", "de", "AT"},
        {"", "", "it_CH", "it", "CH"},
    };
    for (const auto& c : cases) {
        CEnvironmentScope all("LC_ALL", c.all);
        CEnvironmentScope messages("LC_MESSAGES", c.messages);
        CEnvironmentScope lang("LANG", c.lang);
        Platform_ResetLayer();
        const std::string label = std::string(c.all ? c.all : "-") + " " + (c.messages ? c.messages : "-") + " " +
                                  (c.lang ? c.lang : "-");
        EXPECT_STREQ(Platform_GetLanguage(), c.language) << label;
        EXPECT_STREQ(Platform_GetRegion(), c.region) << label;
    }

    // Kept once read: a later change of the environment is not seen until
    // the reset.
    CEnvironmentScope all("LC_ALL", "sv_SE");
    Platform_ResetLayer();
    EXPECT_STREQ(Platform_GetRegion(), "SE");
    all.Set("nb_NO");
    EXPECT_STREQ(Platform_GetLanguage(), "sv");
    EXPECT_STREQ(Platform_GetRegion(), "SE");
    Platform_ResetLayer();
    EXPECT_STREQ(Platform_GetLanguage(), "nb");
}

TEST(PlatformLayer, FileFiltersGiveTheirPatternsExtensions)
{
    const struct {
        const char* filter;
        std::vector<std::string> extensions;
    } cases[] = {
        // "*.*" becomes "*" once "*." is removed.
        {"Images|*.png;*.jpg|All|*.*", {"png", "jpg", "*"}},
        {"Text files|*.txt", {"txt"}},
        {"*.ini", {"ini"}},
        {"*.png;*.gif", {"png", "gif"}},
        {"*", {}},
        {"*.", {}},
        {"*.*", {}},
        {".*", {}},
        // A final name without its pattern is ignored.
        {"Saves|*.sav|Backups", {"sav"}},
        {"", {}},
        {nullptr, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> extensions = {"left over"};
        Platform_ParseFileFilter(c.filter, &extensions);
        EXPECT_EQ(extensions, c.extensions) << (c.filter ? c.filter : "null");
    }

    // The log: the rule, the original, each extension, the rule; a missing
    // filter is warned about.
    CConsoleStateGuard consoles;
    TErrStreamConsole log;
    DebugConsole = &log;
    std::vector<std::string> extensions;
    Platform_ParseFileFilter("Images|*.png;*.jpg", &extensions);
    Platform_ParseFileFilter("", &extensions);
    const std::string rule(31, '-');
    EXPECT_EQ(std::string(log.Text()), rule + "\nfilters - original Images|*.png;*.jpg\nfilter extension=png\n"
                                              "filter extension=jpg\n" +
                                           rule + "\n" + rule + "\nfilters - original \n" +
                                           "WARNING: No file filters found ''\n" + rule + "\n");
}

TEST(PlatformLayer, TrimCopyDropsBytesBelow33ReadAsSigned)
{
    const struct {
        const char* text;
        const char* trimmed;
    } cases[] = {
        {"  name\t\r\n", "name"},
        {"a b", "a b"},
        // Every byte from 128 up counts as a blank at either end.
        {"\xC3\xA9name\xA0", "name"},
        {"na\xC3\xA9me", "na\xC3\xA9me"},
        {"\x7F" "x\x7F", "\x7F" "x\x7F"},
        {" \x01\x80\xFF ", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // The slot's old text is freed (the leak checker would see it).
        char* slot = static_cast<char*>(MemoryManager_Alloc(8, __FILE__, __LINE__, true));
        ASSERT_TRUE(String_TrimCopy(&slot, c.text));
        ASSERT_NE(slot, nullptr);
        EXPECT_STREQ(slot, c.trimmed) << (c.text ? c.text : "null");
        MemoryManager_Free(slot);
    }
    // The text may be the slot's own.
    char* slot = nullptr;
    ASSERT_TRUE(String_TrimCopy(&slot, "  self  "));
    ASSERT_TRUE(String_TrimCopy(&slot, slot));
    EXPECT_STREQ(slot, "self");
    MemoryManager_Free(slot);
}

TEST(PlatformLayer, BundleVersionAndUserName)
{
    EXPECT_STREQ(Platform_GetBundleVersion(), "1.0.0");
    EXPECT_TRUE(Platform_SetBundleVersion("3.2.1"));
    EXPECT_FALSE(Platform_SetBundleVersion(std::string(kPlatformBundleVersionCapacity, '9').c_str()));
    EXPECT_FALSE(Platform_SetBundleVersion(nullptr));
    EXPECT_STREQ(Platform_GetBundleVersion(), "3.2.1");
    Platform_ResetLayer();
    EXPECT_STREQ(Platform_GetBundleVersion(), "1.0.0");
    EXPECT_STREQ(Platform_GetUserName(), "player");
}
