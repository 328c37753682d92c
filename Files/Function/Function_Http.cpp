#include "Function/Function_Http.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Support/LoadSave.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Mutex.h"

namespace {

constexpr int32_t kHttpEvent = 62;
// A response status from which on the body is the server's complaint, not
// the file asked for.
constexpr int32_t kHttpFirstErrorStatus = 400;
const char* const kNoText = nullptr;

void SetReal(ScriptValue* result, double value) { *result = ScriptValue::FromReal(value); }

const char* Text(const char* text) { return text != nullptr ? text : ""; }

// Compared case-sensitively: "HTTP://" starts nothing.
bool Http_SchemeAllowed(const char* url)
{
    return url != nullptr && (strncmp(url, "http://", 7) == 0 || strncmp(url, "https://", 8) == 0);
}

// An HTTP status of 0 means no response arrived (refused, unreachable,
// refused by the client): the received bytes are then the platform's
// error text, not a body.
int32_t Http_BodyBytes(const HTTP_REQ_CONTEXT* request)
{
    return request->httpStatus > 0 && request->buffer != nullptr ? request->received : 0;
}

// The received bytes as a text ending at the first zero byte.
std::string Http_ReceivedText(const HTTP_REQ_CONTEXT* request)
{
    if (request->buffer == nullptr || request->received <= 0) return std::string();
    const char* bytes = reinterpret_cast<const char*>(request->buffer);
    return std::string(bytes, strnlen(bytes, size_t(request->received)));
}

// The keys every completion map starts with, then "result" and the rest.
int32_t Http_MapFromPairs(const HTTP_REQ_CONTEXT* request, const char* resultText, double resultNumber,
                          double status)
{
    return DS_MapCreateFromPairs(6, "id", double(request->id), kNoText, "url", 0.0, Text(request->url), "result",
                                 resultNumber, resultText, "http_status", double(request->httpStatus), kNoText,
                                 "response_headers", double(request->responseMap), kNoText, "status", status,
                                 kNoText);
}

// =========================================================== completions

int32_t Http_ProcessText(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const std::string text = Http_ReceivedText(request);
    *map = Http_MapFromPairs(request, text.c_str(), 0.0, Http_BodyBytes(request) > 0 ? 0.0 : -1.0);
    return kHttpEvent;
}

// The file is replaced only by a body the server meant as the answer; a
// failure or an error page leaves the file there as it was.
int32_t Http_ProcessFile(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map)
{
    const char* path = static_cast<const char*>(userData);
    const bool answered = request->httpStatus > 0 && request->httpStatus < kHttpFirstErrorStatus;
    const uint8_t* bytes = request->buffer != nullptr ? request->buffer : reinterpret_cast<const uint8_t*>("");
    const bool written = answered && LoadSave_WriteSaveFile(path, bytes, Http_BodyBytes(request));
    *map = Http_MapFromPairs(request, path, 0.0, written ? 0.0 : -1.0);
    return kHttpEvent;
}

// The destination of a buffer result. The request holds a use of the
// buffer, so buffer_delete cannot take it while the transfer runs; the
// slot is checked all the same, a free-all may have emptied it.
struct SHttpBufferTarget {
    IBuffer* buffer;
    int32_t index;
};

IBuffer* Http_TargetBuffer(const SHttpBufferTarget* target)
{
    return Buffer_GetByIndex(target->index) == target->buffer ? target->buffer : nullptr;
}

// The body goes in at the buffer's position, which then stands after it.
int32_t Http_ProcessBuffer(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map)
{
    IBuffer* buffer = Http_TargetBuffer(static_cast<const SHttpBufferTarget*>(userData));
    const int32_t bytes = Http_BodyBytes(request);
    double position = -1.0;
    if (buffer != nullptr) {
        if (bytes > 0) {
            const bool grow = buffer->type == BUFFER_GROW || buffer->size == 0;
            const int32_t end = Buffer_CopyMemoryToHeldBuffer(buffer, request->buffer, bytes, 0, bytes,
                                                              buffer->position, grow, false, false);
            if (end >= 0) buffer->Seek(BUFFER_SEEK_START, end);
        }
        position = buffer->position;
    }
    const double status = bytes > 0 && buffer != nullptr ? 0.0 : -1.0;
    *map = DS_MapCreateFromPairs(8, "id", double(request->id), kNoText, "url", 0.0, Text(request->url), "result",
                                 position, kNoText, "http_status", double(request->httpStatus), kNoText,
                                 "response_headers", double(request->responseMap), kNoText, "contentLength",
                                 double(bytes), kNoText, "sizeDownloaded", double(bytes), kNoText, "status", status,
                                 kNoText);
    return kHttpEvent;
}

void Http_FreeUserData(HTTP_REQ_CONTEXT* request)
{
    MemoryManager_Free(request->userData);
    request->userData = nullptr;
}

void Http_ReleaseBuffer(HTTP_REQ_CONTEXT* request)
{
    IBuffer* buffer = Http_TargetBuffer(static_cast<const SHttpBufferTarget*>(request->userData));
    if (buffer != nullptr && buffer->useCount > 0) buffer->useCount -= 1;
    Http_FreeUserData(request);
}

// ============================================================ arguments

// "key: value" CR LF for each entry of the map whose key and value are
// both texts, in the map's order; empty when the index names no map. A
// text holding CR or LF would smuggle in further header lines, so its
// entry is passed over.
std::string Http_HeaderText(const ScriptValue* args, int32_t argument)
{
    const int64_t index = ZQGetInt64(args, argument);
    std::string headers;
    DS_LockMutex();
    const CDS_Map* map = index >= INT32_MIN && index <= INT32_MAX ? DS_GetMap(int32_t(index)) : nullptr;
    for (const CDS_MapEntry* entry = map != nullptr ? map->FindFirst() : nullptr; entry != nullptr;
         entry = map->FindNext(&entry->key)) {
        const char* key = ScriptValue_GetText(&entry->key);
        const char* value = ScriptValue_GetText(&entry->value);
        if (key == nullptr || value == nullptr || strpbrk(key, "\r\n") != nullptr || strpbrk(value, "\r\n") != nullptr)
            continue;
        headers.append(key).append(": ").append(value).append("\r\n");
    }
    DS_UnlockMutex();
    return headers;
}

// The fourth argument of http_request: a text is the body; a buffer whose
// position is past 0 sends its bytes up to the first zero (never past its
// end); a buffer at 0 sends nothing and receives the answer (*target).
struct SHttpBody {
    std::string text;
    bool hasBody = false;
    IBuffer* target = nullptr;
    int32_t targetIndex = -1;
};

SHttpBody Http_Body(const ScriptValue* args, int32_t argument)
{
    SHttpBody body;
    if (args[argument].Kind() == KIND_STRING) {
        body.text = Text(ScriptValue_GetText(&args[argument]));
        body.hasBody = true;
        return body;
    }
    const int64_t index = ZQGetInt64(args, argument);
    IBuffer* buffer = index >= INT32_MIN && index <= INT32_MAX ? Buffer_GetByIndex(int32_t(index)) : nullptr;
    if (buffer == nullptr) return body;
    if (buffer->position == 0) {
        body.target = buffer;
        body.targetIndex = int32_t(index);
        return body;
    }
    const char* bytes = reinterpret_cast<const char*>(buffer->data);
    body.text.assign(bytes, bytes != nullptr ? strnlen(bytes, size_t(buffer->size)) : 0);
    body.hasBody = true;
    return body;
}

// ============================================================= built-ins

void F_HttpGet(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* url = ZQGetString(args, 0);
    SetReal(result, Http_SchemeAllowed(url) ? LoadSave_HttpGet(url, Http_ProcessText, nullptr, nullptr) : -1);
}

void F_HttpPostString(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* url = ZQGetString(args, 0);
    const char* body = ZQGetString(args, 1);
    SetReal(result, Http_SchemeAllowed(url) ? LoadSave_HttpPost(url, Text(body), Http_ProcessText, nullptr, nullptr)
                                            : -1);
}

// The local name's place in the save area and its folders are settled
// before the transfer starts; a name that maps nowhere starts nothing.
void F_HttpGetFile(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1);
    const char* url = ZQGetString(args, 0);
    const char* name = Text(ZQGetString(args, 1));
    if (!Http_SchemeAllowed(url)) return;
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    if (path[0] == 0) {
        ErrorConsole->Output("http_get_file: \"%s\" names no place in the save area\n", name);
        return;
    }
    File_CreateParentDirectory(path);
    char* stored = String_Duplicate(path);
    if (stored == nullptr) return;
    const int32_t id = LoadSave_HttpGet(url, Http_ProcessFile, Http_FreeUserData, stored);
    if (id < 0) MemoryManager_Free(stored);
    SetReal(result, id);
}

