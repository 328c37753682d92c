// The screens between runs drawn offscreen in the built game and read
// back: the menu in English and in Spanish (a volume key held), the map
// choice, and the trophy list of a save made by Python. screen_layout.py
// draws each screen's layout from its coordinates and the builder's art
// in the data file and checks the read-back against it: sprites, panels
// and the frame exactly away from text, each text's ink centred in the box
// the engine measures for it. With ENGINE_KEEP_READBACK=<folder> the
// read-back and the layout are kept there as PNG files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MenuTestSupport.h"
#include "support/BuiltinCall.h"

using namespace game_test;

namespace {

struct SMeasured {
    std::string name;
    ScriptValue text;
    int32_t font;
    // Line separation and width of a wrapped text; 0 none.
    double separation = 0, width = 0;
};

ScriptValue TextValue(const std::string& text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text.c_str());
    return value;
}

std::string String(const ScriptValue& value)
{
    ScriptValue text = Builtin_Call("string", {value});
    return ScriptValue_GetText(&text);
}

class MenuReadBackTest : public ScreenTest {
protected:
    static std::pair<double, double> Size(const SMeasured& text)
    {
        Builtin_Call("draw_set_font", Builtin_Reals({double(text.font)}));
        if (text.width > 0) {
            const std::vector<ScriptValue> args = {text.text, ScriptValue::FromReal(text.separation),
                                                   ScriptValue::FromReal(text.width)};
            return {Game_Real(Builtin_Call("string_width_ext", args)),
                    Game_Real(Builtin_Call("string_height_ext", args))};
        }
        return {Game_Real(Builtin_Call("string_width", {text.text})),
                Game_Real(Builtin_Call("string_height", {text.text}))};
    }

    // A text slot of the screen's controller in the menu font.
    static SMeasured Slot(const std::string& name, CInstance* screen, V slot, int32_t font = 0)
    {
        return {name, *Game_Self(screen, slot), font};
    }

    // The drawn frame checked by the layout script: its lines, each
    // expected to be "ok ...".
    std::vector<std::string> Check(const std::string& screen, const std::vector<SMeasured>& texts,
                                   const std::vector<int32_t>& held, const std::string& extra = "")
    {
        const std::vector<uint32_t> pixels = m_harness->ReadPixels(0, 0, 640, 480);
        EXPECT_EQ(pixels.size(), 640u * 480u);
        const std::string framePath = m_harness->Folder() + "frame.raw";
        std::ofstream(framePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size() * 4));
        std::ostringstream scene;
        scene << "{\"screen\": \"" << screen << "\", \"spanish\": " << Global(V::is_spanish) << ", \"held\": [";
        for (size_t i = 0; i < held.size(); ++i) scene << (i > 0 ? ", " : "") << held[i];
        scene << "]" << extra << ", \"texts\": {";
        for (size_t i = 0; i < texts.size(); ++i) {
            const auto [w, h] = Size(texts[i]);
            scene << (i > 0 ? ", " : "") << "\"" << texts[i].name << "\": [" << w << ", " << h << "]";
        }
        scene << "}}";
        const char* keep = std::getenv("ENGINE_KEEP_READBACK");
        const std::string prefix = keep != nullptr ? std::string(keep) + "/" + m_picture + "_" : m_harness->Folder();
        const std::string script = "import sys\nsys.argv += ['" TEST_SOURCE_DIR "/GameData', '" TEST_GAME_DATA_FILE
                                   "', '" + framePath + "', '" + prefix +
                                   "']\nexec(compile(open('" TEST_SOURCE_DIR "/game/screen_layout.py').read(), "
                                   "'screen_layout.py', 'exec'))\n";
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(script, scene.str(), &out)) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
            EXPECT_EQ(line.rfind("ok ", 0), 0u) << m_picture << ": " << line;
        }
        EXPECT_FALSE(lines.empty());
        return lines;
    }

    // The menu's texts as Draw End writes them.
    static std::vector<SMeasured> MenuTexts(CInstance* menu)
    {
        const auto volume = [&](V label, V gain) {
            const ScriptValue percent = Builtin_Call("round", Builtin_Reals({Global(gain) * 100}));
            return TextValue(ScriptValue_GetText(Game_Self(menu, label)) + String(percent) + "%");
        };
        std::vector<SMeasured> texts = {
            {"title", TextValue("Fennigrow"), 2},
            Slot("survival", menu, V::str_survival),
            {"survival_best", TextValue(String(*Game_Global(V::hi_score_2))), 0},
            Slot("story", menu, V::str_story),
            {"story_best", TextValue(String(*Game_Global(V::hi_score))), 0},
            {"music", volume(V::str_music, V::music), 0},
            {"fx", volume(V::str_fx, V::sounds), 0},
            Slot("lang", menu, V::str_lang),
            Slot("credits", menu, V::str_credits),
            Slot("trophies", menu, V::str_trophies),
            Slot("quit", menu, V::str_quit),
            Slot("power_ups", menu, V::str_power_ups),
            Slot("rapid_fire", menu, V::str_rapid_fire),
            Slot("shot_gun", menu, V::str_shot_gun),
            Slot("bomb", menu, V::str_bomb),
            Slot("help_title", menu, V::strHelpTitle),
        };
        const std::string help = std::string(ScriptValue_GetText(Game_Self(menu, V::strMouseOrKeys))) +
                                 ScriptValue_GetText(Game_Self(menu, V::strHelp));
        texts.push_back({"help", TextValue(help), 0, 13, 190});
        return texts;
    }

    void Picture(const std::string& name) { m_picture = name; }

    std::string m_picture;
};

