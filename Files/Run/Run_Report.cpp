/*
 * Gathers machine and game facts into one JSON object and sends it packed in the query of an HTTP
 * GET. Run_SetReportSource has to come first: it stores the two borrowed pointers, s_chunk and
 * Run_ReportSettings, that the later steps read. Run_SendUsageReport checks permission and
 * endpoint before it collects anything, then lets BuildJson run the append helpers in a fixed
 * order, packs their text and adds the check value. Those helpers share a single StringBuffer, and
 * each leaves it ready for the next pair. Blocks from the memory manager are freed here once their
 * text has been used.
 */
#include "Run/Run_Report.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "Async/HttpRequest.h"
#include "Graphics/Graphics_Window.h"
#include "IO/GamePad.h"
#include "Option/Options.h"
#include "Platform/MD5.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Platform/PlatformPaths.h"
#include "Platform/StringBuffer.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Voice.h"
#include "Support/GameImage.h"
#include "Support/IniFile.h"
#include "Support/RunSwitches.h"
#include "Support/TextEncoding.h"

const uint8_t* Run_ReportSettings = nullptr;
bool Run_ReportSent = false;

namespace {

// Offsets inside the general chunk and its report block.
constexpr uint32_t kVersionWordsAt = 0x2C;
// Counted from the start of the report block, unlike kVersionWordsAt, which counts from the start
// of the chunk.
constexpr uint32_t kAllowedAt = 4;
constexpr uint32_t kIdentifierAt = 8;
constexpr int32_t kKeyBytes = 16;
// An MD5 digest has 16 bytes, so a start from 0 to 11 keeps the following byte, at most index 12,
// inside it.
constexpr int32_t kValidateChoices = 12;
constexpr const char* kIniSection = "Mac";

// Null exactly when Run_SetReportSource has left Run_ReportSettings null, which is why AppendGame
// reads it without a test of its own.
const uint8_t* s_chunk = nullptr;

// Copies the bytes because a word inside the chunk need not be aligned for a direct 32-bit read;
// the value is taken in the machine's own byte order.
uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

// 32 lower-case hex digits of 16 bytes.
void HexOf(const uint8_t* bytes, char out[2 * kKeyBytes + 1])
{
    static const char kDigits[] = "0123456789abcdef";
    for (int32_t i = 0; i < kKeyBytes; ++i) {
        // The high half comes first, so the byte 0x3A becomes "3a".
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 15];
    }
    out[2 * kKeyBytes] = '\0';
}

// "\"key\" : \"value\", " with the value as a JSON string: quotes,
// backslashes and control characters escaped, other bytes as they are.
void AppendPair(StringBuffer* json, const char* key, const char* value)
{
    StringBuffer_AppendFormat(json, "\"%s\" : \"", key);
    // A null value is written as an empty string. The bytes are read as unsigned so that those
    // from 0x80 up, as in UTF-8 text, do not turn negative and pass for control characters below.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(value != nullptr ? value : ""); *c != 0; ++c) {
        if (*c == '"' || *c == '\\') {
            StringBuffer_AppendFormat(json, "\\%c", *c);
        } else if (*c < 0x20) {
            StringBuffer_AppendFormat(json, "\\u%04x", *c);
        } else {
            StringBuffer_AppendFormat(json, "%c", *c);
        }
    }
    StringBuffer_AppendFormat(json, "\", ");
}

void AppendHexPair(StringBuffer* json, const char* key, const uint8_t* bytes)
{
    char hex[2 * kKeyBytes + 1];
    HexOf(bytes, hex);
    AppendPair(json, key, hex);
}

// Only the MD5 of the device identifier enters the report, never the identifier itself. Without an
// identifier the digest is that of no input, so the field is still present.
void AppendDeviceId(StringBuffer* json)
{
    char* id = nullptr;
    OS_GetDeviceIdentifier(&id);
    MD5Context md5;
    MD5_Init(&md5);
    if (id != nullptr) MD5_Update(&md5, id, uint32_t(strlen(id)));
    MD5_Final(&md5);
    MemoryManager_Free(id);
    AppendHexPair(json, "mID", md5.digest);
}

