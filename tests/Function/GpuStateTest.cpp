// The GPU-state built-ins as game code calls them by name: what each setter
// requests from the render-state manager, what each getter reads back, the
// state maps, the state stack, the wrong-count texts and the light getters.
// The manager sends through counting routines, so no OpenGL is needed.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_3D.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/RenderStateManager.h"
#include "Support/RunSwitches.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/RecordingConsole.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Shared by both counting routines and never reset by a flush itself, so a reading means something
// only when it was zeroed just before the flush it is meant to measure, as SetUp and SentByFlush
// do.
int32_t s_sent = 0;

// Stands in for the routine that would pass a render state on to the graphics API. The id and
// value are ignored: the tests ask how many states went out, and read the requested values from
// the manager instead.
void CountRender(int32_t, uint32_t)
{
    ++s_sent;
}

// Adds to the same counter as CountRender, so a count of 0 after a flush means that neither a
// render state nor a sampler state was sent.
void CountSampler(int32_t, int32_t, uint32_t)
{
    ++s_sent;
}

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

// A one-row array of reals.
ScriptValue Row(std::vector<double> values)
{
    // The value starts out as no array at all; the element writes below turn it into one and
    // lengthen it index by index from 0, which gives the single row that the built-ins' array
    // forms take.
    ScriptValue array;
    for (size_t i = 0; i < values.size(); ++i) *Array_GetElementForWrite(&array, int32_t(i)) = Real(values[i]);
    return array;
}

// A result as numbers: one for a real, the row for an array.
std::vector<double> Numbers(const ScriptValue& value)
{
    // A result that is neither a number nor a one-row array ends as an empty vector. Since the
    // callers compare with at least one expected number, such a result fails the comparison
    // instead of being read through a null or wrong pointer.
    if (value.Kind() == KIND_NUMBER) return {value.real};
    std::vector<double> out;
    if (value.Kind() != KIND_ARRAY || value.arr == nullptr || value.arr->rowCount != 1) return out;
    const ArrayRow& row = value.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) out.push_back(row.elements[i].real);
    return out;
}

// Every requested value: 36 render states, then 80 sampler slots.
std::vector<uint32_t> Snapshot()
{
    // The order built here is what the slot numbers in the tests refer to: a render state sits at
    // its own id, and sampler states follow stage by stage. SamplerSlot repeats this layout, so a
    // change to these loops must be made there too.
    std::vector<uint32_t> words;
    for (int32_t id = 0; id < kRenderStateCount; ++id) words.push_back(CRenderStateManager::GetRenderState(id));
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        for (int32_t state = 0; state < kSamplerStatesPerStage; ++state)
            words.push_back(CRenderStateManager::GetSamplerState(stage, state));
    return words;
}

// Turns a stage and state into an index into Snapshot's list. With 36 render states and 10 sampler
// states per stage, stage 3, state 1 is 36 + 3 * 10 + 1 = 67, and the last slot, stage 7, state 9,
// is 115.
uint32_t SamplerSlot(int32_t stage, int32_t state)
{
    return uint32_t(kRenderStateCount + stage * kSamplerStatesPerStage + state);
}

// The positions where two snapshots differ.
std::vector<uint32_t> Changed(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after)
{
    // Slots come out in ascending order, so expected lists must be written in that order to
    // compare equal. Both snapshots need the same length, because only the first one's size bounds
    // the loop. A state that was written with the value it already had does not appear.
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) slots.push_back(uint32_t(i));
    return slots;
}

// Each test gets a new fixture object whose two guard members exist before SetUp runs. SetUp then
// registers the 3D built-ins and brings the manager to its defaults with nothing left to send.
// Tests act through Call or ReportOf, and check either the getters' answers or the manager's
// requested values.
class GpuStateBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        Run_NewFormat = true;
        // Puts the gpu_ and draw_ built-ins in the function table; Builtin_Call looks them up
        // there by name, so this has to come before the first Call of a test.
        Init3DFunctions();
        CRenderStateManager::SetDefaults();
        // The counting routines must be in place before the flush below, or the defaults would go
        // out through whatever routines were installed before. The flush leaves the manager with
        // nothing pending, and the counter is cleared last so that sending the defaults is not
        // counted.
        CRenderStateManager::SetApplyRoutines(CountRender, CountSampler);
        CRenderStateManager::Flush();
        s_sent = 0;
    }

    // Runs a built-in through the table, as a script would, and flattens its answer with Numbers.
    // A scalar result therefore compares as a vector of one element, for example {-1} for a
    // setter.
    std::vector<double> Call(const char* name, std::vector<ScriptValue> args = {})
    {
        return Numbers(Builtin_Call(name, std::move(args)));
    }

    // The error console's text that one call added.
    std::string ReportOf(const char* name, std::vector<ScriptValue> args = {}, std::vector<double>* result = nullptr)
    {
        // The log keeps growing for the length of a test, so its size before the call marks where
        // the new text begins. If the call reports nothing, the substring is empty. A caller that
        // also wants the built-in's answer passes a result pointer; with null only the text is
        // returned.
        const size_t before = m_errors.Logged().size();
        const std::vector<double> answer = Call(name, std::move(args));
        if (result != nullptr) *result = answer;
        return m_errors.Logged().substr(before);
    }

    // What Flush sends now.
    int32_t SentByFlush()
    {
        // Clearing first keeps earlier sends out of the count. The call is not a pure query: it
        // really flushes, so what was pending before it is no longer pending afterwards.
        s_sent = 0;
        CRenderStateManager::Flush();
        return s_sent;
    }

    CErrorStateGuard m_errors;
    // Declared after m_errors, so it is constructed second and destroyed first. Both outlive the
    // test body, and both are in place by the time SetUp calls Init3DFunctions.
    CBuiltinTableScope m_table;
};

