/*
 * Holds the helpers the resource built-in groups share and registers those groups in one call. An
 * array argument is fed entry by entry to a callback, and a texture handle is resolved to its GL
 * texture before that is prefetched or flushed. Registration also hooks sprite changes, so that a
 * changed sprite reaches the instances of the current room that show it.
 */
#include "Function/Function_Resource.h"

#include "Function/Function_ResGroups.h"

#include "Base/Array.h"
#include "Base/Instance.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Platform/Console.h"
#include "Room/CollisionTree.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Sprite/Sprite_Main.h"

namespace {

void RefreshList(const SRoomInstanceList& list, int32_t sprite)
{
    for (CInstance* instance = list.first; instance != nullptr; instance = instance->listNext)
        if (instance->sprite_index == sprite) {
            // The box depends on the sprite, so an instance that has not moved still needs both
            // the mark and the queueing.
            instance->bboxDirty = true;
            Collision_MarkMoved(instance);
        }
}

GLTexture* TextureOfHandle(int64_t handle)
{
    STextureHandle resolved;
    // A handle that is none or does not resolve gives null, which the prefetch and flush callers
    // take as nothing to do.
    if (handle == kTextureHandleNone || !Texture_ResolveHandle(handle, &resolved)) return nullptr;
    return Texture_GetGLTexture(resolved.id);
}

}  // namespace

// ================================================================= shared

void Resource_SetString(ScriptValue* result, const char* text)
{
    ScriptValue_SetString(result, text != nullptr ? text : "");
}

// False means the argument was refused or the callback stopped the walk; entries handled before
// the stop stay handled. An empty row gives true.
bool Resource_ForEachIndex(const ScriptValue* argument, const char* builtin, TResourceEach each)
{
    if (argument->Kind() != KIND_ARRAY || argument->arr == nullptr) {
        DebugConsole->Output("%s: parameter should be array of sprite indices\n", builtin);
        return false;
    }
    if (argument->arr->rowCount != 1) {
        DebugConsole->Output("%s: array parameter invalid\n", builtin);
        return false;
    }
    const ArrayRow& row = argument->arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        if (row.elements[i].Kind() != KIND_NUMBER) {
            DebugConsole->Output("%s: array entry %d has wrong type\n", builtin, i);
            // A wrong entry is reported and skipped without failing the call: for [3, "a", 5] the
            // callback gets 3 and 5, and the result can still be true.
            continue;
        }
        if (!each(builtin, ZQGetInt32(row.elements, i))) return false;
    }
    return true;
}

void Resource_PrefetchHandle(int64_t handle)
{
    if (GLTexture* texture = TextureOfHandle(handle)) GLTexture_Prefetch(texture);
}

void Resource_FlushHandle(int64_t handle)
{
    if (GLTexture* texture = TextureOfHandle(handle)) GLTexture_Flush(texture);
}

void Resource_Unsupported(ScriptValue* result, ScriptValue*)
{
    DebugConsole->Output("unsupported function");
    Resource_SetReal(result, -1);
}

void Resource_NoEffect(ScriptValue* result, ScriptValue*)
{
    Resource_SetReal(result, 0);
}

// ============================================================ registration

void InitResourceFunctions()
{
    Sprite_SetChangedHook(Sprite_RefreshInstanceBoxes);
    Resource_RegisterSpriteFunctions();
    Resource_RegisterBackgroundFunctions();
    Resource_RegisterSoundFunctions();
    Resource_RegisterFontFunctions();
    Resource_RegisterScriptFunctions();
    Resource_RegisterPathFunctions();
    Resource_RegisterTimeLineFunctions();
    Resource_RegisterObjectFunctions();
    Resource_RegisterRoomFunctions();
    Resource_RegisterAssetFunctions();
}

void Sprite_RefreshInstanceBoxes(int32_t sprite)
{
    // With no current room there are no instance lists to walk.
    if (Run_CurrentRoom == nullptr) return;
    RefreshList(Run_CurrentRoom->activeInstances, sprite);
    RefreshList(Run_CurrentRoom->deactivatedInstances, sprite);
}
