// obj_menu (object 31) in room 2: the menu's texts, the held flags its
// on-screen keys and the pad cursor raise, the back keys, the room's song
// and run state, and the whole menu picture drawn at Draw End. The menu
// tests no buttons itself: a key performs the user event of its number
// (GameMenuActions.cpp).
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "Function/Function_Event.h"
#include "Function/Function_Graphic.h"
#include "Function/Function_SpriteDraw.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "game/GameScreens.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

// The trophies button reaches this same room through user event 8 in GameMenuActions.cpp, which
// keeps its own constant, so the two must change together.
constexpr int32_t kTrophyRoom = 3;
// The number the Quit button carries too. User event n runs the handler Other_(10 + n), so 10 ends
// in lcl_Object_obj_menu_Other_20.
constexpr int32_t kQuitEvent = 10;
// GameMenuActions.cpp pauses, resumes and starts the song under the same number; if the two
// differed, the playing test at room start would miss a song started there.
constexpr int32_t kSong = 10;
constexpr int32_t kTextFont = 0;
constexpr int32_t kTitleFont = 2;
constexpr int32_t kVolumeSprite = 39;
constexpr uint32_t kPanelFill = 12779658;
constexpr uint32_t kPanelOutline = 6357060;
constexpr uint32_t kWhite = 16777215;

// Each row is the instance variable, the English text and the Spanish one. Labels that take a
// percentage end in # so that the number lands on its own line, and strHelp begins with a space
// because Help() joins it straight to the input sentence. The last five rows are not drawn here:
// the dialogs and the export in GameMenuActions.cpp read them from the instance.
constexpr SGameText kTexts[] = {
    {V::str_survival, "Survival", "Infinito"},
    {V::str_story, "Story", "Cuento"},
    {V::str_music, "Music#", "Música#"},
    {V::str_fx, "FX#", "Sonidos#"},
    {V::str_lang, "•English•#Español", "English#•Español•"},
    {V::str_credits, "Credits", "Créditos"},
    {V::str_export, "Export#Save", "Exportar#progreso"},
    {V::str_import, "Import#Save", "Importar#progreso"},
    {V::str_trophies, "Trophies#& Stats", "Trofeos#y más"},
    {V::str_quit, "Quit", "Salir"},
    {V::str_power_ups, "Power Ups Info", "Info de armas"},
    {V::str_rapid_fire, "Rapid Fire", "Fuego rápido"},
    {V::str_shot_gun, "Scatter Shot", "Disparo disperso"},
    {V::str_bomb, "Missile", "Misil"},
    {V::strHelpTitle, "How To Play", "Cómo jugar"},
    {V::strTouchOrKeys, "Touch and drag on the screen or press the up/down buttons to move up and down.",
     "Toque y arrastre en la pantalla o pulse los botones arriba/abajo para moverte."},
    {V::strMouseOrKeys, "Click and drag the mouse or press the up/down buttons to move up and down.",
     "Haga clic y arrastre el ratón o pulse los botones arriba/abajo para moverse hacia arriba y hacia abajo."},
    {V::strTouchOrMouse, "Drag with the touchscreen/mouse to move up and down.",
     "Arrastre con la pantalla táctil o el ratón para moverse hacia arriba y hacia abajo."},
    {V::strKeys, "Press the up/down buttons to move up and down.",
     "Pulse los botones arriba/abajo para moverse hacia arriba y hacia abajo."},
    {V::strMouse, "Click and drag the mouse to move up and down.",
     "Haga clic y arrastre el ratón para moverse hacia arriba y hacia abajo."},
    {V::strTouch, "Touch and drag on the screen to move up and down.",
     "Toque y arrastre en la pantalla para moverse hacia arriba y hacia abajo."},
    {V::strAllInputs, "Drag with the touchscreen/mouse or press the up/down buttons to move up and down.",
     "Arrastre con la pantalla táctil o el mouse o pulse los botones arriba/abajo para moverte."},
    {V::strHelp,
     " If you get hit you slow down, and if the rhino catches up to you it's game over. When you get a 20 or 100 "
     "combo you unlock a bonus beam! The bonus beam can destroy all most everything! Build up rage to unleash it on "
     "your enemies using a rage bomb!",
     " Si te golpean, disminuyes la velocidad, y si el rinoceronte te alcanza, se acabó el juego. ¡Cuando obtienes "
     "un combo de 20 o 100, desbloqueas un rayo de bonificación! ¡Acumula rabia para desatarla sobre tus enemigos "
     "usando una bomba de rabia!"},
    {V::str_no_SAF,
     "The export/import feature is not supported on your device.##Your device doesn't have the Storage Access "
     "Framework.",
     "La función de exportación / importación no es compatible con su dispositivo.## Su dispositivo no tiene "
     "Storage Access Framework."},
    {V::str_export_file_name, "Fennigrow Save File", "Fennigrow archivo guardado"},
    {V::str_not_valid, "The file is not a valid save file for this game! No changes made.",
     "¡El archivo no es un archivo guardado válido para este juego! No se realizaron cambios."},
    {V::str_cant_load_file, "The file could not be loaded.", "No se pudo cargar el archivo."},
    {V::str_to_import, "Importing this save file will overwrite your current one. Do you want to import it?",
     "La importación de este archivo guardado sobrescribirá el actual. ¿Quieres importarlo?"},
};
static_assert(std::size(kTexts) == 28, "the menu's 28 texts");

