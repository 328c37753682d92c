// Response-header lines as a server sends them, split at LF (each line
// keeps its end) and taken one by one as the HTTP client's header callback
// takes them. Every field kept must be free of line ends and zero bytes,
// and an announced
// length is -1 or a non-negative number.
#include <cstdint>
#include <string>

#include "Host/Http.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    THttpHeaders headers;
    int64_t announced = -1;
    const char* text = reinterpret_cast<const char*>(data);
    for (size_t start = 0; start < size;) {
        size_t end = start;
        while (end < size && text[end] != '\n') ++end;
        if (end < size) ++end;
        const EHttpHeaderLine kind = Http_TakeHeaderLine(text + start, end - start, &headers, &announced);
        if (kind == EHttpHeaderLine::Status && !headers.empty()) Fuzz_Fail("a status line kept earlier fields");
        start = end;
    }
    if (announced < -1) Fuzz_Fail("announced length %lld", (long long)announced);
    for (const auto& [name, value] : headers) {
        const std::string forbidden("\r\n\0", 3);
        if (name.find_first_of(forbidden) != std::string::npos || value.find_first_of(forbidden) != std::string::npos)
            Fuzz_Fail("a header field holds a line end or a zero byte");
    }
    return 0;
}
