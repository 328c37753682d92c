// The value deserialiser and the byte-stream readers over the same bytes:
//   - ScriptValue_Deserialise reads values from a buffer holding the input
//     until one is refused; each value read must serialise to a form that
//     reads back to the same form (a fixed point after one round);
//   - a CStream borrowing the input runs a sequence of reads chosen by the
//     input's own bytes (ReadString, ReadStream, ReadCompressedStream, the
//     fixed-width reads, Seek), and every stream a read makes is read to its
//     end the same way;
//   - ConvertFromHex of the input as text must accept exactly the texts of
//     hexadecimal digit pairs and give bytes whose ConvertToHex is the text
//     in upper case.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Buffer/ScriptValue_Serialise.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"
#include "FuzzSupport.h"

namespace {

// The deepest nesting of made streams followed, and the reads one input
// may take over all its streams.
constexpr int32_t kStreamDepth = 4;
constexpr int32_t kStreamSteps = 256;

int32_t s_stepsLeft = 0;

std::vector<uint8_t> Serialised(const ScriptValue& value)
{
    IBuffer buffer(64, BUFFER_GROW, 1);
    if (!ScriptValue_Serialise(&value, &buffer)) Fuzz_Fail("a read value does not serialise");
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

ScriptValue Deserialised(const std::vector<uint8_t>& bytes)
{
    IBuffer buffer(int32_t(bytes.size()), BUFFER_FIXED, 1);
    if (!bytes.empty()) memcpy(buffer.data, bytes.data(), bytes.size());
    ScriptValue value;
    if (!ScriptValue_Deserialise(&value, &buffer)) Fuzz_Fail("a serialised value does not read back");
    if (buffer.position != int32_t(bytes.size())) Fuzz_Fail("a serialised value reads back short");
    return value;
}

void DeserialiseValues(const uint8_t* data, size_t size)
{
    IBuffer buffer(int32_t(size), BUFFER_FIXED, 1);
    if (size > 0) memcpy(buffer.data, data, size);
    for (;;) {
        ScriptValue value;
        if (!ScriptValue_Deserialise(&value, &buffer)) {
            if (value.kind != KIND_UNDEFINED) Fuzz_Fail("a refused value is not left undefined");
            return;
        }
        const std::vector<uint8_t> once = Serialised(value);
        const ScriptValue again = Deserialised(once);
        if (Serialised(again) != once) Fuzz_Fail("a value's serialised form is not read back as it was");
    }
}

void ReadStream(CStream* stream, int32_t depth);

void Follow(CStream* made, int32_t depth)
{
    if (made == nullptr) return;
    if (made->GetPosition() != 0) Fuzz_Fail("a made stream does not start at 0");
    ReadStream(made, depth + 1);
    delete made;
}

void ReadStream(CStream* stream, int32_t depth)
{
    for (; s_stepsLeft > 0 && stream->GetPosition() < stream->GetSize(); --s_stepsLeft) {
        uint8_t choice = 0;
        stream->Read(&choice, 1);
        const int64_t before = stream->GetPosition();
        switch (choice % 8) {
        case 0: {
            char* text = nullptr;
            if (stream->ReadString(&text) && text != nullptr && strlen(text) > size_t(stream->GetSize()))
                Fuzz_Fail("a read text is longer than its stream");
            MemoryManager_Free(text);
            break;
        }
        case 1: MemoryManager_Free(stream->ReadStringPtr()); break;
        case 2:
            if (depth < kStreamDepth) Follow(stream->ReadStream(), depth);
            break;
        case 3:
            if (depth < kStreamDepth) Follow(stream->ReadCompressedStream(), depth);
            break;
        case 4: stream->ReadInteger(); break;
        case 5: stream->ReadInt64(); break;
        case 6: stream->ReadReal(); break;
        default: {
            // A seek anywhere, even outside the stream, then reads from there.
            int8_t offset = 0;
            stream->Read(&offset, 1);
            stream->Seek(offset, choice / 8 % 3);
            stream->ReadBoolean();
            MemoryManager_Free(stream->ReadStringPtr());
            break;
        }
        }
        if (stream->GetPosition() < before && choice % 8 != 7) Fuzz_Fail("a read moved the position back");
    }
}

void ReadStreams(const uint8_t* data, size_t size)
{
    CStream stream;
    stream.SetMemory(const_cast<uint8_t*>(data), int64_t(size));
    stream.SetBorrowed(true);
    s_stepsLeft = kStreamSteps;
    ReadStream(&stream, 0);
}

bool IsHexText(const std::string& text)
{
    if (text.size() % 2 != 0) return false;
    for (char c : text)
        if (!isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void ConvertHex(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    CStream stream(3);
    const bool accepted = stream.ConvertFromHex(text.c_str());
    if (text.empty()) return;
    if (accepted != IsHexText(text)) Fuzz_Fail("ConvertFromHex %s a text it should not", accepted ? "took" : "refused");
    if (!accepted) {
        if (stream.GetSize() != 3) Fuzz_Fail("a refused text changed the stream");
        return;
    }
    stream.Seek(0, 2);
    char* hex = nullptr;
    stream.ConvertToHex(&hex);
    std::string upper = text;
    for (char& c : upper) c = char(toupper(static_cast<unsigned char>(c)));
    if (hex == nullptr || upper != hex) Fuzz_Fail("hexadecimal text does not come back as it went in");
    MemoryManager_Free(hex);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX)) return -1;
    DeserialiseValues(data, size);
    ReadStreams(data, size);
    ConvertHex(data, size);
    return 0;
}
