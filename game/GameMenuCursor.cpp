// obj_gamepad (object 32): the cursor through which pads and the keyboard
// drive the menus the mouse and the on-screen keys press. It keeps the
// selected item (gp_menu, 0 none) and once a step scans the pads from the
// highest slot down, the keyboard in pad 0's pass; the first input it
// recognises is the step's only action. Next, previous and accept set
// alarm 0, 1 or 2 to 1, so they act in the next step's alarm stage; a held
// accept lights the selected button for this step. A click hides it.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>

#include "Function/Function_Event.h"
#include "Function/Function_Gamepad.h"
#include "Function/Function_Instance.h"
#include "Function/Function_Interaction.h"
#include "Function/Function_SpriteDraw.h"
#include "IO/IO_Main.h"
#include "game/GameFrame.h"
#include "game/GameWrappers.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kController = 27;
constexpr int32_t kHud = 29;
constexpr int32_t kMenu = 31;
constexpr int32_t kLevelSelect = 33;
constexpr int32_t kLanguage = 34;
constexpr int32_t kLanguageRoom = 1;
constexpr int32_t kMenuRoom = 2;
constexpr int32_t kLevelSelectRoom = 5;
constexpr int32_t kAndroid = 4;
constexpr int32_t kMac = 1;
// The pad button that also confirms on os_type 4.
constexpr int32_t kAndroidConfirmButton = 39;
constexpr double kStickTilt = 0.4;

// A menu item: where the cursor stands and the user event (and activated
// element) it stands for.
struct SItem {
    float x, y;
    int32_t event;
};

// Items 1-10 of the main menu; items 7 and 8 change with has_SAF.
constexpr SItem kMainMenu[] = {
    {225, 280, 1}, {415, 280, 2}, {225, 320, 4}, {415, 320, 12}, {225, 360, 6},
    {415, 360, 7}, {225, 400, 8}, {415, 400, 10}, {225, 440, 8}, {415, 440, 10},
};
constexpr int32_t kSaveTransferEvents[2] = {9, 0};
constexpr SItem kLevelMenu[] = {
    {225, 248, 1}, {415, 248, 4}, {225, 288, 2}, {415, 288, 5}, {225, 328, 3}, {415, 328, 6},
};
// The language room's two items perform events 1 and 2; the pause menu's
// item 1 resumes (and lights element 2), item 2 leaves (element 1).
constexpr SItem kLanguageMenu[] = {{211, 280, 1}, {429, 280, 2}};
constexpr SItem kPauseMenu[] = {{429, 280, 2}, {211, 280, 1}};

// A key code by platform: os_type 4 has key codes of its own; -1 none.
struct SKeyCode {
    int32_t code;
    int32_t android;
};
constexpr SKeyCode kTabKeys[] = {{9, 61}};
constexpr SKeyCode kNextKeys[] = {{40, 20}, {34, 93}, {83, 47}, {39, 22}, {68, 32}, {102, 150}, {98, 146}};
constexpr SKeyCode kPreviousKeys[] = {{38, 19}, {33, 92}, {87, 51}, {37, 21}, {65, 29}, {104, 152}, {100, 148}};
constexpr SKeyCode kAcceptKeys[] = {{32, 62}, {66, 30}, {90, 54}, {13, 66}, {-1, 160}};
constexpr SKeyCode kShiftKeys[] = {{16, 59}, {16, 60}};

// A key list's codes on the other platforms (0) and on os_type 4 (1), the
// missing ones left out.
template <size_t N>
struct SKeyLists {
    int32_t codes[2][N];
    int32_t counts[2];
};
template <size_t N>
constexpr SKeyLists<N> KeyLists(const SKeyCode (&keys)[N])
{
    SKeyLists<N> lists{};
    for (const SKeyCode& key : keys) {
        if (key.code >= 0) lists.codes[0][lists.counts[0]++] = key.code;
        if (key.android >= 0) lists.codes[1][lists.counts[1]++] = key.android;
    }
    return lists;
}
constexpr auto kNextKeyLists = KeyLists(kNextKeys);
constexpr auto kPreviousKeyLists = KeyLists(kPreviousKeys);
constexpr auto kAcceptKeyLists = KeyLists(kAcceptKeys);
constexpr auto kShiftKeyLists = KeyLists(kShiftKeys);
constexpr auto kTabKeyLists = KeyLists(kTabKeys);

