// The controller mapping database: mapping lines and files as it reads
// them, lookups by GUID, the start-up sources and their order, the listing
// game code reads, the three built-ins, and the bindings checked against
// the media library's own parser on a virtual joystick.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Function/Function_GamepadMapping.h"
#include "IO/GamepadMapping.h"
#include "Support/LoadSave.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/Scopes.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// The 16 bytes of a GUID written as 32 hex digits.
std::vector<uint8_t> GuidBytes(const char* hex)
{
    // Converts two characters at a time, so the text must hold at least 32 of them.
    // "03000000aabb..." gives bytes[0] = 0x03 and bytes[4] = 0xaa.
    std::vector<uint8_t> bytes(16);
    for (size_t i = 0; i < 16; ++i) {
        unsigned value = 0;
        // The width in "%2x" stops the scan after one byte's digits. A pair that isn't hex leaves
        // value at the 0 set above.
        sscanf(hex + 2 * i, "%2x", &value);
        bytes[i] = uint8_t(value);
    }
    return bytes;
}

const SGamepadMapping* Find(const char* hex)
{
    // The temporary vector lives until the end of the full expression, so the pointer stays valid
    // for the whole lookup.
    return SGamepadMapping::FindFromGUID(GuidBytes(hex).data());
}

int32_t EntryCount()
{
    // Walks the linked list from its head. Entries that share a GUID are counted separately.
    int32_t count = 0;
    for (const SGamepadMapping* e = SGamepadMapping::s_pGPDatabaseEntries; e != nullptr; e = e->next) ++count;
    return count;
}

// Every test starts from an empty database, with the debug console's text
// kept.
class GamepadMapping : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties the database before the recording console goes in, so m_log starts with nothing
        // from the reset.
        Gamepad_ResetMappings();
        DebugConsole = &m_log;
    }
    // The database is reached through a static list, so entries left here would still be there for
    // the next test in the process.
    void TearDown() override { Gamepad_ResetMappings(); }

    // Constructed with the fixture, so it exists before SetUp points DebugConsole at m_log.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

// ============================================================ lines

