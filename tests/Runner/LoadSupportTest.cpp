// The loading module's small operations.
#include <cstdint>

#include <gtest/gtest.h>

#include "Runner/LoadSupport.h"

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
