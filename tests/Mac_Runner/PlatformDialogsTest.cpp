// The application shell's side of the platform layer: the open and save
// dialogs over the panels, answered by a response file, the graphics
// driver's strings as a ds_map, and the bundle version from the game's
// options.
#include <gtest/gtest.h>

#include <SDL_opengl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Host/Bundle.h"
#include "Host/Panels.h"
#include "Mac_Runner/Mac_RunnerPlatform.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Runner/LoadGame.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

// The response file is read line by line, so the four dialog calls below must keep the order of
// its lines: open, save, save, open.
TEST(PlatformDialogs, ChosenPathsAreCopiesAndCancelGivesNone)
{
    CTempDir dir;
    // The space in the name checks that the rest of the line is taken as one path.
    const std::string chosen = dir.File("picture one.png");
    const std::string answers = dir.File("answers.txt");
    FILE* file = fopen(answers.c_str(), "w");
    ASSERT_NE(file, nullptr);
    fprintf(file, "open: %s\nsave: cancel\nsave: %s\nopen: cancel\n", chosen.c_str(), chosen.c_str());
    fclose(file);
    CEnvironmentScope variable(kPanelAnswersVariable, answers.c_str());
    // Reset once the variable names the new file, so the panels start from its first line and not
    // from state left by an earlier test.
    Panels_Reset();
    CConsoleStateGuard consoles;
    TErrStreamConsole log;
    DebugConsole = &log;

    char* open = Platform_GetOpenFileName("Images|*.png;*.jpg|All|*.*", "start.png", dir.Path().c_str(), "Pick");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(std::string(open), chosen);
    // The returned path is the caller's own copy and goes back through the memory manager.
    MemoryManager_Free(open);
    // Takes the first "save: cancel" line; null for every argument is accepted.
    EXPECT_EQ(Platform_GetSaveFileName(nullptr, nullptr, nullptr, nullptr), nullptr);
    char* save = Platform_GetSaveFileName("*.sav", "slot.sav", nullptr, "Save");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(std::string(save), chosen);
    MemoryManager_Free(save);
    EXPECT_EQ(Platform_GetOpenFileName("", nullptr, nullptr, nullptr), nullptr);
    // Drops the panels' hold on this file before the variable and the folder go out of scope.
    Panels_Reset();

    const std::string text = log.Text();
    // jpg is the second pattern of "*.png;*.jpg", so finding it shows that the list is split at
    // the semicolon.
    EXPECT_NE(text.find("filter extension=jpg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ZQGetOpenFileName return = " + chosen + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ZQGetSaveFileName return = (null)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ZQGetSaveFileName return = " + chosen + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ZQGetOpenFileName return = (null)\n"), std::string::npos) << text;
}

namespace {

// The map's three texts, in key order; the map is destroyed.
std::vector<std::string> TakeGLInfo(int32_t map)
{
    // Texts are collected in the order of the key list, vendor, renderer, version, which the
    // caller's list of GL names has to match.
    std::vector<std::string> texts;
    const CDS_Map* entries = DS_GetMap(map);
    EXPECT_NE(entries, nullptr);
    // EXPECT_NE does not end the function, so a missing map has to return here before it is
    // dereferenced.
    if (entries == nullptr) return texts;
    EXPECT_EQ(entries->Size(), 3);
    for (const char* key : {"gl_vendor_string", "gl_renderer_string", "gl_version_string"}) {
        const ScriptValue* value = entries->FindValue(key);
        EXPECT_NE(value, nullptr) << key;
        // The placeholder keeps the list at three texts, so a missing key cannot shift the others
        // or pass for an empty text.
        texts.push_back(value != nullptr ? ScriptValue_GetText(value) : "<none>");
    }
    EXPECT_TRUE(DS_MapDestroy(map));
    return texts;
}

} // namespace

TEST(PlatformDialogs, GLInfoMapHoldsTheThreeDriverStrings)
{
    // Without a current context the driver answers nothing: empty texts.
    EXPECT_EQ(TakeGLInfo(Platform_GetGLInfoMap()), std::vector<std::string>(3, ""));

    // Created only after the first check, which needs to run with no context current.
    CTestGLContext context(16, 16);
    ASSERT_TRUE(context.Ok()) << context.Error();
    std::vector<std::string> driver;
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION})
        driver.push_back(reinterpret_cast<const char*>(glGetString(name)));
    const std::vector<std::string> texts = TakeGLInfo(Platform_GetGLInfoMap());
    EXPECT_EQ(texts, driver);
    // Equality alone would also hold if both lists were empty texts, so each is checked for
    // content.
    for (const std::string& text : texts) EXPECT_FALSE(text.empty());
}

// The three options.ini numbers are used together if any of them is nonzero: 0, 0, 7 gives "0.0.7"
// and takes nothing from the constants 5 and 6. With all three zero the constants give "5.6.0",
// and if they are zero too the version is "1.0.0".
TEST(PlatformDialogs, BundleVersionComesFromTheGamesOptions)
{
    const struct {
        int32_t ini[3];       // options.ini's major, minor and build
        int32_t constants[2]; // the game's VersionMajor and VersionMinor
        const char* version;
    } cases[] = {
        {{2, 3, 4}, {5, 6}, "2.3.4"},
        {{0, 0, 7}, {5, 6}, "0.0.7"},
        {{0, 0, 0}, {5, 6}, "5.6.0"},
        {{0, 0, 0}, {0, 0}, "1.0.0"},
    };
    for (const auto& c : cases) {
        // Each case starts from reset options, so only the fields set below differ between rounds.
        Runner_ResetIniOptions();
        IniOptions.majorVersion = c.ini[0];
        IniOptions.minorVersion = c.ini[1];
        IniOptions.buildVersion = c.ini[2];
        Options.versionMajor = c.constants[0];
        Options.versionMinor = c.constants[1];
        Mac_ApplyBundleInfo();
        EXPECT_STREQ(HostBundle_Version(), c.version) << c.version;
    }
    // The options are global, so the last case's values are cleared for the tests that follow.
    Runner_ResetIniOptions();
}
