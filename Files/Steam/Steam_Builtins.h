// What every steam_* built-in shares: its result setters and the first
// test of the initialised flag. A built-in sets its not-initialised answer
// first, then returns it unchanged when Steam is not running or the
// interface it needs is missing.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Steam/Steam_Main.h"
#include "Support/LoadSave.h"

inline void Steam_SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// A string result; null gives the string with no text.
inline void Steam_SetText(ScriptValue* result, const char* text)
{
    ScriptValue_SetString(result, text);
}

inline void Steam_SetInt64(ScriptValue* result, int64_t value)
{
    *result = ScriptValue::FromInt64(value);
}

// The interface when Steam is initialised, else null.
template <typename T>
T* Steam_Ready(T* (*get)())
{
    return Steam_IsInitialised() ? get() : nullptr;
}

// A text argument as the library takes it: never null.
inline const char* Steam_TextArgument(const ScriptValue* args, int32_t index)
{
    const char* text = ZQGetString(args, index);
    return text != nullptr ? text : "";
}

// A local file's path (kLoadSavePathCapacity bytes): its save-area place
// when the file is there, else its place in the game's folder; false when
// it is in neither.
inline bool Steam_FindLocalFile(const char* name, char* path)
{
    if (LoadSave_SaveFileExists(name)) {
        LoadSave_MapSavePath(path, name);
        return true;
    }
    if (LoadSave_BundleFileExists(name)) {
        LoadSave_MapBundlePath(path, name);
        return true;
    }
    return false;
}
