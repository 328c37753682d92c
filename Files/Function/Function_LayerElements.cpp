// The sprite-element and tile-element built-ins: finding, creating,
// changing, reading and destroying them in the target room. A missing
// element or one of another kind is silent and keeps the default result.

#include <cmath>
#include <string>

#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_LayerArgs.h"
#include "Function/Function_Texture.h"
#include "Platform/Console.h"
#include "Room/Room_Layers.h"
#include "Run/Run_Room.h"

using namespace LayerArgs;

namespace {

// ============================================================ count errors

// Most tile built-ins quote their name in the count error:
// "\"layer_tile_x\"() - wrong number of arguments".
enum class ECountText { kPlain, kQuoted };

// Keeps the contract of Begin for both spellings of the error: the default is written first, and
// false means the error was already shown and the handler should simply return.
bool BeginWith(ScriptValue* result, double fallback, int32_t argc, int32_t needed, ECountText text)
{
    if (text == ECountText::kPlain) return Begin(result, fallback, argc, needed);
    SetReal(result, fallback);
    if (argc == needed) return true;
    std::string message = "\"";
    message += Code_Function_CurrentName();
    message += "\"() - wrong number of arguments";
    ShowCountError(message.c_str());
    return false;
}

// ============================================================ values

// How a field takes its argument and gives its result.
void ReadValue(const ScriptValue* args, int32_t at, int32_t* out) { *out = ZQGetInt32(args, at); }
// The type of the out pointer picks the conversion, which lets F_Set serve integer and float
// fields with one body.
void ReadValue(const ScriptValue* args, int32_t at, float* out) { *out = ZQGetFloat(args, at); }
double AsReal(int32_t value) { return value; }
// These overloads are also the default for Convert in F_Get, where the field type selects one.
// There is none for bool, so a getter on a bool field has to name its own converter.
double AsReal(float value) { return value; }

// Colours come back unsigned.
double ColourAsReal(int32_t value) { return double(uint32_t(value)); }

// ============================================================ setters, getters

template <typename E, int32_t Kind, typename T, T E::*Field, ECountText Text>
void F_Set(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!BeginWith(result, -1.0, argc, 2, Text)) return;
    // Stands before both reads so that a rejected id or value leaves the field untouched.
    const CArgumentWatch watch;
    // ElementOfKind has already matched the kind, which is what makes this cast valid. E and Kind
    // must therefore be given as a matching pair; the compiler does not check that. A null passes
    // through the cast as null.
    auto* element = static_cast<E*>(ElementOfKind(args, 0, Kind));
    T value{};
    ReadValue(args, 1, &value);
    if (!watch.Rejected() && element != nullptr) element->*Field = value;
}

template <typename E, int32_t Kind, typename T, T E::*Field, int Fallback, ECountText Text,
          double (*Convert)(T) = AsReal>
void F_Get(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!BeginWith(result, -1.0, argc, 1, Text)) return;
    // Replaces the -1 that stands for a wrong count by the field's own fallback, which remains if
    // no element of the kind has the id.
    SetReal(result, Fallback);
    // Convert decides how the stored bits appear to the script. A blend held as -16777216 comes
    // back through ColourAsReal as 4278190080, where AsReal would give the negative number.
    if (const auto* element = static_cast<const E*>(ElementOfKind(args, 0, Kind))) SetReal(result, Convert(element->*Field));
}

// ============================================================ finding, making

// 1 when the element with the id of argument `at` on the layer of argument
// 0 is of the kind; silent for a missing layer.
double OnLayerOfKind(const ScriptValue* args, int32_t at, int32_t kind)
{
    // The search is limited to the named layer, so an element of the right kind that sits on
    // another layer gives 0.
    const CLayerElement* element = Layer_FindElementInLayer(FindLayer(args), ZQGetInt32(args, at));
    return element != nullptr && element->kind == kind ? 1.0 : 0.0;
}

