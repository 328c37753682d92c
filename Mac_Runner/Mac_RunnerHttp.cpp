// The delegate's HTTP bridge: engine request records in, HTTP client
// transfers out, and the client's events back into the records.
#include "Mac_Runner/Mac_RunnerHttp.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "Async/HttpRequest.h"
#include "Host/Http.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Platform/Console.h"
#include "Platform/Mutex.h"

namespace {

// Carries each engine HTTP request to the client as a transfer tagged with the record's id, and
// routes the client's events back by that tag. The free functions hand over to Mac_Delegate, whose
// methods fill an SHttpRequest and start it; pollHttp later drains the events through ToDelegate
// into httpEvent, which picks one handler per kind. Each handler first splits off the package
// download, which goes to the panel and downloadEnded. For other tags, progress is written into
// the matching records under the mutex, while results go through LoadSave_HttpRequestCompleted.
const char kUnknownError[] = "unknown error";

std::string Text(const char* text) { return text != nullptr ? text : ""; }

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

void CompleteWithoutTransfer(const char* url, int32_t id)
{
    ErrorConsole->Output("HTTP request %d: there is no application to perform it\n", id);
    // The record sees status 0, no headers and the message as its body; sizeof counts the
    // terminating zero, so 13 bytes are announced, not 14.
    LoadSave_HttpRequestCompleted(reinterpret_cast<const uint8_t*>(kUnknownError), 0, "", id,
                                  int32_t(sizeof kUnknownError - 1), url);
}

// The lines of the header text ("\r\n" between them) that ": " splits into
// exactly two parts, as name and value; a line whose name or value cannot
// be sent is left out with a line on the error console.
THttpHeaders SplitHeaderLines(const std::string& text, int32_t id)
{
    THttpHeaders headers;
    // The last line needs no "\r\n": its end becomes text.size(), and start then lies two past it,
    // which ends the loop.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        const size_t separator = line.find(": ");
        // "Time: 10:30" passes, because a colon without a space does not split. "X: a: b" has two
        // separators and is dropped without a console line, as is a line with none.
        if (separator == std::string::npos || line.find(": ", separator + 2) != std::string::npos) continue;
        std::string name = line.substr(0, separator);
        std::string value = line.substr(separator + 2);
        if (!Http_ValidHeader(name, value)) {
            ErrorConsole->Output("HTTP request %d: the header \"%s\" cannot be sent; left out\n", id, name.c_str());
            continue;
        }
        headers.emplace_back(std::move(name), std::move(value));
    }
    return headers;
}

// Joins with the same ": " and "\r\n" that SplitHeaderLines takes apart, but ends the last line
// with "\r\n" too.
std::string HeaderText(const THttpHeaders& headers)
{
    std::string text;
    for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
    return text;
}

void ToDelegate(const SHttpEvent& event, void* delegate)
{
    // The cast holds only because pollHttp passes its own `this` as the context.
    static_cast<Mac_RunnerAppDelegate*>(delegate)->httpEvent(event);
}

// A record in the middle of its transfer took `bytes` more and learns the
// announced length. No room is set aside here: the client already holds
// the body as it grows, and the record takes it whole at the completion,
// so a length announced (and perhaps never sent) is never reserved twice.
void NoteProgress(HTTP_REQ_CONTEXT* request, const SHttpEvent& event, uint64_t limit)
{
    request->status = kHttpStatusReceiving;
    // The sum is made in 64 bits and then held at INT32_MAX, so a body past 2 GB cannot turn the
    // record's 32-bit count negative.
    const int64_t received = int64_t(request->received) + event.bytes;
    request->received = received > INT32_MAX ? INT32_MAX : int32_t(received);
    if (event.contentLength < 0) return;
    // The negative case has returned above, so the cast to unsigned is exact. Over the limit, only
    // contentLength stays as it was; the received count has already been updated.
    if (uint64_t(event.contentLength) > limit || event.contentLength > INT32_MAX) {
        ErrorConsole->Output("HTTP request %d: an announced length of %lld bytes is over the limit\n", request->id,
                             static_cast<long long>(event.contentLength));
        return;
    }
    request->contentLength = int32_t(event.contentLength);
}

} // namespace

void Mac_HttpGet(const char* url, int32_t id)
{
    if (Mac_Delegate == nullptr) return CompleteWithoutTransfer(url, id);
    Mac_Delegate->httpGet(url, id);
}

void Mac_HttpPost(const char* url, const char* postString, int32_t id)
{
    if (Mac_Delegate == nullptr) return CompleteWithoutTransfer(url, id);
    Mac_Delegate->httpPost(url, postString, id);
}

void Mac_HttpRequest(const char* url, const char* method, const char* headers, const char* body, int32_t id)
{
    if (Mac_Delegate == nullptr) return CompleteWithoutTransfer(url, id);
    Mac_Delegate->httpRequest(url, method, headers, body, id);
}

