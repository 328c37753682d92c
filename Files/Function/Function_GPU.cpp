/*
 * Script built-ins that read and write the GPU's render and sampler states, plus a few that report
 * the shader lights. Most are instances of a few templates, each fixed to a constant row giving
 * the state, how its value is read and the error text; one table then binds script names to them.
 * A setter stores its default result, checks the argument count, reads the arguments, and writes
 * to CRenderStateManager or the drawing settings only if no argument was rejected. States travel
 * as 32-bit words, so floats cross as bit patterns and getters decode them. The map built-ins save
 * and restore the same words under text keys.
 */
#include "Function/Function_GPU.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Texture.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Light.h"
#include "Graphics_API/RenderStateManager.h"
#include "Platform/Console.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"
#include "Support/Support_Data_Structures/DS_Tables.h"

namespace {

// Render states these built-ins name.
constexpr int32_t kZTestEnable = 1;
constexpr int32_t kZWriteEnable = 4;
constexpr int32_t kAlphaTestEnable = 5;
constexpr int32_t kSrcBlend = 6;
constexpr int32_t kDestBlend = 7;
constexpr int32_t kCullMode = 8;
constexpr int32_t kZFunc = 9;
constexpr int32_t kAlphaTestRef = 10;
constexpr int32_t kAlphaTestFunc = 11;
constexpr int32_t kBlendEnable = 12;
constexpr int32_t kFogEnable = 13;
constexpr int32_t kFogColour = 15;
constexpr int32_t kFogStart = 17;
constexpr int32_t kFogEnd = 18;
constexpr int32_t kColourWriteEnable = 24;
constexpr int32_t kSepAlphaEnable = 33;
constexpr int32_t kSrcBlendAlpha = 34;
constexpr int32_t kDestBlendAlpha = 35;

// Sampler states.
constexpr int32_t kMagFilter = 0;
constexpr int32_t kMinFilter = 1;
constexpr int32_t kAddressU = 2;
constexpr int32_t kAddressV = 3;
constexpr int32_t kMipFilter = 4;
constexpr int32_t kMinMip = 5;
constexpr int32_t kMaxMip = 6;
constexpr int32_t kMipBias = 7;
constexpr int32_t kMaxAniso = 8;
constexpr int32_t kMipEnable = 9;

// Both bounds are inclusive: AcceptedValue lets 1 and 16 through and refuses 0 and 17.
constexpr int32_t kAnisoMin = 1;
constexpr int32_t kAnisoMax = 16;
// Fog colours are cut to their low 24 bits with kColourMask and then given this full top byte, so
// a script's own top byte never reaches the state.
constexpr uint32_t kOpaque = 0xFF000000u;
constexpr uint32_t kColourMask = 0xFFFFFFu;

// Every setter's result, and the default of the getters that list it.
constexpr double kNoResult = -1.0;

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// True when exactly `expected` arguments came; otherwise the built-in's own
// text, not fatal.
bool CountIs(int32_t given, int32_t expected, const char* wrongCount)
{
    if (given == expected) return true;
    Error_ShowRuntime(wrongCount, false);
    return false;
}

// The _ext sampler built-ins test a script's stage with this before using it. Valid stages run
// from 0 to kSamplerStageCount - 1.
bool ValidStage(int32_t stage)
{
    return stage >= 0 && stage < kSamplerStageCount;
}

// ============================================================ values

// How a built-in reads the value it stores: an integer kept to its low 32
// bits, a flag stored as 1 or 0, or a float stored as its bit pattern.
enum EArgRead : uint8_t { READ_INT, READ_BOOL, READ_FLOAT };

uint32_t ReadStateArgument(const ScriptValue* args, int32_t index, EArgRead read)
{
    switch (read) {
    case READ_BOOL:
        return ZQGetBool(args, index) ? 1u : 0u;
    case READ_FLOAT:
        return std::bit_cast<uint32_t>(ZQGetFloat(args, index));
    case READ_INT:
        break;
    }
    // READ_INT leaves the switch and lands here, as would an enum value without a case, so the
    // function returns a word on every path.
    return uint32_t(ZQGetInt32(args, index));
}

// How a getter turns a stored word into its result.
enum EReading : uint8_t {
    AS_BOOL,      // 1 for any non-zero word
    AS_UNSIGNED,  // the word as an unsigned number
    AS_FLOAT,     // the float whose bit pattern the word is
    AS_IS_ONE,    // 1 when the word is 1 (linear filtering)
    AS_IS_ZERO,   // 1 when the word is 0 (wrapping)
};

// The reading must fit how the word was stored: 0x3F800000 gives 1.0 as AS_FLOAT but 1065353216 as
// AS_UNSIGNED. A double holds each 32-bit unsigned value exactly, so nothing is lost in the
// result.
double Decode(uint32_t word, EReading reading)
{
    switch (reading) {
    case AS_BOOL:
        return word != 0 ? 1.0 : 0.0;
    case AS_FLOAT:
        return double(std::bit_cast<float>(word));
    case AS_IS_ONE:
        return word == 1 ? 1.0 : 0.0;
    case AS_IS_ZERO:
        return word == 0 ? 1.0 : 0.0;
    case AS_UNSIGNED:
        break;
    }
    // Converting from the unsigned word keeps large values positive: 0xFF000000 comes out as
    // 4278190080, not as a negative number.
    return double(word);
}

// ============================================================ render-state setters

// A setter of one render state from its single argument.
struct SRenderSetter {
    // Number handed to CRenderStateManager; one of the render-state constants above, not a sampler
    // state, whose numbers overlap with these.
    int32_t state;
    // Has to agree with the reading the matching getter uses, since the stored word carries no
    // type of its own.
    EArgRead read;
    // Shown, without stopping the game, when the call does not have exactly one argument.
    const char* wrongCount;
};

// Read as an integer, so the word keeps whatever number was passed: 2 is stored as 2.
// gpu_get_blendenable still answers 1 for it, because its row decodes with AS_BOOL, while
// gpu_get_state writes out the 2.
constexpr SRenderSetter kSetBlendEnable = {kBlendEnable, READ_INT,
                                           "gpu_set_blendenable() - should be passed a single parameter"};
constexpr SRenderSetter kSetZTestEnable = {kZTestEnable, READ_INT,
                                           "gpu_set_ztestenable() - should be passed a single parameter"};
constexpr SRenderSetter kSetZFunc = {kZFunc, READ_INT, "gpu_set_zfunc() - should be passed a single parameter"};
// Read as a flag, so the stored word is 1 or 0 whatever number the script passes.
constexpr SRenderSetter kSetZWriteEnable = {kZWriteEnable, READ_BOOL,
                                            "gpu_set_zwriteenable() - should be passed a single parameter"};
constexpr SRenderSetter kSetCullMode = {kCullMode, READ_INT,
                                        "gpu_set_cullmode() - should be passed a single parameter"};
constexpr SRenderSetter kSetAlphaTestEnable = {kAlphaTestEnable, READ_BOOL,
                                               "gpu_set_alphatestenable() - should be passed a single parameter"};
constexpr SRenderSetter kSetAlphaTestRef = {kAlphaTestRef, READ_INT,
                                            "gpu_set_alphatestref() - should be passed a single parameter"};
constexpr SRenderSetter kSetAlphaTestFunc = {kAlphaTestFunc, READ_INT,
                                             "gpu_set_alphatestfunc() - should be passed a single parameter"};

// The row is a template argument, so each setter becomes its own plain function with the signature
// the table needs and no lookup at run time. That works because the rows are namespace-scope
// constants with a fixed address.
template <const SRenderSetter& Row>
void F_GpuSetRenderState(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The result is set before anything can fail, so each early return still leaves the script a
    // defined value.
    SetReal(result, kNoResult);
    if (!CountIs(argc, 1, Row.wrongCount)) return;
    const uint32_t value = ReadStateArgument(args, 0, Row.read);
    // Rejection is known only after the argument has been read, so this test has to follow
    // ReadStateArgument. A refused argument leaves the state as it was.
    if (!ZQArgumentsRejected()) CRenderStateManager::SetRenderState(Row.state, value);
}

void F_GpuSetBlendmode(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, kNoResult);
    if (!CountIs(argc, 1, "gpu_set_blendmode() - should be passed a single parameter")) return;
    const int32_t mode = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    // The mode is passed on whole; turning it into blend factors is left to Graphics_SetBlendMode.
    Graphics_SetBlendMode(mode);
    // Clears the switch that gpu_set_blendmode_ext_sepalpha turns on, so separate alpha blending
    // does not carry over into a plain blend mode.
    CRenderStateManager::SetRenderState(kSepAlphaEnable, 0);
}

