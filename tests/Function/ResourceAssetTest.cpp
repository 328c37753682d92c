// Asset lookup by name, and sprite and background textures kept on the
// graphics card or dropped from it, in a running game.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Background/Background_Main.h"
#include "Code/Code_Constant.h"
#include "Code/Script_Main.h"
#include "Function/ResourceTestSupport.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Main.h"
#include "support/ShaderTestGame.h"

namespace {

// obj_a draws sprite 0 each frame. Object 1 and sprite 0 share a name.
SHarnessGame AssetGame()
{
    // Object indices follow the order in game.objects: obj_a is 0 and the twin is 1. The sprite
    // that shares the twin's name is 0, so the index a lookup returns shows which of the two was
    // found.
    SHarnessGame game;
    game.sprites = {SHarnessSprite{8, 8, 2}};
    SHarnessObject a;
    a.name = "obj_a";
    a.sprite = 0;
    SHarnessObject twin;
    twin.name = "spr_harness0";
    game.objects = {a, twin};
    game.rooms = {HarnessRoom("room_a", {HarnessPlaced(0, 100001)})};
    return game;
}

// One script named like the room, for the scope's life.
class CRoomNamedScript {
public:
    CRoomNamedScript()
    {
        // A plain copy of the struct, which keeps the pointers to the game's own arrays while the
        // table is pointed at new ones.
        m_saved = Script_Table;
        // Both arrays have room for one pointer, so index 0 is the only valid one and the count
        // must stay at 1.
        Script_Table.scripts = static_cast<CScript**>(MemoryManager_Alloc(sizeof(CScript*), __FILE__, __LINE__, true));
        Script_Table.names = static_cast<char**>(MemoryManager_Alloc(sizeof(char*), __FILE__, __LINE__, true));
        Script_Table.scripts[0] = new CScript("room_a", -1);
        Script_Table.names[0] = String_Duplicate("room_a");
        Script_Table.count = 1;
    }
    ~CRoomNamedScript()
    {
        // Has to run before the saved table is put back. In the other order the reset would act on
        // the game's own scripts, and the arrays made by the constructor would be lost.
        Script_Reset();
        Script_Table = m_saved;
    }
    // A copy would reset and restore the global table a second time when it is destroyed, so
    // copying is ruled out.
    CRoomNamedScript(const CRoomNamedScript&) = delete;
    CRoomNamedScript& operator=(const CRoomNamedScript&) = delete;

private:
    SScriptTable m_saved;
};

class ResourceAsset : public testing::Test {
protected:
    // A failed assertion here skips the test body, but GoogleTest still calls TearDown, so the
    // error setting is put back in that case too.
    void SetUp() override
    {
        Runner_ShowErrors = false;
        ASSERT_TRUE(m_harness.Booted());
        // The first frame draws obj_a and with it sprite 0, which uploads its texture. The flush
        // test relies on finding it on the card at its start.
        ASSERT_EQ(m_harness.Step(1), 1);
        // Reading the console moves the cursor on, so the text written at start-up does not show
        // up in a test's first comparison.
        m_consoles.Debug();
    }

    void TearDown() override { Runner_ShowErrors = true; }

    // The OpenGL name of the texture a frame's handle reaches; -1 without.
    static int32_t GLName(int64_t handle)
    {
        // Both ways of having no texture end in -1, while glTexture itself is passed on as it
        // stands. The tests therefore check only whether the result is above or below zero.
        STextureHandle resolved;
        if (!Texture_ResolveHandle(handle, &resolved)) return -1;
        const GLTexture* texture = Texture_GetGLTexture(resolved.id);
        return texture != nullptr ? texture->glTexture : -1;
    }

    // A one-row array of the values, or with `rows` rows.
    static ScriptValue Array(const std::vector<ScriptValue>& values, int32_t rows = 1)
    {
        // Each row gets the same values, at the flat index row * kArrayRowLength + i. With one
        // value and two rows the writes go to 0 and kArrayRowLength, which makes the two-row
        // argument that the multi built-ins refuse. Without values nothing is written, and the
        // result is a plain ScriptValue, not an array.
        ScriptValue array;
        for (int32_t row = 0; row < rows; ++row)
            for (size_t i = 0; i < values.size(); ++i)
                *Array_GetElementForWrite(&array, row * kArrayRowLength + int32_t(i)) = values[i];
        return array;
    }

