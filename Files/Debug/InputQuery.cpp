#include "Debug/InputQuery.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "Base/ScriptValue.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/MemoryManager.h"
#include "Platform/Mutex.h"
#include "Platform/PlatformWindow.h"
#include "Support/Support_Data_Structures/DS_Map.h"

DIALOG_REQ_CONTEXT* DialogQueue = nullptr;
int32_t DialogCurrentId = -1;

namespace {

// The yes flag of the latest question answered, read by the blocking form.
bool QuestionAnswer = false;

int32_t Dialog_ProcessAnswer(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);
int32_t Dialog_ProcessMessage(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);
int32_t Dialog_ProcessLogin(HTTP_REQ_CONTEXT* request, void* userData, int32_t* map);

// Indexed by EDialogKind: a text input and a question answer alike.
constexpr THttpProcess kDialogProcess[] = {Dialog_ProcessAnswer, Dialog_ProcessAnswer, Dialog_ProcessMessage,
                                           Dialog_ProcessLogin};

const char* Text(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(int32_t dialogKind, const char* captionText, const char* messageText,
                                       const char* defaultAnswer)
    : HTTP_REQ_CONTEXT(nullptr, 0, kDialogProcess[dialogKind], nullptr, nullptr, false),
      caption(String_Duplicate(captionText)),
      message(String_Duplicate(messageText)),
      defaultText(String_Duplicate(defaultAnswer)),
      kind(dialogKind)
{
}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT()
{
    MemoryManager_Free(caption);
    MemoryManager_Free(message);
    MemoryManager_Free(defaultText);
}

// ============================================================== the queue

namespace {

DIALOG_REQ_CONTEXT* Dialog_Oldest()
{
    DIALOG_REQ_CONTEXT* dialog = DialogQueue;
    while (dialog != nullptr && dialog->nextDialog != nullptr) dialog = dialog->nextDialog;
    return dialog;
}

void Dialog_RemoveFromQueue(const HTTP_REQ_CONTEXT* request)
{
    for (DIALOG_REQ_CONTEXT** link = &DialogQueue; *link != nullptr; link = &(*link)->nextDialog) {
        if (*link != request) continue;
        *link = (*link)->nextDialog;
        return;
    }
}

int32_t Dialog_Queue(int32_t kind, const char* caption, const char* message, const char* defaultText)
{
    Graphics_SuspendForDialog();
    auto* dialog = new DIALOG_REQ_CONTEXT(kind, caption, message, defaultText);
    if (dialog == nullptr) return -1;
    const int32_t id = dialog->id;
    const bool wasEmpty = DialogQueue == nullptr;
    dialog->nextDialog = DialogQueue;
    DialogQueue = dialog;
    if (wasEmpty) InputQuery_ShowNext();
    return id;
}

}  // namespace

int32_t InputQuery_GetStringAsync(const char* caption, const char* message, const char* defaultText)
{
    return Dialog_Queue(kDialogText, caption, message, defaultText);
}

int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* message)
{
    return Dialog_Queue(kDialogQuestion, caption, message, nullptr);
}

int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message)
{
    return Dialog_Queue(kDialogMessage, caption, message, nullptr);
}

// The login keeps the default user name as its default answer and the
// default password as its message.
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password)
{
    return Dialog_Queue(kDialogLogin, nullptr, password, userName);
}

// The panels answer before they return, completing the dialog's request;
// its event comes in the next asynchronous stage, whose process function
// shows the dialog after it.
void InputQuery_ShowNext()
{
    const DIALOG_REQ_CONTEXT* dialog = Dialog_Oldest();
    if (dialog == nullptr) return;
    DialogCurrentId = dialog->id;
    switch (dialog->kind) {
    case kDialogText: Mac_ShowInputPanel(nullptr, Text(dialog->message), Text(dialog->defaultText)); break;
    case kDialogQuestion: Mac_ShowQuestionPanel(Text(dialog->message)); break;
    case kDialogMessage: Platform_ShowMessageAsync(Text(dialog->caption), Text(dialog->message), dialog->id); break;
    case kDialogLogin: Platform_ShowLoginAsync(Text(dialog->defaultText), Text(dialog->message), dialog->id); break;
    }
}

void InputQuery_Reset()
{
    while (DialogQueue != nullptr) {
        DIALOG_REQ_CONTEXT* dialog = DialogQueue;
        DialogQueue = dialog->nextDialog;
        HttpRequest_Unlink(dialog);
        delete dialog;
    }
    DialogCurrentId = -1;
    QuestionAnswer = false;
}