// Every code of the lists names one key (2-255): none is the no-key (0)
// or any-key (1) code, which the built-ins answer for all keys at once,
// so each test is that key's own flag.
template <size_t N>
constexpr bool OnlyKeys(const SKeyLists<N>& lists)
{
    for (int32_t platform = 0; platform < 2; ++platform)
        for (int32_t i = 0; i < lists.counts[platform]; ++i)
            if (lists.codes[platform][i] < 2 || lists.codes[platform][i] >= kIOKeyCount) return false;
    return true;
}
static_assert(OnlyKeys(kNextKeyLists) && OnlyKeys(kPreviousKeyLists) && OnlyKeys(kAcceptKeyLists) &&
              OnlyKeys(kShiftKeyLists) && OnlyKeys(kTabKeyLists));

// os_type, a constant of the runner, read once for a step's tests.
struct SPlatform {
    bool android;
    bool mac;
};

SPlatform Platform(CInstance* self)
{
    CGameValue os;
    Game_ReadBuiltin(self, B::os_type, kArrayNoIndex, os.Pointer());
    return {Game_Equals(os.Value(), kAndroid), Game_Equals(os.Value(), kMac)};
}

bool RoomIs(CInstance* self, int32_t room)
{
    return Game_BuiltinEquals(self, B::room, room);
}

// The selection as a whole number.
int32_t Selection(CInstance* cursor)
{
    return Real_TruncateToInt32(Game_Real(*Game_Self(cursor, V::gp_menu)));
}

// Real_TruncateToInt64(value) > 0, which out of its range answers the
// least integer.
bool Truncates(double value)
{
    return value >= 1.0 && value < 9223372036854775808.0;
}

// The item of the selection in a room's menu; null outside it.
template <size_t N>
const SItem* ItemOf(const SItem (&menu)[N], int32_t selection)
{
    return selection >= 1 && selection <= int32_t(N) ? &menu[selection - 1] : nullptr;
}

// The main menu's user event for an item, with the save-transfer choice.
int32_t MainMenuEvent(const SItem& item, int32_t selection)
{
    if ((selection == 7 || selection == 8) && Game_True(*Game_Global(V::has_SAF)))
        return kSaveTransferEvents[selection - 7];
    return item.event;
}

// ============================================================ key tests

// The wrappers a step asks, their built-ins' entries found once a step.
struct SStepCalls {
    CGameWrapperCall<kGameWrapper_gamepad_is_supported_2> supported;
    CGameWrapperCall<kGameWrapper_gamepad_axis_value_2> axis;
    CGameWrapperCall<kGameWrapper_gamepad_button_check_released_2> released;
    CGameWrapperCall<kGameWrapper_gamepad_button_check_2> held;
    SBuiltinFunction* keyReleased = Game_FunctionEntry(kGameWrapper_keyboard_check_released_2.function);

    bool OwnKeyReleased() const
    {
        return keyReleased != nullptr && keyReleased->function == Fast_KeyboardCheckReleasedFunction;
    }
    // Every function the pad loop can reach is the runner's own, none of
    // which changes a game variable.
    bool Steady() const
    {
        return Gamepad_IsOwnQuery(supported.Function()) && Gamepad_IsOwnQuery(axis.Function()) &&
               Gamepad_IsOwnQuery(released.Function()) && Gamepad_IsOwnQuery(held.Function()) && OwnKeyReleased();
    }
};