// The help's input sentence by touch × 4 + mouse × 2 + keys (keyboard or
// pad); none or all three: the sentence for every input.
constexpr V kInputSentences[8] = {V::strAllInputs,   V::strKeys,        V::strMouse,        V::strMouseOrKeys,
                                  V::strTouch,       V::strTouchOrKeys, V::strTouchOrMouse, V::strAllInputs};

// The weapon panel's rows: pickup sprite and its name, at y.
constexpr struct {
    int32_t sprite;
    V text;
    float y;
} kWeapons[] = {{7, V::str_rapid_fire, 335}, {6, V::str_shot_gun, 380}, {5, V::str_bomb, 425}};

// The two panels, filled and then outlined.
constexpr double kPanels[2][4] = {{10, 270, 210, 470}, {430, 270, 630, 470}};

bool Spanish()
{
    return Game_True(*Game_Global(V::is_spanish));
}

// Element n of activated belongs to the button whose user event is n. obj_gamepad lights the same
// elements for a held accept, so a button looks alike whichever input holds it.
bool Held(CInstance* self, int32_t number)
{
    return Game_True(*Game_Element(Game_Self(self, V::activated), number));
}

bool Asks(CInstance* self, CInstance* other, TGameScript script)
{
    return Game_True(Game_Script(script, self, other));
}

// Carries the running event's self and other so that every draw call gets the same pair. It owns
// neither pointer and must not outlive the event. Its methods rely on the font and the centred
// alignment that Draw End sets beforehand.
class CMenuPainter {
public:
    CMenuPainter(CInstance* self, CInstance* other) : m_self(self), m_other(other) {}

    void Text(double x, double y, const ScriptValue& text) const
    {
        Game_Call(m_self, m_other, F::draw_text, x, y, text);
    }
    void Slot(double x, double y, V slot) const { Text(x, y, *Game_Self(m_self, slot)); }

    // A mode button with its best score beneath.
    void Mode(int32_t number, float x, V text, V best) const
    {
        Game_DrawButton(m_self, m_other, number, x, 280, text);
        Text(x, 302, Game_Call(m_self, m_other, F::string, *Game_Global(best)));
    }

    // A volume widget: the lower half held, else the raise half, else idle;
    // its label with the percentage.
    void Volume(int32_t lower, int32_t raise, float x, V label, V volume) const
    {
        // Lowering wins when both halves are held. For the music widget, element 3 gives frame 2,
        // element 4 alone gives frame 1, and neither gives frame 0.
        const int32_t frame = Held(m_self, lower) ? 2 : Held(m_self, raise) ? 1 : 0;
        Fast_DrawSprite(m_self, kVolumeSprite, frame, x, 325);
        // Volumes run from 0 to 1 and move by repeated steps of 0.1, which drift in binary: three
        // steps up from 0 give 0.30000000000000004. Rounding after the multiplication still shows
        // 30.
        const ScriptValue percent = Game_Call(m_self, m_other, F::round, Game_Real(*Game_Global(volume)) * 100);
        ScriptValue digits = Game_Call(m_self, m_other, F::string, percent);
        ScriptValue line;
        // The number is already a string here, so this joins texts instead of adding a string to a
        // number. "Music#" with a volume of 0.7 becomes "Music#70%".
        ScriptValue_Add(&line, Game_Self(m_self, label), &digits);
        line.AddAssignCString("%");
        Text(x, 325, line);
    }