void AppendGame(StringBuffer* json)
{
    AppendHexPair(json, "mUS", GeneralInfo.reportKey);
    AppendHexPair(json, "mGM", Run_ReportSettings + kIdentifierAt);
    AppendPair(json, "gN", GeneralInfo.projectName);
    const uint8_t* words = s_chunk + kVersionWordsAt;
    StringBuffer_AppendFormat(json, "\"gV\" : \"%d.%d.%d.%d\", ", int32_t(ReadU32(words)), int32_t(ReadU32(words + 4)),
                              int32_t(ReadU32(words + 12)), int32_t(ReadU32(words + 8)));
}

void AppendSystem(StringBuffer* json)
{
    StringBuffer_AppendFormat(json, "\"osT\" : \"%d\", ", int32_t(Platform_GetOSType()));
    StringBuffer_AppendFormat(json, "\"osV\" : \"0x%08x\", ", uint32_t(Platform_GetOSVersion()));
    AppendPair(json, "osL", Platform_GetLanguage());
    AppendPair(json, "osR", Platform_GetRegion());
    if (char* machine = GetOSSpecificJSON()) {
        // Goes in unescaped as ready-made JSON, so it has to consist of whole pairs and end with
        // its own comma.
        StringBuffer_AppendFormat(json, "%s", machine);
        MemoryManager_Free(machine);
    }
    StringBuffer_AppendFormat(json, "\"win\" : \"%d,%d\", ", int32_t(Display_GetViewWidth()),
                              int32_t(Display_GetViewHeight()));
    StringBuffer_AppendFormat(json, "\"dpi\" : \"%.2f,%.2f\", ", double(Platform_GetDpiX()), double(Platform_GetDpiY()));
    StringBuffer_AppendFormat(json, "\"micN\" : \"%d\", ", AudioDisabled ? 0 : Audio_GetRecorderCount());
    const char* device = AudioDisabled ? nullptr : Audio_GetOutputDeviceName();
    AppendPair(json, "aud", device != nullptr ? device : "unknown");
}

// Slot i of n sets bit n - i of the mask when connected; bit 0 stays clear.
void AppendGamepads(StringBuffer* json)
{
    StringBuffer pads;
    StringBuffer_AppendFormat(&pads, "%s", "");
    const int32_t n = LCGamePad::msGamePadCount;
    uint32_t mask = 0;
    for (int32_t i = 0; i < n; ++i) {
        const LCGamePad* pad = LCGamePad::ms_ppGamePads != nullptr ? LCGamePad::ms_ppGamePads[i] : nullptr;
        const bool connected = pad != nullptr && pad->connected;
        if (connected) StringBuffer_AppendFormat(&pads, "(%d,%d),", pad->ButtonCount(), pad->AxisCount());
        // The shift follows each slot, the last included. With three slots and the first and third
        // connected the mask runs 2, 4, 10, so 0x0000000a is written.
        mask = (mask | (connected ? 1u : 0u)) << 1;
    }
    StringBuffer_AppendFormat(json, "\"gpad\" : \"%d,0x%08x,%s\" ", n, mask, pads.Text());
}

void BuildJson(StringBuffer* json)
{
    StringBuffer_AppendFormat(json, "{");
    AppendDeviceId(json);
    AppendGame(json);
    AppendSystem(json);
    // Has to stay last: its pair is the only one that ends without a comma, as the closing brace
    // requires.
    AppendGamepads(json);
    StringBuffer_AppendFormat(json, "}");
}