// ------------------------------------------------------------ grouped values

// A setter that takes its values as separate arguments or as one array
// holding them: exactly `count` of them, or at least that many when
// `atLeast`.
struct SGroupForm {
    // Number of values the setter reads. It must not be 1, or GroupedValues would take a lone
    // array argument for the value itself.
    int32_t count;
    // Loosens the array form only: separate arguments must still number exactly `count`.
    bool atLeast;
    // Reported when the call is neither `count` arguments nor a single array.
    const char* wrongCount;
    // Reported when the single argument is an array whose first row has the wrong length.
    const char* badArray;
};

// Exactly four values in either form, so an array of five is refused.
constexpr SGroupForm kFogForm = {
    4, false, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
    "gpu_set_fog() - invalid array (must be 4 values)"};
// An array of three or more is accepted here and its first two values are used, while three
// separate arguments are refused.
constexpr SGroupForm kBlendExtForm = {2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                                      "gpu_set_blendmode_ext() - invalid array (must be 2 values)"};
constexpr SGroupForm kBlendSepAlphaForm = {
    4, false, "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
    "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"};
constexpr SGroupForm kColourWriteForm = {4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                                         "gpu_set_colourwriteenable() - invalid array (must be 4 values)"};

// The values to read, in order: the arguments themselves or the first row
// of the one array argument; null after the form's report.
const ScriptValue* GroupedValues(int32_t argc, const ScriptValue* args, const SGroupForm& form)
{
    // Separate arguments need no copying: both forms give the caller a run of ScriptValue it can
    // index from 0.
    if (argc == form.count) return args;
    // The count is tested before args[0] is looked at, so a call with no arguments does not read a
    // missing value.
    if (argc != 1 || args[0].Kind() != KIND_ARRAY) {
        Error_ShowRuntime(form.wrongCount, false);
        return nullptr;
    }
    const RefCountedArray* array = args[0].arr;
    // An array that is null or has no rows counts as length 0, which ends in the bad-array report
    // below instead of a read through a null pointer.
    const int32_t length = array != nullptr && array->rowCount > 0 ? array->rows[0].length : 0;
    // Each form's count is above 0, so a length that passes here proves that the array and its
    // first row exist. The pointer leads into the array's own storage, so it is to be used at once
    // and not kept.
    if (length == form.count || (form.atLeast && length > form.count)) return array->rows[0].elements;
    Error_ShowRuntime(form.badArray, false);
    return nullptr;
}

// Fog off leaves its colour and range as they were, so switching it back
// on alone brings the old fog back.
void F_GpuSetFog(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The result stays -1 whether or not the fog is changed; failures are told apart only by the
    // messages shown.
    SetReal(result, kNoResult);
    const ScriptValue* values = GroupedValues(argc, args, kFogForm);
    if (values == nullptr) return;
    // All four values are read before the first state is written, so one bad value leaves the fog
    // wholly unchanged. This also holds when fog is being switched off: the colour and range must
    // still be readable.
    const bool enable = ZQGetBool(values, 0);
    const uint32_t colour = uint32_t(ZQGetInt32(values, 1));
    const float start = ZQGetFloat(values, 2);
    const float end = ZQGetFloat(values, 3);
    if (ZQArgumentsRejected()) return;
    CRenderStateManager::SetRenderState(kFogEnable, enable ? 1 : 0);
    // Returning here is what keeps the earlier colour and range in place when fog is turned off.
    if (!enable) return;
    // A colour of 0x0000FF is stored as 0xFF0000FF, and gpu_get_fog then reports it as the
    // unsigned number 4278190335.
    CRenderStateManager::SetRenderState(kFogColour, (colour & kColourMask) | kOpaque);
    // Start and end are stored as bit patterns, matching AS_FLOAT in kGetFog and STATE_FLOAT in
    // the key table. A plain integer conversion would read back as a different number.
    CRenderStateManager::SetRenderState(kFogStart, std::bit_cast<uint32_t>(start));
    CRenderStateManager::SetRenderState(kFogEnd, std::bit_cast<uint32_t>(end));
}