int32_t Http_StartBufferRequest(const char* url, const char* method, const std::string& headers,
                                const SHttpBody& body)
{
    auto* target = static_cast<SHttpBufferTarget*>(
        MemoryManager_Alloc(sizeof(SHttpBufferTarget), __FILE__, __LINE__, true));
    if (target == nullptr) return -1;
    *target = {body.target, body.targetIndex};
    body.target->useCount += 1;
    const int32_t id =
        LoadSave_HttpRequest(url, method, headers.c_str(), nullptr, Http_ProcessBuffer, Http_ReleaseBuffer, target);
    if (id < 0) {
        body.target->useCount -= 1;
        MemoryManager_Free(target);
    }
    return id;
}

void F_HttpRequest(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetReal(result, -1);
    const std::string headers = Http_HeaderText(args, 2);
    const SHttpBody body = Http_Body(args, 3);
    const char* url = ZQGetString(args, 0);
    if (!Http_SchemeAllowed(url)) return;
    const char* method = Text(ZQGetString(args, 1));
    if (body.target != nullptr) {
        SetReal(result, Http_StartBufferRequest(url, method, headers, body));
        return;
    }
    SetReal(result, LoadSave_HttpRequest(url, method, headers.c_str(), body.hasBody ? body.text.c_str() : nullptr,
                                         Http_ProcessText, nullptr, nullptr));
}

struct SHttpBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

constexpr SHttpBuiltin kHttpBuiltins[] = {
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
};
constexpr auto kHttpRows = Code_Function_RowsOf(kHttpBuiltins, false);

}  // namespace

void HTTP_InitFunctions()
{
    Code_Function_AddRows(kHttpRows);
}
