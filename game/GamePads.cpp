// The pad slots the game scans, whether a pad is a PlayStation pad, and
// the per-pad control tables: fourteen global arrays, element i the button
// or axis number the game asks pad i for. Every Begin Step the controller
// counts the slots and rebuilds the tables from the engine's logical
// controls, then lets the platform's rule put a known model's own numbers
// in their place (the models are in GamePadModels.cpp).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Function/Function_Math.h"
#include "Function/Function_String.h"
#include "game/GameFrame.h"
#include "game/GamePadModels.h"
#include "game/GameWrappers.h"

namespace {

using V = EGameVar;
using B = EGameBuiltinVar;
using F = EGameFunction;

constexpr int32_t kWindows = 0;
constexpr int32_t kMac = 1;
constexpr int32_t kAndroid = 4;
constexpr int32_t kLinux = 6;

// The scan of pad slots looks no further than this one.
constexpr double kLastScannedSlot = 32;

// The table of each control, in the order of a model row's cells.
constexpr V kControlTables[kPadControlCount] = {
    V::gp_face1_2, V::gp_face2_2, V::gp_face3_2, V::gp_face4_2, V::gp_padu_2,   V::gp_padd_2,   V::gp_padl_2,
    V::gp_padr_2,  V::gp_start_2, V::gp_select_2, V::gp_axislh_2, V::gp_axislv_2, V::gp_axisrh_2, V::gp_axisrv_2,
};

// The highest global slot of the tables.
constexpr uint32_t kLastControlTable = [] {
    uint32_t last = 0;
    for (V table : kControlTables) last = std::max(last, uint32_t(table));
    return last;
}();

// The engine's logical controls, which the gamepad layer translates for
// each device.
struct SDefault {
    EGamePadControl control;
    double code;
};
// In the order they are written; the right stick only on os_type 1.
constexpr SDefault kDefaults[] = {
    {kPadFace1, 32769}, {kPadFace2, 32770}, {kPadFace3, 32771}, {kPadFace4, 32772},
    {kPadDown, 32782},  {kPadUp, 32781},    {kPadLeft, 32783},  {kPadRight, 32784},
    {kPadStart, 32778}, {kPadSelect, 32777}, {kPadLeftH, 32785}, {kPadLeftV, 32786},
};
constexpr SDefault kRightStickDefaults[] = {{kPadRightH, 32787}, {kPadRightV, 32788}};

// Select on the platforms that move only it, and on os_type 4.
constexpr double kSelectMoved = 16;
constexpr double kAndroidExtensionSelect = 27;
constexpr double kAndroidFaces[4] = {2, 1, 3, 0};
constexpr double kAndroidStart = 9;
constexpr double kAndroidSelect = 8;

// os_type, a constant of the runner: one read serves a whole remapping,
// and so do its tests against the platforms the remapping tells apart.
class COsType {
public:
    explicit COsType(CInstance* self)
    {
        CGameValue value;
        Game_ReadBuiltin(self, B::os_type, kArrayNoIndex, value.Pointer());
        onWindows = Game_Equals(value.Value(), kWindows);
        onMac = Game_Equals(value.Value(), kMac);
        onAndroid = Game_Equals(value.Value(), kAndroid);
        onLinux = Game_Equals(value.Value(), kLinux);
    }

