// The digest and Base64 built-ins. Every digest built-in is one of three
// feeds (the text's bytes, its UTF-16 form, a file's contents) over one of
// two digest contexts; the contexts are wrapped below so that each feed is
// written once for both.
#include "Function/Services_Digest.h"

#include <cstdio>
#include <cstring>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Function/Services_Builtins.h"
#include "Platform/MD5.h"
#include "Platform/MemoryManager.h"
#include "Platform/SHA1.h"
#include "Support/LoadSave.h"
#include "Support/TextEncoding.h"
#include "Support/UTF8.h"

namespace {

// Pieces in which a save-area file is read.
constexpr size_t kFilePiece = 2048;
// UTF-16 units gathered before they are fed to a context.
constexpr int32_t kUnitBatch = 1024;

struct SMD5Digest {
    static constexpr size_t kHexSize = 33;
    MD5Context context;
    SMD5Digest() { MD5_Init(&context); }
    void Feed(const void* bytes, size_t n) { MD5_Update(&context, bytes, uint32_t(n)); }
    void Finish(char* hex)
    {
        MD5_Final(&context);
        MD5_FormatHex(&context, hex);
    }
};

struct SSHA1Digest {
    static constexpr size_t kHexSize = 41;
    SHA1Context context;
    SSHA1Digest() { SHA1_Reset(&context); }
    void Feed(const void* bytes, size_t n) { SHA1_Input(&context, bytes, int32_t(n)); }
    // A context past its length limit is corrupted; its words are written
    // all the same.
    void Finish(char* hex)
    {
        SHA1_Result(&context);
        SHA1_FormatHex(&context, hex);
    }
};

// Texts are at most INT32_MAX bytes, but the feeds take the length as a
// size; both contexts count their input in 32 bits per call, so long
// inputs go in slices.
template <typename TDigest>
void FeedAll(TDigest* digest, const uint8_t* bytes, size_t n)
{
    constexpr size_t kSlice = size_t(1) << 30;
    for (; n > kSlice; n -= kSlice, bytes += kSlice) digest->Feed(bytes, kSlice);
    digest->Feed(bytes, n);
}

template <typename TDigest>
void SetDigest(ScriptValue* result, TDigest* digest)
{
    char hex[TDigest::kHexSize];
    digest->Finish(hex);
    ScriptValue_SetString(result, hex);
}

const char* TextArgument(ScriptValue* args)
{
    const char* text = ZQGetString(args, 0);
    return text != nullptr ? text : "";
}

template <typename TDigest>
void DigestText(ScriptValue* result, ScriptValue* args)
{
    const char* text = TextArgument(args);
    TDigest digest;
    FeedAll(&digest, reinterpret_cast<const uint8_t*>(text), strlen(text));
    SetDigest(result, &digest);
}

// Each character becomes one 16-bit unit, low byte first, with no
// byte-order mark and no terminator.
template <typename TDigest>
void DigestUnicode(ScriptValue* result, ScriptValue* args)
{
    const char* cursor = TextArgument(args);
    TDigest digest;
    uint8_t units[2 * kUnitBatch];
    int32_t held = 0;
    while (*cursor != '\0') {
        const uint32_t code = UTF8_DecodeChar(&cursor);
        units[2 * held] = uint8_t(code);
        units[2 * held + 1] = uint8_t(code >> 8);
        if (++held == kUnitBatch) {
            digest.Feed(units, sizeof units);
            held = 0;
        }
    }
    digest.Feed(units, size_t(2 * held));
    SetDigest(result, &digest);
}

// The save area's copy, read piece by piece. False when it cannot be
// opened although it exists: the caller then gives no digest.
template <typename TDigest>
bool FeedSaveFile(TDigest* digest, const char* name)
{
    char path[kLoadSavePathCapacity];
    LoadSave_MapSavePath(path, name);
    FILE* file = path[0] != '\0' ? fopen(path, "rb") : nullptr;
    if (file == nullptr) return false;
    long left = fseek(file, 0, SEEK_END) == 0 ? ftell(file) : -1;
    if (left < 0 || fseek(file, 0, SEEK_SET) != 0) {
        fclose(file);
        return false;
    }
    uint8_t piece[kFilePiece];
    while (left > 0) {
        const size_t read = fread(piece, 1, left < long(kFilePiece) ? size_t(left) : kFilePiece, file);
        if (read == 0) break;
        digest->Feed(piece, read);
        left -= long(read);
    }
    fclose(file);
    return true;
}

template <typename TDigest>
bool FeedBundleFile(TDigest* digest, const char* name)
{
    int32_t length = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile(name, &length);
    if (bytes == nullptr) return false;
    FeedAll(digest, bytes, size_t(length));
    MemoryManager_Free(bytes);
    return true;
}

// The save area is looked at before the game's own files. A file found in
// neither place, or one that exists but cannot be read, gives "".
template <typename TDigest>
void DigestFile(ScriptValue* result, ScriptValue* args)
{
    const char* name = TextArgument(args);
    TDigest digest;
    bool fed = false;
    if (LoadSave_SaveFileExists(name))
        fed = FeedSaveFile(&digest, name);
    else if (LoadSave_BundleFileExists(name))
        fed = FeedBundleFile(&digest, name);
    if (fed)
        SetDigest(result, &digest);
    else
        ScriptValue_SetString(result, "");
}

// A zeroed block for a coder's output; null when the memory is not there.
char* NewBlock(int64_t bytes)
{
    return static_cast<char*>(MemoryManager_Alloc(uint64_t(bytes), __FILE__, __LINE__, true));
}

}  // namespace

// ============================================================ Base64

void F_Base64Encode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = TextArgument(args);
    const int64_t n = int64_t(strlen(text));
    char* encoded = NewBlock(4 * n / 3 + 4);
    if (encoded != nullptr) Base64_Encode(reinterpret_cast<const uint8_t*>(text), int32_t(n), encoded);
    ScriptValue_SetString(result, encoded != nullptr ? encoded : "");
    MemoryManager_Free(encoded);
}

// The decoded bytes are read as text: a decoded zero byte ends the result.
void F_Base64Decode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    const char* text = TextArgument(args);
    const int64_t capacity = 3 * int64_t(strlen(text)) / 4 + 4;
    char* decoded = NewBlock(capacity);
    if (decoded != nullptr) Base64_Decode(text, int32_t(capacity), reinterpret_cast<uint8_t*>(decoded), true);
    ScriptValue_SetString(result, decoded != nullptr ? decoded : "");
    MemoryManager_Free(decoded);
}

// ============================================================ digests

void F_Md5StringUtf8(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DigestText<SMD5Digest>(result, args);
}

void F_Md5StringUnicode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DigestUnicode<SMD5Digest>(result, args);
}

void F_Md5File(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DigestFile<SMD5Digest>(result, args);
}

void F_Sha1StringUtf8(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DigestText<SSHA1Digest>(result, args);
}

void F_Sha1StringUnicode(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DigestUnicode<SSHA1Digest>(result, args);
}

void F_Sha1File(ScriptValue* result, CInstance*, CInstance*, int32_t, ScriptValue* args)
{
    DigestFile<SSHA1Digest>(result, args);
}