// Two factors serve colour and alpha alike; four set them apart and switch
// separate alpha blending on.
template <const SGroupForm& Form>
void F_GpuSetBlendmodeExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, kNoResult);
    const ScriptValue* values = GroupedValues(argc, args, Form);
    if (values == nullptr) return;
    // Decided from the form at compile time, so the two instances share this body but differ in
    // how many values they read.
    constexpr bool separate = Form.count == 4;
    const uint32_t src = uint32_t(ZQGetInt32(values, 0));
    const uint32_t dest = uint32_t(ZQGetInt32(values, 1));
    // The third and fourth values are read only in the four-value form. The two-value form has
    // only two values assured, so reading further could run past the end of the arguments or the
    // array.
    const uint32_t srcAlpha = separate ? uint32_t(ZQGetInt32(values, 2)) : src;
    const uint32_t destAlpha = separate ? uint32_t(ZQGetInt32(values, 3)) : dest;
    if (ZQArgumentsRejected()) return;
    CRenderStateManager::SetRenderState(kSrcBlend, src);
    CRenderStateManager::SetRenderState(kDestBlend, dest);
    // The alpha factors are written even when they only repeat the colour factors.
    // BlendModeOfFactors compares the two pairs, so stale alpha factors would make
    // gpu_get_blendmode answer -1 after a plain gpu_set_blendmode_ext(5, 6) instead of 0.
    CRenderStateManager::SetRenderState(kSrcBlendAlpha, srcAlpha);
    CRenderStateManager::SetRenderState(kDestBlendAlpha, destAlpha);
    // Written in both forms, so the two-factor call also switches off separate alpha left on by an
    // earlier four-factor call.
    CRenderStateManager::SetRenderState(kSepAlphaEnable, separate ? 1 : 0);
}

void F_GpuSetColourwriteenable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, kNoResult);
    const ScriptValue* values = GroupedValues(argc, args, kColourWriteForm);
    if (values == nullptr) return;
    // The values come in the order red, green, blue, alpha, and all are read before the rejection
    // test, so the four channels change together or not at all.
    const bool r = ZQGetBool(values, 0), g = ZQGetBool(values, 1), b = ZQGetBool(values, 2), a = ZQGetBool(values, 3);
    if (!ZQArgumentsRejected()) Graphics_SetColourWriteEnable(r, g, b, a);
}

// ============================================================ sampler setters

// Filtering and repeat go through the drawing settings, which remember
// them per stage for the texture binding and a device reset.
void ApplyFilter(int32_t stage, uint32_t linear)
{
    // The word came from READ_BOOL and is 1 or 0; the comparison only turns it back into a bool.
    Graphics_SetTextureInterpolationExt(stage, linear != 0);
}

void ApplyRepeat(int32_t stage, uint32_t repeat)
{
    Graphics_SetTextureRepeatExt(stage, repeat != 0);
}

// Fixes the state number at compile time, so the function has the two-parameter shape
// SSamplerSetter::apply needs and can sit in a row beside ApplyFilter and ApplyRepeat.
template <int32_t State>
void ApplySampler(int32_t stage, uint32_t value)
{
    CRenderStateManager::SetSamplerState(stage, State, value);
}

// A setter of one sampler setting, for every stage from one argument or,
// in its _ext form, for the stage its first argument names.
struct SSamplerSetter {
    // Does the actual write for one stage. It checks nothing itself, so the caller must pass a
    // stage in range and a value already accepted.
    void (*apply)(int32_t stage, uint32_t value);
    // How the value argument is read: the first argument in the plain form, the second in the _ext
    // form.
    EArgRead read;
    // Turns on the range check in AcceptedValue; false lets any value through.
    bool anisotropy;
    // Error text for the plain form, which takes one argument.
    const char* wrongCount;
    // Error text for the _ext form, which takes the stage and the value.
    const char* wrongCountExt;
};

// One row drives both the plain and the _ext built-in, and the table binds each of those under two
// names, as with gpu_set_texfilter and gpu_set_tex_filter. A change here reaches all four.
constexpr SSamplerSetter kSetTexFilter = {
    ApplyFilter, READ_BOOL, false, "gpu_set_texfilter() - should be passed a single parameter",
    "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"};
constexpr SSamplerSetter kSetTexRepeat = {
    ApplyRepeat, READ_BOOL, false, "gpu_set_texrepeat() - should be passed a single parameter",
    "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"};
constexpr SSamplerSetter kSetMipFilter = {
    ApplySampler<kMipFilter>, READ_INT, false, "gpu_set_texmipfilter() - should be passed a single parameter",
    "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"};
// Bias and the two mip limits are floats, stored as bit patterns; their getter rows and map keys
// read them as floats as well.
constexpr SSamplerSetter kSetMipBias = {
    ApplySampler<kMipBias>, READ_FLOAT, false, "gpu_set_texmipbias() - should be passed a single parameter",
    "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"};
constexpr SSamplerSetter kSetMinMip = {
    ApplySampler<kMinMip>, READ_FLOAT, false, "gpu_set_texminmip() - should be passed a single parameter",
    "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"};
constexpr SSamplerSetter kSetMaxMip = {
    ApplySampler<kMaxMip>, READ_FLOAT, false, "gpu_set_texmaxmip() - should be passed a single parameter",
    "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"};
// The only row with the range check switched on.
constexpr SSamplerSetter kSetMaxAniso = {
    ApplySampler<kMaxAniso>, READ_INT, true, "gpu_set_texmaxaniso() - should be passed a single parameter",
    "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"};
constexpr SSamplerSetter kSetMipEnable = {
    ApplySampler<kMipEnable>, READ_INT, false, "gpu_set_texmipenable() - should be passed a single parameter",
    "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"};

// Anisotropy is the one value checked: the sampler would clamp it anyway,
// but a game asking for 0 should hear why nothing changed.
bool AcceptedValue(const SSamplerSetter& row, uint32_t value)
{
    if (!row.anisotropy) return true;
    // The word is compared as a signed number, so -1, stored as 0xFFFFFFFF, fails the lower bound.
    const int32_t level = int32_t(value);
    if (level >= kAnisoMin && level <= kAnisoMax) return true;
    // The message goes to the console only, so the script carries on and receives the usual -1.
    DebugConsole->Output("gpu_set_tex_max_aniso() - value must be between 1 and 16\n");
    return false;
}