// ================================================================ requests

void Mac_RunnerAppDelegate::httpGet(const char* url, int32_t id)
{
    SHttpRequest request;
    request.url = Text(url);
    request.tag = id;
    request.reportProgress = true;
    Http_Start(request);
}

void Mac_RunnerAppDelegate::httpPost(const char* url, const char* postString, int32_t id)
{
    SHttpRequest request;
    request.url = Text(url);
    request.method = "POST";
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = Text(postString);
    // Set even when postString is null: the POST then carries an empty body.
    request.hasBody = true;
    request.tag = id;
    Http_Start(request);
}

void Mac_RunnerAppDelegate::httpRequest(const char* url, const char* method, const char* headers, const char* postData,
                                        int32_t id)
{
    SHttpRequest request;
    request.url = Text(url);
    request.method = Text(method);
    request.headers = SplitHeaderLines(Text(headers), id);
    request.body = Text(postData);
    // Text() turns null into an empty string, so this flag is what still tells "no body" from "an
    // empty body".
    request.hasBody = postData != nullptr;
    request.tag = id;
    Http_Start(request);
}

// ================================================================ results

void Mac_RunnerAppDelegate::pollHttp() { Http_Poll(ToDelegate, this); }

void Mac_RunnerAppDelegate::httpEvent(const SHttpEvent& event)
{
    switch (event.kind) {
    case EHttpEvent::Progress: requestDidReceiveBytes(event); break;
    case EHttpEvent::Finished: requestFinished(event); break;
    case EHttpEvent::Failed: requestFailed(event); break;
    }
}

void Mac_RunnerAppDelegate::requestDidReceiveBytes(const SHttpEvent& event)
{
    if (event.tag == kMacDownloadTag) {
        // stepConnect and restartDownload can replace or drop the package's transfer; the handle
        // keeps late events of an old one from adding to the new one's progress.
        if (event.handle == m_currentRequest) m_downloadPanel.addReceived(event.bytes, event.contentLength);
        return;
    }
    const uint64_t limit = Http_BodyLimit();
    MutexScope httpLock(HttpMutex_Get());
    for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
        if (request->active == 0 || request->id != event.tag) continue;
        // A record that has moved on to another status is left alone, since NoteProgress would set
        // it back to receiving. The loop goes on after a match because several records may share
        // the id.
        if (request->status != kHttpStatusPending && request->status != kHttpStatusReceiving) continue;
        NoteProgress(request, event, limit);
    }
}

void Mac_RunnerAppDelegate::requestFinished(const SHttpEvent& event)
{
    if (!event.error.empty()) ErrorConsole->Output("Download Error : %s\n", event.error.c_str());
    if (event.tag == kMacDownloadTag) {
        // A result from a cancelled or replaced transfer must not move the state machine, so it
        // ends here.
        if (event.handle != m_currentRequest) return;
        std::string error = event.error;
        // A complete transfer can still be an error page: a 404 becomes "the host answered with
        // HTTP status 404" and is never expanded. Records of the engine get no such check; their
        // status is passed on as it is.
        if (error.empty() && (event.status < 200 || event.status > 299))
            error = "the host answered with HTTP status " + std::to_string(event.status);
        downloadEnded(error);
        return;
    }
    // The completion takes the length as int32_t. A longer body is turned into a failure event
    // without its body, so requestFailed hands the record "unknown error" and the real reason goes
    // to the console.
    if (event.body.size() > size_t(INT32_MAX)) {
        SHttpEvent failure;
        failure.handle = event.handle;
        failure.tag = event.tag;
        failure.status = event.status;
        failure.finalUrl = event.finalUrl;
        failure.error = "the body is too long to hand over";
        requestFailed(failure);
        return;
    }
    const std::string headers = HeaderText(event.headers);
    // The body and header pointers belong to the event and to a local string, so they hold only
    // for the duration of this call.
    LoadSave_HttpRequestCompleted(Bytes(event.body), event.status, headers.c_str(), event.tag,
                                  int32_t(event.body.size()), event.finalUrl.c_str());
}

void Mac_RunnerAppDelegate::requestFailed(const SHttpEvent& event)
{
    const std::string error = event.error.empty() ? kUnknownError : event.error;
    ErrorConsole->Output("Download Error : %s\n", error.c_str());
    if (event.tag == kMacDownloadTag) {
        if (event.handle == m_currentRequest) downloadEnded(error);
        return;
    }
    // The record gets whatever body did arrive, or "unknown error" when there was none; the error
    // text itself reaches only the console and, for the package, the download panel.
    const std::string body = event.body.empty() ? kUnknownError : event.body;
    LoadSave_HttpRequestCompleted(Bytes(body), event.status, "", event.tag, int32_t(body.size()),
                                  event.finalUrl.c_str());
}