TEST_F(GamepadMapping, LinesListBackInTableOrderWithTheirPlatform)
{
    // Bindings list back in slot order, not in the order written: start, then dpup, then leftx. A
    // line without a platform, or with an unknown one such as Amiga, lists as Windows. Keys and
    // platform names match in either letter case. A value that can't be read is logged and leaves
    // its control unbound, while the rest of the line still counts. An item without a colon ends
    // the line, so the b:b1 after it is lost. An empty value or an unknown key is skipped
    // silently, and a repeated key keeps its last value.
    const struct {
        const char* line;
        const char* listed; // "" when the line adds nothing
        const char* logged;
    } cases[] = {
        {"0300,Pad", "", ""},
        {"0300,Pad,", "0300,Pad,platform:Windows,\n", ""},
        {",,", ",,platform:Windows,\n", ""},
        {"g,Pad,dpup:h0.1,leftx:a0,start:b9,", "g,Pad,platform:Windows,start:b9,dpup:h0.1,leftx:a0,\n", ""},
        {"g,Pad,a:x1,b:b2,platform:Linux", "g,Pad,platform:linux,b:b2,\n",
         "Unable to parse gamepad mapping value - x1\n"},
        {"g,Pad,platform:Amiga,a:b0,", "g,Pad,platform:Windows,a:b0,\n", ""},
        {"g,Pad,PLATFORM:MAC OS X,A:b0,", "g,Pad,platform:Mac OS X,a:b0,\n", ""},
        {"g,Pad,platform:windows,b:b0,", "g,Pad,platform:Windows,b:b0,\n", ""},
        {"g,Pad,dpdown:h2.4,dpup:h10.1,", "g,Pad,platform:Windows,dpup:h10.1,dpdown:h2.4,\n", ""},
        {"g,Pad,a:b0,no colon,b:b1,", "g,Pad,platform:Windows,a:b0,\n", ""},
        {"g,Pad,a:,unknown:b3,b:b1,", "g,Pad,platform:Windows,b:b1,\n", ""},
        {"g,Pad,a:b1,a:b4,", "g,Pad,platform:Windows,a:b4,\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case needs an empty database, because the listing and the list head are compared as
        // a whole below.
        Gamepad_ResetMappings();
        m_log.text.clear();
        const SGamepadMapping* entry = SGamepadMapping::CreateFromString(c.line);
        // Null is returned exactly for the case that lists nothing, "0300,Pad", which has no
        // second comma.
        EXPECT_EQ(entry != nullptr, *c.listed != '\0');
        // A new entry becomes the head of the list. When the line is rejected, both sides are null
        // because of the reset.
        EXPECT_EQ(SGamepadMapping::s_pGPDatabaseEntries, entry);
        EXPECT_EQ(Gamepad_MappingsText(), c.listed);
        EXPECT_EQ(m_log.text, c.logged);
    }
}

TEST_F(GamepadMapping, ValuesGiveKindIndexAndHatMask)
{
    // A hat value is "h", the hat index, a dot and the mask, so "h10.1" is hat 10 with mask 1 and
    // the index may have several digits. Axes and buttons keep mask -1. "leftx" names a control,
    // not an input, so it leaves everything unbound. An index too large for int32_t is held at
    // INT32_MAX instead of wrapping.
    const struct {
        const char* value;
        int32_t kind, index, mask;
    } cases[] = {
        {"h0.1", kGamepadBindHat, 0, 1},     {"h10.1", kGamepadBindHat, 10, 1},
        {"h2.12", kGamepadBindHat, 2, 12},   {"leftx", kGamepadBindNone, -1, -1},
        {"a0", kGamepadBindAxis, 0, -1},     {"b9", kGamepadBindButton, 9, -1},
        {"b99999999999", kGamepadBindButton, INT32_MAX, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        m_log.text.clear();
        SGamepadEntry entry;
        entry.FromString(c.value);
        EXPECT_EQ(entry.kind, c.kind);
        EXPECT_EQ(entry.index, c.index);
        EXPECT_EQ(entry.hatMask, c.mask);
        // A message is logged exactly when the value can't be read.
        EXPECT_EQ(m_log.text.empty(), c.kind != kGamepadBindNone);
    }
    // A value after a bound one turns the mask of a hat back to none.
    SGamepadEntry entry;
    // The same entry is filled twice: the first call sets mask 8, and the second must clear it, or
    // a button would carry a stale hat mask.
    entry.FromString("h1.8");
    entry.FromString("b3");
    EXPECT_EQ(entry.hatMask, -1);
}

// ========================================================== lookups

TEST_F(GamepadMapping, OnlyEntriesOfThisPlatformAreFoundAndTheNewestWins)
{
    // Lower case here, while the first line below is written in upper case: the lookup must match
    // either.
    const char* guid = "03000000aabb0000ccdd000001000000";
    SGamepadMapping::CreateFromString("03000000AABB0000CCDD000001000000,Older,a:b0,platform:Linux,");
    SGamepadMapping::CreateFromString("03000000aabb0000ccdd000001000000,Mac,a:b1,platform:Mac OS X,");
    // Without a platform this entry counts as Windows. It is the newest, so a lookup that ignored
    // the platform would return it instead of "Older".
    SGamepadMapping::CreateFromString("03000000aabb0000ccdd000001000000,None,a:b2,");
    const SGamepadMapping* found = Find(guid);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "Older");

    // Same GUID and platform as "Older". The older entry stays in the list, but the search meets
    // the newer one first.
    SGamepadMapping::CreateFromString("03000000aabb0000ccdd000001000000,Newer,a:b3,platform:linux,");
    found = Find(guid);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "Newer");
    // Differs from the stored GUID in the last digit only, so a match on part of the GUID would
    // show up here.
    EXPECT_EQ(Find("03000000aabb0000ccdd000001000001"), nullptr);
    EXPECT_EQ(SGamepadMapping::FindFromGUID(nullptr), nullptr);
}

// ============================================================ files