template <const SSamplerSetter& Row>
void F_GpuSetSampler(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, kNoResult);
    if (!CountIs(argc, 1, Row.wrongCount)) return;
    const uint32_t value = ReadStateArgument(args, 0, Row.read);
    // The value is read and checked once before the loop, so either every stage takes it or none
    // does.
    if (ZQArgumentsRejected() || !AcceptedValue(Row, value)) return;
    // Overwrites whatever the _ext form had set on single stages.
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) Row.apply(stage, value);
}

template <const SSamplerSetter& Row>
void F_GpuSetSamplerExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, kNoResult);
    if (!CountIs(argc, 2, Row.wrongCountExt)) return;
    const int32_t stage = ZQGetInt32(args, 0);
    const uint32_t value = ReadStateArgument(args, 1, Row.read);
    if (ZQArgumentsRejected() || !AcceptedValue(Row, value)) return;
    // A stage out of range is ignored without a message, unlike a wrong argument count. The check
    // also keeps the stage from reaching the state manager or the drawing settings as a bad index.
    if (ValidStage(stage)) Row.apply(stage, value);
}

// ============================================================ getters

struct SRenderGetter {
    // Render-state number to read; the row has no script arguments to describe, as these getters
    // take none.
    int32_t state;
    // Must suit the word the setter stores, for the word itself does not tell a float from an
    // integer.
    EReading reading;
    // What the script receives when the call is refused. It is 0 in all the rows below, so a
    // refused call looks the same as a state that is off or zero.
    double fallback;
    const char* wrongCount;
};

