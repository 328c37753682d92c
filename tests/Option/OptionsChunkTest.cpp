// The options chunk in both layouts, its defaults, its constants and the
// "Mac" section of options.ini.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Graphics/Graphics_Window.h"
#include "Support/IniFile.h"
#include "Support/RunSwitches.h"
#include "support/GeneralChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// The file's tag and size take 8 bytes and the first chunk's tag and size 8 more. This holds for
// the files laid out by hand and for the writer's.
constexpr uint32_t kData = 16;

// Writes the chunk as the only one of a file, makes the file the data
// image and reads the chunk, `cut` bytes shorter than written, with what
// the start-up applies after it.
bool LoadOptions(CLoadStateGuard& guard, const CChunkBytes& body, uint32_t cut = 0)
{
    CDataFileWriter writer;
    writer.AddChunk("OPTN", body);
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    // The subtraction is unsigned, so `cut` must not be larger than the chunk. The file itself
    // keeps its full length; only the size given to the loader shrinks.
    const bool loaded = Options_Load(CLoadStateGuard::At(kData), ChunkSize(file, 0) - cut, GameDataImage);
    // Runs after a failed load as well. The window colour test needs that, since it looks at the
    // colour after a chunk with damaged constants.
    Runner_ApplyOptionsChunk();
    return loaded;
}

// Every switch the chunk sets, by its bit in the flag word.
struct SSwitch {
    // The bit's number in the 64-bit flags, not a mask.
    int bit;
    // Points at the live variable, so reading through it after a load gives the loaded value.
    const bool* option;
};

// Bit 19 has no entry. Bits 26 and 27, the collision switches, are left to their own test because
// the newer format turns them on by itself. The pointers go to globals, so a list can be built
// anew wherever one is needed.
std::vector<SSwitch> Switches()
{
    return {
        {0, &Options.fullScreen},  {1, &Options.optionA},     {2, &NewAudioFlag},
        {3, &Options.optionB},     {4, &Options.showCursor},  {5, &Options.optionD},
        {6, &Options.optionE},     {7, &Options.setDisplayMode}, {8, &Options.optionI},
        {9, &Options.optionK[0]},  {10, &Options.optionK[1]}, {11, &Options.optionK[2]},
        {12, &Options.optionK[3]}, {13, &Options.optionK[4]}, {14, &Options.optionK[5]},
        {15, &Options.optionM},    {16, &Options.optionO},    {17, &Options.optionQ},
        {18, &Options.optionS},    {20, &Options.optionT},    {21, &Error_AllFatal},
        {22, &Options.unsetReadsNumber}, {23, &Options.optionU},
    };
}

void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

