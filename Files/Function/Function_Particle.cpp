#include "Function/Function_Particle.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Particle/Effect.h"
#include "Particle/Particle_Main.h"
#include "Room/Room_Layers.h"
#include "Support/RunSwitches.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// The registered counts are not checked when a built-in is called; one
// given fewer arguments than it reads is refused whole.
bool ArgumentsMissing(int32_t given, int32_t needed)
{
    if (given >= needed) return false;
    const std::string message = std::string(Code_Function_CurrentName()) + "() - wrong number of arguments";
    Error_ShowRuntime(message.c_str(), false);
    return true;
}

// A rejected argument kind is a fatal report (or, under Error_Quiet, a
// pending one) and the getter answers its fallback; a built-in asks
// Rejected() after reading all its arguments and then changes nothing.
class CArgumentWatch {
public:
    bool Rejected() const
    {
        return (Error_Quitting && !m_quitting) || (Code_ErrorPending && !m_pending);
    }

private:
    bool m_quitting = Error_Quitting;
    bool m_pending = Code_ErrorPending;
};

// ================================================== the plain wrappers ===

// An argument by the parameter type of the operation it goes to: indices,
// counts, enumerations and colours are 32-bit integers (a colour keeps its
// low 32 bits), coordinates, sizes, speeds, angles and alphas floats.
template <typename T>
T Argument(const ScriptValue* args, int32_t index);

template <>
int32_t Argument<int32_t>(const ScriptValue* args, int32_t index)
{
    return ZQGetInt32(args, index);
}

template <>
uint32_t Argument<uint32_t>(const ScriptValue* args, int32_t index)
{
    return uint32_t(ZQGetInt32(args, index));
}

template <>
float Argument<float>(const ScriptValue* args, int32_t index)
{
    return ZQGetFloat(args, index);
}

template <>
bool Argument<bool>(const ScriptValue* args, int32_t index)
{
    return ZQGetBool(args, index);
}

// A built-in whose arguments are exactly the operation's parameters, in
// order: all are read first (a braced list reads them left to right), then
// the operation runs; an integer or flag it answers becomes a real result.
template <auto Operation>
struct SWrapped;

template <typename R, typename... A, R (*Operation)(A...)>
struct SWrapped<Operation> {
    static void Call(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
    {
        if (ArgumentsMissing(argc, int32_t(sizeof...(A)))) return;
        Invoke(result, args, std::index_sequence_for<A...>{});
    }

    template <size_t... I>
    static void Invoke(ScriptValue* result, [[maybe_unused]] const ScriptValue* args, std::index_sequence<I...>)
    {
        const CArgumentWatch watch;
        const std::tuple<A...> values{Argument<A>(args, int32_t(I))...};
        if (watch.Rejected()) return;
        if constexpr (std::is_void_v<R>) {
            std::apply(Operation, values);
        } else {
            SetReal(result, double(std::apply(Operation, values)));
        }
    }
};

template <auto Operation>
constexpr TBuiltinFunction Wrap = SWrapped<Operation>::Call;

// Operations whose parameters come in another order than the built-in's
// arguments, or with fixed values.

void TypeOrientation(int32_t type, float min, float max, float increase, float wiggle, bool relative)
{
    ParticleType_SetOrientation(type, relative, min, max, increase, wiggle);
}

int32_t SystemCreate()
{
    return ParticleSystem_Create(-1, true);
}

void ParticlesCreate(int32_t system, float x, float y, int32_t type, int32_t number)
{
    ParticleSystem_CreateParticles(system, type, number, x, y);
}

void ParticlesCreateColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number)
{
    ParticleSystem_CreateParticlesColour(system, type, colour, number, x, y);
}

void EmitterRegion(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                   int32_t distribution)
{
    ParticleEmitter_SetRegion(system, emitter, shape, distribution, xmin, xmax, ymin, ymax);
}

