// The texture pages the screens between runs send to the driver: the
// builder packs the images by the rooms that first draw them, and pages go
// up on first use, so the language choice of a first start holds only the
// first screens' small images (page 0), the other screens add their
// full-window pictures (page 1) and, once trophies are won, the enemies
// the menu's decorations show (page 2), and no screen holds a page of the
// levels (the pages after those), which the first level draws from.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "MenuTestSupport.h"

using namespace game_test;

namespace {

constexpr int32_t kFirstLevelPage = 3;

class ScreenPagesTest : public ScreenTest {
protected:
    // The indices of the data file's pages that have an OpenGL texture.
    static std::vector<int32_t> UploadedPages()
    {
        std::vector<int32_t> uploaded;
        for (int32_t page = 0; page < Texture_PageIds.count; ++page) {
            const GLTexture* texture = Texture_GetGLTexture(Texture_PageIds.ids[page]);
            if (texture != nullptr && texture->glTexture >= 0) uploaded.push_back(page);
        }
        return uploaded;
    }
};

// The save's lines for the twelve trophies won.
std::string AllTrophies()
{
    std::string lines = "[Trophy]\n";
    for (int32_t i = 0; i < 12; ++i) lines += std::to_string(i) + "=\"1\"\n";
    return lines;
}

// A first start: the intro hands over to the language choice, which draws
// its title, its two keys and their labels from page 0 alone.
TEST_F(ScreenPagesTest, TheFirstStartsLanguageChoiceHoldsOnlyTheFirstPage)
{
    Boot("");
    for (int32_t frame = 0; frame < 600 && m_harness->Room() != kLanguageRoom; ++frame) m_harness->Step(1);
    ASSERT_EQ(m_harness->Room(), kLanguageRoom);
    m_harness->Step(2);
    EXPECT_GT(Texture_PageIds.count, kFirstLevelPage);
    EXPECT_EQ(UploadedPages(), std::vector<int32_t>{0});
}

// Each screen drawn for a few frames (the menu in both languages, and with
// every trophy's decoration shown) holds none of the levels' pages.
TEST_F(ScreenPagesTest, TheScreensHoldNoPageOfTheLevels)
{
    struct SCase {
        const char* what;
        std::string save;
        int32_t room;
        bool spanish;
    };
    const SCase cases[] = {
        {"intro", kEnglishSave, kIntroRoom, false},
        {"menu", kEnglishSave, kMenuRoom, false},
        {"menu in Spanish", kEnglishSave, kMenuRoom, true},
        {"menu with every trophy", kEnglishSave + AllTrophies(), kMenuRoom, false},
        {"trophy list", kEnglishSave, kTrophyRoom, false},
        {"credits", kEnglishSave, kCreditsRoom, false},
        {"map choice", kEnglishSave, kMapRoom, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_harness.reset();
        Boot(c.save);
        if (c.spanish) SetGlobal(V::is_spanish, 1);
        Go(c.room);
        m_harness->Step(30);
        for (int32_t page : UploadedPages()) EXPECT_LT(page, kFirstLevelPage);
    }
}

// The first level's opening frames draw from the levels' pages: the
// screens' pages do not simply hold every image.
TEST_F(ScreenPagesTest, TheFirstLevelDrawsFromTheLevelsPages)
{
    Boot();
    Go(kCastleRoom);
    m_harness->Step(5);
    const std::vector<int32_t> uploaded = UploadedPages();
    ASSERT_FALSE(uploaded.empty());
    EXPECT_GE(uploaded.back(), kFirstLevelPage);
}

} // namespace
