// The loading module's small operations, and the graphics start's
// texture table.
#include <cstdint>

#include <gtest/gtest.h>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/Graphics_Device.h"
#include "Option/Options.h"
#include "Function/Function_Dialog.h"
#include "Runner/LoadSupport.h"
#include "support/ConsoleGuard.h"
#include "support/EngineHarness.h"
#include "support/GLContext.h"
#include "support/RecordingConsole.h"

TEST(LoadSupport, NextRandomStepsBothWords)
{
    struct SCase {
        uint32_t z, w;
        uint32_t nextZ, nextW, result;
    };
    const SCase cases[] = {
        {1, 1, 36969, 18000, 36969u * 65536u + 18000u},
        {0x00010000, 0x00010000, 1, 1, 0x00010001},
        {0xFFFFFFFF, 0xFFFFFFFF, 36969u * 65535u + 65535u, 18000u * 65535u + 65535u,
         ((36969u * 65535u + 65535u) << 16) | ((18000u * 65535u + 65535u) & 0xFFFF)},
    };
    for (const SCase& c : cases) {
        uint32_t z = c.z;
        uint32_t w = c.w;
        EXPECT_EQ(Runner_NextRandom(&z, &w), c.result) << c.z;
        EXPECT_EQ(z, c.nextZ) << c.z;
        EXPECT_EQ(w, c.nextW) << c.z;
    }
}

TEST(LoadSupport, RelocationLeavesNoneAlone)
{
    uint32_t list[] = {3, 0x10, 0, 0xFFFFFFF0};
    Runner_RelocateOffsets(list, 0x20);
    EXPECT_EQ(list[0], 3u);
    EXPECT_EQ(list[1], 0x30u);
    EXPECT_EQ(list[2], 0u);
    EXPECT_EQ(list[3], 0x10u);  // 32-bit arithmetic wraps
    const uint8_t bytes[4] = {};
    EXPECT_EQ(Runner_OffsetAddress(bytes, 0), nullptr);
    EXPECT_EQ(Runner_OffsetAddress(bytes, 2), bytes + 2);
}

TEST(LoadSupport, ShowStubsSucceedAndThereIsNoDefaultGame)
{
    EXPECT_TRUE(Run_ShowVideo("intro.mp4", true, false));
    EXPECT_TRUE(Run_ShowImage("splash.png", false, 100));
    EXPECT_TRUE(Run_ShowText("story.txt", false, 0, 100));
    EXPECT_EQ(Runner_DefaultGameFile(), nullptr);
}

// Graphics start forgets what the texture table held (the records, not the
// texture objects) and makes the untextured primitives' 1 x 1 white texel
// its first entry; freeing the table takes it, as the runner's shutdown
// does.
TEST(LoadSupport, GraphicsStartEmptiesTheTextureTableButForThePrimitivesTexel)
{
    CConsoleStateGuard consoles;
    CRecordingConsole log;
    DebugConsole = &log;
    CTestGLContext gl(64, 64);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    const SWindowSize saved = WindowSize;
    WindowSize.width = 64;
    WindowSize.height = 64;
    Texture_FreeAll();
    const uint32_t grey[4] = {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
    for (int32_t i = 0; i < 3; ++i) Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(grey), 16);
    GLTexture* stale[3];
    for (int32_t i = 0; i < 3; ++i) stale[i] = Texture_GetGLTexture(i);
    EXPECT_EQ(Texture_PrimitiveId, -1);

    ASSERT_TRUE(Runner_InitGraphics());
    EXPECT_EQ(Texture_Table.count, 1);
    EXPECT_EQ(Texture_PrimitiveId, 0);
    const TextureEntry* entry = Texture_GetEntry(Texture_PrimitiveId);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->width, 1);
    EXPECT_EQ(entry->height, 1);
    ASSERT_NE(entry->texture, nullptr);
    ASSERT_NE(entry->texture->pixels, nullptr);
    EXPECT_EQ(entry->texture->pixels[0], 0xFFFFFFFFu);
    EXPECT_EQ(Texture_CreatePrimitive(), 0) << "one texel, however often asked";
    EXPECT_EQ(Texture_Table.count, 1);

    Texture_FreeAll();
    EXPECT_EQ(Texture_PrimitiveId, -1);
    for (GLTexture* texture : stale) GLTexture_Free(texture);
    Graphics_Shutdown();
    RenderTarget_Reset();
    WindowSize = saved;
}

// A game's start makes the texel before any page; its stop frees it.
TEST(LoadSupport, AGameStartsWithThePrimitivesTexelAndItsStopFreesIt)
{
    SHarnessGame game;
    game.rooms = {HarnessRoom("room_empty", {})};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    EXPECT_EQ(Texture_PrimitiveId, 0);
    EXPECT_EQ(harness.Step(2), 2);
    EXPECT_TRUE(Texture_Exists(0));
    harness.Stop();
    EXPECT_EQ(Texture_PrimitiveId, -1);
}