template <bool Below>
void EffectCreate(int32_t kind, float x, float y, int32_t size, uint32_t colour)
{
    Effect_Create(Below, kind, size, colour, x, y);
}

// ============================================================ layers ===

// The layer an argument names in the target room of layer functions: by
// name for a string, else by id. The argument is read even without a room,
// so a wrong kind is reported all the same.
CLayer* LayerArgument(const ScriptValue* args, int32_t index)
{
    CRoom* room = Layer_GetTargetRoom();
    if (args[index].Kind() == KIND_STRING) {
        const char* name = ZQGetString(args, index);
        return room != nullptr && name != nullptr ? Layer_FindByName(room, name) : nullptr;
    }
    const int32_t id = ZQGetInt32(args, index);
    return room != nullptr ? Layer_FindById(room, id) : nullptr;
}

// A system on the layer; not persistent unless a second argument says so.
void F_PartSystemCreateLayer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (ArgumentsMissing(argc, 1)) return;
    const CArgumentWatch watch;
    const CLayer* layer = LayerArgument(args, 0);
    const bool persistent = argc >= 2 && ZQGetBool(args, 1);
    if (watch.Rejected() || layer == nullptr) return;
    SetReal(result, ParticleSystem_Create(layer->id, persistent));
}

// Moves the system to the layer; answers -1 whether it moved or not. The
// layer is read before the system.
void F_PartSystemLayer(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    SetReal(result, -1.0);
    if (ArgumentsMissing(argc, 2)) return;
    const CArgumentWatch watch;
    const CLayer* layer = LayerArgument(args, 1);
    const int32_t system = ZQGetInt32(args, 0);
    if (watch.Rejected() || layer == nullptr) return;
    ParticleSystem_SetLayer(system, layer->id);
}

// ====================================================== registration ===

struct SParticleBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
    bool newerFormatOnly; // the layer names
};

