// Writers of the three audio chunks for data files: "SOND" (the sound
// records), "AGRP" (the audio groups) and "AUDO" (the sound data). Every
// word is 32-bit little-endian; offsets count from the start of the file.
//
// "SOND": u32 count n, n u32 offsets of sound records (0: an empty slot),
// the records after the table. A record is nine words:
//    0 name offset          12 file name offset     24 pan (f32)
//    4 kind code            16 effect bits          28 audio group
//    8 extension offset     20 gain (f32)           32 data index
// The newer audio system reads word 28 as the audio group and the older
// one as its preload flag; the newer one skips words 8, 16 and 24.
//
// "AGRP": u32 count n, n u32 offsets of one-word records, each the offset
// of the group's name.
//
// "AUDO": u32 count n, n u32 offsets of entries (0: an empty slot); an
// entry is a u32 byte count and that many bytes (a RIFF/WAVE image or an
// Ogg Vorbis stream). Each entry is padded to a multiple of four bytes, so
// in a body that starts on a four-byte boundary every length word does too.
//
// Texts are StringRefs into "STRG"; an empty text is written as offset 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

// Kind codes of a sound record, by what the newer audio system does with
// the sound's data.
constexpr int32_t kSoundKindStreamedFromFile = 100;
constexpr int32_t kSoundKindUncompressed = 101;     // a WAV image, played from a buffer
constexpr int32_t kSoundKindCompressed = 102;       // Ogg Vorbis in memory, streamed
constexpr int32_t kSoundKindDecompressOnLoad = 103; // Ogg Vorbis, decoded when prepared

struct SWrittenSound {
    std::string name = "snd";
    int32_t kind = kSoundKindUncompressed;
    std::string extension = ".wav";
    std::string fileName;
    int32_t effects = 0;
    float gain = 1.0f;
    float pan = 0.0f;
    int32_t group = 0;
    int32_t dataIndex = 0;
};

// A slot without a value is written as offset 0.
CChunkBytes SoundChunk_Write(const std::vector<std::optional<SWrittenSound>>& sounds);

CChunkBytes AudioGroupChunk_Write(const std::vector<std::string>& groupNames);

// A slot without a value is written as offset 0.
CChunkBytes AudioDataChunk_Write(const std::vector<std::optional<std::vector<uint8_t>>>& entries);