    bool onWindows, onMac, onAndroid, onLinux;
};

bool Supported(CInstance* self, CInstance* other)
{
    return Game_WrapperTrue<kGameWrapper_gamepad_is_supported_2>(self, other);
}

ScriptValue* Answer(ScriptValue* result, double value)
{
    Game_Assign(result, value);
    return result;
}

// ============================================================ one pad

class CProbe;

// The entries of the built-ins every pad is asked, found once a remapping
// (only a load adds entries; each call reads the function its entry holds
// then).
struct SPadEntries {
    SBuiltinFunction* description = Game_FunctionEntry(F::gamepad_get_description);
    SBuiltinFunction* axes = Game_FunctionEntry(F::gamepad_axis_count);
    SBuiltinFunction* buttons = Game_FunctionEntry(F::gamepad_button_count);
    SBuiltinFunction* connected = Game_FunctionEntry(F::gamepad_is_connected);
};

// What the remapping needs while it works on pad i.
struct SPad {
    CInstance* self;
    CInstance* other;
    int32_t slot;
    double index;  // i as the script counts it
    const COsType& os;
    const CProbe& probe;
    const SPadEntries& entries;
};

void SetControl(const SPad& pad, EGamePadControl control, double code)
{
    Game_Assign(Game_ElementForWrite(Game_Global(kControlTables[control]), pad.slot), code);
}

ScriptValue* Ready(const SPad& pad)
{
    return Game_ElementForWrite(Game_Self(pad.self, V::gp_ready), pad.slot);
}

// function(i) through its entry, answered into out, which holds nothing
// yet.
void CallOnPad(ScriptValue* out, const SPad& pad, SBuiltinFunction* entry, F function)
{
    alignas(ScriptValue) unsigned char values[sizeof(ScriptValue)];
    Game_PutPlain(values, 0, pad.index);
    Game_CallBuiltinAt(entry, out, pad.self, pad.other, function, 1, reinterpret_cast<ScriptValue*>(values));
}

// function(i), answered into a value that holds nothing yet.
class CAnswer : public CGameValue {
public:
    CAnswer(const SPad& pad, SBuiltinFunction* entry, F function) { CallOnPad(Pointer(), pad, entry, function); }
    operator const ScriptValue&() const { return Value(); }
};

bool Connected(const SPad& pad)
{
    CGameValue answer;
    CallOnPad(answer.Pointer(), pad, pad.entries.connected, F::gamepad_is_connected);
    return Game_Real(answer.Value()) > 0.5;
}

// gamepad_axis_value(i, axis) is something other than -1.
bool AxisMoved(const SPad& pad, int32_t axis)
{
    return !Game_Equals(Game_Call(pad.self, pad.other, F::gamepad_axis_value, pad.index, axis), -1);
}

// The runner probe: true only where string_delete removes a character when
// asked to remove none, which this runner's does not.
//
// Its text "111" is one string record for the life of the program: the
// record's first reference is never let go, so no probe makes or frees a
// string for it, and (being shared) the text is never changed in place.
const ScriptValue& ProbeText()
{
    static char text[] = "111";
    static RefCountedString record{text, 1, 3};
    static const ScriptValue value = [] {
        ScriptValue made;
        made.kind = KIND_STRING;
        made.str = &record;
        ++record.refCount;
        return made;
    }();
    return value;
}

bool RunProbe(CInstance* self, CInstance* other)
{
    const ScriptValue deleted = Game_Call(self, other, F::string_delete, ProbeText(), 2, 0);
    return Game_Equals(Game_Call(self, other, F::string_length, deleted), 2);
}

// The entry holds the runner's own function.
bool HoldsOwn(EGameFunction function, TBuiltinFunction own)
{
    const SBuiltinFunction* entry = Game_FunctionEntry(function);
    return entry != nullptr && entry->function == own;
}

// With the runner's own two string built-ins in their entries the answer
// is a property of the runner, the same at every asking: it is found once
// for the program. Any other function there (a test's stand-in) is asked
// each time.
bool Probe(CInstance* self, CInstance* other)
{
    if (HoldsOwn(F::string_delete, F_StringDelete) && HoldsOwn(F::string_length, F_StringLength)) {
        static const bool s_answer = RunProbe(self, other);
        return s_answer;
    }
    return RunProbe(self, other);
}

// The probe's answer within one remapping: the string built-ins are the
// runner's own for the whole run, so the first place that asks runs the
// probe and the other places take its answer.
class CProbe {
public:
    CProbe(CInstance* self, CInstance* other) : m_self(self), m_other(other) {}
    bool Holds() const
    {
        if (m_state == EState::kUnasked) m_state = Probe(m_self, m_other) ? EState::kTrue : EState::kFalse;
        return m_state == EState::kTrue;
    }

private:
    enum class EState : uint8_t { kUnasked, kTrue, kFalse };
    CInstance* m_self;
    CInstance* m_other;
    mutable EState m_state = EState::kUnasked;
};

bool Describes(const ScriptValue& description, const SGamePadModel& model)
{
    if (description.Kind() != KIND_STRING) return false;
    const char* text = ScriptValue_GetText(&description);
    for (const char* known : model.descriptions)
        if (known != nullptr && text != nullptr && std::strcmp(known, text) == 0) return true;
    return false;
}

// The first row of the family whose counts (the button count first) and
// description match; the A rows go by description alone. Null: none.
const SGamePadModel* FindModel(EGamePadFamily family, const ScriptValue& description, const ScriptValue& axes,
                               const ScriptValue& buttons)
{
    for (int32_t r = 0; r < kGamePadModelCount; ++r) {
        const SGamePadModel& model = kGamePadModels[r];
        if (model.family != family) continue;
        const bool counted = family == EGamePadFamily::kAndroid ||
                             (Game_Equals(buttons, model.buttons) && Game_Equals(axes, model.axes));
        if (counted && Describes(description, model)) return &model;
    }
    return nullptr;
}

// The stick a row's extra axes give, once they have read something other
// than -1: gp_ready keeps that for the pad until it is unplugged.
void ReadyTest(const SPad& pad, const SGamePadModel& model, const ScriptValue& axes)
{
    switch (model.ready) {
    case EGamePadReady::kNone: return;
    case EGamePadReady::kAxis4:
        if (AxisMoved(pad, 4)) Game_Assign(Ready(pad), 1.0);
        if (Game_True(*Ready(pad))) SetControl(pad, kPadLeftV, 4);
        return;
    case EGamePadReady::kRightStickFrom: {
        const int32_t a = Game_Equals(axes, 62) ? 7 : 4;
        if (AxisMoved(pad, a) && AxisMoved(pad, a + 1)) Game_Assign(Ready(pad), 1.0);
        if (!Game_True(*Ready(pad))) return;
        SetControl(pad, kPadRightH, a);
        SetControl(pad, kPadRightV, a + 1);
        return;
    }
    case EGamePadReady::kAxes4And5: {
        if (AxisMoved(pad, 4) && AxisMoved(pad, 5)) Game_Assign(Ready(pad), 1.0);
        const bool ready = Game_True(*Ready(pad));
        SetControl(pad, kPadRightH, ready ? 4 : -1);
        SetControl(pad, kPadRightV, ready ? 5 : -1);
        return;
    }
    }
}

// Reads the description, axis count and button count, in that order, and
// applies the first matching row of the family. The macOS rows stand only
// where the probe holds; elsewhere such a pad just moves its select.
void ApplyModel(const SPad& pad, EGamePadFamily family)
{
    const CAnswer description(pad, pad.entries.description, F::gamepad_get_description);
    const CAnswer axes(pad, pad.entries.axes, F::gamepad_axis_count);
    const CAnswer buttons(pad, pad.entries.buttons, F::gamepad_button_count);
    if (family == EGamePadFamily::kMac && !pad.probe.Holds()) {
        SetControl(pad, kPadSelect, kSelectMoved);
        return;
    }
    const SGamePadModel* model = FindModel(family, description, axes, buttons);
    if (model == nullptr) return;
    for (int32_t c = 0; c < kPadControlCount; ++c)
        if (model->controls[c] != kPadKeep) SetControl(pad, EGamePadControl(c), model->controls[c]);
    ReadyTest(pad, *model, axes);
}

// os_type 4: the extension may claim the pad (select 27); otherwise the
// platform's face, start and select, turned round for the A pads.
void ApplyAndroid(const SPad& pad)
{
    const CAnswer description(pad, pad.entries.description, F::gamepad_get_description);
    if (Game_True(Game_Call(pad.self, pad.other, F::extension_stubfunc_real, description.Value()))) {
        SetControl(pad, kPadSelect, kAndroidExtensionSelect);
        return;
    }
    for (int32_t face = 0; face < 4; ++face) SetControl(pad, EGamePadControl(kPadFace1 + face), kAndroidFaces[face]);
    SetControl(pad, kPadStart, kAndroidStart);
    SetControl(pad, kPadSelect, kAndroidSelect);
    const SGamePadModel* model = FindModel(EGamePadFamily::kAndroid, description, ScriptValue(), ScriptValue());
    if (model == nullptr) return;
    for (int32_t face = 0; face < 4; ++face) SetControl(pad, EGamePadControl(face), model->controls[face]);
}

// Exactly one platform branch, the first that applies, over the pad's
// defaults.
void RemapPad(const SPad& pad)
{
    if (pad.os.onAndroid) {
        ApplyAndroid(pad);
    } else if (pad.os.onLinux) {
        SetControl(pad, kPadSelect, kSelectMoved);
    } else if (pad.os.onWindows && Game_Above(ScriptValue::FromReal(pad.index), 3)) {
        ApplyModel(pad, EGamePadFamily::kWindows);
    } else if (pad.os.onMac) {
        if (!Connected(pad)) Game_Assign(Ready(pad), 0.0);
        ApplyModel(pad, EGamePadFamily::kMac);
    }
}

// Elements first .. 0 of a table set to the number the general way, which
// may make, unshare or grow the row.
[[gnu::noinline]] void WriteTableElements(ScriptValue* table, double first, double code)
{
    for (double i = first; Game_AtLeast(ScriptValue::FromReal(i), 0); --i)
        Game_Assign(Game_ElementForWrite(table, Real_TruncateToInt32(i)), code);
}

// Elements top .. 0 of one table, top first, as Game_Assign sets each: in
// place where the table's own first row reaches the top slot.
[[gnu::always_inline]] inline void WriteTable(ScriptValue* table, int32_t top, double first, double code)
{
    const RefCountedArray* record = table->kind == KIND_ARRAY ? table->arr : nullptr;
    if (top < 0 || record == nullptr || record->owner != table || record->rowCount < 1 ||
        top >= record->rows[0].length) {
        WriteTableElements(table, first, code);
        return;
    }
    ScriptValue* const row = record->rows[0].elements;
    for (int32_t i = top; i >= 0; --i) {
        ScriptValue& cell = row[i];
        if (cell.HoldsOwningKind()) ScriptValue_Free(&cell);
        cell.real = code;
        cell.kind = KIND_NUMBER;
    }
}

// Every scanned pad's defaults, table by table: element i of each table
// for each i from gamepad_devices - 1 down, as the pads' passes would
// write them. No built-in is asked between them, so they stand before
// each pad's platform branch as when written pad by pad. With a whole
// count (the usual case) each table is checked once and its row written
// in place; out of its own function the step keeps its registers.
[[gnu::noinline]] void WriteDefaults(double devices, bool mac)
{
    const double first = devices - 1;
    const bool whole = first >= 0 && first < kArrayRowLength && first == double(int32_t(first));
    const int32_t top = whole ? int32_t(first) : -1;
    // The tables' cells, found in the global slot array at once where it
    // holds them all.
    ZQObjectBase* const global = GlobalObject;
    ScriptValue* const slots = global->slots != nullptr && kLastControlTable < global->slotCapacity ? global->slots
                                                                                                     : nullptr;
    const auto table = [slots](EGamePadControl control) {
        const V slot = kControlTables[control];
        return slots != nullptr ? &slots[int32_t(slot)] : Game_Global(slot);
    };
    for (const SDefault& entry : kDefaults) WriteTable(table(entry.control), top, first, entry.code);
    if (mac)
        for (const SDefault& entry : kRightStickDefaults) WriteTable(table(entry.control), top, first, entry.code);
}

} // namespace

