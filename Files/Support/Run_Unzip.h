// Extracting zip archives into the save area (zip_unzip), over libzip.
//
// An archive is untrusted input: entry names that would leave the
// destination folder are refused, entry sizes are capped whatever the
// archive claims, and stored permission bits are narrowed to plain read and
// write (never set-id, sticky or, for files, execute).
//
// The archive library is opened on the first call, not at launch; without
// it no archive opens.
//
// Main thread only.
#pragma once

#include <cstdint>

#include <zip.h>

// Largest entry extracted; a larger one is skipped.
constexpr uint64_t kUnzipMaxEntryBytes = uint64_t(256) << 20;
// Most bytes one archive writes; entries past it are skipped.
constexpr uint64_t kUnzipMaxTotalBytes = uint64_t(1) << 30;
// Most entries of one archive looked at; the ones past it are skipped.
constexpr uint32_t kUnzipMaxEntries = 65536;
// Longest written path, terminator excluded.
constexpr int32_t kUnzipMaxPathLength = 1023;
// The widest permissions an extracted file or folder gets.
constexpr uint32_t kUnzipFileModeMask = 0644;
constexpr uint32_t kUnzipFolderModeMask = 0755;

struct SUnzipLimits {
    uint64_t entryBytes;
    uint64_t totalBytes;
    uint32_t entries = kUnzipMaxEntries;
};

// Extracts every entry of the archive to "<folder>/<entry name>" in the
// save area and answers the archive's entry count (skipped entries
// included), 0 when it cannot be opened. For each entry i below maxNames,
// names[i * nameStride] receives the written path (at most nameStride - 1
// characters), or the empty text when the entry was skipped. Folder entries
// (names ending in "/") make the folder. Skipped, each with a line on the
// error console: names that are absolute, hold a ".." component, a
// backslash or a NUL, or make a path longer than kUnzipMaxPathLength;
// entries over the size limits; the entries past the entry limit (one line
// for all of them).
int32_t Run_Unzip(const char* archive, const char* folder, int32_t maxNames, int32_t nameStride, char* names);
// Run_Unzip with other size limits.
int32_t Run_UnzipWithLimits(const char* archive, const char* folder, int32_t maxNames, int32_t nameStride,
                            char* names, const SUnzipLimits& limits);

// The external attributes of entry index of an open archive; -1 when there
// is no such entry.
int64_t Run_ZipEntryAttributes(zip_t* archive, int32_t index);
// The directory record of entry index, into *record; answers record, or
// null when there is no such entry.
const zip_stat_t* Run_ZipEntry(zip_t* archive, int32_t index, zip_stat_t* record);
