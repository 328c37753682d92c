// The background and font resource built-ins in a running game: answers
// and messages for indices that name nothing, backgrounds grabbed from the
// screen with and without their alpha, saved backgrounds read back by
// Python's imaging library, and the fonts made from sprites and files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Background/Background_Main.h"
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Function/ResourceTestSupport.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Runner/Loomcraft.h"

namespace {

// An absolute path on the machine that runs the tests. Only FontSettingsActOnLaterFonts reads it,
// and that test stops with the path in its message when the file cannot be opened.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Sprite 0 is the only sprite, and the tests make their sprite fonts from it. Index 40 therefore
// names no sprite, which the message test relies on.
SHarnessGame BackgroundGame()
{
    SHarnessGame game;
    game.sprites = {SHarnessSprite{8, 8, 4}};
    SHarnessObject object;
    object.name = "obj_a";
    game.objects = {object};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001)})};
    return game;
}

class ResourceBackgroundFont : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        ASSERT_TRUE(m_harness.Booted());
        ASSERT_EQ(m_harness.Step(1), 1);
        // Both cursors are moved past the start-up text, so that Reported sees only what the test
        // itself causes.
        m_consoles.Errors();
        m_consoles.Debug();
    }

    void TearDown() override
    {
        Runner_ShowErrors = true;
        // One test turns this global off through font_add_enable_aa and expects it to be on when
        // it starts, so it is put back after each test, also after a failed one.
        Font_AntialiasNewFonts = true;
    }

    // The runtime error a call reported, or "" when none.
    std::string Reported()
    {
        // Reading uses the text up: a second call right after the first gives "" even if the first
        // found an error. Text without the marker is dropped as well, and with it the whole text
        // is returned, not just the part from the marker on.
        const std::string errors = m_consoles.Errors();
        const size_t at = errors.find("ERROR!!! :: ");
        return at == std::string::npos ? "" : errors;
    }

    // The alpha bytes of a background's own pixels.
    static std::vector<uint32_t> Alphas(double index)
    {
        std::vector<uint32_t> alphas;
        const CBackground* background = Background_Get(int32_t(index));
        const CBitmap32* bitmap = background != nullptr ? background->GetBitmap() : nullptr;
        // A missing background or bitmap gives an empty list, so a comparison with 16 expected
        // values fails instead of reading through a null pointer.
        if (bitmap == nullptr) return alphas;
        // Alpha is the top byte of a pixel: 0x7F336699 >> 24 is 0x7F, which is 127.
        for (int32_t i = 0; i < bitmap->GetWidth() * bitmap->GetHeight(); ++i)
            alphas.push_back(bitmap->GetData().pixels[i] >> 24);
        return alphas;
    }

    CEngineHarness m_harness{BackgroundGame()};
    CConsoleCursor m_consoles{m_harness};
};