// A new element added to the layer of argument 0 (built when the room
// runs); its id, or -1 with the console line for a missing layer.
template <typename E>
double AddToLayer(const ScriptValue* args, int32_t kind, const char* notFound, void (*fill)(E*, const ScriptValue*))
{
    // Covers the layer argument and everything fill reads, since both happen before Rejected is
    // asked.
    const CArgumentWatch watch;
    CLayer* layer = FindLayer(args, notFound);
    if (layer == nullptr) return -1.0;
    // E has to be the element type that belongs to kind, as the cast is unchecked.
    auto* element = static_cast<E*>(Layer_NewElement(kind));
    if (element == nullptr) return -1.0;
    fill(element, args);
    // Until Layer_AddElement is called the new element belongs to this function alone. After a
    // rejected argument it is freed here, before any layer has seen the half-filled element.
    if (watch.Rejected()) {
        Layer_FreeElement(element);
        return -1.0;
    }
    CRoom* room = Layer_GetTargetRoom();
    return Layer_AddElement(room, layer, element, room == Run_CurrentRoom);
}

// ============================================================ sprites

void F_SpriteGetId(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 2)) return;
    const CLayer* layer = FindLayer(args);
    // Both the layer and the name may be null at this point; NamedElement answers null for either.
    const CLayerElement* element = NamedElement(layer, ZQGetString(args, 1));
    // Only the most recently added element with the name is considered. If that is a tile, the
    // result is -1 even though an older sprite shares the name.
    if (element != nullptr && element->kind == kLayerElementSprite) SetReal(result, element->id);
}

void F_SpriteExists(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // The default is 0, so a wrong argument count also reads as not existing.
    if (Begin(result, 0.0, argc, 2)) SetReal(result, OnLayerOfKind(args, 1, kLayerElementSprite));
}

// Argument 0 is the layer, so the fields start at 1. The sprite index is stored without a check
// that such a sprite exists, and fields not set here keep what Layer_NewElement gave them.
void FillSprite(CLayerSpriteElement* sprite, const ScriptValue* args)
{
    sprite->x = ZQGetFloat(args, 1);
    sprite->y = ZQGetFloat(args, 2);
    sprite->sprite = ZQGetInt32(args, 3);
}

void F_SpriteCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 4)) return;
    SetReal(result, AddToLayer<CLayerSpriteElement>(
                        args, kLayerElementSprite,
                        "layer_sprite_create() - could not find specified layer in current room\n", FillSprite));
}

constexpr int32_t kSprite = kLayerElementSprite;
constexpr ECountText kPlain = ECountText::kPlain;
using S = CLayerSpriteElement;

// Fixes the element type, kind and error style, so that a table row names just the value type and
// the field. Each use is a function pointer known at compile time, as the constexpr table
// requires.
template <typename T, T S::*Field>
constexpr auto SpriteSet = F_Set<S, kSprite, T, Field, kPlain>;
template <typename T, T S::*Field, int Fallback, double (*Convert)(T) = AsReal>
constexpr auto SpriteGet = F_Get<S, kSprite, T, Field, Fallback, kPlain, Convert>;

// The destroy row uses the shared handler, which removes any element with the id, not just
// sprites. The blend getter is the one row with its own converter, so that colours come back
// unsigned.
constexpr SBuiltinRow kSpriteBuiltins[] = {
    {"layer_sprite_get_id", F_SpriteGetId, 2, true},
    {"layer_sprite_exists", F_SpriteExists, 2, true},
    {"layer_sprite_create", F_SpriteCreate, 4, true},
    {"layer_sprite_destroy", F_ElementDestroy, 1, true},
    {"layer_sprite_change", SpriteSet<int32_t, &S::sprite>, 2, true},
    {"layer_sprite_index", SpriteSet<float, &S::imageIndex>, 2, true},
    {"layer_sprite_speed", SpriteSet<float, &S::imageSpeed>, 2, true},
    {"layer_sprite_xscale", SpriteSet<float, &S::xscale>, 2, true},
    {"layer_sprite_yscale", SpriteSet<float, &S::yscale>, 2, true},
    {"layer_sprite_angle", SpriteSet<float, &S::angle>, 2, true},
    {"layer_sprite_blend", SpriteSet<int32_t, &S::blend>, 2, true},
    {"layer_sprite_alpha", SpriteSet<float, &S::alpha>, 2, true},
    {"layer_sprite_x", SpriteSet<float, &S::x>, 2, true},
    {"layer_sprite_y", SpriteSet<float, &S::y>, 2, true},
    {"layer_sprite_get_sprite", SpriteGet<int32_t, &S::sprite, -1>, 1, true},
    {"layer_sprite_get_index", SpriteGet<float, &S::imageIndex, -1>, 1, true},
    {"layer_sprite_get_speed", SpriteGet<float, &S::imageSpeed, 0>, 1, true},
    {"layer_sprite_get_xscale", SpriteGet<float, &S::xscale, 1>, 1, true},
    {"layer_sprite_get_yscale", SpriteGet<float, &S::yscale, 1>, 1, true},
    {"layer_sprite_get_angle", SpriteGet<float, &S::angle, 0>, 1, true},
    {"layer_sprite_get_blend", SpriteGet<int32_t, &S::blend, 0, ColourAsReal>, 1, true},
    {"layer_sprite_get_alpha", SpriteGet<float, &S::alpha, 0>, 1, true},
    {"layer_sprite_get_x", SpriteGet<float, &S::x, 0>, 1, true},
    {"layer_sprite_get_y", SpriteGet<float, &S::y, 0>, 1, true},
};