// AS_BOOL turns any non-zero stored word into 1, since the setter may have stored a number other
// than 1.
constexpr SRenderGetter kGetBlendEnable = {kBlendEnable, AS_BOOL, 0.0,
                                           "gpu_get_blendenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetZTestEnable = {kZTestEnable, AS_BOOL, 0.0,
                                           "gpu_get_ztestenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetZFunc = {kZFunc, AS_UNSIGNED, 0.0, "gpu_get_zfunc() - shouldn't take any arguments"};
constexpr SRenderGetter kGetZWriteEnable = {kZWriteEnable, AS_BOOL, 0.0,
                                            "gpu_get_zwriteenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetCullMode = {kCullMode, AS_UNSIGNED, 0.0,
                                        "gpu_get_cullmode() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendSrc = {kSrcBlend, AS_UNSIGNED, 0.0,
                                        "gpu_get_blendmode_src() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendDest = {kDestBlend, AS_UNSIGNED, 0.0,
                                         "gpu_get_blendmode_dest() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendSrcAlpha = {kSrcBlendAlpha, AS_UNSIGNED, 0.0,
                                             "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"};
constexpr SRenderGetter kGetBlendDestAlpha = {kDestBlendAlpha, AS_UNSIGNED, 0.0,
                                              "gpu_get_blendmode_destalpha() - shouldn't take any arguments"};
constexpr SRenderGetter kGetAlphaTestEnable = {kAlphaTestEnable, AS_BOOL, 0.0,
                                               "gpu_get_alphatestenable() - shouldn't take any arguments"};
constexpr SRenderGetter kGetAlphaTestRef = {kAlphaTestRef, AS_UNSIGNED, 0.0,
                                            "gpu_get_alphatestref() - shouldn't take any arguments"};
constexpr SRenderGetter kGetAlphaTestFunc = {kAlphaTestFunc, AS_UNSIGNED, 0.0,
                                             "gpu_get_alphatestfunc() - shouldn't take any arguments"};

template <const SRenderGetter& Row>
void F_GpuGetRenderState(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    // The fallback goes in first and is replaced only once the count has passed.
    SetReal(result, Row.fallback);
    if (!CountIs(argc, 0, Row.wrongCount)) return;
    SetReal(result, Decode(CRenderStateManager::GetRenderState(Row.state), Row.reading));
}

// A getter answering several render states as one array.
struct SArrayGetter {
    // Number of entries used in both arrays, at most 4, which is also the size of the buffer in
    // F_GpuGetRenderStates.
    int32_t count;
    // The order here is the order of the result array; unused places are zero and are not read.
    int32_t states[4];
    // Runs parallel to `states`: entry i tells how the word of state i is decoded.
    EReading readings[4];
    const char* wrongCount;  // null: any count is taken
};

// The values come back in the order gpu_set_fog takes them, so the array can be passed straight
// back to it. The colour's top byte is set in the array, but the setter masks it off and sets it
// again.
constexpr SArrayGetter kGetFog = {
    4, {kFogEnable, kFogColour, kFogStart, kFogEnd}, {AS_BOOL, AS_UNSIGNED, AS_FLOAT, AS_FLOAT}, nullptr};
constexpr SArrayGetter kGetBlendExt = {
    2, {kSrcBlend, kDestBlend}, {AS_UNSIGNED, AS_UNSIGNED}, "gpu_get_blendmode_ext() - shouldn't take any arguments"};
// Lists the factors as gpu_set_blendmode_ext_sepalpha expects them: colour source and destination,
// then alpha source and destination.
constexpr SArrayGetter kGetBlendSepAlpha = {4,
                                            {kSrcBlend, kDestBlend, kSrcBlendAlpha, kDestBlendAlpha},
                                            {AS_UNSIGNED, AS_UNSIGNED, AS_UNSIGNED, AS_UNSIGNED},
                                            "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments"};

template <const SArrayGetter& Row>
void F_GpuGetRenderStates(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    SetReal(result, kNoResult);
    // The null test comes first because CountIs would otherwise report a null text; a row without
    // text skips the count check.
    if (Row.wrongCount != nullptr && !CountIs(argc, 0, Row.wrongCount)) return;
    double values[4];
    for (int32_t i = 0; i < Row.count; ++i)
        values[i] = Decode(CRenderStateManager::GetRenderState(Row.states[i]), Row.readings[i]);
    // Replaces the -1 stored above with an array of the first Row.count values.
    Graphics_ResultArrayOfReals(result, Row.count, values);
}

// The blend modes of draw_set_blend_mode by their factors; only a pair
// whose alpha factors equal the colour factors is a mode.
struct SBlendModeFactors {
    // Source factor, compared with the stored word as it stands.
    uint32_t source;
    uint32_t destination;
    // Kept as a double since it is handed to the script unchanged.
    double mode;
};

// The four pairs differ from one another, so the order of the rows does not affect the answer. A
// new row must keep that, as the first match wins.
constexpr SBlendModeFactors kBlendModeFactors[] = {
    {1, 4, 3.0},  // bm_subtract
    {5, 2, 1.0},  // bm_add
    {5, 4, 2.0},  // bm_max
    {5, 6, 0.0},  // bm_normal
};

// Works the mode out from the factors in force rather than remembering the last mode set, so it
// also recognises factors set through gpu_set_blendmode_ext. Source 5 and destination 2 on both
// colour and alpha give 1; a pair not in the table, such as 5 and 5, gives -1.
double BlendModeOfFactors()
{
    const uint32_t src = CRenderStateManager::GetRenderState(kSrcBlend);
    const uint32_t dest = CRenderStateManager::GetRenderState(kDestBlend);
    // Compares the factors themselves, not the separate-alpha switch, so four factors set as 5, 6,
    // 5, 6 still count as mode 0.
    if (src != CRenderStateManager::GetRenderState(kSrcBlendAlpha) ||
        dest != CRenderStateManager::GetRenderState(kDestBlendAlpha))
        return kNoResult;
    for (const SBlendModeFactors& row : kBlendModeFactors)
        if (row.source == src && row.destination == dest) return row.mode;
    return kNoResult;
}

void F_GpuGetBlendmode(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    SetReal(result, kNoResult);
    if (CountIs(argc, 0, "gpu_get_blendmode() - shouldn't take any arguments")) SetReal(result, BlendModeOfFactors());
}

void F_GpuGetColourwriteenable(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    // The default here is 0, not the -1 that the array getters above start from.
    SetReal(result, 0.0);
    if (!CountIs(argc, 0, "gpu_get_colorwriteenable_r() - shouldn't take any arguments")) return;
    const uint32_t mask = CRenderStateManager::GetRenderState(kColourWriteEnable);
    // Bits 0 to 3 of the mask become the four entries in turn, each 0 or 1. The shift binds before
    // the `&`: a mask of 11, binary 1011, gives 1, 1, 0, 1.
    const double channels[4] = {double(mask & 1), double(mask >> 1 & 1), double(mask >> 2 & 1), double(mask >> 3 & 1)};
    Graphics_ResultArrayOfReals(result, 4, channels);
}

// ------------------------------------------------------------ sampler getters

struct SSamplerGetter {
    // Sampler-state number, counted apart from the render states: 1 means different things in the
    // two sets.
    int32_t state;
    EReading reading;
    // Returned on a wrong count and, in the _ext form, also for a rejected argument or a stage out
    // of range.
    double fallback;
    const char* wrongCount;
    const char* wrongCountExt;
};

// Filtering is judged by the magnification filter alone; the minification filter is not consulted.
// Only the word 1 answers true.
constexpr SSamplerGetter kGetTexFilter = {
    kMagFilter, AS_IS_ONE, 0.0, "gpu_get_texfilter() - shouldn't take any arguments",
    "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"};
// Repeat is judged by the U address mode alone, where the word 0 answers 1 and any other word
// answers 0.
constexpr SSamplerGetter kGetTexRepeat = {
    kAddressU, AS_IS_ZERO, 0.0, "gpu_get_texrepeat() - shouldn't take any arguments",
    "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"};
// From here on the rows fall back to -1 rather than 0.
constexpr SSamplerGetter kGetMipFilter = {
    kMipFilter, AS_UNSIGNED, kNoResult, "gpu_get_texmipfilter() - shouldn't take any arguments",
    "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"};
constexpr SSamplerGetter kGetMipBias = {
    kMipBias, AS_FLOAT, kNoResult, "gpu_get_texmipbias() - shouldn't take any parameters",
    "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"};
constexpr SSamplerGetter kGetMinMip = {
    kMinMip, AS_FLOAT, kNoResult, "gpu_get_texminmip() - shouldn't take any parameters",
    "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"};
constexpr SSamplerGetter kGetMaxMip = {kMaxMip, AS_FLOAT, kNoResult,
                                       "gpu_get_texmaxmip() - shouldn't take any parameters",
                                       "gpu_get_texmaxmip_ext() - should take stage index"};
constexpr SSamplerGetter kGetMaxAniso = {kMaxAniso, AS_UNSIGNED, kNoResult,
                                         "gpu_get_texmaxaniso() - shouldn't take any parameters",
                                         "gpu_get_texmaxaniso_ext() - should take stage index"};
constexpr SSamplerGetter kGetMipEnable = {kMipEnable, AS_UNSIGNED, kNoResult,
                                          "gpu_get_texmipenable() - shouldn't take any parameters",
                                          "gpu_get_texmipenable_ext() - should take stage index"};

template <const SSamplerGetter& Row>
void F_GpuGetSampler(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue*)
{
    SetReal(result, Row.fallback);
    if (!CountIs(argc, 0, Row.wrongCount)) return;
    // Stage 0 answers for all stages. After an _ext setter has changed another stage, that
    // difference shows only through the _ext getter.
    SetReal(result, Decode(CRenderStateManager::GetSamplerState(0, Row.state), Row.reading));
}

template <const SSamplerGetter& Row>
void F_GpuGetSamplerExt(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, Row.fallback);
    if (!CountIs(argc, 1, Row.wrongCountExt)) return;
    const int32_t stage = ZQGetInt32(args, 0);
    // A stage out of range returns the row's fallback without a message.
    if (ZQArgumentsRejected() || !ValidStage(stage)) return;
    SetReal(result, Decode(CRenderStateManager::GetSamplerState(stage, Row.state), Row.reading));
}

// ============================================================ stack and state maps

void F_GpuPushState(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, kNoResult);
    // The argument count is not checked here or in the pop; the table lists both with 0 arguments.
    CRenderStateManager::PushState();
}

void F_GpuPopState(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, kNoResult);
    CRenderStateManager::PopState();
}

// A map entry needs only this much: whether the word is a number or a float's bit pattern. Flags
// travel as STATE_INT, so a stored 2 stays 2 through a save and restore.
enum EStateKind : uint8_t { STATE_INT, STATE_FLOAT };

