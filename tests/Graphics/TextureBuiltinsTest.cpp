// The texture built-ins as game code calls them by name: their
// registration, the result arrays, texture handles and UV arrays over a
// page the test lays out, sampling settings and the global texture scale.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_Texture.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/RenderStateManager.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/PaintedGame.h"
#include "../Code/ErrorTestSupport.h"

// Checks the texture built-ins by calling them by name and comparing what comes back as script
// values, reported text or global state. The tests fall into groups: the registration table, the
// helpers that build result arrays, handles and UV arrays against a small page with known numbers,
// sampler states, and the global scale. Those that need sprites or fonts boot a whole painted game
// through a fixture; the others only register the graphic functions into a scoped table. A fatal
// error normally returns here, so the scale group also starts this test binary again as a child,
// to see the process really end.
extern char** environ;

namespace {

// Builds a pointer-kind value around any integer, so tests can pass handles that no built-in ever
// handed out.
ScriptValue Ptr(int64_t handle)
{
    ScriptValue value;
    value.i64 = handle;
    value.kind = KIND_PTR;
    return value;
}

// The elements of a one-row array result; empty for any other value.
std::vector<double> Row(const ScriptValue& value)
{
    std::vector<double> out;
    // The kind is checked before the array pointer is followed. An undefined result therefore
    // becomes an empty vector, which fails a comparison with expected numbers instead of crashing
    // the test.
    if (value.Kind() != KIND_ARRAY || value.arr == nullptr || value.arr->rowCount != 1) return out;
    const ArrayRow& row = value.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.elements[i].real);
    return out;
}

// Eight numbers: left, top, right and bottom of a whole texture, then a crop offset of 0, 0 and
// stored fractions of 1, 1, meaning nothing was cropped.
const std::vector<double> kDefaultUVs = {0, 0, 1, 1, 0, 0, 1, 1};

// ============================================================ registration

struct SExpectedName {
    const char* name;
    int32_t count;
};

// Each name in order from `first` on, with its count.
void ExpectRun(int32_t first, const std::vector<SExpectedName>& names)
{
    // Keeps the loop from reading past the registered entries. A failed ASSERT leaves only this
    // helper, so the calling test carries on with its next check.
    ASSERT_LE(first + int32_t(names.size()), Code_Function_Table.count);
    for (size_t i = 0; i < names.size(); ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[first + int32_t(i)];
        EXPECT_STREQ(entry.name, names[i].name) << i;
        EXPECT_EQ(entry.argumentCount, names[i].count) << names[i].name;
    }
}

TEST(TextureBuiltinRegistration, BothGroupsInTheirOrderWithTheirCounts)
{
    CBuiltinTableScope table;
    InitGraphicFunctions();
    int32_t first = -1;
    // Has to be fatal: on a failed lookup, first could stay -1 and be used as a table index below.
    ASSERT_TRUE(Code_Function_Find("sprite_get_uvs", &first));
    // Only the first name is looked up; the rest are found by position, so inserting or moving a
    // registration within this run fails the test.
    ExpectRun(first, {{"sprite_get_uvs", 2},
                      {"background_get_uvs", 2},
                      {"font_get_uvs", 2},
                      {"sprite_get_texture", 2},
                      {"background_get_texture", 1},
                      {"font_get_texture", 1},
                      {"texture_exists", 1},
                      {"texture_set_interpolation", 1},
                      {"texture_set_interpolation_ext", 2},
                      {"texture_set_blending", 1},
                      {"texture_set_repeat", 1},
                      {"texture_set_repeat_ext", 2},
                      {"texture_get_width", 1},
                      {"texture_get_height", 1},
                      {"texture_preload", 1},
                      {"texture_set_priority", 2},
                      {"draw_set_font", 1}});
    // The scale group closes the module's registration.
    ExpectRun(Code_Function_Table.count - 2, {{"texture_global_scale", 1}, {"texture_get_uvs", 1}});
    // Compares each pair among the first 16 entries, sprite_get_uvs to texture_set_priority;
    // draw_set_font, the 17th, is left out. This catches a handler registered under two names,
    // which the check above would miss where the counts agree, as for texture_get_width and
    // texture_get_height.
    for (int32_t i = first; i < first + 16; ++i)
        for (int32_t j = i + 1; j < first + 16; ++j)
            EXPECT_NE(Code_Function_Table.entries[i].function, Code_Function_Table.entries[j].function)
                << Code_Function_Table.entries[i].name << " " << Code_Function_Table.entries[j].name;
}