// ============================================================ pad count

// The highest connected slot, scanning on past empty slots until as many
// connected ones as the device count were met, never past slot 32; -1 for
// none or without gamepad support.
ScriptValue* lcl_Script_device_gamepad_last(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                            ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_device_gamepad_last");
    Game_Assign(result, 0.0);
    frame.Statement(1);
    if (!Supported(self, other)) return Answer(result, -1);
    frame.Statement(2);
    const double count = Game_WrapperReal<kGameWrapper_gamepad_get_device_count_2>(self, other);
    if (!Game_Above(ScriptValue::FromReal(count), 0)) return Answer(result, -1);
    frame.Statement(3);
    double last = -1, missing = 0;
    const CGameWrapperCall<kGameWrapper_gamepad_is_connected_2> connected;
    for (double k = 0; Game_Compare(ScriptValue::FromReal(k), ScriptValue::FromReal(count + missing)) < 0; ++k) {
        if (connected.True(self, other, k))
            last = k;
        else
            ++missing;
        if (Game_AtLeast(ScriptValue::FromReal(k), kLastScannedSlot)) break;
    }
    return Answer(result, last);
}

ScriptValue* lcl_Script_scr_set_gamepad_count(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                              ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_set_gamepad_count");
    Game_Assign(result, 0.0);
    frame.Statement(1);
    ScriptValue* devices = Game_Global(V::gamepad_devices);
    if (!Supported(self, other)) {
        Game_Assign(devices, 1.0);
        return result;
    }
    ScriptValue slots = ScriptValue::FromReal(Game_ScriptReal(lcl_Script_device_gamepad_last, self, other) + 1);
    ScriptValue one = ScriptValue::FromReal(1);
    ScriptValue* values[] = {&slots, &one};
    ScriptValue larger;
    Fast_Max(&larger, 2, values);
    Game_Assign(devices, larger);
    return result;
}

