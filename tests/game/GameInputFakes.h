// Stand-ins for the platform as the game's input scripts see it: os_type
// reads a value of the test's choosing, and the pad built-ins, the touch
// screen, the platform extension and string_delete answer from a table
// the test fills. Every call of a faked pad built-in is recorded, as
// "gamepad_is_connected(3)". Installed into the running game's tables for
// the life of the object, which puts the engine's own entries back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Variable/Variable_BuiltIn.h"
#include "game/GameFrame.h"

namespace game_test {

// Tests fill this by position, as in {true, "pad", 12, 4, {{3, -0.75}}}, so the order of the
// fields matters as much as their names.
struct SFakePad {
    bool connected = true;
    std::string description = "";
    double buttons = 0;
    double axes = 0;
    // Axis values by raw axis number; unlisted axes read 0.
    std::map<int32_t, double> axisValues = {};
};

// The fakes read these fields afresh on each call, so a test can change an answer between two
// script calls without building a new object.
struct SFakeInputs {
    double osType = 1;
    double touchScreen = 0;
    double extension = 0;
    // string_delete removes a character when asked to remove none.
    bool probeDeletes = false;
    bool supported = true;
    // Set apart from pads and not derived from it: a test may report 2 devices while pads holds
    // five slots with gaps between the connected ones.
    double deviceCount = 0;
    std::vector<SFakePad> pads = {};
    // Grows in call order until the test clears it; the calls that carry no pad slot, such as the
    // device count, are not recorded.
    std::vector<std::string> calls = {};
};

// Create it after the game has booted, since it patches the running tables, and keep one alive at
// a time: the fakes reach their answers through a single static pointer.
class CFakeInputs {
public:
    CFakeInputs()
    {
        // Set before the first entry is replaced, because the fakes use the pointer without a null
        // test.
        s_fake = &m_inputs;
        m_osType = Variable_BuiltIn_Find("os_type");
        EXPECT_GE(m_osType, 0);
        if (m_osType >= 0) {
            m_osGetter = BuiltinVariables.entries[m_osType].getter;
            BuiltinVariables.entries[m_osType].getter = OsType;
        }
        Replace("gamepad_is_supported", IsSupported);
        Replace("gamepad_get_device_count", DeviceCount);
        Replace("gamepad_is_connected", IsConnected);
        Replace("gamepad_button_count", Buttons);
        Replace("gamepad_axis_count", Axes);
        Replace("gamepad_get_description", Description);
        Replace("gamepad_axis_value", AxisValue);
        Replace("gamepad_set_button_threshold", Threshold);
        Replace("win8_device_touchscreen_available", TouchScreen);
        Replace("extension_stubfunc_real", Extension);
        Replace("string_delete", StringDelete);
    }
    ~CFakeInputs()
    {
        // Each name is replaced once, so every saved pointer is the engine's own and the order of
        // restoring does not matter.
        for (const auto& [index, function] : m_replaced) Code_Function_Table.entries[index].function = function;
        if (m_osType >= 0) BuiltinVariables.entries[m_osType].getter = m_osGetter;
        // Cleared last, when no table entry leads to a fake any more.
        s_fake = nullptr;
    }
    // A copy would restore the entries a second time, while s_fake would still point into the
    // first object.
    CFakeInputs(const CFakeInputs&) = delete;
    CFakeInputs& operator=(const CFakeInputs&) = delete;

    SFakeInputs* operator->() { return &m_inputs; }
    SFakeInputs& Inputs() { return m_inputs; }

private:
    // The table entries are plain function pointers with no room for an object, so the static
    // fakes find the current inputs here.
    static inline SFakeInputs* s_fake = nullptr;
    static inline TBuiltinFunction s_stringDelete = nullptr;

    // A fatal assertion needs a function returning void, which a constructor is not. It leaves
    // only this call, so one missing name is reported and the remaining replacements still go on.
    void Replace(const char* name, TBuiltinFunction fake)
    {
        int32_t index = -1;
        Code_Function_Find(name, &index);
        ASSERT_TRUE(index >= 0 && index < Code_Function_Table.count) << name;
        m_replaced.emplace_back(index, Code_Function_Table.entries[index].function);
        // Kept separately because this fake still calls the engine's function when not probing.
        if (fake == StringDelete) s_stringDelete = Code_Function_Table.entries[index].function;
        Code_Function_Table.entries[index].function = fake;
    }