// ============================================================ result arrays

TEST(GraphicsResultArrays, RealsInOrderAndTextsAsStrings)
{
    ScriptValue reals;
    const double values[] = {1.5, -2.0, 3.25};
    Graphics_ResultArrayOfReals(&reals, 3, values);
    EXPECT_EQ(Row(reals), std::vector<double>({1.5, -2.0, 3.25}));
    EXPECT_TRUE(Array_Validate(reals.arr));

    ScriptValue mixed;
    // The text pointer decides the kind: null gives the number, anything else gives the string and
    // the number beside it is ignored. So 8.0 and 9.0 must not appear in the result.
    const SRealOrString elements[] = {{7.0, nullptr}, {8.0, ""}, {9.0, "abc"}};
    Graphics_ResultArrayOfRealsOrStrings(&mixed, 3, elements);
    ASSERT_EQ(mixed.Kind(), uint32_t(KIND_ARRAY));
    ASSERT_EQ(mixed.arr->rows[0].length, 3);
    const ScriptValue* row = mixed.arr->rows[0].elements;
    EXPECT_EQ(row[0].Kind(), uint32_t(KIND_NUMBER));
    EXPECT_EQ(row[0].real, 7.0);
    EXPECT_EQ(row[1].Kind(), uint32_t(KIND_STRING)) << "an empty text is an empty string";
    EXPECT_STREQ(ScriptValue_GetText(&row[1]), "");
    EXPECT_STREQ(ScriptValue_GetText(&row[2]), "abc");
    EXPECT_TRUE(Array_Validate(mixed.arr));

    ScriptValue none;
    Graphics_ResultArrayOfReals(&none, 0, nullptr);
    // Row() would return an empty vector both for an empty array and for no array at all, so the
    // kind and the row length are checked directly.
    ASSERT_EQ(none.Kind(), uint32_t(KIND_ARRAY));
    EXPECT_EQ(none.arr->rows[0].length, 0);
}

// ============================================================ a laid-out page
// A 256 x 256 page: frame 0 of spr_uv at (64, 32), 32 x 32, stored whole;
// frame 1 a 16 x 18 image stored as its 12 x 12 crop at offset (2, 3); a
// background and a font entry.

enum { kEntryPlain, kEntryCropped, kEntryBackground, kEntryFont };

// Describes the game the fixture boots. Sprites, backgrounds and fonts refer to page entries by
// their position in the list, so the entries must stay in the order of the enum above. Each
// resource list holds one item, which makes 0 the only valid index of each kind.
SPaintedGame UVGame()
{
    SPaintedGame game;
    game.entries = {{64, 32, 32, 32, 0, 0, 32, 32, 32, 32, 0},
                    {10, 20, 12, 12, 2, 3, 12, 12, 16, 18, 0},
                    {128, 0, 40, 20, 0, 0, 40, 20, 40, 20, 0},
                    {0, 128, 64, 16, 0, 0, 64, 16, 64, 16, 0}};
    game.sprites = {{"spr_uv", 32, 32, 0, 0, {kEntryPlain, kEntryCropped}}};
    game.backgrounds = {{"bg_uv", kEntryBackground}};
    game.fonts = {{"fnt_uv", kEntryFont}};
    return game;
}

const std::vector<double> kPlainUVs = {0.25, 0.125, 0.375, 0.25, 0, 0, 1, 1};
// Frame 1 covers 10 to 22 and 20 to 32 on the page. Then come the crop offset in pixels, 2 and 3,
// and the stored share of the full image, 12/16 = 0.75 and 12/18. The comparison is exact, so that
// last quotient must be computed in double: a float two thirds would not match.
const std::vector<double> kCroppedUVs = {double(10.0f / 256.0f), double(20.0f / 256.0f), double(22.0f / 256.0f),
                                         double(32.0f / 256.0f), 2, 3, 0.75, 12.0 / 18.0};

