// What the layer module's built-ins share: results, the argument-count
// error, finding layers and elements of the target room, and the
// registration of each group in InitLayerFunctions' order.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"

class CInstance;
class CLayer;
class CRoom;
struct CLayerElement;

namespace LayerArgs {

void SetReal(ScriptValue* result, double value);
// "<name>() - wrong number of arguments" (or the built-in's own text) as
// a non-fatal error.
void ShowCountError(const char* text = nullptr);
// The result set to its default; false after the count error when the
// count is not the one needed.
bool Begin(ScriptValue* result, double fallback, int32_t argc, int32_t needed);
// A layer argument: by name for a string (a string with no text finds
// nothing), else by id.
CLayer* LayerArgument(CRoom* room, const ScriptValue* args, int32_t index);
// The layer argument 0 in the target room; null (and the console line
// when one is given) when there is none.
CLayer* FindLayer(const ScriptValue* args, const char* notFound = nullptr);
// The element whose id is argument `index` in the target room when it is
// of that kind, else null.
CLayerElement* ElementOfKind(const ScriptValue* args, int32_t index, int32_t kind);
// The most recently added element of the layer whose name equals `name`
// ignoring case, skipping elements without one; null when none does.
CLayerElement* NamedElement(const CLayer* layer, const char* name);
// A one-row array of reals.
void SetRealArray(ScriptValue* result, const int32_t* values, int32_t count);

// The destroy built-ins of tilemaps, sprites and tiles: any element with
// the id goes, whatever its kind.
void F_ElementDestroy(ScriptValue* result, CInstance* self, CInstance* other, int32_t argc, ScriptValue* args);

} // namespace LayerArgs

// The groups after the layer and background built-ins, each added in its
// place of the fixed order.
void LayerFunctions_AddQueries();
void LayerFunctions_AddSprites();
void LayerFunctions_AddLayerActivation();
void LayerFunctions_AddTilemaps();
void LayerFunctions_AddTileDrawing();
void LayerFunctions_AddTileWords();
void LayerFunctions_AddTiles();
void LayerFunctions_AddInstanceLookup();