// ============================================================ tiles

// With two arguments the element is looked for on the layer, with one in
// the whole room.
void F_TileExists(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // Begin accepts a single count, and here two are valid, so the default and the error are
    // handled in place.
    SetReal(result, 0.0);
    if (argc == 2) {
        // The meaning of argument 0 depends on the count: with two arguments it is the layer and
        // the element id follows, with one it is the element id itself.
        SetReal(result, OnLayerOfKind(args, 1, kLayerElementTile));
    } else if (argc == 1) {
        if (ElementOfKind(args, 0, kLayerElementTile) != nullptr) SetReal(result, 1.0);
    } else {
        ShowCountError("layer_tile_exists() - takes one or two parameters");
    }
}

void FillTile(CLayerTileElement* tile, const ScriptValue* args)
{
    tile->x = ZQGetFloat(args, 1);
    tile->y = ZQGetFloat(args, 2);
    tile->sprite = ZQGetInt32(args, 3);
    tile->left = ZQGetInt32(args, 4);
    tile->top = ZQGetInt32(args, 5);
    tile->width = ZQGetInt32(args, 6);
    tile->height = ZQGetInt32(args, 7);
    // Not taken from an argument: a tile made by script starts visible, and layer_tile_visible can
    // change that later.
    tile->visible = true;
}

void F_TileCreate(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    // Eight is the layer plus the seven values FillTile reads from arguments 1 to 7.
    if (!Begin(result, -1.0, argc, 8)) return;
    SetReal(result,
            AddToLayer<CLayerTileElement>(args, kLayerElementTile,
                                          "layer_tile_create() - could not find specified layer in current room\n",
                                          FillTile));
}

CLayerTileElement* TileArgument(const ScriptValue* args)
{
    return static_cast<CLayerTileElement*>(ElementOfKind(args, 0, kLayerElementTile));
}

// The colour goes through a 32-bit float, truncated, its low 32 bits kept:
// 24-bit colours stay exact.
void F_TileBlend(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!BeginWith(result, -1.0, argc, 2, ECountText::kQuoted)) return;
    CLayerTileElement* tile = TileArgument(args);
    const float colour = ZQGetFloat(args, 1);
    // Converting a NaN, an infinity or a number outside the 64-bit range to an integer is
    // undefined in C++, so those become 0. The bound lies just under 2^63, about 9.223e18.
    const int64_t whole = std::isfinite(colour) && std::fabs(colour) < 9.2e18f ? int64_t(colour) : 0;
    // Keeps the low 32 bits: 16777215 is stored unchanged, 4294967296 becomes 0, and -1 sets all
    // bits, which layer_tile_get_blend then reports as 4294967295.
    if (tile != nullptr) tile->blend = int32_t(uint32_t(uint64_t(whole)));
}

// Visible for any number other than zero; NaN counts as zero.
void F_TileVisible(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!BeginWith(result, -1.0, argc, 2, ECountText::kQuoted)) return;
    CLayerTileElement* tile = TileArgument(args);
    const float flag = ZQGetFloat(args, 1);
    // NaN differs from 0, so the first test alone would make the tile visible; only NaN is unequal
    // to itself, which the second test uses. A flag of 0.25 or -1 shows the tile.
    if (tile != nullptr) tile->visible = flag != 0.0f && flag == flag;
}