// Each test gets a freshly booted game, since gtest constructs a new fixture per test. Built-ins
// are called by name with the game's instance as self, which lets a frame of -1 be resolved from
// that instance's image_index.
class TextureBuiltinsInAGame : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a game
        // that did not boot.
        ASSERT_TRUE(m_game.Harness().Booted()) << m_game.Harness().ErrorOutput();
        Runner_ShowErrors = false;
    }

    ScriptValue Call(const char* name, std::vector<ScriptValue> args = {})
    {
        return PaintedGame_Call(PaintedGame_Instance(), name, std::move(args));
    }
    // Flattens the result for direct comparison; a call that returns undefined shows up as an
    // empty vector.
    std::vector<double> Uvs(const char* name, std::vector<ScriptValue> args) { return Row(Call(name, args)); }

    // Whether the error console received the text since the last call.
    bool Reported(const std::string& text)
    {
        const std::string errors = m_game.Harness().ErrorOutput();
        const bool found = errors.find(text, m_seen) != std::string::npos;
        // Moves past everything read so far, whether or not the text was found. Two cases that
        // expect the same message must therefore each produce it anew, and a Reported call belongs
        // right after the call it checks.
        m_seen = errors.size();
        return found;
    }

    CPaintedGame m_game{UVGame()};
    size_t m_seen = 0;
};

TEST_F(TextureBuiltinsInAGame, UVArraysOfPageEntries)
{
    EXPECT_EQ(Uvs("sprite_get_uvs", Builtin_Reals({0, 0})), kPlainUVs);
    EXPECT_EQ(Uvs("sprite_get_uvs", Builtin_Reals({0, 1})), kCroppedUVs);
    EXPECT_EQ(Uvs("sprite_get_uvs", Builtin_Reals({0, 2})), kPlainUVs) << "frames wrap";
    CInstance* self = PaintedGame_Instance();
    ASSERT_NE(self, nullptr);
    // Rounding 1.9 down gives frame 1. Rounding to the nearest would give 2, which wraps to frame
    // 0 and returns the plain array instead.
    self->image_index = 1.9f;
    EXPECT_EQ(Uvs("sprite_get_uvs", Builtin_Reals({0, -1})), kCroppedUVs) << "the instance's frame, rounded down";
    // The background lies at (128, 0) and is 40 x 20, so its right edge is 168/256 and its bottom
    // edge 20/256.
    EXPECT_EQ(Uvs("background_get_uvs", Builtin_Reals({0, 0})),
              std::vector<double>({0.5, 0, double(168.0f / 256.0f), double(20.0f / 256.0f), 0, 0, 1, 1}));
    // Fonts give only the four page coordinates, without crop numbers: 128/256 = 0.5 at the top,
    // 64/256 = 0.25 at the right and 144/256 at the bottom.
    EXPECT_EQ(Uvs("font_get_uvs", Builtin_Reals({0, 0})),
              std::vector<double>({0, 0.5, 0.25, double(144.0f / 256.0f)}));

    // The frame is fixed when the handle is made: the handle alone must lead back to the cropped
    // entry, with no sprite or frame given.
    const ScriptValue handle = Call("sprite_get_texture", Builtin_Reals({0, 1}));
    EXPECT_EQ(handle.Kind(), uint32_t(KIND_PTR));
    EXPECT_EQ(Uvs("texture_get_uvs", {handle}), kCroppedUVs);
    self->image_index = 0.2f;
    EXPECT_EQ(Uvs("texture_get_uvs", {Call("sprite_get_texture", Builtin_Reals({0, -1}))}), kPlainUVs);
    EXPECT_EQ(Uvs("texture_get_uvs", {Call("background_get_texture", Builtin_Reals({0}))}),
              Uvs("background_get_uvs", Builtin_Reals({0, 0})));
    const std::vector<double> fontUVs = Uvs("texture_get_uvs", {Call("font_get_texture", Builtin_Reals({0}))});
    // Must be fatal, since the next line takes the first four elements by iterator and would run
    // past a shorter vector.
    ASSERT_EQ(fontUVs.size(), 8u);
    EXPECT_EQ(std::vector<double>(fontUVs.begin(), fontUVs.begin() + 4), Uvs("font_get_uvs", Builtin_Reals({0, 0})));
}