// ============================================================ setters and getters

TEST_F(GpuStateBuiltins, EverySetterRoundTripsThroughItsGetter)
{
    // Several rows pair one spelling with another, such as colorwriteenable with
    // colourwriteenable, to show that both reach the same state. Fog colour 0x112233 reads back as
    // 0xFF112233 because the top byte is filled in. An _ext setter on stage 3 leaves the plain
    // getter at its default 1. Fractions such as 250.5 and -0.5 are exact in a 32-bit float, so
    // they can be compared for equality.
    const struct {
        const char* setter;
        std::vector<ScriptValue> args;
        const char* getter;
        std::vector<ScriptValue> getterArgs;
        std::vector<double> expected;
    } cases[] = {
        {"gpu_set_blendenable", {Real(0)}, "gpu_get_blendenable", {}, {0}},
        {"gpu_set_blendenable", {Real(1)}, "gpu_get_blendenable", {}, {1}},
        {"gpu_set_ztestenable", {Real(1)}, "gpu_get_ztestenable", {}, {1}},
        {"gpu_set_zfunc", {Real(7)}, "gpu_get_zfunc", {}, {7}},
        {"gpu_set_zwriteenable", {Real(0)}, "gpu_get_zwriteenable", {}, {0}},
        {"gpu_set_fog", {Real(1), Real(0x112233), Real(10), Real(250.5)}, "gpu_get_fog", {},
         {1, double(0xFF112233u), 10, 250.5}},
        {"gpu_set_cullmode", {Real(2)}, "gpu_get_cullmode", {}, {2}},
        {"gpu_set_blendmode", {Real(1)}, "gpu_get_blendmode", {}, {1}},
        {"gpu_set_blendmode_ext", {Real(5), Real(2)}, "gpu_get_blendmode_ext", {}, {5, 2}},
        {"gpu_set_blendmode_ext", {Row({7, 8, 9})}, "gpu_get_blendmode_ext", {}, {7, 8}},
        {"gpu_set_blendmode_ext_sepalpha", {Real(1), Real(2), Real(3), Real(4)}, "gpu_get_blendmode_ext_sepalpha",
         {}, {1, 2, 3, 4}},
        {"gpu_set_blendmode_ext_sepalpha", {Row({4, 3, 2, 1})}, "gpu_get_blendmode_src", {}, {4}},
        {"gpu_set_blendmode_ext_sepalpha", {Row({4, 3, 2, 1})}, "gpu_get_blendmode_dest", {}, {3}},
        {"gpu_set_blendmode_ext_sepalpha", {Row({4, 3, 2, 1})}, "gpu_get_blendmode_srcalpha", {}, {2}},
        {"gpu_set_blendmode_ext_sepalpha", {Row({4, 3, 2, 1})}, "gpu_get_blendmode_destalpha", {}, {1}},
        {"gpu_set_colorwriteenable", {Real(1), Real(0), Real(1), Real(0)}, "gpu_get_colourwriteenable", {},
         {1, 0, 1, 0}},
        {"gpu_set_colourwriteenable", {Row({0, 1, 0, 1})}, "gpu_get_colorwriteenable", {}, {0, 1, 0, 1}},
        {"gpu_set_alphatestenable", {Real(1)}, "gpu_get_alphatestenable", {}, {1}},
        {"gpu_set_alphatestref", {Real(128)}, "gpu_get_alphatestref", {}, {128}},
        {"gpu_set_alphatestfunc", {Real(6)}, "gpu_get_alphatestfunc", {}, {6}},
        {"gpu_set_texfilter", {Real(0)}, "gpu_get_texfilter", {}, {0}},
        {"gpu_set_tex_filter", {Real(0)}, "gpu_get_tex_filter_ext", {Real(7)}, {0}},
        {"gpu_set_texfilter_ext", {Real(3), Real(0)}, "gpu_get_texfilter_ext", {Real(3)}, {0}},
        {"gpu_set_tex_filter_ext", {Real(3), Real(0)}, "gpu_get_tex_filter", {}, {1}},
        {"gpu_set_texrepeat", {Real(0)}, "gpu_get_texrepeat", {}, {0}},
        {"gpu_set_tex_repeat", {Real(0)}, "gpu_get_tex_repeat_ext", {Real(5)}, {0}},
        {"gpu_set_texrepeat_ext", {Real(2), Real(0)}, "gpu_get_texrepeat_ext", {Real(2)}, {0}},
        {"gpu_set_tex_repeat_ext", {Real(2), Real(0)}, "gpu_get_tex_repeat", {}, {1}},
        {"gpu_set_tex_mip_filter", {Real(2)}, "gpu_get_tex_mip_filter", {}, {2}},
        {"gpu_set_tex_mip_filter_ext", {Real(4), Real(0)}, "gpu_get_tex_mip_filter_ext", {Real(4)}, {0}},
        {"gpu_set_tex_mip_bias", {Real(-0.5)}, "gpu_get_tex_mip_bias", {}, {-0.5}},
        {"gpu_set_tex_mip_bias_ext", {Real(1), Real(0.25)}, "gpu_get_tex_mip_bias_ext", {Real(1)}, {0.25}},
        {"gpu_set_tex_min_mip", {Real(1.5)}, "gpu_get_tex_min_mip", {}, {1.5}},
        {"gpu_set_tex_min_mip_ext", {Real(6), Real(2)}, "gpu_get_tex_min_mip_ext", {Real(6)}, {2}},
        {"gpu_set_tex_max_mip", {Real(3.25)}, "gpu_get_tex_max_mip", {}, {3.25}},
        {"gpu_set_tex_max_mip_ext", {Real(7), Real(4)}, "gpu_get_tex_max_mip_ext", {Real(7)}, {4}},
        {"gpu_set_tex_max_aniso", {Real(8)}, "gpu_get_tex_max_aniso", {}, {8}},
        {"gpu_set_tex_max_aniso_ext", {Real(5), Real(4)}, "gpu_get_tex_max_aniso_ext", {Real(5)}, {4}},
        {"gpu_set_tex_mip_enable", {Real(1)}, "gpu_get_tex_mip_enable", {}, {1}},
        {"gpu_set_tex_mip_enable_ext", {Real(6), Real(0)}, "gpu_get_tex_mip_enable_ext", {Real(6)}, {0}},
    };
    for (const auto& c : cases) {
        // Starts each pair from the defaults, so a value left by the previous row cannot satisfy
        // the getter of the next one.
        CRenderStateManager::SetDefaults();
        EXPECT_EQ(Call(c.setter, c.args), std::vector<double>{-1}) << c.setter;
        EXPECT_EQ(Call(c.getter, c.getterArgs), c.expected) << c.setter << " / " << c.getter;
    }
    // A setter answers -1 both when it worked and when it refused its arguments, so the empty log
    // is what shows that the calls above were accepted.
    EXPECT_EQ(m_errors.Logged(), "");
}

