/*
 * Backs the cloud-file built-ins and runs the workshop publish, which spans several frames. A
 * built-in fetches the storage interface, reads its arguments and writes a real or text result at
 * once. A publish starts one file share, or two with a preview, and returns; the share results
 * count down shared static state, the last one makes the publish call, and that call's result
 * frees the module for the next publish. Steam_RemoteStorage_Init must run first, because the
 * publish result is bound to the object it makes.
 */
#include "Steam/Steam_RemoteStorage.h"

#include <cstdio>
#include <cstring>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Steam/Steam_Builtins.h"
#include "Steam/Steam_Callbacks.h"

namespace {

// Every platform, for SetSyncPlatforms.
constexpr int32_t kSyncAllPlatforms = -1;

// ======================================================= publish state

// A publish's four texts: the built-in's arguments, and the copies the
// module keeps (owned) until the shares are done.
template <typename Text>
struct SPublishTextsOf {
    Text file;
    // An empty text means no preview: it is neither checked for existence nor shared.
    Text preview;
    Text title;
    Text description;
};
using SPublishArguments = SPublishTextsOf<const char*>;
using SPublishTexts = SPublishTextsOf<char*>;

// Set once the shares have started; cleared by a failed share after the last one ends, by a
// publish call that does not start, or by the publish result. While it is set, PublishRefused
// turns further publishes away.
bool s_publishInProgress = false;
// Shares of the current publish whose results are still to come: 2 with a preview, 1 without.
int32_t s_pendingShares = 0;
// Remembers a failure of either share until the last one ends, so that a good second share cannot
// hide a bad first one.
bool s_shareFailed = false;
// The texts stay allocated after a publish ends; the next publish or Steam_RemoteStorage_Shutdown
// frees them.
SPublishTexts s_kept{};
// Counts publishes: the shares of an abandoned publish are passed over.
int32_t s_publishGeneration = 0;

// Leaves all four pointers null, so a repeated call cannot free a text twice. It also runs when
// nothing is kept, and then hands nulls to MemoryManager_Free.
void FreeKeptTexts()
{
    for (char* text : {s_kept.file, s_kept.preview, s_kept.title, s_kept.description}) MemoryManager_Free(text);
    s_kept = SPublishTexts{};
}

// Holds the single publish binding. One is enough, because s_publishInProgress keeps a second
// publish from starting before the first has ended.
struct RemoteStorageCallbacks : CSteamAllocated {
    void OnPublishFileResult(RemoteStoragePublishFileResult_t* result, bool ioFailure)
    {
        if (!ioFailure && result->result == kSteamResultOK)
            DebugConsole->Output("workshop publish success\n");
        else
            DebugConsole->Output("Error publishing to workshop - error code %d\n", result->result);
        // Success and failure both end the publish here, so game code may try again after an
        // error.
        s_publishInProgress = false;
    }