    void Panels() const
    {
        // The loop value is also draw_roundrect's outline argument: the first pass fills both
        // panels, the second draws both borders over the fills.
        for (double outline : {0.0, 1.0}) {
            Graphics_SetDrawColour(outline != 0 ? kPanelOutline : kPanelFill);
            for (const auto& panel : kPanels)
                Game_Call(m_self, m_other, F::draw_roundrect, panel[0], panel[1], panel[2], panel[3], outline);
        }
        // Text takes the current draw colour, so without this the weapon names and the help would
        // come out in the outline colour.
        Graphics_SetDrawColour(kWhite);
    }

    void Weapons() const
    {
        Slot(110, 280, V::str_power_ups);
        // is_spanish serves as the number 0 or 1: the icons stand at 66 in English and at 57 in
        // Spanish, where the names are longer. The names stay centred on 132 in both.
        const float x = float(66 - 9 * Game_Real(*Game_Global(V::is_spanish)));
        for (const auto& weapon : kWeapons) {
            // As in draw_sprite, frame -1 stands for the calling instance's own image_index.
            Fast_DrawSprite(m_self, weapon.sprite, -1, x, weapon.y);
            Slot(132, weapon.y, weapon.text);
        }
    }

    void Help() const
    {
        Slot(530, 280, V::strHelpTitle);
        const bool touch = Asks(m_self, m_other, lcl_Script_device_touch);
        const bool mouse = Asks(m_self, m_other, lcl_Script_device_mouse);
        const bool keys = Asks(m_self, m_other, lcl_Script_device_keyboard) ||
                          Asks(m_self, m_other, lcl_Script_device_gamepad);
        // The three answers form a three-bit index. Touch with a keyboard gives 4 + 1 = 5,
        // strTouchOrKeys; a mouse alone gives 2, strMouse. The order of kInputSentences must
        // follow these weights.
        const V sentence = kInputSentences[(touch ? 4 : 0) + (mouse ? 2 : 0) + (keys ? 1 : 0)];
        ScriptValue text;
        ScriptValue_Add(&text, Game_Self(m_self, sentence), Game_Self(m_self, V::strHelp));
        // Lines are 13 apart and wrap at 190, which leaves 5 on either side of the 200 wide panel
        // centred on 530. The block is centred vertically at 373, or 377 in Spanish.
        Game_Call(m_self, m_other, F::draw_text_ext, 530, 373 + 4 * Game_Real(*Game_Global(V::is_spanish)), text, 13,
                  190);
    }

    CInstance* Self() const { return m_self; }
    CInstance* Other() const { return m_other; }

private:
    CInstance* m_self;
    CInstance* m_other;
};

// The buttons of steps 6-8: language and credits, the save transfer where
// the platform offers it, trophies and quit in the last row.
void DrawLowerButtons(const CMenuPainter& painter)
{
    CInstance* self = painter.Self();
    CInstance* other = painter.Other();
    Game_DrawButton(self, other, 6, 270, 365, V::str_lang);
    Game_DrawButton(self, other, 7, 370, 365, V::str_credits);
    // Used both as a condition and as a factor for the last row's height, so it has to be 0 or 1.
    const double transfer = Game_Real(*Game_Global(V::has_SAF));
    if (transfer > 0.5) {
        Game_DrawButton(self, other, 9, 270, 405, V::str_export);
        Game_DrawButton(self, other, 0, 370, 405, V::str_import);
    }
    // The last row moves up to 405 when there is no transfer row and sits at 445 when there is.
    // The cursor's items in GameMenuCursor.cpp repeat this layout 5 higher, at 400 and 440, so
    // moving a button means moving its item there.
    const float y = float(405 + 40 * transfer);
    Game_DrawButton(self, other, 8, 270, y, V::str_trophies);
    // obj_gamepad asks the same script when it counts the menu's items, which keeps the cursor
    // from stopping on a Quit button that is not drawn.
    if (Asks(self, other, lcl_Script_device_can_quit_game)) Game_DrawButton(self, other, 10, 370, y, V::str_quit);
}

} // namespace

// ================================================================ events

void lcl_Object_obj_menu_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Create_0");
    frame.Statement(1);
    Game_ClearHeld(self, 10, 10);
    frame.Statement(2);
    Game_SetTexts(self, kTexts);
}