// Which states a setter touches: its own, for every stage or only the one
// named, and nothing for a stage outside 0-7.
TEST_F(GpuStateBuiltins, SettersTouchExactlyTheirStates)
{
    // Numbers below 36 are render-state ids, the rest come from SamplerSlot. Four colour-write
    // flags change the one state 24, since they are packed into a single word, while four separate
    // blend factors change five states: the factors themselves and the separate-alpha switch, 33.
    // Stages 8 and -1 lie just outside the range; unchecked, stage 8 would give slot 36 + 80 + 7 =
    // 123, past the 116 that exist.
    const struct {
        const char* setter;
        std::vector<double> args;
        std::vector<uint32_t> slots;
    } cases[] = {
        {"gpu_set_zfunc", {7}, {9}},
        {"gpu_set_fog", {1, 255, 1, 2}, {13, 15, 17, 18}},
        {"gpu_set_blendmode", {1}, {7, 35}},  // add keeps the source factors
        {"gpu_set_blendmode_ext_sepalpha", {1, 2, 3, 4}, {6, 7, 33, 34, 35}},
        {"gpu_set_colourwriteenable", {1, 1, 1, 0}, {24}},
        {"gpu_set_texfilter_ext", {3, 0}, {SamplerSlot(3, 0), SamplerSlot(3, 1)}},
        {"gpu_set_texrepeat_ext", {0, 1}, {}},  // wrapping is already the default
        {"gpu_set_texrepeat_ext", {0, 0}, {SamplerSlot(0, 2), SamplerSlot(0, 3)}},
        {"gpu_set_tex_mip_bias_ext", {7, 1}, {SamplerSlot(7, 7)}},
        {"gpu_set_tex_mip_bias_ext", {8, 1}, {}},
        {"gpu_set_tex_mip_bias_ext", {-1, 1}, {}},
        {"gpu_set_tex_max_aniso_ext", {2, 3}, {SamplerSlot(2, 8)}},
    };
    for (const auto& c : cases) {
        // The snapshot is taken right after the reset, so the difference is measured against the
        // defaults. That is why asking for a default value, as in the texrepeat row with 1, yields
        // an empty list.
        CRenderStateManager::SetDefaults();
        const std::vector<uint32_t> before = Snapshot();
        std::vector<ScriptValue> args;
        for (double arg : c.args) args.push_back(Real(arg));
        Call(c.setter, args);
        EXPECT_EQ(Changed(before, Snapshot()), c.slots) << c.setter << " " << c.args[0];
    }
    // The all-stages forms reach every stage.
    CRenderStateManager::SetDefaults();
    Call("gpu_set_tex_mip_filter", {Real(2)});
    // Reads state 4 of each stage from the manager itself, because the plain getter answers with a
    // single number and could not show that one stage was missed.
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
        EXPECT_EQ(CRenderStateManager::GetSamplerState(stage, 4), 2u) << stage;
    }
}