    CCallResult<RemoteStorageCallbacks, RemoteStoragePublishFileResult_t> publish;
};

// Null before Steam_RemoteStorage_Init and after Steam_RemoteStorage_Shutdown; PublishKeptFile
// tests it before binding a call.
RemoteStorageCallbacks* s_callbacks = nullptr;

// The shares are done and none failed: the publish itself. A publish call
// that did not start ends the publish at once.
void PublishKeptFile()
{
    ISteamRemoteStorage* storage = Steam_GetRemoteStorage();
    ISteamUtils* utils = Steam_GetUtils();
    // Stays 0, the handle of a call that did not start, when an interface is missing, so both
    // cases share the error path below.
    SteamAPICall_t call = 0;
    if (storage != nullptr && utils != nullptr)
        call = storage->PublishWorkshopFile(s_kept.file, s_kept.preview, utils->GetAppID(), s_kept.title,
                                            s_kept.description, 0, nullptr, 0);
    if (call != 0 && s_callbacks != nullptr) {
        s_callbacks->publish.Set(call, s_callbacks, &RemoteStorageCallbacks::OnPublishFileResult);
        // The publish stays in progress from here until OnPublishFileResult clears the flag.
        return;
    }
    DebugConsole->Output("Error publishing to workshop - the publish did not start\n");
    s_publishInProgress = false;
}

// Runs once for each share that ends. The outcome is logged even for an abandoned publish, but
// only a share of the current one may touch the counters.
void RemoteStorage_OnPublishShareResult(const RemoteStorageFileShareResult_t* result, bool ioFailure,
                                        int32_t generation)
{
    const bool success = !ioFailure && result->result == kSteamResultOK;
    if (success)
        DebugConsole->Output("File share success\n");
    else if (ioFailure)
        DebugConsole->Output("File share failed: IO Failure\n");
    else
        DebugConsole->Output("File share failed with error: %d\n", result->result);
    // Example: a publish runs as generation 1 and its second share does not start, which moves the
    // counter to 2. The first share later reports with 1 and stops here, so it cannot count
    // against a newer publish.
    if (generation != s_publishGeneration || !s_publishInProgress) return;
    if (!success) s_shareFailed = true;
    // With two shares the first result finds 2, leaves 1 and returns; the second finds 1, leaves 0
    // and goes on to decide the publish.
    if (s_pendingShares-- > 1) return;
    if (s_shareFailed)
        s_publishInProgress = false;
    else
        PublishKeptFile();
}

// One share of a publish, allocated on the heap because its result comes in a later frame. After a
// successful Start it deletes itself in OnShareResult; when Start fails, StartPublishShare still
// owns it and deletes it.
class CPublishShareHandler : public CSteamCallHandler {
public:
    explicit CPublishShareHandler(int32_t publish) : generation(publish) {}

    bool Start(const char* name)
    {
        ISteamRemoteStorage* storage = Steam_GetRemoteStorage();
        // A missing interface is bound as call 0, the same as a share that did not start, so
        // IsActive answers for both.
        binding.Set(storage != nullptr ? storage->FileShare(name) : 0, this, &CPublishShareHandler::OnShareResult);
        return binding.IsActive();
    }

    void OnShareResult(RemoteStorageFileShareResult_t* result, bool ioFailure)
    {
        RemoteStorage_OnPublishShareResult(result, ioFailure, generation);
        // Must come last: the generation member and the binding go with the object.
        delete this;
    }

private:
    // The value of s_publishGeneration when the share was started, compared with the current one
    // when the result arrives.
    int32_t generation;
    CCallResult<CPublishShareHandler, RemoteStorageFileShareResult_t> binding;
};

// False when the share did not start.
bool StartPublishShare(const char* name)
{
    auto* handler = new CPublishShareHandler(s_publishGeneration);
    if (handler == nullptr) return false;
    if (handler->Start(name)) return true;
    delete handler;
    return false;
}

// A share's result only logs: no event reaches game code.
class CFileShareResultHandler : public CSteamCallHandler {
public:
    void Bind(SteamAPICall_t call) { binding.Set(call, this, &CFileShareResultHandler::OnShareResult); }

