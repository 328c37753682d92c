// Response-header lines as a server sends them, split at LF (each line
// keeps its end) and taken one by one as the HTTP client's header callback
// takes them; at every blank line the answer so far is judged as the
// callback judges it, and a redirect's Location is resolved as the worker
// resolves it. The last byte picks the request (HEAD or not), the body
// limit and the URL the answer came from.
//
// Every field kept must be free of line ends and zero bytes; an announced
// length is -1 or a non-negative number; an interim answer neither
// refuses nor reserves; a redirect carries a Location that is not blank;
// a final answer refuses exactly when it announces more than the limit for
// a body it will read, and never reserves more than the announced length,
// the limit or the first block; a followed redirect never leaves http and
// https, never goes from https to http, and keeps the caller's header
// fields only on its own origin.
#include <algorithm>
#include <cstdint>
#include <string>

#include "Host/Http.h"
#include "FuzzSupport.h"

namespace {

const char* const kFrom[] = {"http://127.0.0.1:8080/a/b?c", "https://example.test/path", "http://[::1]/x",
                             "https://example.test:8443/"};
const uint64_t kLimits[] = {0, 1, 1000, kHttpDefaultBodyLimit};

bool HasForbidden(const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

std::string Scheme(const std::string& url) { return url.substr(0, url.find(':')); }

// scheme://host:port of an absolute URL, worked out apart from the client's
// own parsing: the host lower-cased, the port filled in from the scheme.
std::string Origin(const std::string& url)
{
    const size_t start = url.find("://");
    if (start == std::string::npos) return url;
    std::string scheme = Scheme(url);
    std::string authority = url.substr(start + 3, url.find_first_of("/?#", start + 3) - (start + 3));
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    const size_t colon = authority.rfind(':');
    const bool hasPort = colon != std::string::npos && authority.find(']', colon) == std::string::npos;
    std::string host = hasPort ? authority.substr(0, colon) : authority;
    std::string port = hasPort ? authority.substr(colon + 1) : "";
    if (port.empty()) port = scheme == "https" ? "443" : "80";
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return scheme + "://" + host + ":" + port;
}

void CheckVerdict(const SHttpAnswer& answer, bool head, uint64_t limit, const std::string& from)
{
    const SHttpVerdict verdict = Http_JudgeAnswer(answer, head, limit);
    switch (verdict.kind) {
    case EHttpAnswerKind::Interim:
        if (answer.status < 100 || answer.status > 199) Fuzz_Fail("status %d judged interim", answer.status);
        if (!verdict.refusal.empty() || verdict.reserve != 0) Fuzz_Fail("an interim answer counted");
        return;
    case EHttpAnswerKind::Redirect: {
        if (verdict.location.empty()) Fuzz_Fail("a redirect without a Location");
        if (!verdict.refusal.empty() || verdict.reserve != 0) Fuzz_Fail("a redirect's body counted");
        const SHttpHop hop = Http_JudgeRedirect(from, head ? "HEAD" : "POST", answer.status, verdict.location, 0);
        if (hop.refusal.empty() == hop.url.empty()) Fuzz_Fail("a hop with both or neither of a URL and a refusal");
        if (hop.refusal.empty()) {
            const std::string scheme = Scheme(hop.url);
            if (scheme != "http" && scheme != "https") Fuzz_Fail("a redirect to %s followed", hop.url.c_str());
            if (Scheme(from) == "https" && scheme == "http") Fuzz_Fail("a downgrade to %s followed", hop.url.c_str());
            if (HasForbidden(hop.url)) Fuzz_Fail("a hop URL holds a line end");
            if (hop.keepHeaders && Origin(hop.url) != Origin(from))
                Fuzz_Fail("headers kept on the way from %s to %s", from.c_str(), hop.url.c_str());
        }
        return;
    }
    case EHttpAnswerKind::Final: break;
    }
    const bool body = !head && answer.status != 204 && answer.status != 304;
    const bool over = body && answer.announced >= 0 && uint64_t(answer.announced) > limit;
    if (over == verdict.refusal.empty()) Fuzz_Fail("refusal %d for %lld over %llu", int(!verdict.refusal.empty()),
                                                   (long long)answer.announced, (unsigned long long)limit);
    if (verdict.reserve > kHttpFirstBlock || verdict.reserve > limit ||
        (verdict.reserve > 0 && verdict.reserve > uint64_t(answer.announced)))
        Fuzz_Fail("reserves %llu", (unsigned long long)verdict.reserve);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t pick = data[size - 1];
    const bool head = (pick & 1) != 0;
    const uint64_t limit = kLimits[(pick >> 1) & 3];
    const std::string from = kFrom[(pick >> 3) & 3];
    SHttpAnswer answer;
    const char* text = reinterpret_cast<const char*>(data);
    --size;
    for (size_t start = 0; start < size;) {
        size_t end = start;
        while (end < size && text[end] != '\n') ++end;
        if (end < size) ++end;
        const EHttpHeaderLine kind = Http_TakeHeaderLine(text + start, end - start, &answer);
        if (kind == EHttpHeaderLine::Status && !answer.headers.empty()) Fuzz_Fail("a status line kept earlier fields");
        if (answer.status < 0 || answer.status > 999) Fuzz_Fail("status %d", answer.status);
        if (kind == EHttpHeaderLine::End) CheckVerdict(answer, head, limit, from);
        start = end;
    }
    if (answer.announced < -1) Fuzz_Fail("announced length %lld", (long long)answer.announced);
    for (const auto& [name, value] : answer.headers)
        if (HasForbidden(name) || HasForbidden(value)) Fuzz_Fail("a header field holds a line end or a zero byte");
    return 0;
}