// Handles that name no page entry: none, texture ids, and plain numbers
// that a handle-as-address reading would have followed.
TEST_F(TextureBuiltinsInAGame, HandlesWithoutAPageEntryGiveTheDefaultArray)
{
    const int64_t pageId = Texture_PageIds.ids[0];
    // The values probe the edges of the handle range. The page has four entries, so the tag plus 4
    // is the first one past the end, and the tag minus 1 lies just below the range. 1 << 40
    // becomes 0 when cut to 32 bits, so a lookup that narrowed the handle too early would mistake
    // it for a small id.
    for (const ScriptValue& handle :
         {ScriptValue::FromReal(-1), Ptr(-1), ScriptValue::FromReal(double(pageId)), ScriptValue::FromReal(0x5000),
          ScriptValue::FromReal(1e6), Ptr(0x5000), Ptr(1000000), Ptr(kTextureHandleEntryTag + 4),
          Ptr(kTextureHandleEntryTag - 1), Ptr(int64_t(1) << 40)})
        EXPECT_EQ(Uvs("texture_get_uvs", {handle}), kDefaultUVs) << handle.i64 << " " << handle.real;

    // A sprite whose frames live in images of its own hands out texture ids.
    const int32_t copy = Sprite_CreateEmpty();
    ASSERT_GE(copy, 0);
    const std::vector<uint8_t> png = PaintedImage_Png(PaintedImage_Filled(8, 8, 0xFF00FF00u));
    ASSERT_TRUE(Sprite_Get(copy)->LoadFromPNGData(png.data(), png.size(), 1, false, false, false, 0, 0, true));
    const ScriptValue handle = Call("sprite_get_texture", Builtin_Reals({double(copy), 0}));
    EXPECT_TRUE(Texture_Exists(int32_t(handle.i64)));
    // The sprite exists but its frame has no page entry, so the answer is the default array and
    // not the undefined value given for a missing sprite.
    EXPECT_EQ(Uvs("sprite_get_uvs", Builtin_Reals({double(copy), 0})), kDefaultUVs);
}

TEST_F(TextureBuiltinsInAGame, ExistenceAndSizeOfHandles)
{
    const int32_t pageId = Texture_PageIds.ids[0];
    const ScriptValue entry = Call("sprite_get_texture", Builtin_Reals({0, 0}));
    EXPECT_EQ(Call("texture_exists", {entry}).real, 1.0);
    // A plain number holding a texture id is accepted as well as a pointer-kind handle.
    EXPECT_EQ(Call("texture_exists", Builtin_Reals({double(pageId)})).real, 1.0);
    // For handles that name nothing, existence is 0 but width and height are 1, so a script
    // dividing by the size does not divide by zero.
    for (const ScriptValue& nothing : {ScriptValue::FromReal(-1), ScriptValue::FromReal(0x5000),
                                       ScriptValue::FromReal(1e6), Ptr(0x5000), Ptr(kTextureHandleEntryTag + 99)}) {
        EXPECT_EQ(Call("texture_exists", {nothing}).real, 0.0);
        EXPECT_EQ(Call("texture_get_width", {nothing}).real, 1.0);
        EXPECT_EQ(Call("texture_get_height", {nothing}).real, 1.0);
        // These two calls have no result to compare; they must return without reporting, which the
        // search for ERROR at the end of the test confirms.
        Call("texture_preload", {nothing});
        Call("texture_set_priority", {nothing, ScriptValue::FromReal(2)});
    }
    // A page entry's size is that of the page it is sampled from.
    EXPECT_EQ(Call("texture_get_width", {entry}).real, double(Texture_GetWidthFraction(pageId)));
    EXPECT_EQ(Call("texture_get_height", {entry}).real, double(Texture_GetHeightFraction(pageId)));
    EXPECT_EQ(m_game.Harness().ErrorOutput().find("ERROR"), std::string::npos) << m_game.Harness().ErrorOutput();
}

