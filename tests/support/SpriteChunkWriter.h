// Writers of the sprite chunk "SPRT" and the embedded-image chunk "EMBI".
//
// SPRT body: u32 count n, n u32 file offsets of sprite records (0: an empty
// slot), the records after the table. A record (32-bit words, offsets from
// its start):
//    0 name offset             28 transparent    48 x origin
//    4 width                   32 smooth         52 y origin
//    8 height                  36 preload        56 frame count n, or -1
//   12 box left, 16 right,     40 box mode
//   20 bottom, 24 top          44 collision kind (1 precise, 2 rotated box)
// then, for n >= 0: n page-entry offsets, the packed-mask count m and the
// packed masks (height rows of ceil(width / 8) bytes, bit 7 first); in the
// newer format a record with n = 0 may carry its real count at 60 with the
// page-entry offsets from 64. For n = -1 (extended header): version at 60,
// kind at 64, in the newer format playback speed (float) and its type at
// 68 and 72; the body by kind follows (see SSpriteRecordFields).
//
// Page entries are named by their index in a "TPAG" chunk written by
// TexturePageChunk with `pageEntryCount` entries; a reference becomes the
// file offset of that entry when the file is built.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/DataFileWriter.h"

enum class ESpriteLayout {
    Plain,        // n >= 0 at 56, page entries from 60
    CountAt60,    // 0 at 56, the frame count at 60, page entries from 64
    Extended,     // -1 at 56, the extended header
};

struct SSpriteRecordFields {
    bool present = true;  // false: an empty slot (offset 0)
    std::string name = "spr";
    int32_t width = 16, height = 16;
    int32_t left = 0, right = 15, bottom = 15, top = 0;
    int32_t transparent = 1, smooth = 0, preload = 1;
    int32_t boxMode = 0;
    int32_t collisionKind = 1;
    int32_t xorigin = 0, yorigin = 0;

    ESpriteLayout layout = ESpriteLayout::Plain;
    // Extended header only.
    int32_t version = 1;
    int32_t kind = 0;
    bool newFormat = false;  // playback speed words, and a kind-0 body with frames
    float playbackSpeed = 30.0f;
    int32_t playbackSpeedType = 0;

    // Indexes into the TPAG chunk, one per frame; -1 writes offset 0.
    std::vector<int32_t> pageEntries;
    // Masks of 0/1 bytes, width x height each, packed by the writer.
    std::vector<std::vector<uint8_t>> masks;

    // Kind 1: the format version word (above 7: a count and the page
    // entries follow) and the vector data's bytes.
    int32_t vectorVersion = 8;
    std::vector<uint8_t> vectorData;
    // Kind 2: the five words (JSON length, atlas length, image length,
    // page width, page height) and the blob.
    int32_t skeletonWords[5] = {0, 0, 0, 0, 0};
    std::vector<uint8_t> skeletonBlob;
};

// A kind-2 record's five words and blob for the three parts of a skeleton
// sprite, the JSON and atlas texts scrambled as a data file holds them.
void SetSkeletonBlob(SSpriteRecordFields* sprite, const std::string& json, const std::string& atlas,
                     const std::vector<uint8_t>& png, int32_t pageWidth, int32_t pageHeight);

// Packs 0/1 mask bytes into rows of ceil(width / 8) bytes.
std::vector<uint8_t> PackSpriteMask(const std::vector<uint8_t>& mask, int32_t width, int32_t height);

// Appends one record to `body`.
void SpriteRecord(CChunkBytes* body, const SSpriteRecordFields& sprite, uint32_t pageEntryCount);

// "SPRT": the table and the records after it.
CChunkBytes SpriteChunk(const std::vector<SSpriteRecordFields>& sprites, uint32_t pageEntryCount);

// "EMBI": version 1, the count, then (name, page entry) pairs; an entry
// index of -1 writes offset 0.
CChunkBytes EmbeddedImageChunk(const std::vector<std::pair<std::string, int32_t>>& images,
                               uint32_t pageEntryCount);