// The same wrappers' calls in a steady step (SStepCalls::Steady), what
// stays fixed for the step taken once (SGamePadCall).
struct SSteadyCalls {
    SGamePadCall supported, axis, released, held;

    SSteadyCalls(const SStepCalls& calls, CInstance* self, CInstance* other)
    {
        supported.Prepare(kGameWrapper_gamepad_is_supported_2, calls.supported.Entry(), self, other, 0);
        axis.Prepare(kGameWrapper_gamepad_axis_value_2, calls.axis.Entry(), self, other, 2);
        released.Prepare(kGameWrapper_gamepad_button_check_released_2, calls.released.Entry(), self, other, 2);
        held.Prepare(kGameWrapper_gamepad_button_check_2, calls.held.Entry(), self, other, 2);
    }
    SSteadyCalls(const SSteadyCalls&) = delete;
    SSteadyCalls& operator=(const SSteadyCalls&) = delete;

    void SetPad(double pad)
    {
        axis.SetPad(pad);
        released.SetPad(pad);
        held.SetPad(pad);
    }
};

// The control tables as the pad loop reads them, element i for pad i. In a
// steady loop (SStepCalls::Steady) nothing writes a table while the loop
// runs, so each table's first row, taken once before it where the general
// read would point (a record with an owner), serves every read in range;
// otherwise, and out of range, each read goes the general way.
class CControlRows {
public:
    explicit CControlRows(bool steady)
    {
        if (!steady) return;
        for (int32_t index = 0; index < kTables; ++index) {
            const ScriptValue* array = Game_Global(V(kFirst + index));
            if (array->kind != KIND_ARRAY || array->arr == nullptr || array->arr->owner == nullptr ||
                array->arr->rowCount < 1 || array->arr->rows[0].length < 1)
                continue;
            m_elements[index] = array->arr->rows[0].elements;
            m_lengths[index] = uint32_t(std::min(array->arr->rows[0].length, kArrayRowLength));
        }
    }
    CControlRows(const CControlRows&) = delete;
    CControlRows& operator=(const CControlRows&) = delete;

    const ScriptValue& Element(V table, int32_t slot)
    {
        const int32_t index = Index(table);
        if (uint32_t(slot) < m_lengths[index]) return m_elements[index][slot];
        return Find(table, slot);
    }

private:
    static constexpr int32_t kFirst = int32_t(V::gp_axislh_2);
    static constexpr int32_t kTables = int32_t(V::gp_start_2) - kFirst + 1;
    static_assert(kTables == 14, "the fourteen control tables are neighbours");
    static int32_t Index(V table) { return int32_t(table) - kFirst; }

    // A read as Game_Element makes it: a missing element stops the game
    // there.
    [[gnu::noinline]] static const ScriptValue& Find(V table, int32_t slot)
    {
        return *Game_Element(Game_Global(table), slot);
    }

    // A row's elements are read only below its length, so only the
    // lengths start cleared.
    const ScriptValue* m_elements[kTables];
    uint32_t m_lengths[kTables] = {};
};

struct SPass {
    CInstance* self;
    CInstance* other;
    double pad;
    int32_t slot;
    bool android;  // os_type 4
    bool mac;      // os_type 1
    const SStepCalls& calls;
    // Set in a steady step: the calls go through it.
    SSteadyCalls* steady;
    CControlRows& controls;
    // js_up and js_down of the cursor as this step last wrote them (only
    // the step writes them, and only numbers).
    const double* jsUp;
    const double* jsDown;
};

