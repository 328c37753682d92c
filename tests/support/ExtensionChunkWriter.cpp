/*
 * Builds the chunk body front to back in one pass. At each level a count and a row of reserved
 * words go out first, and each word is then pointed at the body's current end just before its
 * record is appended. Packages hold files and files hold functions, so the pattern nests three
 * deep inside one CChunkBytes.
 */
#include "support/ExtensionChunkWriter.h"

namespace {

void WriteFunction(CChunkBytes* body, const SWrittenExtensionFunction& function)
{
    ChunkBytes_TextRef(body, function.name);
    body->I32(function.id);
    body->I32(function.kind);
    body->I32(function.returnType);
    ChunkBytes_TextRef(body, function.externalName);
    // A given argumentCount changes only the number; the types that follow are still exactly those
    // in argumentTypes. A count of 5 with two types therefore claims three more words than the
    // record holds.
    body->I32(function.argumentCount.value_or(int32_t(function.argumentTypes.size())));
    for (int32_t type : function.argumentTypes) body->I32(type);
}

void WriteFile(CChunkBytes* body, const SWrittenExtensionFile& file)
{
    ChunkBytes_TextRef(body, file.fileName);
    ChunkBytes_TextRef(body, file.finalFunction);
    ChunkBytes_TextRef(body, file.initFunction);
    body->I32(file.kind);
    body->U32(uint32_t(file.functions.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < file.functions.size(); ++i) words.push_back(body->ReserveU32());
    for (size_t i = 0; i < file.functions.size(); ++i) {
        // Set before WriteFunction appends, while the size is still the offset of the record's
        // first word.
        body->SetLocalRef(words[i], body->Size());
        WriteFunction(body, file.functions[i]);
    }
}

void WritePackage(CChunkBytes* body, const SWrittenExtensionPackage& package)
{
    ChunkBytes_TextRef(body, package.text1);
    ChunkBytes_TextRef(body, package.text2);
    ChunkBytes_TextRef(body, package.text3);
    body->U32(uint32_t(package.files.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < package.files.size(); ++i) words.push_back(body->ReserveU32());
    for (size_t i = 0; i < package.files.size(); ++i) {
        if (!package.files[i]) continue;
        body->SetLocalRef(words[i], body->Size());
        WriteFile(body, *package.files[i]);
    }
}

}  // namespace

CChunkBytes ExtensionChunk_Write(const std::vector<std::optional<SWrittenExtensionPackage>>& packages)
{
    CChunkBytes body;
    body.U32(uint32_t(packages.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < packages.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < packages.size(); ++i) {
        // An empty slot keeps its word in the table, so later packages keep their indexes.
        if (!packages[i]) continue;
        body.SetLocalRef(words[i], body.Size());
        WritePackage(&body, *packages[i]);
    }
    return body;
}