constexpr SParticleBuiltin kParticleBuiltins[] = {
    {"part_type_create", Wrap<ParticleType_Create>, 0, false},
    {"part_type_destroy", Wrap<ParticleType_Destroy>, 1, false},
    {"part_type_exists", Wrap<ParticleType_Exists>, 1, false},
    {"part_type_clear", Wrap<ParticleType_Clear>, 1, false},
    {"part_type_shape", Wrap<ParticleType_SetShape>, 2, false},
    {"part_type_sprite", Wrap<ParticleType_SetSprite>, 5, false},
    {"part_type_size", Wrap<ParticleType_SetSize>, 5, false},
    {"part_type_scale", Wrap<ParticleType_SetScale>, 3, false},
    {"part_type_life", Wrap<ParticleType_SetLife>, 3, false},
    {"part_type_step", Wrap<ParticleType_SetStep>, 3, false},
    {"part_type_death", Wrap<ParticleType_SetDeath>, 3, false},
    {"part_type_speed", Wrap<ParticleType_SetSpeed>, 5, false},
    {"part_type_direction", Wrap<ParticleType_SetDirection>, 5, false},
    {"part_type_orientation", Wrap<TypeOrientation>, 6, false},
    {"part_type_gravity", Wrap<ParticleType_SetGravity>, 3, false},
    {"part_type_color_mix", Wrap<ParticleType_SetColourMix>, 3, false},
    {"part_type_colour_mix", Wrap<ParticleType_SetColourMix>, 3, false},
    {"part_type_color_rgb", Wrap<ParticleType_SetColourRGB>, 7, false},
    {"part_type_colour_rgb", Wrap<ParticleType_SetColourRGB>, 7, false},
    {"part_type_color_hsv", Wrap<ParticleType_SetColourHSV>, 7, false},
    {"part_type_colour_hsv", Wrap<ParticleType_SetColourHSV>, 7, false},
    {"part_type_color1", Wrap<ParticleType_SetColour1>, 2, false},
    {"part_type_colour1", Wrap<ParticleType_SetColour1>, 2, false},
    {"part_type_color2", Wrap<ParticleType_SetColour2>, 3, false},
    {"part_type_colour2", Wrap<ParticleType_SetColour2>, 3, false},
    {"part_type_color3", Wrap<ParticleType_SetColour3>, 4, false},
    {"part_type_color", Wrap<ParticleType_SetColour3>, 4, false},
    {"part_type_colour3", Wrap<ParticleType_SetColour3>, 4, false},
    {"part_type_colour", Wrap<ParticleType_SetColour3>, 4, false},
    {"part_type_alpha1", Wrap<ParticleType_SetAlpha1>, 2, false},
    {"part_type_alpha2", Wrap<ParticleType_SetAlpha2>, 3, false},
    {"part_type_alpha3", Wrap<ParticleType_SetAlpha3>, 4, false},
    {"part_type_alpha", Wrap<ParticleType_SetAlpha3>, 4, false},
    {"part_type_blend", Wrap<ParticleType_SetBlend>, 2, false},
    {"part_system_create", Wrap<SystemCreate>, 0, false},
    {"part_system_destroy", Wrap<ParticleSystem_Destroy>, 1, false},
    {"part_system_exists", Wrap<ParticleSystem_Exists>, 1, false},
    {"part_system_clear", Wrap<ParticleSystem_Clear>, 1, false},
    {"part_system_draw_order", Wrap<ParticleSystem_SetDrawOrder>, 2, false},
    {"part_system_depth", Wrap<ParticleSystem_SetDepth>, 2, false},
    {"part_system_position", Wrap<ParticleSystem_SetPosition>, 3, false},
    {"part_system_automatic_update", Wrap<ParticleSystem_SetAutomaticUpdate>, 2, false},
    {"part_system_automatic_draw", Wrap<ParticleSystem_SetAutomaticDraw>, 2, false},
    {"part_system_update", Wrap<ParticleSystem_Update>, 1, false},
    {"part_system_drawit", Wrap<ParticleSystem_Draw>, 1, false},
    {"part_system_create_layer", F_PartSystemCreateLayer, 2, true},
    {"part_system_get_layer", Wrap<ParticleSystem_GetLayer>, 1, true},
    {"part_system_layer", F_PartSystemLayer, 2, true},
    {"part_particles_create", Wrap<ParticlesCreate>, 5, false},
    {"part_particles_create_color", Wrap<ParticlesCreateColour>, 6, false},
    {"part_particles_create_colour", Wrap<ParticlesCreateColour>, 6, false},
    {"part_particles_clear", Wrap<ParticleSystem_ClearParticles>, 1, false},
    {"part_particles_count", Wrap<ParticleSystem_CountParticles>, 1, false},
    {"part_emitter_create", Wrap<ParticleEmitter_Create>, 1, false},
    {"part_emitter_destroy", Wrap<ParticleEmitter_Destroy>, 2, false},
    {"part_emitter_destroy_all", Wrap<ParticleEmitter_DestroyAll>, 1, false},
    {"part_emitter_exists", Wrap<ParticleEmitter_Exists>, 2, false},
    {"part_emitter_clear", Wrap<ParticleEmitter_Clear>, 2, false},
    {"part_emitter_region", Wrap<EmitterRegion>, 8, false},
    {"part_emitter_burst", Wrap<ParticleEmitter_Burst>, 4, false},
    {"part_emitter_stream", Wrap<ParticleEmitter_SetStream>, 4, false},
    {"effect_create_below", Wrap<EffectCreate<true>>, 5, false},
    {"effect_create_above", Wrap<EffectCreate<false>>, 5, false},
    {"effect_clear", Wrap<Effect_Clear>, 0, false},
};

}  // namespace

void InitParticleFunctions()
{
    for (const SParticleBuiltin& entry : kParticleBuiltins) {
        if (entry.newerFormatOnly && !Run_NewFormat) continue;
        Code_Function_Add(entry.name, entry.function, entry.argumentCount, true);
    }
}