// Any key of the list through keyboard_check_released_2 or
// keyboard_check_2 with device -1, tested in its order; android: os_type
// is 4, as the step read it (a constant of the runner). keyboard_check_2
// is the keyboard's state straight, and so is the released built-in while
// its entry holds the runner's own function: then each test is the key's
// frame flag (the lists hold only single keys), read in place.
template <size_t N>
bool AnyKey(const SPass& pass, const SKeyLists<N>& lists, bool held)
{
    const int32_t* codes = lists.codes[pass.android ? 1 : 0];
    const int32_t count = lists.counts[pass.android ? 1 : 0];
    if (held || pass.calls.OwnKeyReleased()) {
        const uint8_t* flags = held ? IO_FrameKeysHeld : IO_FrameKeysReleased;
        for (int32_t i = 0; i < count; ++i)
            if (flags[codes[i]] != 0) return true;
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
        if (Game_KeyReleasedAt(pass.calls.keyReleased, pass.self, pass.other, codes[i])) return true;
    return false;
}

// Tab moves on alone and back with shift held.
bool TabReleased(const SPass& pass, bool shifted)
{
    if (!AnyKey(pass, kTabKeyLists, false)) return false;
    return AnyKey(pass, kShiftKeyLists, true) == shifted;
}

// =========================================================== pad tests

// Element i of the table, read in place: the calls it is passed to only
// read it.
const ScriptValue& Control(const SPass& pass, V table)
{
    return pass.controls.Element(table, pass.slot);
}

// Inline in the step: each is asked several times a pass.
[[gnu::always_inline]] inline bool Released(const SPass& pass, V table)
{
    if (pass.steady != nullptr) return Game_PadCall(pass.steady->released, Control(pass, table)) > 0.5;
    return pass.calls.released.True(pass.self, pass.other, pass.pad, Control(pass, table));
}

[[gnu::always_inline]] inline bool Held(const SPass& pass, V table)
{
    if (pass.steady != nullptr) return Game_PadCall(pass.steady->held, Control(pass, table)) > 0.5;
    return pass.calls.held.True(pass.self, pass.other, pass.pad, Control(pass, table));
}

[[gnu::always_inline]] inline bool Supported(const SPass& pass)
{
    if (pass.steady != nullptr) return Game_PadCallPrepared(pass.steady->supported) > 0.5;
    return pass.calls.supported.True(pass.self, pass.other);
}

// Pad i's stick pushed up (sign -1) or down (+1) beyond the tilt, once
// gamepads are supported: the left stick's axes, then on os_type 1 the
// right stick's (vertical first when down); the first that qualifies
// decides.
template <int32_t Sign>
[[gnu::always_inline]] inline bool StickPushed(const SPass& pass)
{
    static_assert(Sign == -1 || Sign == 1);
    if (!Supported(pass)) return false;
    constexpr V right[2] = {Sign < 0 ? V::gp_axisrh_2 : V::gp_axisrv_2, Sign < 0 ? V::gp_axisrv_2 : V::gp_axisrh_2};
    const auto beyond = [&](V table) __attribute__((always_inline)) {
        const double value = pass.steady != nullptr
                                 ? Game_PadCall(pass.steady->axis, Control(pass, table))
                                 : pass.calls.axis.Real(pass.self, pass.other, pass.pad, Control(pass, table));
        return Sign < 0 ? Game_Below(value, -kStickTilt) : Game_Above(value, kStickTilt);
    };
    if (beyond(V::gp_axislh_2) || beyond(V::gp_axislv_2)) return true;
    return pass.mac && (beyond(right[0]) || beyond(right[1]));
}

// The stick's edge: 1 in the step of a push after a step with no scanned
// pad's stick that way, whatever pad pushes. Answers what it wrote.
double TakeEdge(CInstance* cursor, bool* seen, V edge, V reset)
{
    const double value = Game_True(*Game_Self(cursor, reset)) ? 1.0 : 0.0;
    Game_Assign(Game_Self(cursor, edge), value);
    Game_Assign(Game_Self(cursor, reset), 0.0);
    *seen = true;
    return value;
}


bool AndroidButton(const SPass& pass, F function)
{
    return pass.android &&
           Game_CallReal(pass.self, pass.other, function, pass.pad, kAndroidConfirmButton) > 0.5;
}

bool KeyboardPass(const SPass& pass)
{
    return Game_Equals(ScriptValue::FromReal(pass.pad), 0);
}

[[gnu::always_inline]] inline bool NextFires(const SPass& pass)
{
    if (Supported(pass) &&
        (Released(pass, V::gp_padd_2) || Released(pass, V::gp_padr_2) || Truncates(*pass.jsDown)))
        return true;
    return KeyboardPass(pass) &&
           (AnyKey(pass, kNextKeyLists, false) || TabReleased(pass, false));
}

[[gnu::always_inline]] inline bool PreviousFires(const SPass& pass)
{
    if (Supported(pass) &&
        (Released(pass, V::gp_padu_2) || Released(pass, V::gp_padl_2) || Truncates(*pass.jsUp)))
        return true;
    return KeyboardPass(pass) &&
           (AnyKey(pass, kPreviousKeyLists, false) || TabReleased(pass, true));
}

[[gnu::always_inline]] inline bool AcceptReleased(const SPass& pass)
{
    if (Supported(pass) && (Released(pass, V::gp_face1_2) || Released(pass, V::gp_start_2) ||
                            AndroidButton(pass, F::gamepad_button_check_released)))
        return true;
    return KeyboardPass(pass) && AnyKey(pass, kAcceptKeyLists, false);
}

[[gnu::always_inline]] inline bool AcceptHeld(const SPass& pass)
{
    if (Supported(pass) &&
        (Held(pass, V::gp_face1_2) || Held(pass, V::gp_start_2) || AndroidButton(pass, F::gamepad_button_check)))
        return true;
    return KeyboardPass(pass) && AnyKey(pass, kAcceptKeyLists, true);
}

// ========================================================= menu actions

// Lights element k of every instance of a menu object.
void Light(CInstance* self, CInstance* other, int32_t object, int32_t element)
{
    for (CGameWith with(&self, &other, object); with.Running(); with.Next())
        Game_Assign(Game_ElementForWrite(Game_Self(self, V::activated), element), 1.0);
}

void Highlight(CInstance* self, CInstance* other)
{
    const int32_t selection = Selection(self);
    if (RoomIs(self, kMenuRoom)) {
        if (const SItem* item = ItemOf(kMainMenu, selection))
            Light(self, other, kMenu, MainMenuEvent(*item, selection));
    } else if (RoomIs(self, kLevelSelectRoom)) {
        if (const SItem* item = ItemOf(kLevelMenu, selection)) Light(self, other, kLevelSelect, item->event);
    } else {
        if (const SItem* item = ItemOf(kPauseMenu, selection)) Light(self, other, kHud, item->event);
        if (const SItem* item = ItemOf(kLanguageMenu, selection)) Light(self, other, kLanguage, item->event);
    }
}

// Performs a user event on every instance of a menu object, with the
// cursor as other.
void Perform(CInstance* self, CInstance* other, int32_t object, int32_t event)
{
    for (CGameWith with(&self, &other, object); with.Running(); with.Next()) Fast_EventUser(self, other, event);
}

void Place(CInstance* self)
{
    // No menu has an item 0 (the hidden cursor's) or one past its tenth.
    const int32_t selection = Selection(self);
    if (selection < 1 || selection > int32_t(std::size(kMainMenu))) return;
    const SItem* item = RoomIs(self, kMenuRoom)           ? ItemOf(kMainMenu, selection)
                        : RoomIs(self, kLevelSelectRoom) ? ItemOf(kLevelMenu, selection)
                        : RoomIs(self, kLanguageRoom)    ? ItemOf(kLanguageMenu, selection)
                                                         : ItemOf(kPauseMenu, selection);
    if (item == nullptr) return;
    Game_SetBuiltin(self, B::x, double(item->x));
    Game_SetBuiltin(self, B::y, double(item->y));
}

// The main menu's item count: 6, the jolt item, quitting where offered and
// the two save-transfer items.
ScriptValue MainMenuItems(CInstance* self, CInstance* other)
{
    const double quit = Game_Real(Game_Script(lcl_Script_device_can_quit_game, self, other));
    return ScriptValue::FromReal(6 + Game_Real(*Game_Self(self, V::jolt)) + quit +
                                 2 * Game_Real(*Game_Global(V::has_SAF)));
}

// Shown, and remembered across rooms in the main menu.
void ShowSelection(CInstance* self)
{
    Game_SetBuiltin(self, B::visible, 1.0);
    if (RoomIs(self, kMenuRoom)) Game_Assign(Game_Global(V::old_selection), *Game_Self(self, V::gp_menu));
}

} // namespace

