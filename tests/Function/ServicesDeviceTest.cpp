// The operating-system, device and display built-ins: the info map against
// the driver and a Python digest of the machine's identity, the GUI space
// and the window-to-GUI conversion against a Python model of the two
// matrices in a letterboxed game, the view size the game's view stores,
// and the fixed answers of this platform.
#include <gtest/gtest.h>

#include <SDL_opengl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Function/Services_Builtins.h"
#include "Function/Services_Device.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Host/Window.h"
#include "Mac_Runner/ZQGLView.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Room/Room_Draw.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/EngineHarness.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/Scopes.h"

namespace {

using TBuiltin = void (*)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*);

// A built-in called directly; the result starts as `start`, so a result
// the built-in leaves alone can be seen.
ScriptValue Call(TBuiltin builtin, std::vector<double> reals = {}, double start = 0.0)
{
    std::vector<ScriptValue> args;
    for (double value : reals) args.push_back(ScriptValue::FromReal(value));
    ScriptValue result = ScriptValue::FromReal(start);
    builtin(&result, nullptr, nullptr, int32_t(args.size()), args.data());
    return result;
}

std::string Text(const ScriptValue& value)
{
    const char* text = ScriptValue_GetText(&value);
    return text != nullptr ? text : "<not a text>";
}

// What the device identity hashes: the default interface's address, else
// the machine id's first line, else nothing.
std::string IdentitySource()
{
    char address[18];
    if (UDID_MacAddressForInterface(nullptr, address)) return address;
    std::string id = ReadWholeFile("/etc/machine-id");
    return id.substr(0, id.find_first_of("\r\n"));
}

class ServicesDevice : public testing::Test {
protected:
    void TearDown() override
    {
        Room_ResetGUI();
        KeepAspectRatioFlag = false;
        Services_DeviceReset();
    }
};

} // namespace

TEST_F(ServicesDevice, InfoMapHoldsTheDriverStringsAndTheDigestOfTheIdentity)
{
    CTestGLContext context(16, 16);
    ASSERT_TRUE(context.Ok()) << context.Error();
    std::string expectedId;
    ASSERT_TRUE(Oracle_RunPython("import sys, hashlib\n"
                                 "print(hashlib.sha1(open(sys.argv[1], 'rb').read()).hexdigest(), end='')\n",
                                 IdentitySource(), &expectedId))
        << expectedId;

    const ScriptValue index = Call(F_OsGetInfo);
    const CDS_Map* map = DS_GetMap(int32_t(index.real));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 4);
    const struct {
        const char* key;
        GLenum name;
    } strings[] = {
        {"gl_vendor_string", GL_VENDOR}, {"gl_renderer_string", GL_RENDERER}, {"gl_version_string", GL_VERSION}};
    for (const auto& s : strings) {
        const ScriptValue* value = map->FindValue(s.key);
        ASSERT_NE(value, nullptr) << s.key;
        EXPECT_STREQ(ScriptValue_GetText(value), reinterpret_cast<const char*>(glGetString(s.name))) << s.key;
    }
    const ScriptValue* udid = map->FindValue("udid");
    ASSERT_NE(udid, nullptr);
    EXPECT_EQ(std::string(ScriptValue_GetText(udid)), expectedId);
    EXPECT_EQ(expectedId.size(), 40u);
    EXPECT_TRUE(DS_MapDestroy(int32_t(index.real)));

    // The identifier handed to other modules is the caller's own copy.
    char* id = nullptr;
    OS_GetDeviceIdentifier(&id);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::string(id), expectedId);
    MemoryManager_Free(id);
}