TEST(OptionsChunk, FlagWordLayoutByteByByte)
{
    CLoadStateGuard guard;
    // No general chunk is read here, so the version that the options loader looks at is set by
    // hand.
    GeneralInfo.version = 14;
    // Offsets from the flag-word table: flags at 8, numbers from 0x10, the
    // constant count at 0x3C and its pairs at 0x40.
    std::vector<uint8_t> file(kData + 0x48 + 16, 0);
    memcpy(file.data(), "FORM", 4);
    Put32(file, 4, uint32_t(file.size() - 8));
    memcpy(file.data() + 8, "OPTN", 4);
    Put32(file, 12, 0x48);
    const size_t o = kData;
    // These two words precede the flags. In the older layout the first word is the full screen
    // option instead, and a second word of 3 makes the loader skip the chunk.
    Put32(file, o + 0x00, 0xFFFFFFFF);
    Put32(file, o + 0x04, 2);
    // The four bits together give 0x04200082. Bit 4 is left clear on purpose: show cursor is on by
    // default, so finding it off proves that the word was read.
    Put32(file, o + 0x08, (1u << 1) | (1u << 7) | (1u << 21) | (1u << 26));  // A, display mode, all fatal, tree
    // The upper half of the 64-bit flags.
    Put32(file, o + 0x0C, 0);
    Put32(file, o + 0x10, 7);          // number C
    Put32(file, o + 0x14, 0x123456);   // window colour
    Put32(file, o + 0x18, 8);          // F
    Put32(file, o + 0x1C, 9);          // G
    Put32(file, o + 0x20, 10);         // H
    Put32(file, o + 0x24, 11);         // J
    Put32(file, o + 0x28, 12);         // L
    // The two words before this one, at 0x2C and 0x30, stay zero.
    Put32(file, o + 0x34, 0x400);      // data offset P
    // Option R is on by default, so a 0 here is what shows that the field is read.
    Put32(file, o + 0x38, 0);          // option R
    // One constant is a pair of offsets, 8 bytes from 0x40 on, so the chunk ends at 0x48 as its
    // size word says.
    Put32(file, o + 0x3C, 1);          // one constant
    const uint32_t texts = kData + 0x48;
    Put32(file, o + 0x40, texts);
    // "Name" and its closing zero take 5 bytes, so the value starts at 5; both texts together are
    // the 11 bytes copied below.
    Put32(file, o + 0x44, texts + 5);
    memcpy(file.data() + texts, "Name\0Value\0", 11);
    guard.UseImage(file);
    ASSERT_TRUE(Options_Load(CLoadStateGuard::At(kData), 0x48, GameDataImage));
    Runner_ApplyOptionsChunk();

    EXPECT_TRUE(Options.optionA);
    EXPECT_TRUE(Options.setDisplayMode);
    EXPECT_TRUE(Error_AllFatal);
    EXPECT_TRUE(CollisionTreeEnabled);
    // Bit 27 is clear and the newer format is off, so bit 26 turns on the tree alone.
    EXPECT_FALSE(CollisionRoundBBox);
    EXPECT_FALSE(Options.showCursor);
    EXPECT_EQ(Options.numberC, 7u);
    EXPECT_EQ(Options.windowColour, 0x123456u);
    EXPECT_EQ(Window_GetColour(), 0x123456u);  // applied at once: the room drawing clears with it
    EXPECT_EQ(Options.numberF + Options.numberG + Options.numberH, 27u);
    EXPECT_EQ(Options.numberJ, 11u);
    EXPECT_EQ(Options.numberL, 12u);
    EXPECT_EQ(Options.dataOffsetP, 0x400u);
    EXPECT_FALSE(Options.optionR);
    ASSERT_EQ(Options.constantCount, 1);
    EXPECT_STREQ(Options.constantNames[0], "Name");
    EXPECT_STREQ(Options.constantValues[0], "Value");
}

TEST(OptionsChunk, OlderLayoutByteByByte)
{
    CLoadStateGuard guard;
    GeneralInfo.version = 14;
    // One u32 per option: on when not 0; the constant count at 0x8C.
    std::vector<uint8_t> file(kData + 0x90, 0);
    memcpy(file.data(), "FORM", 4);
    Put32(file, 4, uint32_t(file.size() - 8));
    memcpy(file.data() + 8, "OPTN", 4);
    Put32(file, 12, 0x90);
    const size_t o = kData;
    // 5 rather than 1, to show that a value other than 0 counts as on; option R below does the
    // same with 255.
    Put32(file, o + 0x00, 5);          // full screen
    Put32(file, o + 0x08, 1);          // new audio system
    // Off against a default of on, so the word must have been read. K2 at 0x40 works the same way.
    Put32(file, o + 0x10, 0);          // show cursor off
    Put32(file, o + 0x14, 42);         // number C
    Put32(file, o + 0x20, 0xABCDEF);   // window colour
    Put32(file, o + 0x24, 1);          // display mode at start
    Put32(file, o + 0x40, 0);          // K2 off, the other Ks off too
    Put32(file, o + 0x68, 0x99);       // data offset P
    Put32(file, o + 0x70, 255);        // option R
    Put32(file, o + 0x84, 1);          // unset variables read as a number
    Put32(file, o + 0x88, 1);          // option U
    guard.UseImage(file);
    ASSERT_TRUE(Options_Load(CLoadStateGuard::At(kData), 0x90, GameDataImage));
    Runner_ApplyOptionsChunk();
    EXPECT_TRUE(Options.fullScreen);
    // This switch is a variable of its own, outside `Options`, although the chunk sets it like the
    // others.
    EXPECT_TRUE(NewAudioFlag);
    EXPECT_FALSE(Options.showCursor);
    EXPECT_EQ(Options.numberC, 42u);
    EXPECT_EQ(Options.windowColour, 0xABCDEFu);
    EXPECT_EQ(Window_GetColour(), 0xABCDEFu);
    EXPECT_TRUE(Options.setDisplayMode);
    EXPECT_FALSE(Options.optionK[1]);
    EXPECT_EQ(Options.dataOffsetP, 0x99u);
    EXPECT_TRUE(Options.optionR);
    EXPECT_TRUE(Options.unsetReadsNumber);
    EXPECT_TRUE(Options.optionU);
    EXPECT_FALSE(Options.optionN1);
    EXPECT_EQ(Options.constantCount, 0);
}