    // The handler's only result, after which it deletes itself; nothing else keeps a pointer to
    // it.
    void OnShareResult(RemoteStorageFileShareResult_t* result, bool ioFailure)
    {
        if (ioFailure)
            DebugConsole->Output("File share failed : IO Failure\n");
        else if (result->result == kSteamResultOK)
            DebugConsole->Output("File share success\n");
        else
            DebugConsole->Output("File share failed with error: %d\n", result->result);
        delete this;
    }

private:
    CCallResult<CFileShareResultHandler, RemoteStorageFileShareResult_t> binding;
};

// ============================================================ helpers

ISteamRemoteStorage* StorageFor(ScriptValue* result)
{
    // Set before the readiness test, so a built-in that returns early on null has already answered
    // -1.
    Steam_SetReal(result, -1.0);
    return Steam_Ready(Steam_GetRemoteStorage);
}

// The write every file write ends in: the old copy forgotten, the bytes
// written, and synchronised to every platform.
bool WriteCloudFile(ISteamRemoteStorage* storage, const char* name, const void* bytes, int32_t size)
{
    // The sync platforms are set only after a successful write, once the new file exists under the
    // name.
    storage->FileForget(name);
    if (!storage->FileWrite(name, bytes, size)) return false;
    storage->SetSyncPlatforms(name, kSyncAllPlatforms);
    return true;
}

// The whole local file as a memory-manager block of size + 1 bytes, the
// last one zero; null after its line when it cannot be read.
char* ReadLocalFile(const char* path, int32_t* size)
{
    // Binary mode keeps the bytes unchanged and makes the length from ftell match what fread
    // delivers.
    FILE* file = fopen(path, "rb");
    if (file == nullptr) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return nullptr;
    }
    char* block = nullptr;
    // A failed seek gives -1, which skips the allocation and ends in the common error line. The
    // upper limit keeps the length within int32_t: 2147483646 bytes is the largest accepted. An
    // empty file is valid and gives a one-byte block with size 0.
    long length = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    if (length >= 0 && length < INT32_MAX && fseek(file, 0, SEEK_SET) == 0)
        block = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, true));
    // A short read counts as a failure, so a partly filled block never reaches the cloud.
    if (block != nullptr && fread(block, 1, size_t(length), file) != size_t(length)) {
        MemoryManager_Free(block);
        block = nullptr;
    }
    fclose(file);
    if (block == nullptr) DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    *size = int32_t(length);
    return block;
}

// Sends the file's full length, zero bytes included, unlike F_SteamFileWrite, which is limited to
// the text before the first zero. The extra zero that ReadLocalFile adds is not part of the size
// written.
bool Steam_FileWriteFile(ISteamRemoteStorage* storage, const char* cloudName, const char* localName)
{
    char path[kLoadSavePathCapacity];
    if (!Steam_FindLocalFile(localName, path)) {
        DebugConsole->Output("Failed to find local file %s\n", localName);
        return false;
    }
    int32_t size = 0;
    char* block = ReadLocalFile(path, &size);
    if (block == nullptr) return false;
    const bool written = WriteCloudFile(storage, cloudName, block, size);
    MemoryManager_Free(block);
    return written;
}