// ============================================================== answers

namespace {

// The request keeps the block: the answer's bytes and their count.
void CompleteWithBlock(int32_t id, int32_t status, uint8_t* block, int32_t length)
{
    MutexScope httpLock(HttpMutex_Get());
    for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
        if (request->id != id) continue;
        MemoryManager_Free(request->buffer);
        request->buffer = block;
        request->capacity = length;
        request->received = length;
        request->httpStatus = status;
        request->status = kHttpStatusComplete;
        return;
    }
    MemoryManager_Free(block);
}

}  // namespace

void InputQuery_CompleteRequest(int32_t id, int32_t status, char* text)
{
    const int32_t length = text != nullptr ? int32_t(strlen(text)) + 1 : 0;
    CompleteWithBlock(id, status, reinterpret_cast<uint8_t*>(text), length);
}

void InputQuery_CompleteRequestBytes(int32_t id, int32_t status, const char* bytes, int32_t length)
{
    if (length < 0) length = 0;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(length) + 1, __FILE__, __LINE__, false));
    if (block == nullptr) return;
    if (length > 0) std::memcpy(block, bytes, size_t(length));
    block[length] = 0;
    CompleteWithBlock(id, status, block, length);
}

void InputQuery_OnTextEntered(const char* text)
{
    if (DialogCurrentId < 0) return;
    text = Text(text);
    InputQuery_CompleteRequest(DialogCurrentId, text[0] != 0 ? 1 : 0, String_Duplicate(text));
    DialogCurrentId = -1;
}

void InputQuery_OnQuestionAnswered(int32_t answer)
{
    QuestionAnswer = answer != 0;
    if (DialogCurrentId < 0) return;
    InputQuery_CompleteRequest(DialogCurrentId, answer != 0 ? 1 : 0, String_Duplicate(answer != 0 ? "1" : "0"));
    DialogCurrentId = -1;
}

// The question panel returns once answered. The dialog on screen is set
// aside meanwhile, so this answer cannot complete it.
bool InputQuery_AskQuestion(const char*, const char* message)
{
    const int32_t onScreen = DialogCurrentId;
    DialogCurrentId = -1;
    QuestionAnswer = false;
    Mac_ShowQuestionPanel(Text(message));
    DialogCurrentId = onScreen;
    return QuestionAnswer;
}

// ==================================================== process functions

namespace {

// The received bytes with a zero after them: the answer text, and for a
// login the password after the first zero.
std::string Dialog_Answer(const HTTP_REQ_CONTEXT* request)
{
    if (request->buffer == nullptr || request->received <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(request->buffer), size_t(request->received));
}

// The dialog has left the request list; it leaves the queue too, and the
// next one goes on screen. The message and login panels answer through
// their own pending id, so the current id may still name this dialog.
int32_t Dialog_Finish(const HTTP_REQ_CONTEXT* request)
{
    Dialog_RemoveFromQueue(request);
    if (DialogCurrentId == request->id) DialogCurrentId = -1;
    InputQuery_ShowNext();
    return kDialogEvent;
}

const char* const kNoText = nullptr;

// "result" is the text up to its first zero byte, "value" that text read
// as a number (a question's "1" or "0").
int32_t Dialog_ProcessAnswer(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const std::string answer = Dialog_Answer(request);
    const char* text = answer.c_str();
    *map = DS_MapCreateFromPairs(4, "id", double(request->id), kNoText, "result", 0.0, text, "value", atof(text),
                                 kNoText, "status", double(request->httpStatus), kNoText);
    return Dialog_Finish(request);
}

int32_t Dialog_ProcessMessage(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    *map = DS_MapCreateFromPairs(2, "id", double(request->id), kNoText, "status", double(request->httpStatus),
                                 kNoText);
    return Dialog_Finish(request);
}

int32_t Dialog_ProcessLogin(HTTP_REQ_CONTEXT* request, void*, int32_t* map)
{
    const std::string answer = Dialog_Answer(request);
    const char* user = answer.c_str();
    const size_t userLength = strlen(user);
    const char* password = userLength < answer.size() ? user + userLength + 1 : "";
    *map = DS_MapCreateFromPairs(4, "id", double(request->id), kNoText, "username", 0.0, user, "password", 0.0,
                                 password, "status", double(request->httpStatus), kNoText);
    return Dialog_Finish(request);
}

}  // namespace