// ================================================================ events

void lcl_Object_obj_gamepad_Create_0(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Create_0");
    frame.Statement(1);
    ScriptValue* selection = Game_Self(self, V::gp_menu);
    Game_Assign(selection, 0.0);
    Game_SetBuiltin(self, B::x, 278.0);
    Game_SetBuiltin(self, B::y, -32.0);
    Game_Assign(Game_Self(self, V::jolt), 1.0);
    frame.Statement(2);
    Game_SetBuiltin(self, B::visible, Game_ReadOn(kController, V::keyMode));
    frame.Statement(3);
    if (Game_True(Game_Builtin(self, B::visible))) {
        Game_Assign(selection, 1.0);
        ScriptValue* remembered = Game_Global(V::old_selection);
        if (RoomIs(self, kMenuRoom) && !Game_Equals(*remembered, -1)) {
            Game_Assign(selection, *remembered);
            Game_Assign(remembered, -1.0);
        }
    }
    frame.Statement(4);
    for (V flag : {V::js_up, V::js_down, V::js_up_reset, V::js_down_reset}) Game_Assign(Game_Self(self, flag), 0.0);
}

// Next: wraps to item 1 after the room's last.
void lcl_Object_obj_gamepad_Alarm_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Alarm_0");
    frame.Statement(1);
    const ScriptValue items = MainMenuItems(self, other);
    frame.Statement(2);
    ScriptValue* selection = Game_Self(self, V::gp_menu);
    const bool last = (Game_Compare(*selection, items) == 0 && RoomIs(self, kMenuRoom)) ||
                      (Game_Equals(*selection, 6) && RoomIs(self, kLevelSelectRoom)) ||
                      (Game_Equals(*selection, 2) &&
                       (RoomIs(self, kLanguageRoom) || Fast_InstanceExists(self, other, kHud)));
    if (last)
        Game_Assign(selection, 1.0);
    else
        Game_AddReal(selection, 1);
    frame.Statement(3);
    ShowSelection(self);
}

