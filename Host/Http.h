// HTTP transfers over libcurl's multi interface, run on one worker thread of
// their own. The main thread starts requests and drains what became of
// them with Http_Poll; nothing here calls back on the worker thread.
//
// Every transfer verifies TLS peers (certificate chain and host name),
// follows at most kHttpMaxRedirects redirects, speaks http and https only
// (redirects included), and asks for no cached answer. Redirects are
// followed here, not by libcurl: one from https to http is refused, and one
// to another origin (scheme, host or port) goes without the caller's
// header fields. The body is kept in memory, or written to a file as it
// arrives, up to the body limit: a response that announces a longer body
// fails before any of it is read, and one that grows past the limit fails
// when it does. Interim answers ("100 Continue") count for nothing.
//
// A transfer that cannot connect in time, that moves fewer bytes than the
// low-speed floor for the low-speed time, or that is not done by its
// deadline fails as timed out; at most a few transfers run at once, the
// others wait their turn (SHttpLimits).
//
// Each started request ends in exactly one Finished or Failed event, unless
// it is cancelled first: from Http_Cancel on, nothing more is delivered for
// it. A transfer's events keep their order. Its first Progress event goes
// out as soon as bytes arrive, later ones at most every 10 ms, and Progress
// events of one transfer that wait together are merged into one; the
// ending event comes right after the last bytes' Progress event.
//
// Start, Cancel, Poll and Shutdown belong to the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The largest body a transfer keeps unless told otherwise.
constexpr uint64_t kHttpDefaultBodyLimit = uint64_t(256) << 20;
constexpr int32_t kHttpMaxRedirects = 10;

// Time-outs and the transfers that run at once.
constexpr int32_t kHttpConnectTimeoutMs = 30000;
constexpr int32_t kHttpLowSpeedBytes = 16;
constexpr int32_t kHttpLowSpeedSeconds = 60;
constexpr int32_t kHttpDeadlineMs = 15 * 60 * 1000;
constexpr int32_t kHttpMaxRunning = 8;
// Room set aside for a body before its bytes arrive; past it the room
// grows with what arrived, never past the announced length.
constexpr uint64_t kHttpFirstBlock = 64 * 1024;

struct SHttpLimits {
    int32_t connectMs = kHttpConnectTimeoutMs;
    // Fewer than lowSpeedBytes a second for lowSpeedSeconds fails.
    int32_t lowSpeedBytes = kHttpLowSpeedBytes;
    int32_t lowSpeedSeconds = kHttpLowSpeedSeconds;
    // From the start of the first hop to the end of the last.
    int32_t deadlineMs = kHttpDeadlineMs;
    int32_t maxRunning = kHttpMaxRunning;
};

typedef std::vector<std::pair<std::string, std::string>> THttpHeaders;

struct SHttpRequest {
    std::string url;
    // An HTTP token ("GET", "POST", "DELETE", ...).
    std::string method = "GET";
    // Sent as given, after the transfer's own "Cache-Control: no-cache".
    THttpHeaders headers;
    std::string body;
    bool hasBody = false;
    // Handed back in every event; the caller's name for the request.
    int32_t tag = 0;
    // Progress events while the body arrives.
    bool reportProgress = false;
    // When not empty, the body goes to this file (made or emptied when the
    // transfer starts, so a failed transfer never leaves an older body
    // there) instead of the event.
    std::string destination;
};

enum class EHttpEvent : int32_t { Progress, Finished, Failed };

struct SHttpEvent {
    EHttpEvent kind = EHttpEvent::Failed;
    uint64_t handle = 0;
    int32_t tag = 0;
    // The final response's status; 0 when no response arrived.
    int32_t status = 0;
    // The final response's header fields in the order they came.
    THttpHeaders headers;
    std::string finalUrl;
    // Finished: the body (empty when it went to a file). Failed: empty.
    std::string body;
    // Progress: bytes that arrived since the previous Progress event.
    // Finished: the body's length.
    int64_t bytes = 0;
    // The final response's announced length; -1 when it announced none.
    int64_t contentLength = -1;
    // Why the transfer failed, or, for a Finished event, what went wrong
    // after the response arrived (a body cut short); empty when nothing did.
    std::string error;
};