// Queries of an index that names nothing (-1, or a deleted one) and every
// message, word for word, with its result.
TEST_F(ResourceBackgroundFont, MissingIndicesAndTheirMessages)
{
    // The background and the font are made and deleted at once, which gives indices that were
    // valid a moment ago. They take a different path from -1, which never named anything.
    const double background = CallReal("background_create_colour", Builtin_Reals({4, 4, 0xFF}));
    const double font = CallReal("font_add_sprite", Builtin_Reals({0, 32, 1, 0}));
    EXPECT_EQ(CallReal("background_delete", {Real(background)}), 1);
    EXPECT_EQ(CallReal("font_delete", {Real(font)}), 1);
    struct SQuery {
        const char* name;
        double missing;
    };
    const SQuery queries[] = {
        {"background_exists", 0},        {"background_get_width", -1},  {"background_get_height", -1},
        {"background_get_transparent", -1}, {"background_get_smooth", -1}, {"background_get_preload", -1},
        {"font_exists", 0},              {"font_get_size", 0},          {"font_get_bold", 0},
        {"font_get_italic", 0},          {"font_get_first", -1},        {"font_get_last", -1},
    };
    for (double index : {-1.0, background, font}) {
        for (const SQuery& query : queries) {
            // With -1 every query runs. From 0 up, a name starting with f is asked only when the
            // index equals the font's, and the other names only when it does not, since a deleted
            // background's index says nothing about fonts.
            if ((query.name[0] == 'f') != (index == font) && index >= 0) continue;
            EXPECT_EQ(CallReal(query.name, {Real(index)}), query.missing) << query.name << " " << index;
        }
    }
    for (const char* name : {"background_name", "background_get_name", "font_name", "font_get_name"})
        EXPECT_EQ(TextOf(Call(name, {Real(-1)})), "<undefined>") << name;
    EXPECT_EQ(TextOf(Call("font_get_fontname", {Real(font)})), "");
    // One read covers everything since SetUp, so creating and deleting the two resources must have
    // been silent too.
    EXPECT_EQ(Reported(), "") << "queries say nothing";

    struct SMessage {
        const char* name;
        std::vector<ScriptValue> args;
        const char* message;
        double result;  // NaN: left undefined
    };
    // NaN serves as a marker because no listed result can be mistaken for it. It is not equal even
    // to itself, so the loop has to test it with std::isnan and not with a comparison.
    const double undefined = __builtin_nan("");
    const SMessage messages[] = {
        {"background_delete", {Real(background)}, "Trying to delete non-existing background.", 0},
        {"background_duplicate", {Real(-1)}, "Trying to duplicate non-existing background.", -1},
        {"background_assign", {Real(background), Real(-1)}, "Error assigning a background.", undefined},
        {"background_save", {Real(background), Text("b.png")}, "Trying to save non-existing background bitmap.",
         undefined},
        {"background_replace", {Real(-1), Text("b.png"), Real(0), Real(0)}, "Trying to replace non-existing background.",
         0},
        {"font_delete", {Real(font)}, "Trying to delete non-existing font.", 0},
        {"font_add_sprite", Builtin_Reals({40, 32, 1, 0}), "Trying to create font from non-existing sprite.", -1},
        {"font_add_sprite_ext", {Real(40), Text("ab"), Real(1), Real(0)},
         "Trying to create font from non-existing sprite.", -1},
        {"font_replace_sprite", Builtin_Reals({-1, 40, 32, 1, 0}), "Trying to replace font from non-existing sprite.",
         0},
    };
    for (const SMessage& message : messages) {
        const ScriptValue result = Call(message.name, message.args);
        // Read after each call, so a message cannot be credited to the next case.
        const std::string reported = Reported();
        // The line breaks on both sides make the message match a whole line; a longer line that
        // merely contains the words does not count.
        EXPECT_NE(reported.find(std::string("\n") + message.message + "\n"), std::string::npos)
            << message.name << ": " << reported;
        if (std::isnan(message.result)) {
            EXPECT_EQ(result.Kind(), KIND_UNDEFINED) << message.name;
        } else {
            EXPECT_EQ(Number(result), message.result) << message.name;
        }
    }
}

// The short form keeps the grabbed alpha unless the background is removed
// (the bottom-left colour then turns transparent); the long form makes the
// image opaque.
TEST_F(ResourceBackgroundFont, ScreenGrabsKeepOrDropAlpha)
{
    const double surface = CallReal("surface_create", Builtin_Reals({4, 4}));
    // The grabs below read the current target, so they see this 4 by 4 surface and not the window.
    Call("surface_set_target", {Real(surface)});
    // Half alpha is 0.5 * 255 = 127.5, which is stored as 127. One colour fills the whole surface,
    // so removing the bottom-left colour clears all 16 pixels.
    Call("draw_clear_alpha", Builtin_Reals({0x336699, 0.5}));
    const double kept = CallReal("background_create_from_screen", Builtin_Reals({0, 0, 4, 4, 0, 0}));
    const double removed = CallReal("background_create_from_screen", Builtin_Reals({0, 0, 4, 4, 1, 0}));
    // The seventh argument selects the long form. It is also the preload setting that is read back
    // as 1 below, while the short form gives 0.
    const double opaque = CallReal("background_create_from_screen", Builtin_Reals({0, 0, 4, 4, 0, 0, 1}));
    Call("surface_reset_target");
    EXPECT_EQ(Alphas(kept), std::vector<uint32_t>(16, 127));
    EXPECT_EQ(Alphas(removed), std::vector<uint32_t>(16, 0));
    EXPECT_EQ(Alphas(opaque), std::vector<uint32_t>(16, 255));
    EXPECT_EQ(CallReal("background_get_preload", {Real(kept)}), 0);
    EXPECT_EQ(CallReal("background_get_preload", {Real(opaque)}), 1);
    const double fromSurface = CallReal("background_create_from_surface", Builtin_Reals({surface, 0, 0, 4, 4, 0, 0}));
    EXPECT_EQ(Alphas(fromSurface), std::vector<uint32_t>(16, 127));
    // The surface grab gets the same six values after the surface index and keeps the alpha like
    // the short screen grab, yet its preload reads 1 and not 0.
    EXPECT_EQ(CallReal("background_get_preload", {Real(fromSurface)}), 1);
    Call("surface_free", {Real(surface)});
}

