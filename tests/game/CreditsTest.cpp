// The credits room of the built game: the text ends with the version and
// the save folder (the save file made first when it is missing), in both
// languages; a skip key, a pad button or a click anywhere returns to the
// menu with the click.
#include <gtest/gtest.h>

#include <SDL2/SDL_gamecontroller.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "MenuTestSupport.h"

using namespace game_test;

namespace {

class CreditsTest : public ScreenTest {
protected:
    std::string Credits() const { return Text(Screen(kCreditsObject), V::string_credits); }
    std::string SaveFolder() const
    {
        const std::string path = m_harness->SavePath(kSaveName);
        return path.substr(0, path.rfind('/') + 1);
    }
};

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

// The save file is gone when the room starts: it is made again before the
// folder is named.
TEST_F(CreditsTest, TheTextEndsWithVersionAndSaveFolder)
{
    Boot();
    ASSERT_EQ(std::remove(m_harness->SavePath(kSaveName).c_str()), 0);
    Go(kCreditsRoom);
    const std::string credits = Credits();
    EXPECT_TRUE(EndsWith(credits, "##Version 3.4.0 64-BIT#Save Location: " + SaveFolder())) << credits;
    EXPECT_EQ(credits.rfind("Game Developer##", 0), 0u) << credits;
    EXPECT_TRUE(std::ifstream(m_harness->SavePath(kSaveName)).good()) << "made again";
}

TEST_F(CreditsTest, SpanishCredits)
{
    Boot("[Options]\nLang=\"1\"\n");
    Go(kCreditsRoom);
    const std::string credits = Credits();
    EXPECT_TRUE(EndsWith(credits, "##Versión 3.4.0 64-BIT#Ubicación del progreso: " + SaveFolder())) << credits;
    EXPECT_EQ(credits.rfind("Desarrollador de juego##", 0), 0u) << credits;
}

TEST_F(CreditsTest, BackInputsReturnWithAClick)
{
    Boot();
    const int32_t pad = m_harness->AttachPad();
    m_harness->Step(2);
    for (int32_t key : {SDLK_ESCAPE, SDLK_z}) {
        Go(kCreditsRoom);
        Press(key);
        EXPECT_EQ(m_harness->Room(), kMenuRoom) << key;
    }
    Go(kCreditsRoom);
    m_harness->SetPadButton(pad, SDL_CONTROLLER_BUTTON_X, true);
    m_harness->Step(1);
    m_harness->SetPadButton(pad, SDL_CONTROLLER_BUTTON_X, false);
    m_harness->Step(1);
    EXPECT_EQ(m_harness->Room(), kMenuRoom);
    for (const auto& [x, y] : {std::pair{5, 5}, std::pair{634, 474}}) {
        Go(kCreditsRoom);
        Click(x, y);
        EXPECT_EQ(m_harness->Room(), kMenuRoom) << x << ", " << y;
    }
    EXPECT_EQ(Clicks(), 5u);
}