// Sets one bit at a time and looks at the whole list after each load, so a switch wired to a
// neighbour's bit fails twice: where it should be on and where it should be off.
TEST(OptionsChunk, EachSwitchInBothLayouts)
{
    for (bool flagLayout : {true, false}) {
        for (const SSwitch& s : Switches()) {
            CLoadStateGuard guard;
            // Bit 23, option U, is read from version 5 on; with an older version its case would
            // fail.
            GeneralInfo.version = 14;
            // Starts each case off, so that finding it on can only come from this chunk.
            NewAudioFlag = false;
            SOptionsChunkFields fields;
            fields.flagLayout = flagLayout;
            // The bit is given the same way for both layouts. For the older one the writer turns
            // it into that option's own u32.
            fields.flags = uint64_t(1) << s.bit;
            ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields))) << guard.Errors();
            for (const SSwitch& other : Switches())
                EXPECT_EQ(*other.option, other.bit == s.bit) << "bit " << s.bit << " reading bit " << other.bit
                                                             << (flagLayout ? " (flag words)" : " (older)");
        }
    }
}

TEST(OptionsChunk, NumbersInBothLayouts)
{
    for (bool flagLayout : {true, false}) {
        CLoadStateGuard guard;
        SOptionsChunkFields fields;
        fields.flagLayout = flagLayout;
        // The values differ from one another and from the defaults, 100 for this number and
        // 0xFFFFFF for the colour, so a field skipped or taken from its neighbour is noticed.
        fields.numberC = 31;
        fields.windowColour = 0x00FF00;
        fields.numberF = 1;
        fields.numberG = 2;
        fields.numberH = 3;
        fields.numberJ = 4;
        fields.numberL = 5;
        fields.dataOffsetP = 6;
        fields.optionR = 0;
        ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields)));
        EXPECT_EQ(Options.numberC, 31u);
        EXPECT_EQ(Options.windowColour, 0x00FF00u);
        // Weighting by 100, 10 and 1 keeps the three apart: 1, 2 and 3 give 123, and two of them
        // swapped would give another number.
        EXPECT_EQ(Options.numberF * 100 + Options.numberG * 10 + Options.numberH, 123u);
        EXPECT_EQ(Options.numberJ, 4u);
        EXPECT_EQ(Options.numberL, 5u);
        EXPECT_EQ(Options.dataOffsetP, 6u);
        EXPECT_FALSE(Options.optionR);
    }
}

TEST(OptionsChunk, DefaultsAndAnIgnoredChunk)
{
    CLoadStateGuard guard;
    // These four are moved away from their defaults first; otherwise the checks after the reset
    // would pass even if it did nothing.
    Options.numberC = 5;
    Options.showCursor = false;
    Error_AllFatal = true;
    Runner_ShowErrors = false;
    Options_Reset();
    EXPECT_FALSE(Options.fullScreen);
    EXPECT_TRUE(Options.showCursor);
    EXPECT_EQ(Options.numberC, 100u);
    EXPECT_EQ(Options.windowColour, 0xFFFFFFu);
    for (bool k : Options.optionK) EXPECT_TRUE(k);
    EXPECT_TRUE(Options.optionO);
    EXPECT_TRUE(Options.optionR);
    EXPECT_TRUE(Options.optionS);
    // The reset reaches past `Options`: this switch and `Runner_ShowErrors` go back too.
    EXPECT_FALSE(Error_AllFatal);
    EXPECT_TRUE(Runner_ShowErrors);
    EXPECT_EQ(Options.constantCount, 0);

    // A flag-word chunk whose second word is 3 is not read at all.
    SOptionsChunkFields fields;
    // The chunk is filled with values that would show if it were read: every flag on, another
    // number and one constant.
    fields.layoutMark = 3;
    fields.flags = ~uint64_t(0);
    fields.numberC = 1;
    fields.constants = {{"A", "1"}};
    // Skipping the chunk counts as success, so the load returns true and the defaults from the
    // reset above remain.
    ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields)));
    EXPECT_FALSE(Options.fullScreen);
    EXPECT_EQ(Options.numberC, 100u);
    EXPECT_EQ(Options.constantCount, 0);
}

