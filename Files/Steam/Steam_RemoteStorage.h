// Steam cloud files: write a text or a local file under a cloud name, read
// it back, delete, test, size and share it, the quota and whether the
// cloud is enabled, and publishing a cloud file with a preview as a
// workshop item. The module keeps the state of the one publish that may
// run at a time: its file shares, then the publish call.
//
// Main thread only.
#pragma once

struct ScriptValue;

// Makes the publish binding; no publish in progress.
void Steam_RemoteStorage_Init();
// Destroys the binding (unregistering a held call) and the kept texts.
void Steam_RemoteStorage_Shutdown();

void F_SteamIsCloudEnabledForApp(ScriptValue* result, ScriptValue* args);
void F_SteamIsCloudEnabledForAccount(ScriptValue* result, ScriptValue* args);
void F_SteamFilePersisted(ScriptValue* result, ScriptValue* args);
void F_SteamGetQuotaTotal(ScriptValue* result, ScriptValue* args);
void F_SteamGetQuotaFree(ScriptValue* result, ScriptValue* args);
void F_SteamFileWrite(ScriptValue* result, ScriptValue* args);
void F_SteamFileWriteFile(ScriptValue* result, ScriptValue* args);
void F_SteamFileRead(ScriptValue* result, ScriptValue* args);
void F_SteamFileDelete(ScriptValue* result, ScriptValue* args);
void F_SteamFileExists(ScriptValue* result, ScriptValue* args);
void F_SteamFileSize(ScriptValue* result, ScriptValue* args);
void F_SteamFileShare(ScriptValue* result, ScriptValue* args);
void F_SteamPublishWorkshopFile(ScriptValue* result, ScriptValue* args);