TEST_F(TextureBuiltinsInAGame, MissingResourcesAndUnsupportedKindsAreReportedWordForWord)
{
    struct SCase {
        const char* name;
        double index;
        const char* text;
    } cases[] = {
        {"sprite_get_texture", 7, "Trying to get texture from non-existing sprite."},
        {"sprite_get_uvs", -1, "Trying to get texture from non-existing sprite."},
        {"background_get_texture", 3, "Trying to get texture from non-existing background."},
        {"background_get_uvs", 1e6, "Trying to get texture from non-existing background."},
        {"font_get_texture", -5, "trying to get texture from non-existing font"},
        {"font_get_uvs", 1, "trying to get texture from non-existing font"},
    };
    // Each index misses the single resource of its kind: below zero, just past the end or far
    // beyond it. The trailing 0 is the frame for the sprite calls and is also passed to built-ins
    // registered with one argument.
    for (const SCase& c : cases) {
        const ScriptValue result = Call(c.name, Builtin_Reals({c.index, 0}));
        EXPECT_EQ(result.Kind(), uint32_t(KIND_UNDEFINED)) << c.name;
        EXPECT_TRUE(Reported(c.text)) << c.name;
    }

    CSprite* sprite = Sprite_Get(0);
    for (int32_t kind : {kSpriteKindVector, kSpriteKindSkeleton}) {
        // Only the kind field of the live sprite is changed, which is enough to reach the refusal.
        // It is set back to bitmap after the loop, because sprite 0 is used again below.
        sprite->kind = kind;
        const char* what = kind == kSpriteKindVector ? "vector sprites" : "skeleton based sprites";
        // For unsupported kinds the texture call answers the number -1, which a script can pass on
        // as a handle that names nothing, while the UV call answers undefined.
        const ScriptValue texture = Call("sprite_get_texture", Builtin_Reals({0, 0}));
        EXPECT_EQ(texture.Kind(), uint32_t(KIND_NUMBER));
        EXPECT_EQ(texture.real, -1.0);
        EXPECT_TRUE(Reported(std::string("sprite_get_texture: not supported for ") + what));
        EXPECT_EQ(Call("sprite_get_uvs", Builtin_Reals({0, 0})).Kind(), uint32_t(KIND_UNDEFINED));
        EXPECT_TRUE(Reported("sprite_get_uvs: not supported for vector sprites")) << what;
    }
    sprite->kind = kSpriteKindBitmap;

    EXPECT_EQ(Call("sprite_get_uvs", Builtin_Reals({0})).Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_TRUE(Reported("sprite_get_uvs() - wrong number of arguments"));
    EXPECT_EQ(Call("background_get_uvs", Builtin_Reals({0})).Kind(), uint32_t(KIND_ARRAY))
        << "the second argument is not read";
}

// ============================================================ sampling

// The filter and address states of all eight stages.
std::vector<uint32_t> SamplerStates()
{
    std::vector<uint32_t> states;
    // Flattens the states stage by stage, so the value for a stage and state sits at stage *
    // kSamplerStatesPerStage + state. The index arithmetic in the test below depends on this
    // order.
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        for (int32_t state = 0; state < kSamplerStatesPerStage; ++state)
            states.push_back(CRenderStateManager::GetSamplerState(stage, state));
    return states;
}

TEST(TextureSamplingBuiltins, StagesOutsideTheEightAreIgnored)
{
    CBuiltinTableScope table;
    InitGraphicFunctions();
    // Starts all stages from a known off state, so that switching one on later shows up as a
    // difference.
    Builtin_Call("texture_set_interpolation", Builtin_Reals({0}));
    Builtin_Call("texture_set_repeat", Builtin_Reals({0}));
    const std::vector<uint32_t> before = SamplerStates();
    // 8 is the first stage past the end, as valid stages run from 0 to 7.
    for (double stage : {8.0, -1.0, 100.0}) {
        Builtin_Call("texture_set_interpolation_ext", Builtin_Reals({stage, 1}));
        Builtin_Call("texture_set_repeat_ext", Builtin_Reals({stage, 1}));
    }
    EXPECT_EQ(SamplerStates(), before);

    Builtin_Call("texture_set_interpolation_ext", Builtin_Reals({3, 1}));
    Builtin_Call("texture_set_repeat_ext", Builtin_Reals({5, 1}));
    const std::vector<uint32_t> after = SamplerStates();
    // Collecting the changed positions proves two things at once: the chosen stages were altered,
    // and no other stage or state was touched.
    std::vector<size_t> changed;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changed.push_back(i);
    const size_t per = kSamplerStatesPerStage;
    EXPECT_EQ(changed, std::vector<size_t>({3 * per + 0, 3 * per + 1, 5 * per + 2, 5 * per + 3}))
        << "the filters of stage 3 and the address modes of stage 5";

    Builtin_Call("texture_set_interpolation", Builtin_Reals({1}));
    Builtin_Call("texture_set_repeat", Builtin_Reals({1}));
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
        EXPECT_EQ(CRenderStateManager::GetSamplerState(stage, 0), 1u) << stage;
        // Stage 5 was already set to repeat above, so equality with stage 0 can hold only if the
        // call for all stages moved the others too.
        EXPECT_EQ(CRenderStateManager::GetSamplerState(stage, 2), CRenderStateManager::GetSamplerState(0, 2));
    }
}

