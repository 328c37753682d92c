// The sound resource built-ins. The run uses one of two audio systems, as
// the data file's options chose (NewAudioFlag): the names answer from the
// sound assets under the newer system, and the built-ins that only make
// sense for the older sound list do nothing there.
#include "Function/Function_ResGroups.h"

#include "Code/Code_Error.h"
#include "Option/Options.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Sound/Sound_Main.h"

namespace {

CSound* ArgSound(ScriptValue* args)
{
    return Sound_Data(ZQGetInt32(args, 0));
}

void F_SoundExists(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    Resource_SetReal(result, (NewAudioFlag ? Audio_Exists(index) : Sound_Exists(index)) ? 1 : 0);
}

void F_SoundName(ScriptValue* result, ScriptValue* args)
{
    const int32_t index = ZQGetInt32(args, 0);
    Resource_SetString(result, NewAudioFlag ? Audio_GetName(index) : Sound_GetName(index));
}

// Both audio systems answer from the older list, which stays empty under
// the newer one.
void F_SoundGetKind(ScriptValue* result, ScriptValue* args)
{
    const CSound* sound = ArgSound(args);
    Resource_SetReal(result, sound != nullptr ? sound->kind : -1);
}

void F_SoundGetPreload(ScriptValue* result, ScriptValue* args)
{
    const CSound* sound = ArgSound(args);
    Resource_SetReal(result, sound != nullptr && sound->preload ? 1 : 0);
}

// The hardware entry is given back; Prepare makes it again.
void ReleaseHardware(CSound* sound)
{
    if (sound->soundId >= 0 && TheSoundHardware != nullptr) TheSoundHardware->FreeSound(sound->soundId);
    sound->Release();
}

void F_SoundDiscard(ScriptValue*, ScriptValue* args)
{
    CSound* sound = NewAudioFlag ? nullptr : ArgSound(args);
    if (sound != nullptr) ReleaseHardware(sound);
}

// A sound that still holds its entry gives it back first, so restoring
// twice leaves one entry, not an orphan.
void F_SoundRestore(ScriptValue*, ScriptValue* args)
{
    CSound* sound = NewAudioFlag ? nullptr : ArgSound(args);
    if (sound == nullptr) return;
    ReleaseHardware(sound);
    sound->Prepare();
}

void F_SoundAdd(ScriptValue* result, ScriptValue* args)
{
    if (NewAudioFlag) return;
    Resource_SetReal(result, Sound_Add(ZQGetString(args, 0), ZQGetInt32(args, 1), ZQGetBool(args, 2)));
}

void F_SoundReplace(ScriptValue* result, ScriptValue* args)
{
    if (NewAudioFlag) return;
    const int32_t index = ZQGetInt32(args, 0);
    const bool replaced = Sound_Exists(index) &&
                          Sound_Replace(index, ZQGetString(args, 1), ZQGetInt32(args, 2), ZQGetBool(args, 3));
    Resource_SetReal(result, replaced ? 1 : 0);
}

void F_SoundDelete(ScriptValue* result, ScriptValue* args)
{
    if (NewAudioFlag) return;
    const int32_t index = ZQGetInt32(args, 0);
    const bool deleted = Sound_Exists(index) && Sound_Delete(index);
    if (!deleted) Error_ShowRuntime("Trying to delete non-existing sound.", false);
    Resource_SetReal(result, deleted ? 1 : 0);
}

const SBuiltinRow kSoundBuiltins[] = {
    RESOURCE_ROW("sound_name", F_SoundName, 1),
    RESOURCE_ROW("sound_exists", F_SoundExists, 1),
    RESOURCE_ROW("sound_get_name", F_SoundName, 1),
    RESOURCE_ROW("sound_get_kind", F_SoundGetKind, 1),
    RESOURCE_ROW("sound_get_preload", F_SoundGetPreload, 1),
    RESOURCE_ROW("sound_discard", F_SoundDiscard, 1),
    RESOURCE_ROW("sound_restore", F_SoundRestore, 1),
    RESOURCE_ROW("sound_add", F_SoundAdd, 3),
    RESOURCE_ROW("sound_replace", F_SoundReplace, 4),
    RESOURCE_ROW("sound_delete", F_SoundDelete, 1),
    RESOURCE_ROW("audio_delete", F_SoundDelete, 1),
};

}  // namespace

void Resource_RegisterSoundFunctions()
{
    Code_Function_AddRows(kSoundBuiltins);
}
