// The asset-kind registry: how the script runtime reaches the names of the
// game's assets without depending on the modules that own them. Sprites,
// sounds, objects, rooms and the rest live above the interpreter; each
// kind's module registers its queries here at start-up (and the test
// reset does the same), and the runtime asks through the registry: asset
// names as constants, the resource object of the object runtime, the
// object and timeline names of error reports, script and extension
// function names when code is bound.
//
// A kind not registered (yet) answers as an empty table does: no count,
// nothing exists, every find fails and every name is "<undefined>". Every
// registration replaces the kind's queries, so registering again is
// harmless.
//
// Extension functions are called through the caller their module installs
// (VM_SetExtensionCaller); until then a call does nothing and gives
// nothing, and no extension function has an argument count.
//
// Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;

// The kinds, in no lookup order of their own: each caller asks the kinds
// in the order it has always used.
enum EAssetKind : int32_t {
    ASSET_SPRITE,
    ASSET_SOUND,  // the older sound interface
    ASSET_OBJECT,
    ASSET_AUDIO,  // sound assets of the audio system
    ASSET_BACKGROUND,
    ASSET_PATH,
    ASSET_FONT,
    ASSET_TIMELINE,
    ASSET_SCRIPT,
    ASSET_ROOM,
    ASSET_SHADER,
    ASSET_EXTENSION_FUNCTION,
    ASSET_KIND_COUNT
};

// The name answered for an index no asset holds.
constexpr const char* kAssetUndefinedName = "<undefined>";

// A kind's queries; a null member answers as an empty table does.
struct SAssetKind {
    int32_t (*count)();                     // one more than the largest index
    bool (*exists)(int32_t index);
    const char* (*getName)(int32_t index);  // null or "<undefined>" for no asset
    int32_t (*find)(const char* name);      // -1 when no asset has the name
};

// Installs (replaces) a kind's queries; a kind outside the enumeration is
// ignored.
void Asset_RegisterKind(EAssetKind kind, const SAssetKind& queries);

int32_t Asset_Count(EAssetKind kind);
bool Asset_Exists(EAssetKind kind, int32_t index);
// "<undefined>" when the kind is not registered.
const char* Asset_GetName(EAssetKind kind, int32_t index);
int32_t Asset_Find(EAssetKind kind, const char* name);

// ---------------------------------------------------- extension functions ---

// How the runtime calls extension function `id` (its call id less 500000)
// and asks its argument count. call answers false for an id without a
// prepared native function; argCount answers -100 when no function has
// the id.
struct SExtensionCaller {
    bool (*call)(int32_t id, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result);
    int32_t (*argCount)(int32_t id);
};

void VM_SetExtensionCaller(const SExtensionCaller& caller);

// Through the installed caller; false (result untouched), and -100, while
// none is installed.
bool VM_CallExtensionFunction(int32_t id, int32_t argumentCount, ScriptValue* arguments, ScriptValue* result);
int32_t VM_ExtensionArgCount(int32_t id);
