#include "Function/Services_Cloud.h"

#include <cstring>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Function/Services_Builtins.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"

namespace {

// Not advanced here: the answer is the id of the next request made.
int32_t NextRequestId()
{
    MutexScope lock(HttpMutex_Get());
    return HttpRequestNextId;
}

// Both save built-ins: exactly two arguments, at least one a string (the
// other is read as text).
bool SaveArgumentsPass(ScriptValue* result, int32_t argumentCount, const ScriptValue* args)
{
    *result = ScriptValue::FromReal(0.0);
    if (argumentCount != 2) {
        Error_ShowRuntime("Illegal argument count", false);
        return false;
    }
    if (args[0].Kind() != KIND_STRING && args[1].Kind() != KIND_STRING) {
        Error_ShowRuntime("Illegal argument type", false);
        return false;
    }
    return true;
}

// The file's place: the save area first, then the game's folder; false
// when it is in neither.
bool MapCloudFile(const char* name, char* path)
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

// The whole file as a text (zero after its bytes), a memory-manager block;
// null after the failure line.
char* ReadCloudFile(const char* name)
{
    char path[kLoadSavePathCapacity];
    if (name == nullptr || !MapCloudFile(name, path)) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name != nullptr ? name : "");
        return nullptr;
    }
    int32_t length = 0;
    uint8_t* bytes = _ReadFile(path, &length);
    if (bytes == nullptr) DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return reinterpret_cast<char*>(bytes);
}

}  // namespace

void Platform_CloudSave(const char*, const char*, TCloudCompletion) {}

void Platform_CloudSynchronise(TCloudCompletion) {}

// ============================================================= built-ins

void F_CloudFileSave(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (!SaveArgumentsPass(result, argumentCount, args)) return;
    char* text = ReadCloudFile(ZQGetString(args, 0));
    if (text == nullptr) return;
    const int32_t id = NextRequestId();
    Platform_CloudSave(text, ZQGetString(args, 1), Cloud_OnRequestComplete);
    *result = ScriptValue::FromReal(id);
    MemoryManager_Free(text);
}

void F_CloudStringSave(ScriptValue* result, CInstance*, CInstance*, int32_t argumentCount, ScriptValue* args)
{
    if (!SaveArgumentsPass(result, argumentCount, args)) return;
    const int32_t id = NextRequestId();
    Platform_CloudSave(ZQGetString(args, 0), ZQGetString(args, 1), Cloud_OnRequestComplete);
    *result = ScriptValue::FromReal(id);
}

void F_CloudSynchronise(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue*)
{
    const int32_t id = NextRequestId();
    Platform_CloudSynchronise(Cloud_OnRequestComplete);
    *result = ScriptValue::FromReal(id);
}

// ============================================================ completion

namespace {

// Two zero bytes: what a request whose text cannot be copied reads as.
constexpr char kNoText[2] = {0, 0};

// The received bytes and two zeros, a memory-manager block: the text after
// the first zero byte is then always a text, empty when the data held no
// zero byte. Null without memory.
char* ReceivedText(const HTTP_REQ_CONTEXT* request)
{
    int32_t length = request->buffer != nullptr ? request->received : 0;
    if (length > request->capacity) length = request->capacity;
    if (length < 0) length = 0;
    char* text = static_cast<char*>(MemoryManager_Alloc(uint64_t(length) + 2, __FILE__, __LINE__, true));
    if (text != nullptr && length > 0) memcpy(text, request->buffer, size_t(length));
    return text;
}

}  // namespace

int32_t Cloud_OnRequestComplete(HTTP_REQ_CONTEXT* request, void*, int32_t* mapIndex)
{
    char* text = ReceivedText(request);
    const char* whole = text != nullptr ? text : kNoText;
    const int32_t status = request->httpStatus;
    const char* error = status < 0 ? whole : nullptr;
    const char* description = status == 0 ? whole : nullptr;
    const char* outcome = status > 0 ? whole : status == 0 ? whole + strlen(whole) + 1 : nullptr;
    const char* none = nullptr;
    *mapIndex = DS_MapCreateFromPairs(5, "id", double(request->id), none, "errorString", 0.0, error, "resultString",
                                      0.0, outcome, "status", double(status), none, "description", 0.0, description);
    MemoryManager_Free(text);
    return kCloudEventKind;
}
