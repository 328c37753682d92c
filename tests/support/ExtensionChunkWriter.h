// Writes the extension chunk "EXTN" for test data files (layout in
// Files/Extension/Extension_Main.h): the package table, then each package
// record followed by its file records, each file record followed by its
// function records. References are file offsets filled in when the data
// file is built; an empty text is written as offset 0 (no text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

struct SWrittenExtensionFunction {
    std::string name;
    int32_t id = 0;
    int32_t kind = 0;
    int32_t returnType = 2;  // 1 text, 2 real
    std::string externalName;
    std::vector<int32_t> argumentTypes;
    // The argument count written; the number of types when not given.
    std::optional<int32_t> argumentCount;
};

struct SWrittenExtensionFile {
    std::string fileName;
    std::string finalFunction;
    std::string initFunction;
    int32_t kind = 1;
    std::vector<SWrittenExtensionFunction> functions;
};

struct SWrittenExtensionPackage {
    std::string text1;  // identifies the package
    std::string text2;
    std::string text3;
    // A file slot without a value is written as offset 0.
    std::vector<std::optional<SWrittenExtensionFile>> files;
};

// A package slot without a value is written as offset 0.
CChunkBytes ExtensionChunk_Write(const std::vector<std::optional<SWrittenExtensionPackage>>& packages);