TEST_F(GamepadMapping, FilesSplitAtEveryLineEndAndSkipComments)
{
    // Mixes "\r\n", a lone "\r", a lone "\n" and runs of them, and ends without a line end, so the
    // last mapping must be taken at the end of the text. The comment has enough commas to pass as
    // a mapping if the "#" were not checked.
    const std::string text = "# comment,with,commas,platform:Linux,\r\n"
                             "g1,One,a:b0,platform:Linux,\r\r\n\n"
                             "not a mapping\r"
                             "g2,Two,b:b1,platform:Linux,\n"
                             "\n"
                             "g3,Three,x:b2,";
    // The result counts the entries added: g1, g2 and g3, but not the comment, the blank lines or
    // the bad line.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(text.data(), text.size()), 3);
    // Each new entry goes to the front, so the listing runs from the last line of the file to the
    // first.
    EXPECT_EQ(Gamepad_MappingsText(), "g3,Three,platform:Windows,x:b2,\n"
                                      "g2,Two,platform:linux,b:b1,\n"
                                      "g1,One,platform:linux,a:b0,\n");
    // Just one message: blank lines and comments are passed over without being reported.
    EXPECT_EQ(m_log.text, "Unable to parse mapping string - not a mapping\n");

    // Text ends at a zero byte; no data adds nothing.
    const char zeroed[] = "g4,Four,a:b0,\n\0g5,Five,a:b0,\n";
    // Only the literal's own terminator is left out of the size, so g5 lies within the given
    // length. A result of 1 shows that the zero byte ended the text.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(zeroed, sizeof zeroed - 1), 1);
    // The null pointer decides here, even with a length of 10.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(nullptr, 10), 0);
    EXPECT_EQ(EntryCount(), 4);
}

TEST_F(GamepadMapping, BuiltinListIsWholeAndFoundOnThisPlatform)
{
    // The list is one zero-ended string, parsed by the same code as a mapping file.
    const int32_t added = SGamepadMapping::CreateFromFileAsString(kGamepadBuiltinMappings, strlen(kGamepadBuiltinMappings));
    EXPECT_GT(added, 0);
    EXPECT_EQ(m_log.text, "");
    for (const SGamepadMapping* e = SGamepadMapping::s_pGPDatabaseEntries; e != nullptr; e = e->next) {
        SCOPED_TRACE(e->name);
        EXPECT_EQ(e->platform, kGamepadPlatformLinux);
        EXPECT_EQ(strlen(e->guid), 32u);
        // The newest entry wins a lookup, so this also fails for the older of two built-in entries
        // sharing a GUID. New lines in the list need a GUID of their own.
        EXPECT_EQ(Find(e->guid), e);
        // Slot 0 is "a" and slot 9 is "start", so every built-in entry must bind at least these
        // two.
        EXPECT_NE(e->bindings[0].kind, kGamepadBindNone);
        EXPECT_NE(e->bindings[9].kind, kGamepadBindNone);
    }
}

// ========================================================== sources