// Argument 0: the pad. Whether its description, upper-cased, holds the
// brand word.
ScriptValue* lcl_Script_scr_using_ps_controller(CInstance* self, CInstance* other, ScriptValue* result,
                                                int32_t argumentCount, ScriptValue** arguments)
{
    CGameUnitFrame frame("lcl_Script_scr_using_ps_controller");
    Game_Assign(result, 0.0);
    frame.Statement(1);
    const ScriptValue& pad = *Game_Argument(argumentCount, arguments, 0);
    if (!Supported(self, other) || Game_Equals(pad, -1) ||
        !Game_WrapperTrue<kGameWrapper_gamepad_is_connected_2>(self, other, pad))
        return result;
    const ScriptValue description = Game_Script(lcl_Script_gamepad_get_description_2, self, other, pad);
    const ScriptValue upper = Game_Call(self, other, F::string_upper, description);
    if (Game_Above(Game_Call(self, other, F::string_count, kGamePlayStationWord, upper), 0.5))
        Game_Assign(result, 1.0);
    return result;
}

// ============================================================== remapping

// Rebuilds every scanned pad's control tables; slots at or above
// gamepad_devices keep what they held. Only gp_ready and
// old_gamepad_count of the caller carry over from one run to the next.
ScriptValue* lcl_Script_scr_remap_gamepads(CInstance* self, CInstance* other, ScriptValue* result, int32_t,
                                           ScriptValue**)
{
    CGameUnitFrame frame("lcl_Script_scr_remap_gamepads");
    Game_Assign(result, 0.0);
    frame.Statement(1);
    const double devices = Game_Real(*Game_Global(V::gamepad_devices));
    // New slots get their gp_ready before any model row reads it.
    const COsType os(self);
    const CProbe probe(self, other);
    if (os.onMac && probe.Holds() && Game_Compare(*Game_Self(self, V::old_gamepad_count), *Game_Global(V::gamepad_devices)) < 0) {
        const double oldCount = Game_Real(*Game_Self(self, V::old_gamepad_count));
        for (double i = devices - 1; Game_AtLeast(ScriptValue::FromReal(i), oldCount); --i)
            Game_Assign(Game_ElementForWrite(Game_Self(self, V::gp_ready), Real_TruncateToInt32(i)), 0.0);
    }
    frame.Statement(2);
    WriteDefaults(devices, os.onMac);
    const SPadEntries entries;
    for (double i = devices - 1; Game_AtLeast(ScriptValue::FromReal(i), 0); --i)
        RemapPad({self, other, Real_TruncateToInt32(i), i, os, probe, entries});
    frame.Statement(3);
    if (os.onMac) Game_Assign(Game_Self(self, V::old_gamepad_count), *Game_Global(V::gamepad_devices));
    return result;
}