    // %g drops trailing zeros, so slot 3.0 is recorded as "3" and a threshold of 0.11 as "0.11".
    static std::string Number(double value)
    {
        char text[32];
        snprintf(text, sizeof text, "%g", value);
        return text;
    }

    static double Argument(int32_t argc, ScriptValue* args, int32_t i)
    {
        return i < argc ? Game_Real(args[i]) : 0;
    }

    // The pad of argument 0, recording the call; null for no such slot.
    static const SFakePad* Pad(const char* name, int32_t argc, ScriptValue* args, const std::string& more = "")
    {
        const double slot = Argument(argc, args, 0);
        // Recorded before the range test, so a question about a slot that does not exist still
        // shows up in calls.
        s_fake->calls.push_back(std::string(name) + "(" + Number(slot) + more + ")");
        // With three pads, slots 0 to 2 pass, while -1 and 3 give null, which the callers answer
        // as 0 or an empty text.
        if (slot < 0 || slot >= double(s_fake->pads.size())) return nullptr;
        return &s_fake->pads[size_t(slot)];
    }

    static bool OsType(ZQObjectBase*, int32_t, ScriptValue* out)
    {
        *out = ScriptValue::FromReal(s_fake->osType);
        return true;
    }

    static void IsSupported(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
    {
        *result = ScriptValue::FromReal(s_fake->supported ? 1 : 0);
    }

    static void DeviceCount(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
    {
        *result = ScriptValue::FromReal(s_fake->deviceCount);
    }

    // The member pointer selects which count to read, so the button and axis fakes share the rule
    // that a missing pad counts 0.
    static void Answer(ScriptValue* result, const SFakePad* pad, double SFakePad::*field)
    {
        *result = ScriptValue::FromReal(pad != nullptr ? pad->*field : 0);
    }

    static void IsConnected(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        const SFakePad* pad = Pad("gamepad_is_connected", argc, args);
        *result = ScriptValue::FromReal(pad != nullptr && pad->connected ? 1 : 0);
    }

    static void Buttons(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        Answer(result, Pad("gamepad_button_count", argc, args), &SFakePad::buttons);
    }

    static void Axes(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        Answer(result, Pad("gamepad_axis_count", argc, args), &SFakePad::axes);
    }

    static void Description(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        const SFakePad* pad = Pad("gamepad_get_description", argc, args);
        ScriptValue_SetString(result, pad != nullptr ? pad->description.c_str() : "");
    }

    static void AxisValue(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        const int32_t axis = int32_t(Argument(argc, args, 1));
        const SFakePad* pad = Pad("gamepad_axis_value", argc, args, ", " + std::to_string(axis));
        double value = 0;
        // The pad is const, so operator[] is not available, and at() would throw for an unlisted
        // axis without the count test.
        if (pad != nullptr && pad->axisValues.count(axis) > 0) value = pad->axisValues.at(axis);
        *result = ScriptValue::FromReal(value);
    }

    static void Threshold(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        // Called only for its record; the threshold is not stored, so tests check it through
        // calls.
        Pad("gamepad_set_button_threshold", argc, args, ", " + Number(Argument(argc, args, 1)));
        *result = ScriptValue::FromReal(0);
    }

    static void TouchScreen(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
    {
        *result = ScriptValue::FromReal(s_fake->touchScreen);
    }

    static void Extension(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
    {
        *result = ScriptValue::FromReal(s_fake->extension);
    }

    static void StringDelete(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args)
    {
        // While probing, the arguments are ignored and the answer is the fixed text; otherwise
        // they reach the engine's function unchanged.
        if (s_fake->probeDeletes)
            ScriptValue_SetString(result, "11");
        else
            s_stringDelete(result, self, other, argc, args);
    }

    SFakeInputs m_inputs;
    // Stays -1 when the variable is not found, and the destructor then leaves the getters alone.
    int32_t m_osType = -1;
    TBuiltinVariableGetter m_osGetter = nullptr;
    std::vector<std::pair<int32_t, TBuiltinFunction>> m_replaced;
};

} // namespace game_test