TEST(OptionsChunk, CollisionSwitchesFollowTheNewerFormat)
{
    struct SCase {
        bool newFormat;
        uint64_t flags;
        bool tree;
        bool round;
    };
    // In the older format bit 26 gives the tree and bit 27 the round boxes, each on its own. In
    // the newer format both are on even with no flag set.
    const SCase cases[] = {
        {false, 0, false, false},
        {false, uint64_t(1) << 26, true, false},
        {false, uint64_t(1) << 27, false, true},
        {true, 0, true, true},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        // Normally the general chunk decides this before the options are read; here it is set by
        // hand, and it has to come before the load.
        Run_NewFormat = c.newFormat;
        SOptionsChunkFields fields;
        fields.flags = c.flags;
        ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields)));
        EXPECT_EQ(CollisionTreeEnabled, c.tree);
        EXPECT_EQ(CollisionRoundBBox, c.round);
        // The switches' reset puts them back as before any data file.
        RunSwitches_Reset();
        // One check for three switches: it fails if a single one is still on.
        EXPECT_FALSE(CollisionTreeEnabled || CollisionRoundBBox || Run_NewFormat);
    }
}

TEST(OptionsChunk, OptionUNeedsVersionFive)
{
    for (bool flagLayout : {true, false}) {
        // The two sides of the limit: version 4 ignores the bit and version 5 reads it.
        for (uint8_t version : {4, 5}) {
            CLoadStateGuard guard;
            GeneralInfo.version = version;
            // Turned off first, so that for version 4 the result shows that the chunk did not turn
            // it on.
            Options.optionU = false;
            SOptionsChunkFields fields;
            fields.flagLayout = flagLayout;
            fields.flags = uint64_t(1) << 23;
            ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields)));
            EXPECT_EQ(Options.optionU, version >= 5) << int(version);
        }
    }
}

TEST(OptionsChunk, FullScreenIsOffInAWindow)
{
    CLoadStateGuard guard;
    // Has to be set before the load. Without it bit 0 would turn full screen on, as the test of
    // the single switches shows.
    Runner_InAWindow = true;
    SOptionsChunkFields fields;
    fields.flags = 1;
    ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields)));
    EXPECT_FALSE(Options.fullScreen);
}

TEST(OptionsChunk, ConstantsKeepAllButTheRunnersOwn)
{
    struct SCase {
        const char* name;
        std::vector<std::pair<std::string, std::string>> constants;
        // The constants left in `Options` as "name=value", in the order of the chunk.
        std::vector<std::string> kept;
        uint32_t drawColour;
        // -1 is the value set before each load and means that the chunk gave no margin.
        int32_t sleepMargin;
    };
    // Names beginning with "@@" are used up and not kept, while the two version constants are kept
    // as well as read. The colour text may be hexadecimal or octal: "0xFF0000" is 16711680 and
    // "010" is 8. Of two sleep margins the later one wins, here 7 over 4.
    const SCase cases[] = {
        {"draw colour", {{"A", "1"}, {"@@DrawColour", "0xFF0000"}, {"B", "2"}, {"VersionMajor", "3"},
                         {"VersionMinor", "14"}},
         {"A=1", "B=2", "VersionMajor=3", "VersionMinor=14"}, 16711680, -1},
        {"two sleep margins", {{"@@SleepMargin", "4"}, {"C", "x"}, {"@@SleepMargin", "7"}}, {"C=x"}, 0, 7},
        {"octal colour", {{"@@DrawColour", "010"}}, {}, 8, -1},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        // Both values are put back before each case, since a chunk without the matching constant
        // is expected to leave them as they were.
        Options.drawColour = 0;
        Timing_SetSleepMargin(-1);
        SOptionsChunkFields fields;
        fields.constants = c.constants;
        ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields))) << c.name;
        std::vector<std::string> kept;
        for (int32_t i = 0; i < Options.constantCount; ++i)
            kept.push_back(std::string(Options.constantNames[i]) + "=" + Options.constantValues[i]);
        EXPECT_EQ(kept, c.kept) << c.name;
        EXPECT_EQ(Options.drawColour, c.drawColour) << c.name;
        EXPECT_EQ(Timing_GetSleepMargin(), c.sleepMargin) << c.name;
    }
    // A second load for the numbers read from the version constants; the cases above only checked
    // that their texts are kept.
    CLoadStateGuard guard;
    SOptionsChunkFields fields;
    fields.constants = {{"VersionMajor", "3"}, {"VersionMinor", "14"}};
    ASSERT_TRUE(LoadOptions(guard, OptionsChunk(fields)));
    EXPECT_EQ(Options.versionMajor, 3);
    EXPECT_EQ(Options.versionMinor, 14);
}

