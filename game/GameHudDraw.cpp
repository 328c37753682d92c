// obj_hud's Draw End: the whole in-level display over the play field, in
// room coordinates. The castle's rain first, so that it lies under the
// rest; every text is centred on its point; the alignment goes back to
// top left at the end, so that later drawing starts from the defaults.
#include <cstdint>

#include "Base/ValueOperators.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_Instance.h"
#include "Function/Function_SpriteDraw.h"
#include "game/GameFrame.h"
#include "game/GameLevel.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kRainRoom = 6;
constexpr int32_t kLastLevel = 10;
constexpr int32_t kLargeFont = 1;
constexpr int32_t kKeyFont = 0;
constexpr int32_t kPauseIcon = 0;
constexpr int32_t kKeySprite = 40;
constexpr uint32_t kWhite = 16777215;
constexpr uint32_t kGray = 8421504;
constexpr uint32_t kRed = 255;
constexpr uint32_t kOrange = 4235519;

// A bar from (x1, y1) to (x2, y2), filling from the left on a white back
// without a border, from the empty colour to the full one.
struct SBar {
    double x1, y1, x2, y2;
    uint32_t empty, full;
};
constexpr SBar kRageBar = {80, 35, 610, 45, kGray, kRed};
constexpr SBar kBossBar = {130, 445, 560, 455, kRed, kOrange};

// The top line: x = base + shift × is_spanish, y 20.
constexpr struct {
    double base, shift;
    V label;
} kTopLine[] = {{100, 25, V::str_score}, {300, 55, V::str_miles}, {500, 30, V::str_combo}};

// An on-screen key: sprite 40 in the frame of its held flag, its label.
constexpr struct {
    float x;
    int32_t number;
    V label;
} kPauseKeys[] = {{256, 1, V::str_menu}, {384, 2, V::str_resume}};
constexpr float kKeyY = 280;

class CHudPainter {
public:
    CHudPainter(CInstance* self, CInstance* other) : m_self(self), m_other(other) {}

    void Text(double x, double y, const ScriptValue& text) const { Game_Call(m_self, m_other, F::draw_text, x, y, text); }

    // The label followed by string(value).
    void Labelled(double x, double y, V label, const ScriptValue& value) const
    {
        ScriptValue number = Game_Call(m_self, m_other, F::string, value);
        ScriptValue joined;
        ScriptValue_Add(&joined, Game_Self(m_self, label), &number);
        Text(x, y, joined);
    }

    void Bar(const SBar& bar, double percent) const
    {
        Game_Call(m_self, m_other, F::draw_healthbar, bar.x1, bar.y1, bar.x2, bar.y2, percent, double(kWhite),
                  double(bar.empty), double(bar.full), 0, 1, 0);
    }

    void Key(float x, int32_t number, V label) const
    {
        const ScriptValue& held = *Game_Element(Game_Self(m_self, V::activated), number);
        Fast_DrawSprite(m_self, kKeySprite, Real_TruncateToInt32(Game_Real(held)), x, kKeyY);
        Text(x, kKeyY, *Game_Self(m_self, label));
    }

    const ScriptValue& Slot(V slot) const { return *Game_Self(m_self, slot); }
    CInstance* Self() const { return m_self; }
    CInstance* Other() const { return m_other; }

private:
    CInstance* m_self;
    CInstance* m_other;
};

bool WholePartAbove0(const ScriptValue& value)
{
    return Real_TruncateToInt64(Game_Real(value)) > 0;
}

// Full at 120 hp in survival, 180 in story.
void DrawBoss(const CHudPainter& painter)
{
    CInstance* self = painter.Self();
    if (!Fast_InstanceExists(self, painter.Other(), kLevelBoss)) return;
    painter.Text(90, 450, painter.Slot(V::str_boss));
    const double full = Game_Above(*Game_Global(V::story_mode), 0.5) ? 180 : 120;
    painter.Bar(kBossBar, Game_Real(Game_ReadOn(kLevelBoss, V::hp)) * (100 / full));
}

// The centre messages of a run that goes on: paused, then the level's end.
void DrawRunMessages(const CHudPainter& painter)
{
    CInstance* self = painter.Self();
    if (Game_Above(painter.Slot(V::pause), 0.5)) painter.Text(320, 240, painter.Slot(V::str_paused));
    if (!Fast_InstanceExists(self, painter.Other(), kLevelPlayer) ||
        !WholePartAbove0(Game_ReadOn(kLevelPlayer, V::level_clear)))
        return;
    if (!Game_Equals(Game_Builtin(self, B::room), kLastLevel)) {
        painter.Text(320, 240, painter.Slot(V::str_clear));
        return;
    }
    painter.Text(320, 240, painter.Slot(V::str_complete));
    if (WholePartAbove0(painter.Slot(V::new_score)))
        painter.Labelled(320, 270, V::str_highscore, Game_Builtin(self, B::score));
}

void DrawRun(const CHudPainter& painter)
{
    CInstance* self = painter.Self();
    const double spanish = Game_Real(*Game_Global(V::is_spanish));
    const ScriptValue values[] = {Game_Builtin(self, B::score), *Game_Global(V::miles), *Game_Global(V::combo)};
    for (size_t i = 0; i < 3; ++i)
        painter.Labelled(kTopLine[i].base + kTopLine[i].shift * spanish, 20, kTopLine[i].label, values[i]);
    painter.Text(40, 40, painter.Slot(V::str_rage));
    painter.Bar(kRageBar, 2 * Game_Real(*Game_Global(V::rage)));
    DrawBoss(painter);
    if (Game_Equals(painter.Slot(V::pause), 0)) Fast_DrawSprite(self, kPauseIcon, 0, 608, 0);
    DrawRunMessages(painter);
}

// The lost run: game over, and a beaten best of the mode.
void DrawGameOver(const CHudPainter& painter)
{
    painter.Text(320, 240, painter.Slot(V::str_game_over));
    if (!WholePartAbove0(painter.Slot(V::new_score))) return;
    const V best = Game_Above(*Game_Global(V::story_mode), 0.5) ? V::hi_score : V::hi_score_2;
    painter.Labelled(320, 270, V::str_highscore, *Game_Global(best));
}

// Paused: Quit and Resume; running with the bomb ready: the rage key.
void DrawKeys(const CHudPainter& painter)
{
    if (Game_Equals(painter.Slot(V::pause), 1)) {
        for (const auto& key : kPauseKeys) painter.Key(key.x, key.number, key.label);
        return;
    }
    if (Game_Above(*Game_Global(V::rage), 49.9) && Game_AtMost(*Game_Global(V::rhino_hit), 0.5))
        painter.Key(320, 4, V::str_use_rage);
}

} // namespace

void lcl_Object_obj_hud_Draw_73(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_hud_Draw_73");
    const CHudPainter painter(self, other);
    frame.Statement(1);
    if (Game_Equals(Game_Builtin(self, B::room), kRainRoom))
        Game_Call(self, other, F::part_system_drawit, *Game_Self(self, V::ps_rain));
    frame.Statement(2);
    Fast_DrawSetVAlign(1);
    Fast_DrawSetHAlign(1);
    Fast_DrawSetFont(kLargeFont);
    frame.Statement(3);
    if (Game_Equals(*Game_Global(V::rhino_hit), 0))
        DrawRun(painter);
    else
        DrawGameOver(painter);
    frame.Statement(4);
    Fast_DrawSetFont(kKeyFont);
    DrawKeys(painter);
    frame.Statement(5);
    Fast_DrawSetVAlign(0);
    Fast_DrawSetHAlign(0);
}