std::vector<int32_t> NoneHeld(size_t count)
{
    return std::vector<int32_t>(count, 0);
}

} // namespace

// English, nothing held; then Spanish with the music's lower half held
// (volume frame 2), the weapon icons 9 px left and the help 4 px lower,
// background 18 over 17.
TEST_F(MenuReadBackTest, TheMenuInBothLanguages)
{
    Boot("[Options]\nLang=\"0\"\nMusicGain=\"0.7\"\n[Scores]\nStory=\"1200\"\nSurvival=\"35\"\n");
    Go(kMenuRoom);
    m_harness->Step(1);
    Picture("menu_english");
    Check("menu", MenuTexts(Screen(kMenuObject)), NoneHeld(13));

    SetGlobal(V::is_spanish, 1);
    Go(kMenuRoom);
    m_harness->MouseMove(250, 325);
    m_harness->MouseDown(EHarnessButton::kLeft);
    m_harness->Step(1);
    std::vector<int32_t> held = NoneHeld(13);
    held[3] = 1;
    Picture("menu_spanish");
    Check("menu", MenuTexts(Screen(kMenuObject)), held);
    m_harness->MouseUp(EHarnessButton::kLeft);
}

// The map choice's six buttons and title.
TEST_F(MenuReadBackTest, TheMapChoice)
{
    Boot();
    Go(kMapRoom);
    m_harness->Step(1);
    CInstance* maps = Screen(kMapObject);
    Picture("maps");
    Check("maps",
          {Slot("title", maps, V::str_title, 2), Slot("city", maps, V::str_city), Slot("island", maps, V::str_island),
           Slot("moon", maps, V::str_moon), Slot("robots", maps, V::str_robots), Slot("castle", maps, V::str_castle),
           Slot("go_back", maps, V::str_go_back)},
          NoneHeld(7));
}

// Trophies 1, 4 and 12 earned in a save made by Python: their icons in
// frame 0, the rest in frame 1; the statistics lines under them.
TEST_F(MenuReadBackTest, TheTrophyList)
{
    Boot("[Options]\nLang=\"0\"\n[Trophy]\n0=\"1\"\n3=\"1\"\n11=\"1\"\n[Scores]\nStory=\"4321\"\n"
         "[Levels]\nComplete=\"5\"\n");
    Go(kTrophyRoom);
    m_harness->Step(1);
    CInstance* list = Screen(kTrophyListObject);
    ASSERT_EQ(Text(list, V::str_story_levels), "Story Levels Complete: 5/5");
    const V kTrophyTexts[] = {V::str_trophy_1, V::str_trophy_2, V::str_trophy_3,  V::str_trophy_4,
                              V::str_trophy_5, V::str_trophy_6, V::str_trophy_7,  V::str_trophy_8,
                              V::str_trophy_9, V::str_trophy_10, V::str_trophy_11, V::str_trophy_12};
    std::vector<SMeasured> texts = {Slot("title", list, V::str_title, 2), Slot("stats", list, V::str_stats, 2),
                                    Slot("story_highscore", list, V::str_story_highscore),
                                    Slot("survival_highscore", list, V::str_survival_highscore),
                                    Slot("story_levels", list, V::str_story_levels)};
    for (int32_t n = 1; n <= 12; ++n) texts.push_back(Slot("trophy_" + std::to_string(n), list, kTrophyTexts[n - 1]));
    std::ostringstream award;
    award << ", \"award\": [";
    for (int32_t i = 0; i < 12; ++i) award << (i > 0 ? ", " : "") << Award(i);
    award << "]";
    Picture("trophies");
    Check("trophies", texts, {}, award.str());
}
