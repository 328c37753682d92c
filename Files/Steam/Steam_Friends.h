// The overlay, user and app built-ins, and the friends module: the one
// piece of state that needs a callback, whether the overlay is showing.
//
// Main thread only.
#pragma once

#include <cstdint>

struct ScriptValue;

// Creates the overlay callback's holder, flag clear; Steam_Init calls it.
void Steam_Friends_Init();
// Destroys the holder, unregistering its binding.
void Steam_Friends_Shutdown();

// The built-ins, as argument bodies (Code_Args.h ZQBuiltin).
void F_SteamActivateOverlay(ScriptValue* result, ScriptValue* args);
void F_SteamIsOverlayEnabled(ScriptValue* result, ScriptValue* args);
void F_SteamIsOverlayActivated(ScriptValue* result, ScriptValue* args);
void F_SteamGetPersonaName(ScriptValue* result, ScriptValue* args);
void F_SteamInitialised(ScriptValue* result, ScriptValue* args);
void F_SteamIsUserLoggedOn(ScriptValue* result, ScriptValue* args);
void F_SteamGetUserSteamId(ScriptValue* result, ScriptValue* args);
void F_SteamCurrentGameLanguage(ScriptValue* result, ScriptValue* args);
void F_SteamAvailableLanguages(ScriptValue* result, ScriptValue* args);
void F_SteamActivateOverlayBrowser(ScriptValue* result, ScriptValue* args);
void F_SteamActivateOverlayUser(ScriptValue* result, ScriptValue* args);
void F_SteamActivateOverlayStore(ScriptValue* result, ScriptValue* args);
void F_SteamGetUserPersonaName(ScriptValue* result, ScriptValue* args);
void F_SteamGetAppId(ScriptValue* result, ScriptValue* args);
void F_SteamGetUserAccountId(ScriptValue* result, ScriptValue* args);