// Previous: the first press on a hidden cursor only shows item 1; item 1
// wraps to the room's last.
void lcl_Object_obj_gamepad_Alarm_1(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Alarm_1");
    frame.Statement(1);
    ScriptValue* selection = Game_Self(self, V::gp_menu);
    if (!Game_True(Game_Builtin(self, B::visible))) {
        Game_Assign(selection, 1.0);
    } else if (Game_AtMost(*selection, 1)) {
        frame.Statement(2);
        if (RoomIs(self, kMenuRoom))
            Game_Assign(selection, MainMenuItems(self, other));
        else
            Game_Assign(selection, RoomIs(self, kLevelSelectRoom) ? 6.0 : 2.0);
    } else {
        Game_AddReal(selection, -1);
    }
    frame.Statement(3);
    ShowSelection(self);
}

// Accept: the selected item's action on the room's menu object.
void lcl_Object_obj_gamepad_Alarm_2(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Alarm_2");
    frame.Statement(1);
    ScriptValue* selection = Game_Self(self, V::gp_menu);
    if (Game_Equals(*selection, 0)) {
        Game_Assign(selection, 1.0);
        Game_SetBuiltin(self, B::visible, 1.0);
        return;
    }
    frame.Statement(2);
    const int32_t item = Selection(self);
    if (RoomIs(self, kMenuRoom)) {
        Game_Assign(Game_Global(V::old_selection), *selection);
        if (const SItem* entry = ItemOf(kMainMenu, item)) Perform(self, other, kMenu, MainMenuEvent(*entry, item));
    } else if (RoomIs(self, kLevelSelectRoom)) {
        if (const SItem* entry = ItemOf(kLevelMenu, item)) Perform(self, other, kLevelSelect, entry->event);
    } else if (RoomIs(self, kLanguageRoom)) {
        if (const SItem* entry = ItemOf(kLanguageMenu, item)) Perform(self, other, kLanguage, entry->event);
    } else if (item == 1 || item == 2) {
        const TGameScript action = item == 1 ? lcl_Script_scr_unpause : lcl_Script_scr_go_back_to_menu;
        for (CGameWith with(&self, &other, kHud); with.Running(); with.Next()) Game_Script(action, self, other);
    }
}

