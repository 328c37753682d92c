// The secure map built-ins and the device signature they rest on. Nothing
// is kept between calls: the signature, the JSON text and its Base64 are
// made per call and freed before the built-in returns.
#include "Function/Function_DS_Secure.h"

#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Args.h"
#include "Code/Code_Function.h"
#include "Function/Function_Json.h"
#include "IO/LoadSaveFOpen.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Platform/SHA1.h"
#include "Support/LoadSave.h"
#include "Support/TextEncoding.h"

namespace {

constexpr int32_t kSignatureGroups = 10;
constexpr int32_t kSignatureGroupLength = kSecureSignatureLength / kSignatureGroups;
// The text saved for an index that names no map.
constexpr const char* kEmptyMapText = "{ }";

void SetNumber(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

char* NewBlock(int64_t size)
{
    return static_cast<char*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, true));
}

// ============================================================ signature

// The digest of the pieces fed in order; every piece counts its bytes.
struct SPiece {
    const void* bytes;
    size_t length;
};

template <size_t N>
void Digest(SHA1Context* context, const SPiece (&pieces)[N])
{
    SHA1_Reset(context);
    for (const SPiece& piece : pieces) SHA1_Input(context, piece.bytes, int32_t(piece.length));
    SHA1_Result(context);
}

// ============================================================ the text

// A new block holding the secure text of the map (signature, then the
// Base64 of its JSON and that text's zero byte), its length in *length;
// null when memory runs out.
char* MakeSecureText(int32_t map, int64_t* length)
{
    char* json = nullptr;
    JSON_MapToText(map, &json);
    const char* body = json != nullptr ? json : kEmptyMapText;
    const int64_t bodyLength = int64_t(strlen(body)) + 1;
    const int64_t encodedLength = 4 * ((bodyLength + 2) / 3);
    char* signature = DS_SecureSignature();
    char* text = bodyLength <= INT32_MAX ? NewBlock(kSecureSignatureLength + encodedLength + 1) : nullptr;
    if (text != nullptr && signature != nullptr) {
        memcpy(text, signature, kSecureSignatureLength);
        Base64_Encode(reinterpret_cast<const uint8_t*>(body), int32_t(bodyLength), text + kSecureSignatureLength);
        *length = kSecureSignatureLength + encodedLength;
    } else {
        MemoryManager_Free(text);
        text = nullptr;
    }
    MemoryManager_Free(signature);
    MemoryManager_Free(json);
    return text;
}

// The map whose JSON the Base64 body holds, as a new map; -1 when it does
// not decode to JSON.
int32_t ParseBody(const char* body)
{
    const int64_t decodedLength = Base64_DecodedLength(body);
    if (decodedLength >= INT32_MAX) return -1;
    auto* decoded = reinterpret_cast<uint8_t*>(NewBlock(decodedLength + 1));
    if (decoded == nullptr) return -1;
    Base64_Decode(body, int32_t(decodedLength + 1), decoded, true);
    const int32_t map = JSON_TextToMap(reinterpret_cast<const char*>(decoded), -1);
    MemoryManager_Free(decoded);
    return map;
}

// Reads a secure text of `length` bytes through read(destination, count)
// from where its source stands: the signature, checked, then the body. A
// short read leaves zero bytes, which fail the check or end the body. A new
// map's index, or -1.
template <typename Read>
int32_t ReadSecureMap(int64_t length, Read read)
{
    if (length < kSecureSignatureLength || length - kSecureSignatureLength >= INT32_MAX) return -1;
    char signature[kSecureSignatureLength + 1] = {};
    read(signature, kSecureSignatureLength);
    if (!DS_SecureSignatureMatches(signature)) return -1;
    const int64_t bodyLength = length - kSecureSignatureLength;
    char* body = NewBlock(bodyLength + 1);
    if (body == nullptr) return -1;
    read(body, bodyLength);
    const int32_t map = ParseBody(body);
    MemoryManager_Free(body);
    return map;
}

// ============================================================ built-ins

// (map, name): 0 when the file was written whole, -1 when it was not (the
// save folder cannot be written, the name maps nowhere); an old file of the
// name then stays as it was.
void F_DsMapSecureSave(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t map = ZQGetInt32(args, 0);
    const char* name = ZQGetString(args, 1);
    int64_t length = 0;
    char* text = MakeSecureText(map, &length);
    const bool written = text != nullptr && LoadSave_WriteSaveFile(name, text, length);
    MemoryManager_Free(text);
    SetNumber(result, written ? 0.0 : -1.0);
}