// A colour background saved as a PNG reads back in Python as that colour,
// opaque, at the background's size.
TEST_F(ResourceBackgroundFont, SavedBackgroundReadByPython)
{
    // Colours have red in the low byte, so 0x0000FF is red. The 3 by 2 size gives six pixels and
    // would expose swapped sides.
    const double red = CallReal("background_create_colour", Builtin_Reals({3, 2, 0x0000FF}));
    Call("background_save", {Real(red), Text("red.png")});
    // Png_Read gives width, height and then the pixels, each with alpha in the top byte and red in
    // the lowest: opaque red is 0xFF0000FF.
    std::vector<uint32_t> expected = {3, 2};
    expected.insert(expected.end(), 6, 0xFF0000FFu);
    EXPECT_EQ(Png_Read(m_harness.SavePath("red.png")), expected);
    // Both ends of the gradient are the same blue, so every pixel has one known value and no
    // blending has to be predicted.
    const double gradient = CallReal("background_create_gradient", Builtin_Reals({2, 2, 0xFF0000, 0xFF0000, 0}));
    Call("background_save", {Real(gradient), Text("blue.png")});
    EXPECT_EQ(Png_Read(m_harness.SavePath("blue.png")), (std::vector<uint32_t>{2, 2, 0xFFFF0000u, 0xFFFF0000u,
                                                                             0xFFFF0000u, 0xFFFF0000u}));
}

// Replacing an empty slot of the table reports that no font was there and
// fills the slot all the same.
TEST_F(ResourceBackgroundFont, ReplacingAnEmptyFontSlotFillsIt)
{
    const double first = CallReal("font_add_sprite", Builtin_Reals({0, 65, 1, 0}));
    // The second font keeps the table going past the first, so that deleting the first leaves an
    // empty slot below one still in use.
    const double second = CallReal("font_add_sprite", Builtin_Reals({0, 65, 0, 2}));
    ASSERT_EQ(second, first + 1);
    ASSERT_EQ(CallReal("font_delete", {Real(first)}), 1);
    // The answer is 1 for success although an error is reported; callers cannot tell from the
    // result that the slot was empty.
    EXPECT_EQ(CallReal("font_replace_sprite", Builtin_Reals({first, 0, 48, 1, 0})), 1);
    EXPECT_NE(Reported().find("\nTrying to replace non-existing font.\n"), std::string::npos);
    EXPECT_EQ(CallReal("font_exists", {Real(first)}), 1);
    // Both fonts are made from sprite 0, so their sizes agree although they start at different
    // characters, 48 and 65.
    EXPECT_EQ(CallReal("font_get_size", {Real(first)}), CallReal("font_get_size", {Real(second)}));
    EXPECT_EQ(CallReal("font_replace_sprite_ext", {Real(second), Real(0), Text("wxyz"), Real(1), Real(0)}), 1);
    // The message about the empty slot was already read above, so this covers the second
    // replacement, whose slot held a font.
    EXPECT_EQ(Reported(), "");
}

// The antialias setting acts on fonts added after it; the texture size
// setting reads back.
TEST_F(ResourceBackgroundFont, FontSettingsActOnLaterFonts)
{
    std::ifstream source(kFontFile, std::ios::binary);
    ASSERT_TRUE(source.good()) << kFontFile;
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the copy before font_add opens it. It lies in the save folder so that the plain name is
    // enough to find it.
    std::ofstream(m_harness.SavePath("sans.ttf"), std::ios::binary) << source.rdbuf();
    EXPECT_EQ(CallReal("font_add_get_enable_aa"), 1);
    const double smooth = CallReal("font_add", {Text("sans.ttf"), Real(12), Real(0), Real(0), Real(32), Real(127)});
    Call("font_add_enable_aa", {Real(0)});
    EXPECT_EQ(CallReal("font_add_get_enable_aa"), 0);
    const double sharp = CallReal("font_add", {Text("sans.ttf"), Real(12), Real(1), Real(0), Real(32), Real(127)});
    // The checks below read through these pointers, so a font that failed to load has to end the
    // test here.
    ASSERT_NE(Font_Get(int32_t(smooth)), nullptr);
    ASSERT_NE(Font_Get(int32_t(sharp)), nullptr);
    // Read after the setting was turned off: the mode is stored in the font when it is added and
    // not looked up again later.
    EXPECT_NE(Font_Get(int32_t(smooth))->antialias, 0) << "the earlier font keeps its mode";
    EXPECT_EQ(Font_Get(int32_t(sharp))->antialias, 0);
    EXPECT_NE(TextOf(Call("font_get_fontname", {Real(sharp)})), "");
    EXPECT_EQ(CallReal("font_get_size", {Real(sharp)}), 12);
    EXPECT_EQ(CallReal("font_get_bold", {Real(sharp)}), 1);
    // The old size is kept and set again at the end, because the setting belongs to the runner and
    // not to one of the fonts made here.
    const double size = CallReal("font_get_dynamic_texture_size");
    Call("font_set_dynamic_texture_size", {Real(256)});
    EXPECT_EQ(CallReal("font_get_dynamic_texture_size"), 256);
    Call("font_set_dynamic_texture_size", {Real(size)});
}

}  // namespace