// The built-in list, then "gamecontrollerdb.txt" from the save area, then
// the variable's lines: for one GUID the later source wins.
TEST_F(GamepadMapping, StartUpSourcesLoadInOrderOncePerProcess)
{
    // This GUID is in the built-in list too, so all three sources supply it and the name found
    // tells which one won. The other two GUIDs show that their sources were read at all.
    const char* builtin = "030000005e0400008e02000014010000";
    const char* fileOnly = "03000000111100002222000001000000";
    const char* variableOnly = "03000000333300004444000001000000";
    CTempDir folder;
    CGameFolderScope place(folder.Path(), folder.Path());
    const std::string file = std::string(builtin) + ",From File,a:b5,platform:Linux,\n" + fileOnly +
                             ",Only File,a:b6,platform:Linux,\n";
    ASSERT_TRUE(LoadSave_WriteSaveFile("gamecontrollerdb.txt", file.data(), int64_t(file.size())));
    const std::string variable = std::string(builtin) + ",From Variable,a:b7,platform:Linux,\n" + variableOnly +
                                 ",Only Variable,a:b8,platform:Linux,";
    // Must be in place before Gamepad_LoadMappings, which reads the variable when it runs.
    CEnvironmentScope config("SDL_GAMECONTROLLERCONFIG", variable.c_str());

    Gamepad_LoadMappings();
    ASSERT_NE(Find(builtin), nullptr);
    EXPECT_STREQ(Find(builtin)->name, "From Variable");
    ASSERT_NE(Find(fileOnly), nullptr);
    EXPECT_STREQ(Find(fileOnly)->name, "Only File");
    ASSERT_NE(Find(variableOnly), nullptr);
    EXPECT_STREQ(Find(variableOnly)->name, "Only Variable");
    // Slot 0 is "a", bound by "a:b8" in the variable.
    EXPECT_EQ(Find(variableOnly)->bindings[0].index, 8);
    EXPECT_EQ(m_log.text, "");

    // A restart asks again and keeps the database as it stands.
    const int32_t count = EntryCount();
    // Loading the sources again would add duplicates rather than replace entries, so a count of
    // exactly one more shows the second call added nothing.
    SGamepadMapping::CreateFromString("g,By Game,a:b0,platform:Linux,");
    Gamepad_LoadMappings();
    EXPECT_EQ(EntryCount(), count + 1);

    // Without the file and the variable, only the built-in list.
    Gamepad_ResetMappings();
    // The reset above also lets the sources load again; without it the next Gamepad_LoadMappings
    // would leave the database empty.
    config.Set(nullptr);
    // Checked, because a file left behind would supply the fileOnly entry that must be missing
    // below.
    ASSERT_EQ(remove(folder.File("gamecontrollerdb.txt").c_str()), 0);
    Gamepad_LoadMappings();
    ASSERT_NE(Find(builtin), nullptr);
    EXPECT_STREQ(Find(builtin)->name, "Wired Twin-Stick Pad");
    EXPECT_EQ(Find(fileOnly), nullptr);
}

// ========================================================= built-ins

ScriptValue CallWithText(void (*builtin)(ScriptValue*, CInstance*, CInstance*, int32_t, ScriptValue*),
                         const char* text, ScriptValue result = ScriptValue::FromReal(7.0))
{
    // The result starts as 7 unless the caller says otherwise, so a built-in that doesn't write
    // its result can be told from one that returns 0. The argument stays owned by this helper and
    // is freed after the call.
    ScriptValue argument;
    ScriptValue_SetString(&argument, text);
    builtin(&result, nullptr, nullptr, 1, &argument);
    ScriptValue_Free(&argument);
    return result;
}

std::string ResultText(ScriptValue* value)
{
    const char* text = ScriptValue_GetText(value);
    // Copied before the value is freed, since the text may belong to it. Null becomes an empty
    // string.
    std::string copy = text != nullptr ? text : "";
    ScriptValue_Free(value);
    return copy;
}