// The file's text (ending at its first zero byte) as a memory-manager
// block; null for a missing, empty or short-read file.
char* Steam_FileRead(ISteamRemoteStorage* storage, const char* name)
{
    if (!storage->FileExists(name)) {
        DebugConsole->Output("File read failed: file does not exist\n");
        return nullptr;
    }
    const int32_t size = storage->GetFileSize(name);
    if (size <= 0) return nullptr;
    // One byte more than the file, for the terminator: a 5-byte file gets 6 bytes and block[5]
    // becomes 0. The caller frees the block.
    auto* block = static_cast<char*>(MemoryManager_Alloc(uint64_t(size) + 1, __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    if (storage->FileRead(name, block, size) != size) {
        MemoryManager_Free(block);
        return nullptr;
    }
    block[size] = 0;
    return block;
}

// The return value does not tell how the upload ended; that arrives later and goes to the log
// through CFileShareResultHandler.
bool Steam_FileShare(ISteamRemoteStorage* storage, ISteamUser* user, const char* name)
{
    if (!user->BLoggedOn()) {
        DebugConsole->Output("File share failed: must be logged on\n");
        return false;
    }
    if (!storage->FileExists(name)) {
        DebugConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return false;
    }
    DebugConsole->Output("Uploading %s to cloud...\n", name);
    const SteamAPICall_t call = storage->FileShare(name);
    if (call == 0) return true;
    if (auto* handler = new CFileShareResultHandler()) handler->Bind(call);
    return true;
}

// Refusals before anything starts: a publish under way, a file not yet in
// the cloud, a user not logged on.
bool PublishRefused(ISteamRemoteStorage* storage, ISteamUser* user, const char* file, const char* preview)
{
    if (s_publishInProgress) {
        DebugConsole->Output("Workshop publish already in progress...\n");
        return true;
    }
    // Only the first missing name is reported: when both are absent the line names the file, and
    // the preview shows up on the next try.
    const char* missing = !storage->FileExists(file)                         ? file
                          : preview[0] != 0 && !storage->FileExists(preview) ? preview
                                                                             : nullptr;
    if (missing != nullptr) {
        DebugConsole->Output("Write file \"%s\" to remote storage first\n", missing);
        return true;
    }
    if (!user->BLoggedOn()) {
        DebugConsole->Output("Workshop publish error - user must be logged on\n");
        return true;
    }
    return false;
}

// The shares start first; a share that does not start ends the publish at
// once (the shares already started are passed over when they end).
bool Steam_PublishWorkshopFile(ISteamRemoteStorage* storage, ISteamUser* user, const SPublishArguments& texts)
{
    if (PublishRefused(storage, user, texts.file, texts.preview)) return false;
    DebugConsole->Output("workshop publish - uploading to cloud...\n");
    // Must advance before the shares start, because each handler copies the number when it is
    // made.
    ++s_publishGeneration;
    const bool withPreview = texts.preview[0] != 0;
    if (!StartPublishShare(texts.file) || (withPreview && !StartPublishShare(texts.preview))) {
        DebugConsole->Output("Workshop publish failed: a file share did not start\n");
        // Disowns a first share that may already be running. The in-progress flag is still false
        // here, so a new publish can start at once.
        ++s_publishGeneration;
        return false;
    }
    // Setting the counters after the starts is in time, because share results are delivered by the
    // per-frame callback pump and not inside FileShare.
    s_pendingShares = withPreview ? 2 : 1;
    s_publishInProgress = true;
    s_shareFailed = false;
    FreeKeptTexts();
    // Copies are needed because PublishKeptFile runs in a later frame, when the built-in's
    // argument texts may be gone.
    s_kept = SPublishTexts{String_Duplicate(texts.file), String_Duplicate(texts.preview), String_Duplicate(texts.title),
                           String_Duplicate(texts.description)};
    return true;
}

}  // namespace

void Steam_RemoteStorage_Init()
{
    // Overwrites the pointer without a delete, so a second start must follow
    // Steam_RemoteStorage_Shutdown.
    s_callbacks = new RemoteStorageCallbacks();
    s_publishInProgress = false;
    s_pendingShares = 0;
}

void Steam_RemoteStorage_Shutdown()
{
    delete s_callbacks;
    s_callbacks = nullptr;
    FreeKeptTexts();
    s_publishInProgress = false;
    s_pendingShares = 0;
    // A share still open across the shutdown then carries an old number and is ignored, even after
    // a restart and a new publish.
    ++s_publishGeneration;
}

// ============================================================ built-ins

void F_SteamIsCloudEnabledForApp(ScriptValue* result, ScriptValue*)
{
    if (ISteamRemoteStorage* storage = StorageFor(result))
        Steam_SetReal(result, storage->IsCloudEnabledForApp() ? 1.0 : 0.0);
}

void F_SteamIsCloudEnabledForAccount(ScriptValue* result, ScriptValue*)
{
    if (ISteamRemoteStorage* storage = StorageFor(result))
        Steam_SetReal(result, storage->IsCloudEnabledForAccount() ? 1.0 : 0.0);
}

void F_SteamFilePersisted(ScriptValue* result, ScriptValue* args)
{
    if (ISteamRemoteStorage* storage = StorageFor(result))
        Steam_SetReal(result, storage->FilePersisted(Steam_TextArgument(args, 0)) ? 1.0 : 0.0);
}

// A quota the library cannot tell stays -1.
void F_SteamGetQuotaTotal(ScriptValue* result, ScriptValue*)
{
    uint64_t total = 0, available = 0;
    ISteamRemoteStorage* storage = StorageFor(result);
    // The conversion to a real is exact up to 2 to the power 53 bytes.
    if (storage != nullptr && storage->GetQuota(&total, &available)) Steam_SetReal(result, double(total));
}

void F_SteamGetQuotaFree(ScriptValue* result, ScriptValue*)
{
    uint64_t total = 0, available = 0;
    ISteamRemoteStorage* storage = StorageFor(result);
    if (storage != nullptr && storage->GetQuota(&total, &available)) Steam_SetReal(result, double(available));
}

// A size below 0 or past the text would hand the library bytes that are
// not there: such a write answers 0.
void F_SteamFileWrite(ScriptValue* result, ScriptValue* args)
{
    ISteamRemoteStorage* storage = StorageFor(result);
    if (storage == nullptr) return;
    const char* name = Steam_TextArgument(args, 0);
    const char* text = Steam_TextArgument(args, 1);
    const int32_t size = ZQGetInt32(args, 2);
    // Tested after the last argument is read and before one is used; rejected arguments leave the
    // answer at -1.
    if (ZQArgumentsRejected()) return;
    // With the text "hello", size 3 writes "hel" and 5 writes it all, while 6 or -1 is refused.
    // The refusal comes before WriteCloudFile, so the existing cloud copy is not forgotten.
    const bool fits = size >= 0 && size_t(size) <= strlen(text);
    Steam_SetReal(result, fits && WriteCloudFile(storage, name, text, size) ? 1.0 : 0.0);
}

void F_SteamFileWriteFile(ScriptValue* result, ScriptValue* args)
{
    ISteamRemoteStorage* storage = StorageFor(result);
    if (storage == nullptr) return;
    const char* cloudName = Steam_TextArgument(args, 0);
    const char* localName = Steam_TextArgument(args, 1);
    if (!ZQArgumentsRejected()) Steam_SetReal(result, Steam_FileWriteFile(storage, cloudName, localName) ? 1.0 : 0.0);
}

void F_SteamFileRead(ScriptValue* result, ScriptValue* args)
{
    // The text answer for every early exit, in place of the -1 that StorageFor would set.
    Steam_SetText(result, nullptr);
    ISteamRemoteStorage* storage = Steam_Ready(Steam_GetRemoteStorage);
    if (storage == nullptr) return;
    char* text = Steam_FileRead(storage, Steam_TextArgument(args, 0));
    Steam_SetText(result, text);
    // The block from Steam_FileRead belongs to this function, so it is released only after the
    // result has been set from it.
    MemoryManager_Free(text);
}

void F_SteamFileDelete(ScriptValue* result, ScriptValue* args)
{
    if (ISteamRemoteStorage* storage = StorageFor(result))
        Steam_SetReal(result, storage->FileDelete(Steam_TextArgument(args, 0)) ? 1.0 : 0.0);
}

void F_SteamFileExists(ScriptValue* result, ScriptValue* args)
{
    if (ISteamRemoteStorage* storage = StorageFor(result))
        Steam_SetReal(result, storage->FileExists(Steam_TextArgument(args, 0)) ? 1.0 : 0.0);
}

void F_SteamFileSize(ScriptValue* result, ScriptValue* args)
{
    if (ISteamRemoteStorage* storage = StorageFor(result))
        Steam_SetReal(result, storage->GetFileSize(Steam_TextArgument(args, 0)));
}

void F_SteamFileShare(ScriptValue* result, ScriptValue* args)
{
    ISteamRemoteStorage* storage = StorageFor(result);
    ISteamUser* user = Steam_GetUser();
    // Logging on is checked through the user interface, so a missing one leaves -1, while a failed
    // check answers 0.
    if (storage == nullptr || user == nullptr) return;
    Steam_SetReal(result, Steam_FileShare(storage, user, Steam_TextArgument(args, 0)) ? 1.0 : 0.0);
}

void F_SteamPublishWorkshopFile(ScriptValue* result, ScriptValue* args)
{
    ISteamRemoteStorage* storage = StorageFor(result);
    ISteamUser* user = Steam_GetUser();
    if (storage == nullptr || user == nullptr) return;
    const SPublishArguments texts{Steam_TextArgument(args, 0), Steam_TextArgument(args, 1), Steam_TextArgument(args, 2),
                                  Steam_TextArgument(args, 3)};
    // The rejection test must come before the publish, which reads the preview's first character
    // without a null test.
    if (!ZQArgumentsRejected()) Steam_SetReal(result, Steam_PublishWorkshopFile(storage, user, texts) ? 1.0 : 0.0);
}