// Ties a text key in the map to a state. gpu_get_state and gpu_set_state share the two tables
// below, so what one writes the other recognises.
struct SStateKey {
    // The whole key for a render state, but only the front part of the key for a sampler state.
    const char* name;
    int32_t state;
    // Used in both directions, by StateValue when writing the map and by StateWord when reading
    // it.
    EStateKind kind;
};

// The order gpu_get_state writes them in.
constexpr SStateKey kRenderKeys[] = {
    {"blendenable", kBlendEnable, STATE_INT},         {"ztestenable", kZTestEnable, STATE_INT},
    {"zfunc", kZFunc, STATE_INT},                     {"zwriteenable", kZWriteEnable, STATE_INT},
    {"fogenable", kFogEnable, STATE_INT},             {"fogcolor", kFogColour, STATE_INT},
    {"fogstart", kFogStart, STATE_FLOAT},             {"fogend", kFogEnd, STATE_FLOAT},
    {"cullmode", kCullMode, STATE_INT},               {"srcblend", kSrcBlend, STATE_INT},
    {"destblend", kDestBlend, STATE_INT},             {"srcblendalpha", kSrcBlendAlpha, STATE_INT},
    {"destblendalpha", kDestBlendAlpha, STATE_INT},   {"sepalphaenable", kSepAlphaEnable, STATE_INT},
    {"colorwriteenable", kColourWriteEnable, STATE_INT}, {"alphatestenable", kAlphaTestEnable, STATE_INT},
    {"alphatestref", kAlphaTestRef, STATE_INT},       {"alphatestfunc", kAlphaTestFunc, STATE_INT},
};

// Base names of the per-stage keys: the base name, then the stage number.
constexpr SStateKey kSamplerKeys[] = {
    {"magfilter", kMagFilter, STATE_INT}, {"minfilter", kMinFilter, STATE_INT}, {"mipfilter", kMipFilter, STATE_INT},
    {"addressu", kAddressU, STATE_INT},   {"addressv", kAddressV, STATE_INT},   {"mipmip", kMinMip, STATE_FLOAT},
    {"maxmip", kMaxMip, STATE_FLOAT},     {"mipbias", kMipBias, STATE_FLOAT},   {"maxaniso", kMaxAniso, STATE_INT},
    {"mipenable", kMipEnable, STATE_INT},
};

// StateWord undoes this conversion; the two must treat each kind alike or a saved state would come
// back altered.
double StateValue(uint32_t word, EStateKind kind)
{
    return Decode(word, kind == STATE_FLOAT ? AS_FLOAT : AS_UNSIGNED);
}

// A map value as a state word. Integer states are written out as unsigned
// numbers (an opaque fog colour is above 2^31), so they come back through
// 64 bits and keep the low 32.
uint32_t StateWord(ScriptValue* value, EStateKind kind)
{
    // The value is narrowed to a float before its bits are taken, as the state word has room for
    // 32 bits only.
    if (kind == STATE_FLOAT) return std::bit_cast<uint32_t>(float(ScriptValue_ToReal(value)));
    // A fog colour saved as 4278190335 does not fit a signed 32-bit integer; through 64 bits it
    // returns as 0xFF0000FF.
    return uint32_t(ScriptValue_ToInt64(value));
}

void F_GpuGetState(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    SetReal(result, kNoResult);
    // Held until the function returns, so it covers creating the map, looking it up and filling
    // it.
    SDsLock lock;
    // Each call makes a new map and hands its index to the script; nothing here destroys it.
    const int32_t index = DS_MapCreate();
    CDS_Map* map = MapTable.Get(index);
    // The result is still -1 at this point, so the script does not receive an index with no map
    // behind it.
    if (map == nullptr) return;
    for (const SStateKey& key : kRenderKeys)
        map->AddByName(key.name, nullptr, StateValue(CRenderStateManager::GetRenderState(key.state), key.kind));
    // The longest base name has 9 characters, which leaves ample room for the stage number and the
    // closing zero. One buffer serves all the keys, rewritten for each.
    char name[32];
    for (const SStateKey& key : kSamplerKeys) {
        for (int32_t stage = 0; stage < kSamplerStageCount; ++stage) {
            // Builds keys such as magfilter0 and magfilter1, one for each stage, which
            // ApplyStateEntry takes apart again.
            std::snprintf(name, sizeof name, "%s%d", key.name, int(stage));
            map->AddByName(name, nullptr, StateValue(CRenderStateManager::GetSamplerState(stage, key.state), key.kind));
        }
    }
    // Replaces the -1 only when the map is complete.
    SetReal(result, double(index));
}

// The stage after a per-stage base name: its decimal number, 0 when none
// follows; -1 for anything that names no stage.
int32_t StageOfSuffix(const char* suffix)
{
    // strtol sets errno on overflow but does not clear it on success, so a value left by some
    // earlier call would make a good suffix look like a failure.
    errno = 0;
    char* end = nullptr;
    const long stage = std::strtol(suffix, &end, 10);
    // Rejects overflow, negative numbers and stages past the last one, so the value returned is
    // either -1 or a usable index. The range test also makes the narrowing to 32 bits lossless.
    if (errno != 0 || stage < 0 || stage >= kSamplerStageCount) return -1;
    return int32_t(stage);
}

// One map entry: an exact render key, or a per-stage base name followed by
// a stage; anything else is passed over.
void ApplyStateEntry(const char* key, ScriptValue* value)
{
    // Render keys are tried first and must match in full; the return after a match keeps the
    // sampler names from being tried as well.
    for (const SStateKey& render : kRenderKeys) {
        if (std::strcmp(key, render.name) != 0) continue;
        CRenderStateManager::SetRenderState(render.state, StateWord(value, render.kind));
        return;
    }
    for (const SStateKey& sampler : kSamplerKeys) {
        const size_t length = std::strlen(sampler.name);
        // Only the front of the key is compared, so addressu2 matches addressu and leaves "2" as
        // the suffix. No base name in the table is the start of another; a new one must keep to
        // that, or the earlier row would take its keys.
        if (std::strncmp(key, sampler.name, length) != 0) continue;
        const int32_t stage = StageOfSuffix(key + length);
        // A suffix that gives -1 drops the entry silently, and the search ends there because no
        // other base name could match.
        if (stage >= 0) CRenderStateManager::SetSamplerState(stage, sampler.state, StateWord(value, sampler.kind));
        return;
    }
}