void F_TileRegion(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 5)) return;
    const CArgumentWatch watch;
    CLayerTileElement* tile = TileArgument(args);
    // All four numbers are read before any is written, so a rejected one cannot leave a region
    // that is partly old and partly new. The braces also guarantee reading from left to right.
    const int32_t region[4] = {ZQGetInt32(args, 1), ZQGetInt32(args, 2), ZQGetInt32(args, 3), ZQGetInt32(args, 4)};
    if (watch.Rejected() || tile == nullptr) return;
    tile->left = region[0];
    tile->top = region[1];
    tile->width = region[2];
    tile->height = region[3];
}

void F_TileGetRegion(ScriptValue* result, CInstance*, CInstance*, int32_t argc, ScriptValue* args)
{
    if (!Begin(result, -1.0, argc, 1)) return;
    const CLayerTileElement* tile = TileArgument(args);
    // Without a tile the result is the plain number -1 and not an array, so a script has to tell
    // the two apart before indexing.
    if (tile == nullptr) return;
    // The order matches arguments 1 to 4 of layer_tile_region, so the array can be handed back
    // element by element.
    const double region[4] = {double(tile->left), double(tile->top), double(tile->width), double(tile->height)};
    Graphics_ResultArrayOfReals(result, 4, region);
}

double FlagAsReal(bool value) { return value ? 1.0 : 0.0; }

constexpr int32_t kTile = kLayerElementTile;
constexpr ECountText kQuoted = ECountText::kQuoted;
using T7 = CLayerTileElement;

// The tile counterpart of SpriteSet, differing in the quoted name in the count error. Handlers
// that call Begin directly, such as the region ones, show the plain form.
template <typename T, T T7::*Field>
constexpr auto TileSet = F_Set<T7, kTile, T, Field, kQuoted>;
template <typename T, T T7::*Field, int Fallback, double (*Convert)(T) = AsReal>
constexpr auto TileGet = F_Get<T7, kTile, T, Field, Fallback, kQuoted, Convert>;

// Blend and visible have setters of their own because they convert through a float, unlike the
// fields TileSet covers. The exists row says 2, though its handler takes 1 as well.
constexpr SBuiltinRow kTileBuiltins[] = {
    {"layer_tile_exists", F_TileExists, 2, true},
    {"layer_tile_create", F_TileCreate, 8, true},
    {"layer_tile_destroy", F_ElementDestroy, 1, true},
    {"layer_tile_change", TileSet<int32_t, &T7::sprite>, 2, true},
    {"layer_tile_xscale", TileSet<float, &T7::xscale>, 2, true},
    {"layer_tile_yscale", TileSet<float, &T7::yscale>, 2, true},
    {"layer_tile_blend", F_TileBlend, 2, true},
    {"layer_tile_alpha", TileSet<float, &T7::alpha>, 2, true},
    {"layer_tile_x", TileSet<float, &T7::x>, 2, true},
    {"layer_tile_y", TileSet<float, &T7::y>, 2, true},
    {"layer_tile_region", F_TileRegion, 5, true},
    {"layer_tile_visible", F_TileVisible, 2, true},
    {"layer_tile_get_sprite", TileGet<int32_t, &T7::sprite, -1>, 1, true},
    {"layer_tile_get_xscale", TileGet<float, &T7::xscale, 1>, 1, true},
    {"layer_tile_get_yscale", TileGet<float, &T7::yscale, 1>, 1, true},
    {"layer_tile_get_blend", TileGet<int32_t, &T7::blend, 0, ColourAsReal>, 1, true},
    {"layer_tile_get_alpha", TileGet<float, &T7::alpha, 0>, 1, true},
    {"layer_tile_get_x", TileGet<float, &T7::x, 0>, 1, true},
    {"layer_tile_get_y", TileGet<float, &T7::y, 0>, 1, true},
    {"layer_tile_get_region", F_TileGetRegion, 1, true},
    {"layer_tile_get_visible", TileGet<bool, &T7::visible, 0, FlagAsReal>, 1, true},
};

} // namespace

void LayerFunctions_AddSprites() { Code_Function_AddRows(kSpriteBuiltins); }
// Kept apart from the sprite rows because InitLayerFunctions adds the activation, tilemap, tile
// drawing and tile word groups between the two.
void LayerFunctions_AddTiles() { Code_Function_AddRows(kTileBuiltins); }