// Fog off leaves its colour and range, so the old fog returns with it.
TEST_F(GpuStateBuiltins, FogOffKeepsColourAndRange)
{
    Call("gpu_set_fog", {Real(1), Real(0xFF0000), Real(5), Real(50)});
    // Every value here differs from the first call's, so the getter's answer tells which were
    // taken: only the enable flag becomes 0, while colour 0xFF0000 and range 5 to 50 stay.
    Call("gpu_set_fog", {Row({0, 255, 10, 100})});
    EXPECT_EQ(Call("gpu_get_fog"), (std::vector<double>{0, double(0xFFFF0000u), 5, 50}));
    // Fog distances are kept in the 32-bit state words as the bit pattern of a float, not as a
    // converted integer, so the expected value has to be bit-cast as well.
    EXPECT_EQ(CRenderStateManager::GetRenderState(17), std::bit_cast<uint32_t>(5.0f));
    // With the flag on, the same array form does replace colour and range: 255 becomes 0xFF0000FF
    // and the range becomes 10 to 40000.
    Call("gpu_set_fog", {Row({1, 255, 10, 40000})});
    EXPECT_EQ(Call("gpu_get_fog"), (std::vector<double>{1, double(0xFF0000FFu), 10, 40000}));
}

TEST_F(GpuStateBuiltins, BlendModeDecodesOnlyMatchingFactorPairs)
{
    // The mode is worked out from the blend factors: factors 5 and 2, set through the _ext form
    // without naming a mode, read back as 1, and a pair that belongs to no mode gives -1. The
    // alpha factors count too, so 5, 2 for colour with 2, 2 for alpha is -1, although the colour
    // pair alone would be mode 1. The cases run without a reset, so each setter must replace what
    // the last one left.
    const struct {
        const char* setter;
        std::vector<double> args;
        double mode;
    } cases[] = {
        {"gpu_set_blendmode", {0}, 0},
        {"gpu_set_blendmode", {1}, 1},
        {"gpu_set_blendmode", {2}, 2},
        {"gpu_set_blendmode", {3}, 3},
        {"gpu_set_blendmode", {42}, 0},              // unknown modes draw as normal
        {"gpu_set_blendmode_ext", {5, 2}, 1},         // bm_src_alpha, bm_one
        {"gpu_set_blendmode_ext", {1, 4}, 3},         // bm_zero, bm_inv_src_colour
        {"gpu_set_blendmode_ext", {2, 2}, -1},
        {"gpu_set_blendmode_ext_sepalpha", {5, 2, 2, 2}, -1},
        {"gpu_set_blendmode_ext_sepalpha", {5, 6, 5, 6}, 0},
    };
    for (const auto& c : cases) {
        std::vector<ScriptValue> args;
        for (double arg : c.args) args.push_back(Real(arg));
        Call(c.setter, args);
        EXPECT_EQ(Call("gpu_get_blendmode"), std::vector<double>{c.mode}) << c.setter << " " << c.args[0];
    }
    // A plain blend mode switches separate alpha off again.
    Call("gpu_set_blendmode_ext_sepalpha", Builtin_Reals({5, 6, 1, 1}));
    // Confirms that state 33, the separate-alpha switch, was really on; without this the 0 checked
    // after the plain mode could be the value it had all along. Colour factors 5 and 6 are those
    // of mode 0 already, so it is the alpha side that has to change.
    EXPECT_EQ(CRenderStateManager::GetRenderState(33), 1u);
    Call("gpu_set_blendmode", Builtin_Reals({0}));
    EXPECT_EQ(CRenderStateManager::GetRenderState(33), 0u);
}

