// The asynchronous dialogs: a text input, a yes/no question, a message and
// a login, each queued as a request (Async/HttpRequest.h) that also waits
// in DialogQueue, and answered later as the asynchronous event 63 with the
// answer in the event's map. One dialog is on screen at a time, the oldest
// first; the next is shown only once the previous answer has been taken
// by the asynchronous stage, so answers arrive one a dialog in queue order.
//
// Main thread only; the completions take "HttpMutex" because the request
// list is shared with the HTTP transfers.
#pragma once

#include <cstdint>

#include "Async/HttpRequest.h"

// What a dialog asks for.
enum EDialogKind : int32_t {
    kDialogText = 0,
    kDialogQuestion = 1,
    kDialogMessage = 2,
    kDialogLogin = 3,
};

// The event subtype of every dialog answer.
constexpr int32_t kDialogEvent = 63;

// A dialog request: no URL and no receive buffer while it waits; its
// answer completes it with the dialog status in the HTTP status and the
// answer bytes as its received data.
struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
    // Linked at the head of the request list, pending, with the kind's
    // process function; the texts are copied (null stays null).
    DIALOG_REQ_CONTEXT(int32_t dialogKind, const char* captionText, const char* messageText, const char* defaultAnswer);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* nextDialog = nullptr;
    char* caption = nullptr;      // window title; owned
    char* message = nullptr;      // prompt; a login's default password; owned
    char* defaultText = nullptr;  // a text input's default; a login's default user name; owned
    int32_t kind = kDialogText;
};

// The queue, newest first: the dialog on screen is the last one.
extern DIALOG_REQ_CONTEXT* DialogQueue;
// The id of the dialog on screen that the text and question panels
// answer; -1 when none.
extern int32_t DialogCurrentId;

// Queue a dialog and answer its request id (-1 without memory). The first
// dialog of an empty queue is shown at once.
int32_t InputQuery_GetStringAsync(const char* caption, const char* message, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* message);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message);
int32_t InputQuery_GetLoginAsync(const char* userName, const char* password);

// Puts the oldest queued dialog on screen; nothing for an empty queue.
void InputQuery_ShowNext();

// Completes request `id` (status complete) with the dialog status in its
// HTTP status and the zero-terminated answer text as its received bytes.
// The text is a memory-manager block taken over; freed when no request has
// that id.
void InputQuery_CompleteRequest(int32_t id, int32_t status, char* text);
// The same with an answer of `length` bytes copied (a login answer holds a
// zero byte between the user name and the password).
void InputQuery_CompleteRequestBytes(int32_t id, int32_t status, const char* bytes, int32_t length);
// The text panel's answer to the current dialog: status 1 for a text that
// is not empty, 0 otherwise. Nothing while no dialog is current.
void InputQuery_OnTextEntered(const char* text);
// The question panel's answer to the current dialog: status 1 and "1" for
// yes, 0 and "0" for no. Nothing while no dialog is current. The flag is
// also kept as the answer of InputQuery_AskQuestion.
void InputQuery_OnQuestionAnswered(int32_t answer);
// The blocking question: shows the question panel and answers true for
// yes once it is closed. A dialog on screen keeps its place: this answer
// does not complete it.
bool InputQuery_AskQuestion(const char* caption, const char* message);

// Drops every queued dialog (out of the request list and deleted) and
// forgets the one on screen.
void InputQuery_Reset();