// Entry 11 is never a button: it is neither set nor cleared.
void lcl_Object_obj_menu_Step_1(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Step_1");
    frame.Statement(1);
    // This is the Begin Step event, so the flags fall before obj_gamepad's Step raises them again.
    // A flag therefore lasts until this step's Draw End and goes out once the input is let go.
    Game_ClearHeld(self, 12, 11);
}

// The back keys quit, where the platform lets the game quit.
void lcl_Object_obj_menu_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Step_0");
    frame.Statement(1);
    if (!Asks(self, other, lcl_Script_device_can_quit_game)) return;
    frame.Statement(2);
    if (Game_BackKeyReleased(self, other)) Fast_EventUser(self, other, kQuitEvent);
}

// A release in the upper band, away from the room's side columns, opens
// the trophies without the click.
void lcl_Object_obj_menu_Mouse_56(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Mouse_56");
    frame.Statement(1);
    // The limits are exclusive: a release at y 219 counts, one at 220 does not. The buttons' rows
    // start at 280, well below the band.
    if (!Game_Below(Game_Builtin(self, B::mouse_y), 220)) return;
    const ScriptValue x = Game_Builtin(self, B::mouse_x);
    if (Game_Above(x, 1) && Game_Below(x, 639)) Game_Call(self, other, F::room_goto, kTrophyRoom);
}

// The song starts only when it is not already playing, so coming back
// from another menu room (or the language's restart) keeps it going.
void lcl_Object_obj_menu_Other_4(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Other_4");
    frame.Statement(1);
    // -1 means that no import question is open. Other_63 compares the id of each dialog's answer
    // with this variable, so it must be set before an answer can arrive.
    Game_Assign(Game_Self(self, V::dlgImport), -1.0);
    frame.Statement(2);
    // With the music at 0 nothing starts here; raising the volume later starts the song from
    // MusicStep.
    if (Game_Above(*Game_Global(V::music), 0) &&
        !Game_True(Game_Script(lcl_Script_audio_is_playing_2, self, other, kSong, "snd_song"))) {
        Game_Script(lcl_Script_scr_stop_music, self, other);
        Game_Script(lcl_Script_audio_play_sound_2, self, other, kSong, 1, 1, "snd_song");
    }
    frame.Statement(3);
    Game_SetBuiltin(self, B::score, 0.0);
    // Survival depends on this reset: the Story action sets story_mode to 1, while the Survival
    // action only changes the room and leaves the 0 written here.
    for (V run : {V::miles, V::combo, V::story_mode, V::rage, V::current_level}) Game_Assign(Game_Global(run), 0.0);
}

void lcl_Object_obj_menu_Draw_73(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_menu_Draw_73");
    const CMenuPainter painter(self, other);
    frame.Statement(1);
    // 1 centres text horizontally and vertically, so the coordinates below are the middle of each
    // text, not its top left corner.
    Fast_DrawSetHAlign(1);
    Fast_DrawSetVAlign(1);
    Fast_DrawSetFont(kTitleFont);
    Game_Call(self, other, F::draw_text, 320, 240, "Fennigrow");
    Fast_DrawSetFont(kTextFont);
    frame.Statement(2);
    painter.Mode(2, 370, V::str_survival, V::hi_score_2);
    painter.Mode(1, 270, V::str_story, V::hi_score);
    frame.Statement(3);
    painter.Volume(3, 4, 270, V::str_music, V::music);
    // Raising the sounds is event 12, not 6 or 11: 6 is the language button and 11 writes an
    // accepted import over the save file.
    painter.Volume(5, 12, 370, V::str_fx, V::sounds);
    frame.Statement(4);
    DrawLowerButtons(painter);
    frame.Statement(5);
    // The panels go first because their fill would cover the weapon rows and the help text.
    painter.Panels();
    painter.Weapons();
    painter.Help();
    frame.Statement(6);
    // Backgrounds 17 and, in Spanish, 18 come last and so lie over the buttons and panels already
    // drawn.
    Game_Call(self, other, F::draw_background, 17, 0, 0);
    if (Spanish()) Game_Call(self, other, F::draw_background, 18, 0, 0);
    frame.Statement(7);
    // Alignment is the runner's shared draw state and outlasts this event, so it goes back to left
    // and top for whatever draws next.
    Fast_DrawSetHAlign(0);
    Fast_DrawSetVAlign(0);
}
