// Steam screenshots: the game takes over Steam's screenshot key. Steam
// reports each request instead of capturing the screen; game code polls
// for one, writes a picture file and hands it to Steam's library.
//
// Main thread only.
#pragma once

struct ScriptValue;

// Binds the request callback (flag clear) and hooks the screenshot key.
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();

void F_SteamIsScreenshotRequested(ScriptValue* result, ScriptValue* args);
void F_SteamSendScreenshot(ScriptValue* result, ScriptValue* args);