TEST_F(GamepadMapping, BuiltinsAddFromTextAndFilesAndListTheDatabase)
{
    // Filled twice in this test; ResultText frees it after the first use, so it can be filled
    // again.
    ScriptValue listed;
    F_GamepadGetHardwareMappings(&listed, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(ResultText(&listed), "");

    // Adding from a string leaves the result untouched, on success as well as on failure: the 7
    // from CallWithText is still there.
    ScriptValue result = CallWithText(F_GamepadAddHardwareMappingFromString, "guid1,First,y:b3,a:b0,platform:Linux,");
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    EXPECT_EQ(result.real, 7.0);
    result = CallWithText(F_GamepadAddHardwareMappingFromString, "no commas here");
    EXPECT_EQ(result.real, 7.0);
    EXPECT_EQ(m_log.text, "Unable to parse mapping string - no commas here\n");

    CTempDir folder;
    CGameFolderScope place(folder.Path(), folder.Path());
    const std::string file = "# pads\nguid2,Second,lefttrigger:a2,dpleft:h0.8,platform:Mac OS X,\nguid3,Third,\n";
    ASSERT_TRUE(LoadSave_WriteSaveFile("pads.txt", file.data(), int64_t(file.size())));
    result = CallWithText(F_GamepadAddHardwareMappingFromFile, "pads.txt");
    EXPECT_EQ(result.Kind(), KIND_NUMBER);
    // Adding from a file returns the number of entries added. The comment line doesn't count, and
    // "guid3,Third," does, though it binds nothing.
    EXPECT_EQ(result.real, 2.0);
    // A missing file gives 0, not the starting 7, so the result is written in this case too.
    EXPECT_EQ(CallWithText(F_GamepadAddHardwareMappingFromFile, "missing.txt").real, 0.0);

    F_GamepadGetHardwareMappings(&listed, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(ResultText(&listed), "guid3,Third,platform:Windows,\n"
                                   "guid2,Second,platform:Mac OS X,lefttrigger:a2,dpleft:h0.8,\n"
                                   "guid1,First,platform:linux,a:b0,y:b3,\n");
}

TEST_F(GamepadMapping, BuiltinsGivenNoArgumentAreRefused)
{
    CErrorStateGuard errors;
    // The refusals below raise script errors on purpose; the test reads them from the log.
    Runner_ShowErrors = false;
    SGamepadMapping::CreateFromString("g,Kept,");
    ScriptValue result = ScriptValue::FromReal(7.0);
    F_GamepadAddHardwareMappingFromString(&result, nullptr, nullptr, 0, nullptr);
    // The two built-ins differ when refused: the string one leaves the result alone, while the
    // file one sets it to 0.
    EXPECT_EQ(result.real, 7.0);
    F_GamepadAddHardwareMappingFromFile(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.real, 0.0);
    EXPECT_NE(errors.Logged().find("() - wrong number of arguments"), std::string::npos);
    // The entry added beforehand is still the only one, so a refused call neither adds nor clears
    // anything.
    EXPECT_EQ(Gamepad_MappingsText(), "g,Kept,platform:Windows,\n");
}

// ====================================================== media library

// SDL's control of each of our binding slots, as a button or as an axis.
struct SSdlControl {
    // SDL numbers buttons and axes separately, both from 0, so the id means nothing without this
    // flag: 0 is button A or the left stick's x axis.
    bool axis;
    int32_t id;
};

// Indexed by binding slot, so the order must follow SGamepadMapping's bindings. The triggers sit
// among the buttons but are axes to SDL. A row left out at the end would compile and become
// {false, 0}, which is button A.
constexpr SSdlControl kSdlControls[kGamepadMappingControls] = {
    {false, SDL_CONTROLLER_BUTTON_A},
    {false, SDL_CONTROLLER_BUTTON_B},
    {false, SDL_CONTROLLER_BUTTON_X},
    {false, SDL_CONTROLLER_BUTTON_Y},
    {false, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {false, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {true, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
    {false, SDL_CONTROLLER_BUTTON_GUIDE},
    {false, SDL_CONTROLLER_BUTTON_START},
    {false, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {false, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {false, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {false, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {false, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {false, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {true, SDL_CONTROLLER_AXIS_LEFTX},
    {true, SDL_CONTROLLER_AXIS_LEFTY},
    {true, SDL_CONTROLLER_AXIS_RIGHTX},
    {true, SDL_CONTROLLER_AXIS_RIGHTY},
    {false, SDL_CONTROLLER_BUTTON_BACK},
};

SDL_GameControllerBindType SdlBindType(int32_t kind)
{
    // The default covers kGamepadBindNone, so a slot we leave unbound must be unbound in SDL as
    // well.
    switch (kind) {
    case kGamepadBindAxis: return SDL_CONTROLLER_BINDTYPE_AXIS;
    case kGamepadBindButton: return SDL_CONTROLLER_BINDTYPE_BUTTON;
    case kGamepadBindHat: return SDL_CONTROLLER_BINDTYPE_HAT;
    default: return SDL_CONTROLLER_BINDTYPE_NONE;
    }
}

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, and the
// calling test goes on.
void ExpectSdlBindings(int32_t device, const std::string& line, const SGamepadMapping& entry)
{
    SCOPED_TRACE(line);
    // SDL returns 1 for a new mapping, 0 for an updated one and -1 on error. Later lines for the
    // same GUID give 0, so both are accepted.
    ASSERT_GE(SDL_GameControllerAddMapping(line.c_str()), 0) << SDL_GetError();
    // Opened after the mapping is added, so the bindings read below come from this line.
    SDL_GameController* controller = SDL_GameControllerOpen(device);
    ASSERT_NE(controller, nullptr) << SDL_GetError();
    for (int32_t i = 0; i < kGamepadMappingControls; ++i) {
        SCOPED_TRACE(i);
        const SGamepadEntry& ours = entry.bindings[i];
        const SDL_GameControllerButtonBind bind =
            kSdlControls[i].axis
                ? SDL_GameControllerGetBindForAxis(controller, SDL_GameControllerAxis(kSdlControls[i].id))
                : SDL_GameControllerGetBindForButton(controller, SDL_GameControllerButton(kSdlControls[i].id));
        // Must hold before the value is read: bind.value is a union, and the kind tells which
        // member is set. For an unbound slot nothing more is compared.
        ASSERT_EQ(bind.bindType, SdlBindType(ours.kind));
        if (ours.kind == kGamepadBindAxis) {
            EXPECT_EQ(bind.value.axis, ours.index);
        } else if (ours.kind == kGamepadBindButton) {
            EXPECT_EQ(bind.value.button, ours.index);
        } else if (ours.kind == kGamepadBindHat) {
            EXPECT_EQ(bind.value.hat.hat, ours.index);
            // For "h3.2" SDL must report hat 3 and mask 2.
            EXPECT_EQ(bind.value.hat.hat_mask, ours.hatMask);
        }
    }
    // SDL shares one controller object among repeated opens, so closing it lets the next call open
    // it afresh with its own mapping.
    SDL_GameControllerClose(controller);
}

// A line and our own rendering of its entry give SDL the bindings we read
// from it. SDL's parser takes hats 0-9 only, so the hats here are single
// digits.
TEST_F(GamepadMapping, BindingsAreTheOnesTheMediaLibraryReads)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    // Clears the fields not set below, callbacks included, so SDL doesn't read stack garbage.
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // The counts cover the highest inputs named in the lines below: a5, b15 and h3. Raise them
    // when a line uses a higher index.
    desc.naxes = 6;
    desc.nbuttons = 16;
    desc.nhats = 4;
    desc.vendor_id = 0x1209;
    desc.product_id = 0x7a11;
    desc.name = "Mapping Oracle Pad";
    // Returns a device index, or a negative value on failure. The index is what
    // SDL_GameControllerOpen takes later.
    const int32_t device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(device);
    // 32 hex digits and the terminator.
    char hex[33];
    SDL_JoystickGetGUIDString(guid, hex, sizeof hex);

    // The first line binds every slot, in mixed order. The second puts hats on a button and on a
    // trigger, and has "b:q3", which neither parser can read, so b must stay unbound on both
    // sides.
    const char* bindings[] = {
        "righty:a4,dpup:h3.1,dpright:h3.2,dpdown:h0.4,dpleft:h0.8,x:b2,a:b0,b:b1,y:b3,back:b6,guide:b8,start:b7,"
        "leftstick:b9,rightstick:b10,leftshoulder:b4,rightshoulder:b5,leftx:a0,lefty:a1,rightx:a3,lefttrigger:a2,"
        "righttrigger:b11,platform:Linux,",
        "a:b15,start:h2.12,leftx:a5,lefttrigger:h1.4,b:q3,platform:Linux,",
    };
    for (const char* tail : bindings) {
        const std::string line = std::string(hex) + ",Oracle Pad," + tail;
        const SGamepadMapping* entry = SGamepadMapping::CreateFromString(line.c_str());
        ASSERT_NE(entry, nullptr);
        // SDL's raw GUID bytes must find the entry stored under SDL's hex text. On the second pass
        // the new entry must win over the first, which has the same GUID.
        EXPECT_EQ(SGamepadMapping::FindFromGUID(guid.data), entry);
        ExpectSdlBindings(device, line, *entry);
        // ToMappingLine's text goes through SDL's parser, so it must carry the same bindings as
        // the line it came from, without the unreadable "q3".
        ExpectSdlBindings(device, entry->ToMappingLine(), *entry);
    }
    // Logged once, by our own parse; handing the line to SDL writes nothing to this console.
    EXPECT_EQ(m_log.text, "Unable to parse gamepad mapping value - q3\n");

    // Detached while the joystick subsystem is still running, as the call needs it.
    EXPECT_EQ(SDL_JoystickDetachVirtual(device), 0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

} // namespace