TEST(OptionsChunk, DamagedChunksFail)
{
    struct SCase {
        const char* name;
        bool flagLayout;
        uint32_t cut;          // bytes cut off the chunk's end
        // Replaces the count alone; the chunk still holds one pair.
        uint32_t badCount;     // constant count written over the real one, or 0
    };
    // With one constant the flag layout is 0x48 bytes, so a cut of 0x30 leaves 0x18 and ends right
    // before number F. The older layout loses the 8 bytes of its only pair while its count still
    // says 1. A count of 0x20000000 needs 2^29 x 8 = 2^32 bytes, which is 0 in 32 bits, so the
    // size check has to work in a wider type or divide.
    const SCase cases[] = {
        {"older layout cut short", false, 8, 0},
        {"flag layout cut in the numbers", true, 0x30, 0},
        {"count past the chunk", true, 0, 0x20000000},
        {"count past the chunk (older)", false, 0, 3},
    };
    for (const SCase& c : cases) {
        CLoadStateGuard guard;
        SOptionsChunkFields fields;
        fields.flagLayout = c.flagLayout;
        fields.constants = {{"A", "1"}};
        CChunkBytes body = OptionsChunk(fields);
        // The offsets count from the start of the chunk and are the places of the constant count
        // in each layout.
        if (c.badCount != 0) body.PatchU32(c.flagLayout ? 0x3C : 0x8C, c.badCount);
        EXPECT_FALSE(LoadOptions(guard, body, c.cut)) << c.name;
        // Looks for the start of the message only, since the rest differs from case to case.
        EXPECT_NE(guard.Errors().find("Bad data in the options chunk: "), std::string::npos) << c.name;
    }
}

// The window takes the chunk's colour once its layout is read, even when
// the constants after it are damaged; an ignored chunk leaves the colour
// the window has.
TEST(OptionsChunk, TheWindowColourFollowsTheReadLayout)
{
    CLoadStateGuard guard;
    // Neither the default white nor the green in the chunk, so it is clear which of the three
    // colours the window ends up with.
    Window_SetColour(0x010203);
    SOptionsChunkFields ignored;
    ignored.layoutMark = 3;
    ignored.windowColour = 0x00FF00;
    ASSERT_TRUE(LoadOptions(guard, OptionsChunk(ignored)));
    EXPECT_EQ(Window_GetColour(), 0x010203u);

    SOptionsChunkFields damaged;
    damaged.windowColour = 0x00FF00;
    damaged.constants = {{"A", "1"}};
    CChunkBytes body = OptionsChunk(damaged);
    // The count comes after the colour in the chunk, so the colour has already been read when the
    // load fails on it.
    body.PatchU32(0x3C, 0x20000000);
    EXPECT_FALSE(LoadOptions(guard, body));
    EXPECT_EQ(Window_GetColour(), 0x00FF00u);
}

// ------------------------------------------------------------ options.ini