void lcl_Object_obj_gamepad_Step_0(CInstance* self, CInstance* other)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Step_0");
    frame.Statement(1);
    bool upSeen = false, downSeen = false;
    double jsUp = 0, jsDown = 0;
    Game_Assign(Game_Self(self, V::js_up), jsUp);
    Game_Assign(Game_Self(self, V::js_down), jsDown);
    frame.Statement(2);
    const SPlatform platform = Platform(self);
    const SStepCalls calls;
    const bool steady = calls.Steady();
    CControlRows controls(steady);
    std::optional<SSteadyCalls> steadyCalls;
    if (steady) steadyCalls.emplace(calls, self, other);
    for (double i = Game_Real(*Game_Global(V::gamepad_devices)) - 1; Game_AtLeast(ScriptValue::FromReal(i), 0); --i) {
        if (steadyCalls) steadyCalls->SetPad(i);
        const SPass pass{self,  other,         i,         Real_TruncateToInt32(i), platform.android, platform.mac,
                         calls, steadyCalls ? &*steadyCalls : nullptr, controls, &jsUp, &jsDown};
        if (!upSeen && StickPushed<-1>(pass)) jsUp = TakeEdge(self, &upSeen, V::js_up, V::js_up_reset);
        if (!downSeen && StickPushed<1>(pass)) jsDown = TakeEdge(self, &downSeen, V::js_down, V::js_down_reset);
        const int32_t alarm = NextFires(pass) ? 0 : PreviousFires(pass) ? 1 : AcceptReleased(pass) ? 2 : -1;
        if (alarm >= 0) {
            Game_SetBuiltin(self, B::alarm, 1.0, alarm);
            break;
        }
        if (AcceptHeld(pass)) {
            Highlight(self, other);
            break;
        }
    }
    frame.Statement(3);
    if (!upSeen) Game_Assign(Game_Self(self, V::js_up_reset), 1.0);
    if (!downSeen) Game_Assign(Game_Self(self, V::js_down_reset), 1.0);
    frame.Statement(4);
    Place(self);
}

// The global left button: the mouse took over.
void lcl_Object_obj_gamepad_Mouse_50(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Mouse_50");
    frame.Statement(1);
    Game_SetBuiltin(self, B::visible, 0.0);
    Game_Assign(Game_Self(self, V::gp_menu), 0.0);
}

// Drawn once, after the menu, in Draw End; the empty Draw keeps the runner
// from drawing the sprite in the Draw pass as well.
void lcl_Object_obj_gamepad_Draw_0(CInstance*, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Draw_0");
}

void lcl_Object_obj_gamepad_Draw_73(CInstance* self, CInstance*)
{
    CGameUnitFrame frame("lcl_Object_obj_gamepad_Draw_73");
    frame.Statement(1);
    Fast_DrawSelf(self);
}