// The text deflated at level 9 (zlib's format) and encoded as Base64, as a
// new memory-manager block; null without memory.
char* PackedText(const StringBuffer& json)
{
    // Deflate can lengthen data it cannot compress, but only slightly, so double the length leaves
    // ample room. compress2 then replaces this capacity with the size it really used.
    uLongf packedLength = uLongf(2 * uint64_t(json.length) + 2);
    auto* packed = static_cast<Bytef*>(MemoryManager_Alloc(packedLength, __FILE__, __LINE__, false));
    if (packed == nullptr) return nullptr;
    if (compress2(packed, &packedLength, reinterpret_cast<const Bytef*>(json.Text()), json.length, 9) != Z_OK)
        packedLength = 0;
    // Base64 writes four characters for every three bytes begun, plus the terminator: 100 packed
    // bytes make 34 groups, so 137 bytes are allocated.
    auto* text = static_cast<char*>(MemoryManager_Alloc(4 * ((packedLength + 2) / 3) + 1, __FILE__, __LINE__, false));
    if (text != nullptr) Base64_Encode(packed, int32_t(packedLength), text);
    MemoryManager_Free(packed);
    return text;
}

// Two bytes of MD5(head, data, tail), at a position from 0 to 11 chosen by
// the C library's generator, as four hex digits.
void AppendValidation(StringBuffer* address, const char* data)
{
    const IniFile* ini = Runner_OptionsIni;
    const char* head = ini != nullptr ? ini->ReadString(kIniSection, kReportSaltHeadKey, kReportSaltHeadDefault)
                                      : kReportSaltHeadDefault;
    const char* tail = ini != nullptr ? ini->ReadString(kIniSection, kReportSaltTailKey, kReportSaltTailDefault)
                                      : kReportSaltTailDefault;
    MD5Context md5;
    MD5_Init(&md5);
    MD5_Update(&md5, head, uint32_t(strlen(head)));
    MD5_Update(&md5, data, uint32_t(strlen(data)));
    MD5_Update(&md5, tail, uint32_t(strlen(tail)));
    MD5_Final(&md5);
    const int32_t k = rand() % kValidateChoices;
    StringBuffer_AppendFormat(address, "&validate=%02x%02x", md5.digest[k], md5.digest[k + 1]);
}

// The endpoint named by the options file, without a trailing "/"; empty
// when none is named.
void AppendEndpoint(StringBuffer* address)
{
    const IniFile* ini = Runner_OptionsIni;
    const char* endpoint = ini != nullptr ? ini->ReadString(kIniSection, kReportEndpointKey, "") : "";
    size_t length = strlen(endpoint);
    while (length > 0 && endpoint[length - 1] == '/') --length;
    // The precision cuts off the trailing slashes without changing the options file's string, so
    // the path added later starts with a single "/".
    if (length > 0) StringBuffer_AppendFormat(address, "%.*s", int(length), endpoint);
}

}  // namespace

// If either pointer is null, both are stored as null, which turns the report off. The data is not
// copied, so the image has to stay loaded until the report is sent or the source is reset.
void Run_SetReportSource(const uint8_t* chunk, const uint8_t* block)
{
    s_chunk = block != nullptr ? chunk : nullptr;
    Run_ReportSettings = s_chunk != nullptr ? block : nullptr;
    Run_ReportSent = false;
}

void Run_SendUsageReport()
{
    if (Run_ReportSettings == nullptr || ReadU32(Run_ReportSettings + kAllowedAt) == 0) return;
    StringBuffer address;
    AppendEndpoint(&address);
    if (address.length == 0) return;
    StringBuffer json;
    BuildJson(&json);
    char* data = PackedText(json);
    if (data == nullptr) return;
    StringBuffer_AppendFormat(&address, "/pingback?data=");
    // Base64 text can hold "+", "/" and "=", which have meanings of their own in a query.
    if (char* escaped = URL_Escape(data)) {
        StringBuffer_AppendFormat(&address, "%s", escaped);
        MemoryManager_Free(escaped);
    }
    // Hashes the Base64 text as it was before escaping, so it takes data and not the escaped copy.
    AppendValidation(&address, data);
    LoadSave_HttpGet(address.Text(), nullptr, nullptr, nullptr);
    MemoryManager_Free(data);
}

void Run_ResetReport()
{
    Run_SetReportSource(nullptr, nullptr);
}