TEST(OptionsIni, MacSection)
{
    CLoadStateGuard guard;
    // The same key stands in another section first, so the caption also shows that the section is
    // respected. "7abc" is there for a number followed by letters, of which the 7 is kept.
    IniFile* ini = IniFile::FromText("[Other]\nDisplayName=Wrong\n"
                                     "[Mac]\n"
                                     "DisplayName=\"My Game\"\n"
                                     "Copyright=\"(c) Someone\"\n"
                                     "MajorVersion=2\nMinorVersion=7abc\nBuildVersion=31\n"
                                     "OrientLandscape=True\nOrientLandscapeFlipped=False\n"
                                     "OrientPortrait=yes\nOrientPortraitFlipped=3\n"
                                     "Debug=1\nTrace=0\n");
    ASSERT_NE(ini, nullptr);
    // These three start as true, so that "False", "yes" and "Trace=0" have to write false rather
    // than leave a value alone.
    IniOptions.orientLandscapeFlipped = true;
    IniOptions.orientPortrait = true;
    Runner_ScriptTrace = true;
    Runner_ReadIniOptions(ini);
    EXPECT_STREQ(CaptionText, "My Game");
    EXPECT_STREQ(IniOptions.copyright, "(c) Someone");
    EXPECT_EQ(IniOptions.majorVersion, 2);
    EXPECT_EQ(IniOptions.minorVersion, 7);
    EXPECT_EQ(IniOptions.buildVersion, 31);
    EXPECT_TRUE(IniOptions.orientLandscape);
    EXPECT_FALSE(IniOptions.orientLandscapeFlipped);
    EXPECT_FALSE(IniOptions.orientPortrait);  // "yes" is neither True nor False, and reads as 0
    // The value was 3: a number other than 0 counts as on.
    EXPECT_TRUE(IniOptions.orientPortraitFlipped);
    EXPECT_TRUE(Runner_DebugMode);
    // "Debug=1" sets the overlay flags along with debug mode, to exactly this one flag.
    EXPECT_EQ(DebugOverlayFlags, kDebugOverlayFrameTime);
    EXPECT_FALSE(Runner_ScriptTrace);
    delete ini;

    // Missing keys change nothing; "Debug=0" turns debug mode off.
    IniFile* second = IniFile::FromText("[Mac]\nDebug=0\n");
    Runner_ReadIniOptions(second);
    EXPECT_FALSE(Runner_DebugMode);
    // The first ini object is already deleted here, so the caption must be a text of its own and
    // not a pointer into that object.
    EXPECT_STREQ(CaptionText, "My Game");
    EXPECT_TRUE(IniOptions.orientLandscape);
    EXPECT_EQ(IniOptions.majorVersion, 2);
    delete second;
    // The text belongs to `IniOptions` and is freed by hand. Clearing the whole struct afterwards
    // drops the dangling pointer and keeps these values out of later tests.
    MemoryManager_Free(IniOptions.copyright);
    IniOptions = {};
}

TEST(OptionsIni, ParsesTheTextFormat)
{
    struct SCase {
        const char* name;
        const char* text;
        const char* key;
        const char* value;  // null: absent
    };
    // An empty value behaves in two ways: followed by a line end the key is dropped, but at the
    // very end of the text it reads as "". A semicolon ends a plain value and is kept inside
    // quotes, where text after the closing quote is ignored. When a section or a key appears twice
    // the later one wins, and a section without its closing bracket is not opened at all.
    const SCase cases[] = {
        {"plain", "[S]\nk=v\n", "k", "v"},
        {"trailing blanks cut", "[S]\nk = v  \t\n", "k", "v"},
        {"comment ends the value", "[S]\nk=v ; note\n", "k", "v"},
        {"quoted keeps blanks and ;", "[S]\nk=\" a;b \" rest\n", "k", " a;b "},
        {"single quotes", "[S]\nk='x'\n", "k", "x"},
        {"empty value dropped", "[S]\nk=\nj=2\n", "k", nullptr},
        {"empty value at the end", "[S]\nk=", "k", ""},
        {"keys before any section", "k=v\n[S]\n", "k", nullptr},
        {"byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", "k", "v"},
        {"CR LF", "[S]\r\nk=v\r\n", "k", "v"},
        {"later section wins", "[S]\nk=1\n[S]\nk=2\n", "k", "2"},
        {"the later key of a name wins", "[S]\nk=1\nk=2\n", "k", "2"},
        {"no closing bracket", "[S\nk=v\n", "k", nullptr},
        {"comment lines", "# top\n[S]\n; c\nk=v\n", "k", "v"},
    };
    for (const SCase& c : cases) {
        IniFile* ini = IniFile::FromText(c.text);
        ASSERT_NE(ini, nullptr);
        // With null as the fallback, an absent key can be told from one that is present with an
        // empty value.
        const char* value = ini->ReadString("S", c.key, nullptr);
        if (c.value == nullptr) EXPECT_EQ(value, nullptr) << c.name;
        else EXPECT_STREQ(value, c.value) << c.name;
        // Comes after the comparison, so the value is no longer needed whichever object owns its
        // text.
        delete ini;
    }
}