void F_GpuSetState(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, kNoResult);
    if (!CountIs(argc, 1, "gpu_set_state() - wrong number of arguments - should take ds_map")) return;
    // Taken before the lookup and held until the function returns, so it covers the whole walk
    // through the map.
    SDsLock lock;
    const int32_t index = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    CDS_Map* map = MapTable.Get(index);
    // Unlike a rejected argument, an index with no map behind it is reported here with this
    // function's own text.
    if (map == nullptr) {
        Error_ShowRuntime("gpu_set_state() - ds_map index is invalid", false);
        return;
    }
    // Entries are applied one by one as they are met. A state the map does not mention keeps its
    // present value, so a script can pass a small map holding just the states it wants to change.
    for (CDS_MapEntry* entry = map->FindFirst(); entry != nullptr; entry = map->NextEntry(entry)) {
        // Keys that are not strings are skipped; the kind is checked before the text is asked for.
        const char* key = entry->key.Kind() == KIND_STRING ? ScriptValue_GetText(&entry->key) : nullptr;
        if (key != nullptr) ApplyStateEntry(key, &entry->value);
    }
}

// ============================================================ registration

#define GPU(name, body, count) {name, ZQBuiltin<body, 0>, count, true}

// The last number is the argument count, with -1 for the setters that accept separate values or
// one array and so check the count themselves. Several names share one body, such as the color and
// colour spellings, so a change to that body affects them all.
const SBuiltinRow kStateBuiltins[] = {
    GPU("gpu_set_blendenable", F_GpuSetRenderState<kSetBlendEnable>, 1),
    GPU("gpu_set_ztestenable", F_GpuSetRenderState<kSetZTestEnable>, 1),
    GPU("gpu_set_zfunc", F_GpuSetRenderState<kSetZFunc>, 1),
    GPU("gpu_set_zwriteenable", F_GpuSetRenderState<kSetZWriteEnable>, 1),
    GPU("gpu_set_fog", F_GpuSetFog, -1),
    GPU("gpu_set_cullmode", F_GpuSetRenderState<kSetCullMode>, 1),
    GPU("gpu_set_blendmode", F_GpuSetBlendmode, 1),
    GPU("gpu_set_blendmode_ext", F_GpuSetBlendmodeExt<kBlendExtForm>, -1),
    GPU("gpu_set_blendmode_ext_sepalpha", F_GpuSetBlendmodeExt<kBlendSepAlphaForm>, -1),
    GPU("gpu_set_colorwriteenable", F_GpuSetColourwriteenable, -1),
    GPU("gpu_set_colourwriteenable", F_GpuSetColourwriteenable, -1),
    GPU("gpu_set_alphatestenable", F_GpuSetRenderState<kSetAlphaTestEnable>, 1),
    GPU("gpu_set_alphatestref", F_GpuSetRenderState<kSetAlphaTestRef>, 1),
    GPU("gpu_set_alphatestfunc", F_GpuSetRenderState<kSetAlphaTestFunc>, 1),
    GPU("gpu_set_texfilter", F_GpuSetSampler<kSetTexFilter>, 1),
    GPU("gpu_set_texfilter_ext", F_GpuSetSamplerExt<kSetTexFilter>, 2),
    GPU("gpu_set_texrepeat", F_GpuSetSampler<kSetTexRepeat>, 1),
    GPU("gpu_set_texrepeat_ext", F_GpuSetSamplerExt<kSetTexRepeat>, 2),
    GPU("gpu_set_tex_filter", F_GpuSetSampler<kSetTexFilter>, 1),
    GPU("gpu_set_tex_filter_ext", F_GpuSetSamplerExt<kSetTexFilter>, 2),
    GPU("gpu_set_tex_repeat", F_GpuSetSampler<kSetTexRepeat>, 1),
    GPU("gpu_set_tex_repeat_ext", F_GpuSetSamplerExt<kSetTexRepeat>, 2),
    GPU("gpu_set_tex_mip_filter", F_GpuSetSampler<kSetMipFilter>, 1),
    GPU("gpu_set_tex_mip_filter_ext", F_GpuSetSamplerExt<kSetMipFilter>, 2),
    GPU("gpu_set_tex_mip_bias", F_GpuSetSampler<kSetMipBias>, 1),
    GPU("gpu_set_tex_mip_bias_ext", F_GpuSetSamplerExt<kSetMipBias>, 2),
    GPU("gpu_set_tex_min_mip", F_GpuSetSampler<kSetMinMip>, 1),
    GPU("gpu_set_tex_min_mip_ext", F_GpuSetSamplerExt<kSetMinMip>, 2),
    GPU("gpu_set_tex_max_mip", F_GpuSetSampler<kSetMaxMip>, 1),
    GPU("gpu_set_tex_max_mip_ext", F_GpuSetSamplerExt<kSetMaxMip>, 2),
    GPU("gpu_set_tex_max_aniso", F_GpuSetSampler<kSetMaxAniso>, 1),
    GPU("gpu_set_tex_max_aniso_ext", F_GpuSetSamplerExt<kSetMaxAniso>, 2),
    GPU("gpu_set_tex_mip_enable", F_GpuSetSampler<kSetMipEnable>, 1),
    GPU("gpu_set_tex_mip_enable_ext", F_GpuSetSamplerExt<kSetMipEnable>, 2),
    GPU("gpu_get_blendenable", F_GpuGetRenderState<kGetBlendEnable>, 0),
    GPU("gpu_get_ztestenable", F_GpuGetRenderState<kGetZTestEnable>, 0),
    GPU("gpu_get_zfunc", F_GpuGetRenderState<kGetZFunc>, 0),
    GPU("gpu_get_zwriteenable", F_GpuGetRenderState<kGetZWriteEnable>, 0),
    GPU("gpu_get_fog", F_GpuGetRenderStates<kGetFog>, 0),
    GPU("gpu_get_cullmode", F_GpuGetRenderState<kGetCullMode>, 0),
    GPU("gpu_get_blendmode", F_GpuGetBlendmode, 0),
    GPU("gpu_get_blendmode_ext", F_GpuGetRenderStates<kGetBlendExt>, 0),
    GPU("gpu_get_blendmode_ext_sepalpha", F_GpuGetRenderStates<kGetBlendSepAlpha>, 0),
    GPU("gpu_get_blendmode_src", F_GpuGetRenderState<kGetBlendSrc>, 0),
    GPU("gpu_get_blendmode_dest", F_GpuGetRenderState<kGetBlendDest>, 0),
    GPU("gpu_get_blendmode_srcalpha", F_GpuGetRenderState<kGetBlendSrcAlpha>, 0),
    GPU("gpu_get_blendmode_destalpha", F_GpuGetRenderState<kGetBlendDestAlpha>, 0),
    GPU("gpu_get_colorwriteenable", F_GpuGetColourwriteenable, 0),
    GPU("gpu_get_colourwriteenable", F_GpuGetColourwriteenable, 0),
    GPU("gpu_get_alphatestenable", F_GpuGetRenderState<kGetAlphaTestEnable>, 0),
    GPU("gpu_get_alphatestref", F_GpuGetRenderState<kGetAlphaTestRef>, 0),
    GPU("gpu_get_alphatestfunc", F_GpuGetRenderState<kGetAlphaTestFunc>, 0),
    GPU("gpu_get_texfilter", F_GpuGetSampler<kGetTexFilter>, 0),
    GPU("gpu_get_texfilter_ext", F_GpuGetSamplerExt<kGetTexFilter>, 1),
    GPU("gpu_get_texrepeat", F_GpuGetSampler<kGetTexRepeat>, 0),
    GPU("gpu_get_texrepeat_ext", F_GpuGetSamplerExt<kGetTexRepeat>, 1),
    GPU("gpu_get_tex_filter", F_GpuGetSampler<kGetTexFilter>, 0),
    GPU("gpu_get_tex_filter_ext", F_GpuGetSamplerExt<kGetTexFilter>, 1),
    GPU("gpu_get_tex_repeat", F_GpuGetSampler<kGetTexRepeat>, 0),
    GPU("gpu_get_tex_repeat_ext", F_GpuGetSamplerExt<kGetTexRepeat>, 1),
    GPU("gpu_get_tex_mip_filter", F_GpuGetSampler<kGetMipFilter>, 0),
    GPU("gpu_get_tex_mip_filter_ext", F_GpuGetSamplerExt<kGetMipFilter>, 1),
    GPU("gpu_get_tex_mip_bias", F_GpuGetSampler<kGetMipBias>, 0),
    GPU("gpu_get_tex_mip_bias_ext", F_GpuGetSamplerExt<kGetMipBias>, 1),
    GPU("gpu_get_tex_min_mip", F_GpuGetSampler<kGetMinMip>, 0),
    GPU("gpu_get_tex_min_mip_ext", F_GpuGetSamplerExt<kGetMinMip>, 1),
    GPU("gpu_get_tex_max_mip", F_GpuGetSampler<kGetMaxMip>, 0),
    GPU("gpu_get_tex_max_mip_ext", F_GpuGetSamplerExt<kGetMaxMip>, 1),
    GPU("gpu_get_tex_max_aniso", F_GpuGetSampler<kGetMaxAniso>, 0),
    GPU("gpu_get_tex_max_aniso_ext", F_GpuGetSamplerExt<kGetMaxAniso>, 1),
    GPU("gpu_get_tex_mip_enable", F_GpuGetSampler<kGetMipEnable>, 0),
    GPU("gpu_get_tex_mip_enable_ext", F_GpuGetSamplerExt<kGetMipEnable>, 1),
    GPU("gpu_push_state", F_GpuPushState, 0),
    GPU("gpu_pop_state", F_GpuPopState, 0),
    GPU("gpu_get_state", F_GpuGetState, 0),
    GPU("gpu_set_state", F_GpuSetState, 1),
};