// A 320 x 480 game in a 640 x 480 window that keeps the aspect ratio: the
// surface sits between bars of 160. Each case changes the GUI settings
// while the GUI events draw and converts the pointer there, so the matrix
// is the one recomputed at once; the answers are checked against the
// window-to-GUI matrix worked out in single precision by Python from the
// view size, the surface's size and the letterbox the window reports.
TEST_F(ServicesDevice, PointerToGUIFollowsTheMatricesOfEachGUISetting)
{
    struct SCase {
        TBuiltin setter;
        std::vector<double> args;
        int32_t x, y;
    };
    const std::vector<SCase> cases = {
        {F_DisplaySetGuiSize, {-1, -1}, 300, 200},
        {F_DisplaySetGuiSize, {-1, -1}, 160, 0},
        {F_DisplaySetGuiSize, {640, 240}, 400, 300},
        {F_DisplaySetGuiSize, {100, 300}, 333, 77},
        {F_DisplaySetGuiMaximise, {}, 123, 45},
        {F_DisplaySetGuiMaximise, {2, 0.5}, 250, 101},
        {F_DisplaySetGuiMaximise, {2, 0.5, 30, -20}, 250, 101},
    };
    struct SSeen {
        const SCase* apply = nullptr;
        double raw[2] = {};
        double gui[2] = {};
    } seen;
    SHarnessGame game;
    game.objects = {{"obj_gui",
                     {{EVENT_CREATE, 0, [](CInstance*, CInstance*) { KeepAspectRatioFlag = true; }},
                      {EVENT_DRAW, 64, [&seen](CInstance*, CInstance*) {
                           if (seen.apply != nullptr) Call(seen.apply->setter, seen.apply->args);
                           seen.apply = nullptr;
                           seen.raw[0] = Call(F_DeviceMouseRawX, {0}).real;
                           seen.raw[1] = Call(F_DeviceMouseRawY, {0}).real;
                           seen.gui[0] = Call(F_DeviceMouseXToGui, {0}).real;
                           seen.gui[1] = Call(F_DeviceMouseYToGui, {0}).real;
                       }}}}};
    SHarnessRoom room = HarnessRoom("room", {HarnessPlaced(0, 100001)});
    room.width = 320;
    game.rooms = {room};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    int32_t box[4];
    Window_GetLetterbox(&box[0], &box[1], &box[2], &box[3]);
    ASSERT_GT(box[0], 0) << "the letterbox should leave bars";

    // One line a case: view, surface, letterbox, settings after the call
    // (GUI size, maximise, scales, offsets with 2147483648 unset), point.
    std::string input;
    std::vector<double> answers;
    for (const SCase& c : cases) {
        seen.apply = &c;
        harness.MouseMove(c.x, c.y);
        harness.Step(1);
        EXPECT_EQ(seen.raw[0], c.x);
        EXPECT_EQ(seen.raw[1], c.y);
        char line[400];
        snprintf(line, sizeof line, "%d %d %d %d %d %d %d %d %d %d %d %.17g %.17g %.17g %.17g %d %d\n",
                 Window_GetWidth(), Window_GetHeight(), ApplicationSurface.width, ApplicationSurface.height, box[0],
                 box[1], box[2], box[3], GUIWidth, GUIHeight, int(GUIMaximise), double(GUIScaleX),
                 double(GUIScaleY), double(GUIOffsetX), double(GUIOffsetY), c.x, c.y);
        input += line;
        answers.push_back(seen.gui[0]);
        answers.push_back(seen.gui[1]);
    }
    const char* model =
        "import sys, struct, math\n"
        "f = lambda v: struct.unpack('f', struct.pack('f', v))[0]\n"
        "for line in open(sys.argv[1]).read().split('\\n'):\n"
        "    if not line: continue\n"
        "    vw, vh, sw, sh, l, t, r, b, gw, gh, mx = map(int, line.split()[:11])\n"
        "    sx, sy, ox, oy = map(float, line.split()[11:15])\n"
        "    x, y = map(int, line.split()[15:])\n"
        "    unset = 2147483648.0\n"
        "    if mx:\n"
        "        ox = (0.0 if ox == unset else ox) - math.floor(vw * 0.5)\n"
        "        oy = (0.0 if oy == unset else oy) - math.floor(vh * 0.5)\n"
        "    else:\n"
        "        w, h = (gw, gh) if gw >= 0 else (sw, sh)\n"
        "        sx, sy = f(f(r - l) / w), f(f(b - t) / h)\n"
        "        ox, oy = -math.floor((r - l) * 0.5), -math.floor((b - t) * 0.5)\n"
        "    n0, n5 = f(1 / sx), f(1 / sy)\n"
        "    n12, n13 = f(-(vw * 0.5 + ox) / sx), f(-(vh * 0.5 + oy) / sy)\n"
        "    print(math.floor(f(f(n0 * x) + n12)), math.floor(f(f(n5 * y) + n13)))\n";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(model, input, &expected)) << expected;
    std::string got;
    for (size_t i = 0; i < answers.size(); i += 2)
        got += std::to_string(int64_t(answers[i])) + " " + std::to_string(int64_t(answers[i + 1])) + "\n";
    EXPECT_EQ(got, expected) << input;
    // The letterbox's left edge is GUI 0 while the GUI size is unset.
    EXPECT_EQ(answers[2], 0.0);

    // Outside the GUI pass a new setting waits for the next pass.
    const double before = Call(F_DeviceMouseXToGui, {0}).real;
    Call(F_DisplaySetGuiSize, {640, 240});
    EXPECT_EQ(Call(F_DeviceMouseXToGui, {0}).real, before);
    harness.Step(1);
    EXPECT_EQ(seen.gui[0], 2.0 * (cases.back().x - box[0]));

    // The button built-ins take the device first, then the button.
    harness.MouseDown(EHarnessButton::kLeft);
    harness.Step(1);
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0, 1}).real, 1.0);
    EXPECT_EQ(Call(F_DeviceMouseCheckButtonPressed, {0, 1}).real, 1.0);
    EXPECT_EQ(Call(F_DeviceMouseCheckButton, {0, 2}).real, 0.0);
    harness.MouseUp(EHarnessButton::kLeft);
    harness.Step(1);
    EXPECT_EQ(Call(F_DeviceMouseCheckButtonReleased, {0, 1}).real, 1.0);
    harness.Stop();
}