// (map, buffer): the secure text written at the buffer's position without a
// terminator; the buffer write's code (0, -1, -2).
void F_DsMapSecureSaveBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const int32_t map = ZQGetInt32(args, 0);
    const int32_t buffer = ZQGetInt32(args, 1);
    int64_t length = 0;
    char* text = MakeSecureText(map, &length);
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    MemoryManager_Free(text);
    SetNumber(result, Buffer_WriteValue(buffer, BUFFER_TEXT, &value));
}

// (name): a new map from the save-area file, or -1.
void F_DsMapSecureLoad(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetNumber(result, -1.0);
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, ZQGetString(args, 0));
    LoadSaveHandle* handle = path[0] != '\0' ? LoadSave_FOpen(path, "rb") : nullptr;
    if (handle == nullptr) return;
    LoadSave_FSeek(handle, 0, BUFFER_SEEK_END);
    const int64_t length = LoadSave_FTell(handle);
    LoadSave_FSeek(handle, 0, BUFFER_SEEK_START);
    const auto read = [handle](void* destination, int64_t count) { LoadSave_FRead(destination, 1, count, handle); };
    SetNumber(result, ReadSecureMap(length, read));
    LoadSave_FClose(handle);
}

// (buffer): a new map from the secure text at the buffer's position, or -1;
// an index naming no buffer is not reported. The position ends after the
// bytes read.
void F_DsMapSecureLoadBuffer(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    SetNumber(result, -1.0);
    IBuffer* buffer = Buffer_GetByIndex(ZQGetInt32(args, 0));
    if (buffer == nullptr) return;
    const auto read = [buffer](void* destination, int64_t count) { buffer->ReadRaw(destination, 1, count); };
    SetNumber(result, ReadSecureMap(buffer->size, read));
}

struct SSecureBuiltin {
    const char* name;
    TBuiltinFunction function;
    int32_t argumentCount;
};

constexpr SSecureBuiltin kSecureBuiltins[] = {
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
};
constexpr auto kSecureRows = Code_Function_RowsOf(kSecureBuiltins, true);

}  // namespace

// ==================================================================== API ===

char* DS_SecureSignatureFor(const char* identifier)
{
    const char* id = identifier != nullptr && identifier[0] != '\0' ? identifier : kSecureEmptyIdentifier;
    const auto* bytes = reinterpret_cast<const uint8_t*>(id);
    const size_t length = strlen(id);
    const size_t position = bytes[size_t(kSecurePositionIndex) % length] % length;
    char tag[4];
    snprintf(tag, sizeof tag, "%03d", bytes[position] ^ (position % 2 == 0 ? kSecureTagEven : kSecureTagOdd));
    // The salted identifier is fed in its three pieces; its zero byte is the
    // identifier's own.
    SHA1Context salted, tagged;
    Digest(&salted, {{id, position}, {tag, 3}, {id + position, length - position + 1}});
    Digest(&tagged, {{tag, sizeof tag}});
    char* signature = NewBlock(kSecureSignatureLength + 1);
    if (signature == nullptr) return nullptr;
    for (int32_t word = 0; word < 5; ++word) {
        char* at = signature + 2 * kSignatureGroupLength * word;
        snprintf(at, kSignatureGroupLength + 1, "%08x", salted.intermediateHash[word]);
        snprintf(at + kSignatureGroupLength, kSignatureGroupLength + 1, "%08x", tagged.intermediateHash[word]);
    }
    return signature;
}

char* DS_SecureSignature()
{
    char* identifier = nullptr;
    OS_GetDeviceIdentifier(&identifier);
    char* signature = DS_SecureSignatureFor(identifier);
    MemoryManager_Free(identifier);
    return signature;
}

bool DS_SecureSignatureMatches(const char* text)
{
    char* signature = DS_SecureSignature();
    bool matches = signature != nullptr && text != nullptr;
    // A group stops at its first difference, so a text shorter than the
    // signature is never read past its zero byte.
    for (int32_t group = 0; group < kSignatureGroups && matches; ++group) {
        const int32_t at = group * kSignatureGroupLength;
        matches = strncmp(signature + at, text + at, kSignatureGroupLength) == 0;
    }
    MemoryManager_Free(signature);
    return matches;
}

void DS_RegisterSecureFunctions()
{
    Code_Function_AddRows(kSecureRows);
}