#undef GPU

// ============================================================ lights

// A light colour of four 0-1 floats as a colour word, each channel cut to
// its byte (255 x the channel, truncated).
uint32_t LightColourWord(const float colour[4])
{
    // The conversion to an integer drops the fraction: 0.5 gives 127.5 and so 127.
    const auto byte = [](float channel) { return uint32_t(int32_t(255.0f * channel)); };
    // The first channel lands in the lowest byte and the fourth in the highest. The masks keep an
    // oversized channel out of its neighbours: 2.0 gives 510, or 0x1FE, and is cut to 0xFE. The
    // colour 1, 0.5, 0, 1 becomes 0xFF007FFF.
    return (byte(colour[0]) & 0xFFu) | (byte(colour[1]) << 8 & 0xFF00u) | (byte(colour[2]) << 16 & 0xFF0000u) |
           byte(colour[3]) << 24;
}

} // namespace

// The table is private to this source file, so this call is how its names reach the function
// registry. The light built-ins below are not in the table and are not registered by it.
void Function_GPU_RegisterState()
{
    Code_Function_AddRows(kStateBuiltins);
}

void F_DrawLightGetAmbient(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // The ambient colour is passed on as one number, not split into channels.
    SetReal(result, double(ShaderLights.ambient));
}

// Enabled, kind, the four values of the light's vector (a directional
// light's direction towards it, a point light's position and range) and
// its colour word.
void F_DrawLightGet(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, kNoResult);
    if (!CountIs(argc, 1, "draw_light_get() - wrong number of arguments - should take light index")) return;
    const int32_t index = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected()) return;
    // The index comes from the script and is used on several arrays below, so it must lie between
    // 0 and kLightCount - 1 before any of them is read.
    if (index < 0 || index >= kLightCount) {
        Error_ShowRuntime("draw_light_get() - light index out of range", false);
        return;
    }
    // Any kind other than a point light is treated as directional, both in the vector chosen and
    // in the 0 reported as its kind.
    const bool point = ShaderLights.kind[index] == kLightKindPoint;
    const float* vector = point ? ShaderLights.position[index] : ShaderLights.direction[index];
    // The places are fixed for scripts: enabled at 0, kind at 1, the vector at 2 to 5 and the
    // colour word at 6. The array length and the 7 passed below must change together.
    const double values[7] = {
        double(ShaderLights.enabled[index]), point ? 1.0 : 0.0, double(vector[0]), double(vector[1]),
        double(vector[2]), double(vector[3]), double(LightColourWord(ShaderLights.colour[index])),
    };
    Graphics_ResultArrayOfReals(result, 7, values);
}

void F_DrawGetLighting(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    // Reports the overall lighting switch, which is separate from the enabled flag each light has.
    SetReal(result, ShaderLights.lighting ? 1.0 : 0.0);
}