TEST_F(ServicesDevice, GUISizeSettingsAndTheirUnsetMarkers)
{
    Display_SetViewSize(800, 600);
    EXPECT_EQ(Call(F_DisplaySetGuiSize, {320, 200}, 7).real, 0.0);
    EXPECT_EQ(Call(F_DisplayGetGuiWidth).real, 320.0);
    EXPECT_EQ(Call(F_DisplayGetGuiHeight).real, 200.0);
    EXPECT_FALSE(GUIMaximise);

    // No argument: scales 1, offsets unset (counted 0), GUI size unset;
    // the result is left as it was.
    EXPECT_EQ(Call(F_DisplaySetGuiMaximise, {}, 7).real, 7.0);
    EXPECT_TRUE(GUIMaximise);
    EXPECT_EQ(GUIScaleX, 1.0f);
    EXPECT_EQ(GUIScaleY, 1.0f);
    EXPECT_EQ(GUIOffsetX, kGUIOffsetUnset);
    EXPECT_EQ(GUIOffsetY, kGUIOffsetUnset);
    EXPECT_EQ(Call(F_DisplayGetGuiWidth).real, 800.0);
    EXPECT_EQ(Call(F_DisplayGetGuiHeight).real, 600.0);

    // Three of four: the y offset stays unset.
    Call(F_DisplaySetGuiMaximise, {1.5, 2.5, -4});
    EXPECT_EQ(GUIScaleX, 1.5f);
    EXPECT_EQ(GUIScaleY, 2.5f);
    EXPECT_EQ(GUIOffsetX, -4.0f);
    EXPECT_EQ(GUIOffsetY, kGUIOffsetUnset);

    // A size clears maximise and its placement; -1 by -1 is the view again.
    Call(F_DisplaySetGuiSize, {640, 480});
    EXPECT_FALSE(GUIMaximise);
    EXPECT_EQ(GUIScaleX, 1.0f);
    EXPECT_EQ(GUIOffsetX, kGUIOffsetUnset);
    Call(F_DisplaySetGuiSize, {-1, -1});
    EXPECT_EQ(Call(F_DisplayGetGuiWidth).real, 800.0);
    EXPECT_EQ(Call(F_DisplayGetGuiHeight).real, 600.0);
}

// 1024 by 768 until the view's first render start, then the drawable's
// size at every start; a view without size keeps the last.
TEST_F(ServicesDevice, ViewSizeIsStoredAtEveryRenderStart)
{
    EXPECT_EQ(Display_GetViewWidth(), 1024.0);
    EXPECT_EQ(Display_GetViewHeight(), 768.0);
    Display_SetViewSize(0, 300);
    EXPECT_EQ(Display_GetViewWidth(), 1024.0);
    ASSERT_TRUE(HostWindow_InitVideo(false));
    {
        CHostWindow window;
        ASSERT_TRUE(window.Create("view", 64, 48));
        ZQGLView view;
        ASSERT_TRUE(view.prepareGL(window.Handle()));
        view.beginRender(false);
        view.endRender(64, 48, false);
        EXPECT_EQ(Display_GetViewWidth(), 64.0);
        EXPECT_EQ(Display_GetViewHeight(), 48.0);
        EXPECT_EQ(Call(F_DisplayGetGuiWidth).real, 64.0);
    }
    HostWindow_QuitVideo();
    Services_DeviceReset();
    EXPECT_EQ(Display_GetViewWidth(), 1024.0);
}