    // Has to be declared before m_consoles, which is built from it and is destroyed first.
    CEngineHarness m_harness{AssetGame()};
    CConsoleCursor m_consoles{m_harness};
};

// A sprite's name wins over a constant of that name; a constant alone
// gives its value; nothing gives -1. The type lookup asks objects first,
// scripts before rooms, and knows shaders.
TEST_F(ResourceAsset, LookupByName)
{
    // 42 is neither the sprite's index 0 nor the twin object's index 1, so the answer shows which
    // of the three kinds won.
    Code_Constant_AddReal("spr_harness0", 42);
    Code_Constant_AddReal("res_test_constant", 7);
    EXPECT_EQ(CallReal("asset_get_index", {Text("spr_harness0")}), 0);
    EXPECT_EQ(CallReal("asset_get_index", {Text("res_test_constant")}), 7);
    EXPECT_EQ(CallReal("asset_get_index", {Text("RES_TEST_CONSTANT")}), -1) << "letter case counts";
    EXPECT_EQ(CallReal("asset_get_index", {Text("nothing_has_this")}), -1);
    EXPECT_EQ(CallReal("asset_get_index", {Text("obj_a")}), 0);
    EXPECT_EQ(CallReal("asset_get_type", {Text("spr_harness0")}), 0) << "an object before a sprite";
    EXPECT_EQ(CallReal("asset_get_type", {Text("obj_a")}), 0);
    EXPECT_EQ(CallReal("asset_get_type", {Text("room_a")}), 3);
    // A constant has a value but no asset type, so the same name that gave 7 above gives -1 here.
    EXPECT_EQ(CallReal("asset_get_type", {Text("res_test_constant")}), -1);
    {
        CRoomNamedScript script;
        EXPECT_EQ(CallReal("asset_get_type", {Text("room_a")}), 6) << "a script before a room";
        // The script and the room both have index 0, so this shows only that the name is still
        // found, not which of them answered.
        EXPECT_EQ(CallReal("asset_get_index", {Text("room_a")}), 0);
    }
    // Answers kept by name follow the tables: a later constant is found, a
    // deleted sprite gives way to the object of its name.
    EXPECT_EQ(CallReal("asset_get_index", {Text("res_test_later")}), -1);
    // The miss just above may have been remembered; adding the constant must make such an answer
    // invalid.
    Code_Constant_AddReal("res_test_later", 5);
    EXPECT_EQ(CallReal("asset_get_index", {Text("res_test_later")}), 5);
    EXPECT_EQ(CallReal("sprite_delete", {Real(0)}), 1);
    // The constant 42 still exists, so the answer 1 also shows that an object comes before a
    // constant.
    EXPECT_EQ(CallReal("asset_get_index", {Text("spr_harness0")}), 1) << "now the object";
    const double room = CallReal("room_add");
    // The index goes through int because std::to_string of a double would add decimals: room 1 has
    // to give "__newroom1", not "__newroom1.000000".
    const std::string added = "__newroom" + std::to_string(int(room));
    EXPECT_EQ(CallReal("asset_get_index", {Text(added.c_str())}), room);

    CShaderTestGame shaders;
    ASSERT_TRUE(shaders.Loaded());
    EXPECT_EQ(CallReal("asset_get_type", {Text("sh_untextured")}), 10);
    EXPECT_EQ(CallReal("asset_get_index", {Text("sh_untextured")}), kUntexturedShader);
}

// A flushed sprite's texture is gone from OpenGL and is uploaded again when
// the sprite is next drawn; prefetching uploads it at once.
TEST_F(ResourceAsset, FlushDropsTheTextureUntilTheNextDraw)
{
    CSprite* sprite = Sprite_Get(0);
    ASSERT_NE(sprite, nullptr);
    const int32_t before = GLName(sprite->GetTexture(0));
    ASSERT_GT(before, 0);
    EXPECT_EQ(glIsTexture(GLuint(before)), GL_TRUE);
    EXPECT_EQ(CallReal("sprite_flush", {Real(0)}), 0);
    // Checked before the next frame, because OpenGL may give the freed number to a new texture.
    EXPECT_EQ(glIsTexture(GLuint(before)), GL_FALSE);
    EXPECT_LT(GLName(sprite->GetTexture(0)), 0);
    m_harness.Step(1);
    // The handle is fetched again and the new name is not compared with the old one, as a new
    // upload may get the same number.
    const int32_t after = GLName(sprite->GetTexture(0));
    ASSERT_GT(after, 0) << "drawn again, uploaded again";
    EXPECT_EQ(glIsTexture(GLuint(after)), GL_TRUE);
    EXPECT_EQ(CallReal("sprite_flush_multi", {Array({Real(0)})}), 0);
    EXPECT_LT(GLName(sprite->GetTexture(0)), 0);
    EXPECT_EQ(CallReal("sprite_prefetch", {Real(0)}), 0);
    EXPECT_GT(GLName(sprite->GetTexture(0)), 0);

    const double background = CallReal("background_create_colour", Builtin_Reals({4, 4, 0xFF}));
    // No object draws this background, so the prefetch is what puts it on the card; the flush
    // below needs something to drop.
    CallReal("background_prefetch", {Real(background)});
    // Unlike the sprite's, this handle is fetched once and kept through the flush and the second
    // prefetch. The last check needs it to reach the new texture.
    const int64_t handle = Background_Get(int32_t(background))->GetTexture();
    ASSERT_GT(GLName(handle), 0);
    EXPECT_EQ(CallReal("background_flush", {Real(background)}), 0);
    EXPECT_LT(GLName(handle), 0);
    EXPECT_EQ(CallReal("background_prefetch_multi", {Array({Real(background)})}), 0);
    EXPECT_GT(GLName(handle), 0);
}

// The texts of the prefetch and flush built-ins for what they cannot use,
// and their results.
TEST_F(ResourceAsset, PrefetchAndFlushTexts)
{
    struct SCase {
        const char* name;
        ScriptValue argument;
        double result;
        std::string lines;
    };
    // Two entries that cannot be used before one that can: each bad entry gets its own line, with
    // places counted from 0, and the call still answers 0. An argument that is no array, or has
    // two rows, is refused as a whole with -1.
    const ScriptValue mixed = Array({Real(50), Text("x"), Real(0)});
    const SCase cases[] = {
        {"sprite_prefetch", Real(50), 0, "sprite_prefetch: Sprite id 50 not found\n"},
        {"sprite_flush", Real(-1), 0, "sprite_flush: Sprite id -1 not found\n"},
        {"sprite_prefetch_multi", Real(0), -1, "sprite_prefetch_multi: parameter should be array of sprite indices\n"},
        {"sprite_flush_multi", Real(0), -1, "sprite_flush_multi: parameter should be array of sprite indices\n"},
        {"sprite_flush_multi", Array({Real(0)}, 2), -1, "sprite_flush_multi: array parameter invalid\n"},
        {"sprite_prefetch_multi", mixed, 0,
         "sprite_prefetch_multi: Sprite id 50 not found\nsprite_prefetch_multi: array entry 1 has wrong type\n"},
        {"background_prefetch", Real(3), 0, "background_prefetch: Background id 3 not found\n"},
        {"background_flush", Real(3), 0, "background_flush: Background id 3 not found\n"},
        {"background_prefetch_multi", Real(1), -1,
         "background_prefetch_multi: parameter should be array of sprite indices\n"},
        {"background_flush_multi", Array({Real(1)}, 2), -1, "background_flush_multi: array parameter invalid\n"},
        {"background_flush_multi", Array({Real(9), Text("x")}), 0,
         "background_flush_multi: Background id 9 not found\nbackground_flush_multi: array entry 1 has wrong type\n"},
        {"sprite_get_speed", Real(-1), -1, "Sprite id -1 not found\n"},
        {"sprite_get_speed_type", Real(7), -1, "Sprite id 7 not found\n"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CallReal(c.name, {c.argument}), c.result) << c.name;
        // Each read returns only what was written since the last one, so the text belongs to this
        // call alone. The comparison is exact and fails on any extra line.
        EXPECT_EQ(m_consoles.Debug(), c.lines) << c.name;
    }
    Call("sprite_set_speed", Builtin_Reals({0, 12.5, 1}));
    EXPECT_EQ(CallReal("sprite_get_speed", {Real(0)}), 12.5);
    EXPECT_EQ(CallReal("sprite_get_speed_type", {Real(0)}), 1);
    for (const char* name : {"sprite_set_cache_size", "sprite_set_cache_size_ext", "font_set_cache_size", "sprite_get_tpe"})
        EXPECT_EQ(CallReal(name, Builtin_Reals({0, 1, 2})), 0) << name;
    // Covers all calls since the loop: setting and reading a valid speed and the cache-size names
    // write nothing.
    EXPECT_EQ(m_consoles.Debug(), "");
}

}  // namespace