// ============================================================ global scale

constexpr const char* kScaleMessage =
    "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)";
// Carries the scale from the parent test to the child; both sides must use the same name.
constexpr const char* kChildScaleVariable = "ZQ_TEST_TEXTURE_SCALE";

class TextureScaleBuiltin : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        InitGraphicFunctions();
    }
    // The scale is a global that outlives the fixture, so it is put back to 1 for the tests that
    // follow.
    void TearDown() override { TextureGlobalScale = 1; }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

TEST_F(TextureScaleBuiltin, PowersOfTwoAreTakenOthersAreFatal)
{
    // The order makes each step a real change, going from 1 to 4, 1, 8 and 2, and leaves 2 as the
    // value that the refused 3 must not replace.
    for (double scale : {4.0, 1.0, 8.0, 2.0}) {
        Builtin_Call("texture_global_scale", Builtin_Reals({scale}));
        EXPECT_EQ(TextureGlobalScale, int32_t(scale));
    }
    EXPECT_FALSE(Error_Occurred);
    // Here a fatal error returns after its report (the test program does
    // not end on one); the scale stays as it was.
    Builtin_Call("texture_global_scale", Builtin_Reals({3}));
    EXPECT_EQ(TextureGlobalScale, 2);
    EXPECT_STREQ(Error_GetLastError(), kScaleMessage);
    EXPECT_TRUE(Error_Quitting);
}

// Started by the test below with the scale in the environment: ends the
// process through the fatal error.
TEST_F(TextureScaleBuiltin, DISABLED_FatalScaleInAChildProcess)
{
    // Null when someone runs the disabled tests by hand; the assertion then stops before the
    // process is set up to end.
    const char* scale = getenv(kChildScaleVariable);
    ASSERT_NE(scale, nullptr) << "started only by BadScalesEndTheProgramWithTheMessage";
    CStandardErrorConsole console;
    ErrorConsole = &console;
    // Switches fatal errors from returning after the report to ending the process. It is set only
    // here, as in the parent it would end the whole test run.
    Error_FatalEndsProcess = true;
    Builtin_Call("texture_global_scale", Builtin_Reals({atof(scale)}));
    // Reached only if the built-in returned.
    ADD_FAILURE() << "the program went on after scale " << scale;
}

TEST_F(TextureScaleBuiltin, BadScalesEndTheProgramWithTheMessage)
{
    CTempDir dir;
    // One value for each way to be wrong: 3 is positive but no power of two, 0 is not positive,
    // and -2 has a fitting magnitude but the wrong sign.
    for (const char* scale : {"3", "0", "-2"}) {
        const std::string errors = dir.File(std::string("stderr") + scale);
        // The child ends in exit(): the blocks it leaves are not leaks.
        std::vector<std::string> environment = {std::string(kChildScaleVariable) + "=" + scale,
                                                "ASAN_OPTIONS=detect_leaks=0"};
        // The inherited variables come after the test's own, so a lookup that takes the first
        // match finds the values set here.
        for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
        std::vector<char*> envp;
        // The pointers lead into the strings of the vector, so they are gathered only once it is
        // complete; adding an entry afterwards could move the strings and leave them dangling.
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // Runs the same test binary again, wherever it was built. The filter picks the one child
        // test, and the second option is needed because gtest skips DISABLED_ tests otherwise.
        std::string program = "/proc/self/exe";
        std::string filter = "--gtest_filter=TextureScaleBuiltin.DISABLED_FatalScaleInAChildProcess";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opens the file as descriptor 2 in the child, so its error output lands there while the
        // parent's own is untouched.
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        // Waiting for the child to end means its output file is complete before it is read.
        waitpid(pid, &status, 0);
        // WIFEXITED rules out death by a signal, so a crash is not mistaken for the intended fatal
        // exit.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kErrorFatalExitStatus) << scale << ": " << status;
        EXPECT_NE(ReadWholeFile(errors).find(kScaleMessage), std::string::npos) << scale << ":\n"
                                                                              << ReadWholeFile(errors);
    }
}

} // namespace