// Devices outside 0 to 9: raw positions 0, GUI conversions untouched.
TEST_F(ServicesDevice, PointerDevicesOutsideZeroToNine)
{
    for (double device : {10.0, -1.0}) {
        EXPECT_EQ(Call(F_DeviceMouseRawX, {device}, 5).real, 0.0);
        EXPECT_EQ(Call(F_DeviceMouseRawY, {device}, 5).real, 0.0);
        EXPECT_EQ(Call(F_DeviceMouseXToGui, {device}, 12345).real, 12345.0);
        EXPECT_EQ(Call(F_DeviceMouseYToGui, {device}, 12345).real, 12345.0);
        EXPECT_EQ(Call(F_DeviceMouseX, {device}, 5).real, 0.0);
        EXPECT_EQ(Call(F_DeviceMouseCheckButton, {device, 1}, 5).real, 0.0);
    }
    EXPECT_EQ(Device_GetRawMouseX(10), 0);
    EXPECT_EQ(Device_GetRawMouseY(-1), 0);
}

// The answers that are fixed on this platform.
TEST_F(ServicesDevice, FixedAnswersOfThisPlatform)
{
    const struct {
        const char* name;
        TBuiltin builtin;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"device_get_tilt_x", F_DeviceGetTiltX, {}, 0},
        {"device_get_tilt_y", F_DeviceGetTiltY, {}, 0},
        {"device_get_tilt_z", F_DeviceGetTiltZ, {}, 0},
        {"device_is_keypad_open", F_DeviceIsKeypadOpen, {}, 0},
        {"Ruvo_GetPlatform", F_GetPlatform, {}, 1},
        {"Ruvo_GetDevice", F_GetDevice, {}, -1},
        {"Ruvo_GetCPUDetails", F_GetCPUDetails, {}, 0},
        {"os_request_permission", F_OsRequestPermission, {1}, 0},
        {"os_check_permission", F_OsCheckPermission, {1}, 0},
        {"os_lock_orientation 1", F_OsLockOrientation, {1}, 0},
        {"os_lock_orientation 0", F_OsLockOrientation, {0}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Call(c.builtin, c.args, 9).real, c.expected) << c.name;
    EXPECT_EQ(Call(F_OsPowersaveEnable, {1}, 9).real, 9.0);
    EXPECT_EQ(Platform_GetOSType(), 1.0);
    EXPECT_EQ(Platform_GetOrientation(), 0);
    EXPECT_EQ(Platform_OSVersionFromRelease("10.9.5"), 10 * 16777216 + 9 * 4096 + 5);
    EXPECT_EQ(Call(F_DisplayGetDpiX).real, double(Platform_GetDpiX()));
    EXPECT_EQ(Call(F_OsIsNetworkConnected).real, Platform_IsNetworkConnected() ? 1.0 : 0.0);
}

// Language and region are read once and kept; a locale without a country
// gives the empty region. The configuration name is the general chunk's.
TEST_F(ServicesDevice, LocaleIsKeptFromTheFirstAskAndConfigComesFromTheDataFile)
{
    CEnvironmentScope all("LC_ALL", nullptr);
    CEnvironmentScope messages("LC_MESSAGES", nullptr);
    CEnvironmentScope lang("LANG", "fr_CA.UTF-8");
    Platform_ResetLayer();
    EXPECT_EQ(Text(Call(F_OsGetLanguage)), "fr");
    EXPECT_EQ(Text(Call(F_OsGetRegion)), "CA");
    lang.Set("de_DE.UTF-8");
    EXPECT_EQ(Text(Call(F_OsGetLanguage)), "fr");
    EXPECT_EQ(Text(Call(F_OsGetRegion)), "CA");

    lang.Set("es");
    Platform_ResetLayer();
    EXPECT_EQ(Text(Call(F_OsGetLanguage)), "es");
    EXPECT_EQ(Text(Call(F_OsGetRegion)), "");

    EXPECT_EQ(Text(Call(F_OsGetConfig)), "");
    GeneralInfo.configName = String_Duplicate("Release");
    EXPECT_EQ(Text(Call(F_OsGetConfig)), "Release");
    Platform_ResetLayer();
}