TEST_F(GpuStateBuiltins, AnisotropyOutsideOneToSixteenIsRefusedWithAMessage)
{
    CRecordingConsole log;
    // These refusals go to the debug console and not to the error log that m_errors holds, so they
    // need a recorder of their own.
    DebugConsole = &log;
    const std::vector<uint32_t> before = Snapshot();
    // 0 and 17 are the nearest whole numbers outside the range, one for each end and one for each
    // form of the setter. The _ext form reports under the plain form's name, which is why the
    // expected text has the same line twice.
    Call("gpu_set_tex_max_aniso", {Real(0)});
    Call("gpu_set_tex_max_aniso_ext", {Real(2), Real(17)});
    EXPECT_EQ(log.text, "gpu_set_tex_max_aniso() - value must be between 1 and 16\n"
                        "gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    EXPECT_EQ(Changed(before, Snapshot()), std::vector<uint32_t>{});
    // Both ends of the range are accepted. The default is already 16, so the value to check is the
    // 1 set last, and it is read from stage 7 to show that the all-stages form reached the final
    // stage.
    Call("gpu_set_tex_max_aniso", {Real(16)});
    Call("gpu_set_tex_max_aniso", {Real(1)});
    EXPECT_EQ(CRenderStateManager::GetSamplerState(7, 8), 1u);
}

// Each wrong count reports its built-in's own text, changes nothing and
// leaves the default result.
TEST_F(GpuStateBuiltins, WrongCountsReportTheirTexts)
{
    // The expected text often names a different spelling from the one called:
    // gpu_set_tex_mip_filter reports as gpu_set_texmipfilter, because the spellings share one
    // built-in. A single real given to gpu_set_fog gets the count text and a short array gets the
    // array text, so the argument's kind picks the form. Fog wants exactly 4 values and refuses 3
    // as well as 5. The result column is -1 or 0 depending on the built-in, so a new row needs its
    // own value.
    const struct {
        const char* name;
        std::vector<ScriptValue> args;
        const char* text;
        double result;
    } cases[] = {
        {"gpu_set_zfunc", {}, "gpu_set_zfunc() - should be passed a single parameter", -1},
        {"gpu_set_blendenable", {Real(1), Real(1)}, "gpu_set_blendenable() - should be passed a single parameter", -1},
        {"gpu_set_cullmode", {}, "gpu_set_cullmode() - should be passed a single parameter", -1},
        {"gpu_set_blendmode", {}, "gpu_set_blendmode() - should be passed a single parameter", -1},
        {"gpu_set_alphatestfunc", {}, "gpu_set_alphatestfunc() - should be passed a single parameter", -1},
        {"gpu_set_fog", {Real(1), Real(2)},
         "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))", -1},
        {"gpu_set_fog", {Real(1)},
         "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))", -1},
        {"gpu_set_fog", {Row({1, 2, 3})}, "gpu_set_fog() - invalid array (must be 4 values)", -1},
        {"gpu_set_fog", {Row({1, 2, 3, 4, 5})}, "gpu_set_fog() - invalid array (must be 4 values)", -1},
        {"gpu_set_blendmode_ext", {Real(1)}, "gpu_set_blendmode_ext() - should be passed two parameters", -1},
        {"gpu_set_blendmode_ext", {Row({1})}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)", -1},
        {"gpu_set_blendmode_ext_sepalpha", {Real(1), Real(2)},
         "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters", -1},
        {"gpu_set_blendmode_ext_sepalpha", {Row({1, 2})},
         "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", -1},
        {"gpu_set_colorwriteenable", {Real(1)}, "gpu_set_colourwriteenable() - should be passed four parameters", -1},
        {"gpu_set_colourwriteenable", {Row({1, 1, 1})},
         "gpu_set_colourwriteenable() - invalid array (must be 4 values)", -1},
        {"gpu_set_texfilter", {}, "gpu_set_texfilter() - should be passed a single parameter", -1},
        {"gpu_set_tex_filter_ext", {Real(1)},
         "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)", -1},
        {"gpu_set_tex_repeat", {}, "gpu_set_texrepeat() - should be passed a single parameter", -1},
        {"gpu_set_texrepeat_ext", {Real(1)},
         "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)", -1},
        {"gpu_set_tex_mip_filter", {}, "gpu_set_texmipfilter() - should be passed a single parameter", -1},
        {"gpu_set_tex_mip_filter_ext", {Real(1)},
         "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)", -1},
        {"gpu_set_tex_mip_bias", {}, "gpu_set_texmipbias() - should be passed a single parameter", -1},
        {"gpu_set_tex_mip_bias_ext", {Real(1)},
         "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)", -1},
        {"gpu_set_tex_min_mip", {}, "gpu_set_texminmip() - should be passed a single parameter", -1},
        {"gpu_set_tex_min_mip_ext", {Real(1)},
         "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)", -1},
        {"gpu_set_tex_max_mip", {}, "gpu_set_texmaxmip() - should be passed a single parameter", -1},
        {"gpu_set_tex_max_mip_ext", {Real(1)},
         "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)", -1},
        {"gpu_set_tex_max_aniso", {}, "gpu_set_texmaxaniso() - should be passed a single parameter", -1},
        {"gpu_set_tex_max_aniso_ext", {Real(1)},
         "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)", -1},
        {"gpu_set_tex_mip_enable", {}, "gpu_set_texmipenable() - should be passed a single parameter", -1},
        {"gpu_set_tex_mip_enable_ext", {Real(1)},
         "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)", -1},
        {"gpu_set_state", {}, "gpu_set_state() - wrong number of arguments - should take ds_map", -1},
        {"gpu_set_state", {Real(99)}, "gpu_set_state() - ds_map index is invalid", -1},
        {"gpu_get_blendenable", {Real(0)}, "gpu_get_blendenable() - shouldn't take any arguments", 0},
        {"gpu_get_ztestenable", {Real(0)}, "gpu_get_ztestenable() - shouldn't take any arguments", 0},
        {"gpu_get_zfunc", {Real(0)}, "gpu_get_zfunc() - shouldn't take any arguments", 0},
        {"gpu_get_zwriteenable", {Real(0)}, "gpu_get_zwriteenable() - shouldn't take any arguments", 0},
        {"gpu_get_cullmode", {Real(0)}, "gpu_get_cullmode() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode", {Real(0)}, "gpu_get_blendmode() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_ext", {Real(0)}, "gpu_get_blendmode_ext() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_ext_sepalpha", {Real(0)},
         "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments", -1},
        {"gpu_get_blendmode_src", {Real(0)}, "gpu_get_blendmode_src() - shouldn't take any arguments", 0},
        {"gpu_get_blendmode_destalpha", {Real(0)}, "gpu_get_blendmode_destalpha() - shouldn't take any arguments",
         0},
        {"gpu_get_colourwriteenable", {Real(0)}, "gpu_get_colorwriteenable_r() - shouldn't take any arguments", 0},
        {"gpu_get_alphatestenable", {Real(0)}, "gpu_get_alphatestenable() - shouldn't take any arguments", 0},
        {"gpu_get_alphatestref", {Real(0)}, "gpu_get_alphatestref() - shouldn't take any arguments", 0},
        {"gpu_get_alphatestfunc", {Real(0)}, "gpu_get_alphatestfunc() - shouldn't take any arguments", 0},
        {"gpu_get_tex_filter", {Real(0)}, "gpu_get_texfilter() - shouldn't take any arguments", 0},
        {"gpu_get_texfilter_ext", {}, "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index",
         0},
        {"gpu_get_texrepeat", {Real(0)}, "gpu_get_texrepeat() - shouldn't take any arguments", 0},
        {"gpu_get_tex_repeat_ext", {},
         "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index", 0},
        {"gpu_get_tex_mip_filter", {Real(0)}, "gpu_get_texmipfilter() - shouldn't take any arguments", -1},
        {"gpu_get_tex_mip_filter_ext", {},
         "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index", -1},
        {"gpu_get_tex_mip_bias", {Real(0)}, "gpu_get_texmipbias() - shouldn't take any parameters", -1},
        {"gpu_get_tex_mip_bias_ext", {},
         "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index", -1},
        {"gpu_get_tex_min_mip", {Real(0)}, "gpu_get_texminmip() - shouldn't take any parameters", -1},
        {"gpu_get_tex_min_mip_ext", {},
         "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index", -1},
        {"gpu_get_tex_max_mip", {Real(0)}, "gpu_get_texmaxmip() - shouldn't take any parameters", -1},
        {"gpu_get_tex_max_mip_ext", {}, "gpu_get_texmaxmip_ext() - should take stage index", -1},
        {"gpu_get_tex_max_aniso", {Real(0)}, "gpu_get_texmaxaniso() - shouldn't take any parameters", -1},
        {"gpu_get_tex_max_aniso_ext", {}, "gpu_get_texmaxaniso_ext() - should take stage index", -1},
        {"gpu_get_tex_mip_enable", {Real(0)}, "gpu_get_texmipenable() - shouldn't take any parameters", -1},
        {"gpu_get_tex_mip_enable_ext", {}, "gpu_get_texmipenable_ext() - should take stage index", -1},
        {"draw_light_get", {}, "draw_light_get() - wrong number of arguments - should take light index", -1},
        {"draw_light_get", {Real(8)}, "draw_light_get() - light index out of range", -1},
        {"draw_light_get", {Real(-1)}, "draw_light_get() - light index out of range", -1},
    };
    // One snapshot serves the whole table, with no reset between the rows: since no refused call
    // may change a state, the values after the last row must still equal those before the first.
    const std::vector<uint32_t> before = Snapshot();
    for (const auto& c : cases) {
        std::vector<double> result;
        // ReportOf cuts out the text of this one call, so a report from an earlier row cannot
        // stand in for a missing one here.
        const std::string logged = ReportOf(c.name, c.args, &result);
        EXPECT_TRUE(IsRuntimeReportOf(logged, c.text)) << c.name << ": " << logged;
        EXPECT_EQ(result, std::vector<double>{c.result}) << c.name;
    }
    EXPECT_EQ(Changed(before, Snapshot()), std::vector<uint32_t>{});
    EXPECT_FALSE(Error_Quitting) << "none of these is fatal";
}

// The _ext getters keep their default for a stage outside 0-7.
TEST_F(GpuStateBuiltins, ExtGettersOutsideTheStagesKeepTheirDefault)
{
    EXPECT_EQ(Call("gpu_get_texfilter_ext", {Real(8)}), std::vector<double>{0});
    EXPECT_EQ(Call("gpu_get_tex_repeat_ext", {Real(-1)}), std::vector<double>{0});
    // The default differs between getters, 0 for the filter and repeat ones and -1 here. Stage 7
    // on the next line answers a real 16, which places the limit between 7 and 8.
    EXPECT_EQ(Call("gpu_get_tex_max_aniso_ext", {Real(8)}), std::vector<double>{-1});
    EXPECT_EQ(Call("gpu_get_tex_max_aniso_ext", {Real(7)}), std::vector<double>{16});
    // Unlike a wrong argument count, a stage outside the range is passed over silently: the
    // default comes back and nothing is reported.
    EXPECT_EQ(m_errors.Logged(), "");
}

// ============================================================ state maps

TEST_F(GpuStateBuiltins, GetStateWritesEveryKeyAndSetStateOfItChangesNothing)
{
    // The calls below move states of different kinds away from their defaults: floats, a colour,
    // packed flags and single stages. Restoring from the map later has to bring these back, which
    // a map that held only defaults could not do.
    Call("gpu_set_fog", {Real(1), Real(0x8040C0), Real(2.5), Real(900)});
    Call("gpu_set_blendmode_ext_sepalpha", Builtin_Reals({5, 6, 2, 1}));
    Call("gpu_set_tex_mip_bias_ext", Builtin_Reals({6, -1.25}));
    Call("gpu_set_tex_max_aniso_ext", Builtin_Reals({3, 4}));
    Call("gpu_set_colourwriteenable", Builtin_Reals({1, 0, 1, 1}));
    // Sends everything set so far, so that a dirty manager further down can only come from
    // gpu_set_state.
    CRenderStateManager::Flush();
    ASSERT_FALSE(CRenderStateManager::IsDirty());

    // The built-in answers with the index of a ds_map it created, and the same index is later
    // handed back to gpu_set_state.
    const std::vector<double> index = Call("gpu_get_state");
    ASSERT_EQ(index.size(), 1u);
    const CDS_Map* map = DS_FindMap(int32_t(index[0]));
    ASSERT_NE(map, nullptr);
    // 18 render-state keys plus 10 sampler keys for each of the 8 stages make 98. Sampler keys end
    // in the stage number, as in mipbias6, so stages do not overwrite each other.
    EXPECT_EQ(map->Size(), 18 + 10 * 8);
    // colorwriteenable is the packed form of the flags 1, 0, 1, 1: 1 + 4 + 8 = 13. mipbias5 is
    // there beside mipbias6 to show that the neighbouring stage kept its 0, and the keys that no
    // call above touched show defaults.
    const struct {
        const char* key;
        double value;
    } expected[] = {
        {"fogenable", 1},      {"fogcolor", double(0xFF8040C0u)}, {"fogstart", 2.5},  {"fogend", 900},
        {"srcblendalpha", 2},  {"sepalphaenable", 1},             {"colorwriteenable", 13},
        {"mipbias6", -1.25},   {"mipbias5", 0},                   {"maxaniso3", 4},   {"maxmip0", 16},
        {"mipmip7", 0},        {"magfilter0", 1},                 {"addressv7", 0},   {"mipenable4", 2},
    };
    for (const auto& e : expected) {
        const ScriptValue* value = map->FindValue(e.key);
        ASSERT_NE(value, nullptr) << e.key;
        EXPECT_EQ(value->real, e.value) << e.key;
    }

    EXPECT_EQ(Call("gpu_set_state", {Real(index[0])}), std::vector<double>{-1});
    // Requesting a value that a state already has must not mark it for sending, so writing the
    // whole map back leaves the manager with nothing to flush, and the count below is 0.
    EXPECT_FALSE(CRenderStateManager::IsDirty());
    EXPECT_EQ(SentByFlush(), 0);

    // From the defaults, the same map brings every value back.
    const std::vector<uint32_t> saved = Snapshot();
    // The reset throws the custom values away, so the match can only come from the map. The
    // comparison covers the full snapshot, which means states without a key must be at their
    // defaults on both sides.
    CRenderStateManager::SetDefaults();
    Call("gpu_set_state", {Real(index[0])});
    EXPECT_EQ(Snapshot(), saved);
    EXPECT_EQ(m_errors.Logged(), "");
}

// Keys are matched exactly for render states and by base name plus stage
// for sampler states; everything else is passed over.
TEST_F(GpuStateBuiltins, SetStateAddressesStagesByTheirNumber)
{
    // A sampler key without a number means stage 0, and mipmip2 lands in slot 36 + 2 * 10 + 5 =
    // 61. Stages 9 and -1 are ignored, and so is the 20-digit one, which exceeds even 64 bits and
    // must not wrap round to a valid stage. Render-state keys take no number, so zfunc2 matches
    // nothing, and neither does a key in capitals.
    const struct {
        const char* key;
        double value;
        std::vector<uint32_t> slots;
    } cases[] = {
        {"magfilter3", 0, {SamplerSlot(3, 0)}},
        {"magfilter9", 0, {}},
        {"magfilter", 0, {SamplerSlot(0, 0)}},
        {"magfilter-1", 0, {}},
        {"magfilter99999999999999999999", 0, {}},
        {"mipmip2", 1.5, {SamplerSlot(2, 5)}},
        {"zfunc", 3, {9}},
        {"zfunc2", 3, {}},
        {"ZFUNC", 3, {}},
        {"unknown", 1, {}},
    };
    for (const auto& c : cases) {
        CRenderStateManager::SetDefaults();
        // A new map for each case holds just the one key, so any changed slot is due to that key.
        const int32_t index = DS_MapCreate();
        CDS_Map* map = DS_FindMap(index);
        ASSERT_NE(map, nullptr);
        map->AddByName(c.key, nullptr, c.value);
        const std::vector<uint32_t> before = Snapshot();
        Call("gpu_set_state", {Real(index)});
        EXPECT_EQ(Changed(before, Snapshot()), c.slots) << c.key;
    }
    EXPECT_EQ(CRenderStateManager::GetSamplerState(2, 5), 0u) << "each case starts from the defaults";

    // A key that is not a string is skipped.
    CRenderStateManager::SetDefaults();
    const int32_t index = DS_MapCreate();
    // 9 is also the id of the zfunc state, so a lookup that accepted numbers as state ids would
    // have a state to hit here.
    const ScriptValue key = Real(9), value = Real(1);
    DS_FindMap(index)->Add(&key, &value);
    const std::vector<uint32_t> before = Snapshot();
    Call("gpu_set_state", {Real(index)});
    EXPECT_EQ(Snapshot(), before);
}

// ============================================================ state stack

TEST_F(GpuStateBuiltins, PopOnAnEmptyStackRestoresTheBottomOnlyOnceFilled)
{
    CRecordingConsole log;
    DebugConsole = &log;
    // Moves a state off its default before the pop, so that copying a bottom entry that was never
    // filled, or going back to defaults, would show up in the snapshot.
    Call("gpu_set_zfunc", {Real(5)});
    const std::vector<uint32_t> never = Snapshot();
    EXPECT_EQ(Call("gpu_pop_state"), std::vector<double>{-1});
    EXPECT_EQ(log.text, "Attempting to drop below bottom of GPU state stack\n");
    EXPECT_EQ(Snapshot(), never) << "nothing was ever pushed";

    Call("gpu_push_state");
    const std::vector<uint32_t> pushed = Snapshot();
    // One render state and one sampler state are changed, so the pop has to restore both kinds for
    // the snapshots to agree.
    Call("gpu_set_zfunc", {Real(2)});
    Call("gpu_set_tex_mip_bias", {Real(3)});
    Call("gpu_pop_state");
    EXPECT_EQ(Snapshot(), pushed);
    // Following zfunc through: 5 is pushed, 2 is set and popped back to 5, then 8 is set with the
    // stack empty. The second pop gives 5 again, because popping leaves the contents of the bottom
    // entry in place.
    Call("gpu_set_zfunc", {Real(8)});
    Call("gpu_pop_state");
    EXPECT_EQ(Snapshot(), pushed) << "an empty stack restores its bottom entry";
    // The pop on an empty stack leaves the depth at 0 and does not take it negative, so a later
    // push would again fill the bottom entry.
    EXPECT_EQ(CRenderStateManager::GetStackDepth(), 0);
}

// ============================================================ lights

// What the draw_light_ built-ins define, the getters read back.
TEST_F(GpuStateBuiltins, LightGettersReadTheShaderLightSet)
{
    // Ambient and lighting are read before any call in this test defines them, as these two lines
    // expect the starting values.
    EXPECT_EQ(Call("draw_light_get_ambient"), std::vector<double>{double(0xFFFFFFFFu)});
    EXPECT_EQ(Call("draw_get_lighting"), std::vector<double>{0});
    Call("draw_light_define_ambient", Builtin_Reals({0x00123456}));
    // The arguments are the light's index, a direction and a colour. The direction 0, 0, 2 is
    // deliberately not of length one, to show what the getter makes of it below.
    Call("draw_light_define_direction", Builtin_Reals({1, 0, 0, 2, 0x00FF8001}));
    Call("draw_light_define_point", Builtin_Reals({5, 10, 20, 30, -5, 0x0000FF00}));
    Call("draw_light_enable", Builtin_Reals({5, 1}));
    Call("draw_set_lighting", Builtin_Reals({1}));
    EXPECT_EQ(m_errors.Logged(), "");

    // The ambient colour comes back exactly as given, with a top byte of 0, whereas the colours of
    // single lights come back with that byte set to 0xFF.
    EXPECT_EQ(Call("draw_light_get_ambient"), std::vector<double>{double(0x00123456)});
    EXPECT_EQ(Call("draw_get_lighting"), std::vector<double>{1});
    // The seven numbers are the enabled flag, the kind (0 directional, 1 point), three
    // coordinates, the range and the colour. Light 1 was defined but not enabled, so its flag is
    // 0.
    const std::vector<double> directional = Call("draw_light_get", {Real(1)});
    ASSERT_EQ(directional.size(), 7u);
    EXPECT_EQ(directional[0], 0);
    EXPECT_EQ(directional[1], 0);
    // The stored direction is scaled to length one and reversed, so 2 along z reads back as -1.
    // The scaling is floating-point work, hence the tolerance.
    EXPECT_NEAR(directional[4], -1.0, 1e-6);
    EXPECT_EQ(directional[5], 1);
    EXPECT_EQ(directional[6], double(0xFFFF8001u));
    // A point light keeps its position and range as given, even the negative range -5. Light 0,
    // which was not defined here, reads as seven zeros, its colour without the 0xFF top byte.
    EXPECT_EQ(Call("draw_light_get", {Real(5)}), (std::vector<double>{1, 1, 10, 20, 30, -5, double(0xFF00FF00u)}));
    EXPECT_EQ(Call("draw_light_get", {Real(0)}), (std::vector<double>{0, 0, 0, 0, 0, 0, 0}));
}

// Every byte of a light's colour comes back as given.
TEST_F(GpuStateBuiltins, LightColourWordsRoundTripEveryByte)
{
    for (int32_t byte = 0; byte < 256; ++byte) {
        // Each of the three colour bytes runs through all 256 values during the loop, in a
        // different order, so swapped bytes are noticed. For byte 1 the parts are 0x01, 0xFE and
        // 0x5B, which gives 0x5BFE01 and an expected answer of 0xFF5BFE01.
        const int32_t colour = byte | (255 - byte) << 8 | (byte ^ 0x5A) << 16;
        ASSERT_TRUE(Light_ScriptDefinePoint(2, 0, 0, 0, 1, colour));
        const std::vector<double> light = Call("draw_light_get", {Real(2)});
        ASSERT_EQ(light.size(), 7u);
        // With its top byte set the colour is above the largest int32_t, so the double is
        // converted to uint32_t, where it fits. A double holds each 32-bit integer exactly, so the
        // comparison loses nothing.
        EXPECT_EQ(uint32_t(light[6]), uint32_t(colour) | 0xFF000000u) << byte;
    }
}

} // namespace