// A header field that may be sent: a token for its name (no blanks or
// separators) and a value without CR, LF or NUL.
bool Http_ValidHeader(const std::string& name, const std::string& value);

// What the header callback knows of the answer being read.
struct SHttpAnswer {
    // From its status line; 0 before one, or when it holds no number.
    int32_t status = 0;
    // Its header fields in the order they came.
    THttpHeaders headers;
    // Its "Content-Length"; -1 when none, or not a plain non-negative
    // number.
    int64_t announced = -1;
};

// What one raw response-header line (as the server sent it, line end
// included) was: a status line, which starts a new answer (after a
// redirect or an interim answer) and forgets the earlier one; the blank
// line that ends the header; or a field, appended to the answer's fields
// trimmed of blanks (a line starting with a blank continues the field
// before it; a line without ":", or holding a carriage return or a zero
// byte inside it, is passed over).
enum class EHttpHeaderLine : int32_t { Status, End, Field };
EHttpHeaderLine Http_TakeHeaderLine(const char* data, size_t bytes, SHttpAnswer* answer);

// What an answer whose header is complete means for the transfer.
// Interim: a 1xx answer; the real one follows, nothing of it counts.
// Redirect: 301, 302, 303, 307 or 308 with a Location that is not blank;
// its body is never read. Final: anything else; its body (unless the
// request was HEAD or the status has none) is held to the limit, and a
// longer announced one refuses the transfer.
enum class EHttpAnswerKind : int32_t { Interim, Redirect, Final };
struct SHttpVerdict {
    EHttpAnswerKind kind = EHttpAnswerKind::Final;
    // Redirect: the Location field, trimmed.
    std::string location;
    // Final: why the body will not be taken; empty when it will.
    std::string refusal;
    // Final: room to set aside for the body before any of it arrives:
    // min(announced, limit, kHttpFirstBlock), 0 when nothing is announced.
    uint64_t reserve = 0;
};
SHttpVerdict Http_JudgeAnswer(const SHttpAnswer& answer, bool headRequest, uint64_t limit);

// Where a redirect leads: the Location resolved against the URL it came
// from, and what the next request keeps. A refusal (too many hops, a
// scheme other than http or https, https to http, a Location that is no
// URL) leaves the rest unset.
struct SHttpHop {
    std::string url;
    std::string method;
    bool keepBody = false;
    // False for another origin: the caller's header fields stay behind.
    bool keepHeaders = false;
    std::string refusal;
};
SHttpHop Http_JudgeRedirect(const std::string& from, const std::string& method, int32_t status,
                            const std::string& location, int32_t hopsSoFar);

typedef void (*THttpEventHandler)(const SHttpEvent& event, void* context);

// Starts a request and answers its handle (never 0). A request that cannot
// be made (a URL that is not http or https, a method that is not a token, a
// header holding a line break, no worker thread) still gets a handle and
// ends in a Failed event that says why.
uint64_t Http_Start(const SHttpRequest& request);

// Drops the transfer: no event of it is delivered after this returns. An
// unknown or finished handle is passed over.
void Http_Cancel(uint64_t handle);

// Hands every waiting event to the handler, oldest first; answers how many.
// The handler may start and cancel requests.
int32_t Http_Poll(THttpEventHandler handler, void* context);

// Waits up to the given milliseconds until an event is waiting; true when
// one is.
bool Http_WaitForEvents(int32_t milliseconds);

// The body limit for transfers started from now on (0 restores the
// default).
void Http_SetBodyLimit(uint64_t bytes);
uint64_t Http_BodyLimit();

// Transfers started and not yet ended or cancelled.
int32_t Http_ActiveCount();

// Time-outs and the running cap for transfers that start from now on (a
// waiting one takes the cap as it is when its turn comes); null restores
// the defaults.
void Http_SetLimits(const SHttpLimits* limits);
SHttpLimits Http_Limits();
// Transfers the worker is running now (not the waiting ones).
int32_t Http_RunningCount();

// Stops the worker and drops every transfer and waiting event; the next
// Http_Start begins again.
void Http_Shutdown();
