/*
 * Turns sprite descriptions and embedded-image lists into chunk bodies. SpriteChunk reserves the
 * offset table, then has SpriteRecord append each present sprite: the common words first, then a
 * tail chosen by layout, with ExtendedBody choosing again by kind. SetSkeletonBlob prepares a
 * kind-2 description and has to run before the record is written. Page entries go out as
 * references that need the entry count of the texture page chunk.
 */
#include "support/SpriteChunkWriter.h"

#include <algorithm>

// The key stream is the engine's own; the header needs nothing but the
// standard library.
#include "../../Files/Animation/SkeletonScramble.h"
#include "support/GeneralChunkWriter.h"

namespace {

// Writes the references alone. The callers write the count themselves, because its place differs
// between the layouts.
void PageEntries(CChunkBytes* body, const SSpriteRecordFields& sprite, uint32_t pageEntryCount)
{
    for (int32_t entry : sprite.pageEntries) TexturePageEntryRef(body, entry, pageEntryCount);
}

void PackedMasks(CChunkBytes* body, const SSpriteRecordFields& sprite)
{
    body->I32(int32_t(sprite.masks.size()));
    for (const std::vector<uint8_t>& mask : sprite.masks) {
        // Each mask is packed to the sprite's own width and height, so its packed size follows
        // from the record and no length is stored with it.
        std::vector<uint8_t> packed = PackSpriteMask(mask, sprite.width, sprite.height);
        body->Bytes(packed.data(), packed.size());
    }
}

void ExtendedBody(CChunkBytes* body, const SSpriteRecordFields& sprite, uint32_t pageEntryCount)
{
    body->I32(sprite.version);
    body->I32(sprite.kind);
    if (sprite.newFormat) {
        body->F32(sprite.playbackSpeed);
        body->I32(sprite.playbackSpeedType);
    }
    switch (sprite.kind) {
    case 0:
        if (sprite.newFormat) {
            body->I32(int32_t(sprite.pageEntries.size()));
            PageEntries(body, sprite, pageEntryCount);
        }
        PackedMasks(body, sprite);
        break;
    case 1:
        body->I32(sprite.vectorVersion);
        // Up to version 7 the vector data follows the version word directly, with neither a count
        // nor page entries.
        if (sprite.vectorVersion > 7) {
            body->I32(int32_t(sprite.pageEntries.size()));
            PageEntries(body, sprite, pageEntryCount);
        }
        body->Bytes(sprite.vectorData.data(), sprite.vectorData.size());
        break;
    case 2:
        body->I32(0);
        for (int32_t word : sprite.skeletonWords) body->I32(word);
        body->Bytes(sprite.skeletonBlob.data(), sprite.skeletonBlob.size());
        break;
    // Another kind gets the extended header and no body.
    default:
        break;
    }
}

}  // namespace

void SetSkeletonBlob(SSpriteRecordFields* sprite, const std::string& json, const std::string& atlas,
                     const std::vector<uint8_t>& png, int32_t pageWidth, int32_t pageHeight)
{
    sprite->layout = ESpriteLayout::Extended;
    sprite->kind = 2;
    // The lengths are taken from the plain texts and hold for the blob too, as scrambling works in
    // place.
    const int32_t words[5] = {int32_t(json.size()), int32_t(atlas.size()), int32_t(png.size()), pageWidth, pageHeight};
    std::copy(words, words + 5, sprite->skeletonWords);
    std::vector<uint8_t>& blob = sprite->skeletonBlob;
    blob.assign(json.begin(), json.end());
    SkeletonSprite_Scramble(blob.data(), int32_t(json.size()));
    blob.insert(blob.end(), atlas.begin(), atlas.end());
    // The atlas is scrambled by a call of its own, starting at its first byte. The pointer is
    // fetched again after the insert, which may have moved the buffer. The image bytes that follow
    // stay as given.
    SkeletonSprite_Scramble(blob.data() + json.size(), int32_t(atlas.size()));
    blob.insert(blob.end(), png.begin(), png.end());
}

std::vector<uint8_t> PackSpriteMask(const std::vector<uint8_t>& mask, int32_t width, int32_t height)
{
    // Rows are rounded up to whole bytes: width 10 gives 17 / 8 = 2 bytes, and x = 9 sets bit 0x40
    // of the second.
    const size_t row = (size_t(width) + 7) / 8;
    std::vector<uint8_t> packed(row * size_t(height), 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            size_t at = size_t(y) * size_t(width) + size_t(x);
            // A mask shorter than width x height counts as zero from its end on.
            if (at < mask.size() && mask[at] != 0) packed[size_t(y) * row + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return packed;
}

void SpriteRecord(CChunkBytes* body, const SSpriteRecordFields& sprite, uint32_t pageEntryCount)
{
    body->StringRef(sprite.name);
    for (int32_t word : {sprite.width, sprite.height, sprite.left, sprite.right, sprite.bottom, sprite.top,
                         sprite.transparent, sprite.smooth, sprite.preload, sprite.boxMode, sprite.collisionKind,
                         sprite.xorigin, sprite.yorigin})
        body->I32(word);
    switch (sprite.layout) {
    case ESpriteLayout::Plain:
        body->I32(int32_t(sprite.pageEntries.size()));
        PageEntries(body, sprite, pageEntryCount);
        PackedMasks(body, sprite);
        break;
    case ESpriteLayout::CountAt60:
        body->I32(0);
        body->I32(int32_t(sprite.pageEntries.size()));
        PageEntries(body, sprite, pageEntryCount);
        PackedMasks(body, sprite);
        break;
    case ESpriteLayout::Extended:
        body->I32(-1);
        ExtendedBody(body, sprite, pageEntryCount);
        break;
    }
}

CChunkBytes SpriteChunk(const std::vector<SSpriteRecordFields>& sprites, uint32_t pageEntryCount)
{
    CChunkBytes body;
    body.U32(uint32_t(sprites.size()));
    std::vector<size_t> words;
    // The whole table is reserved before the first record, so the records follow it without a gap.
    // An absent sprite keeps its table word but gets no record, which leaves the indexes of later
    // sprites unchanged.
    for (size_t i = 0; i < sprites.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < sprites.size(); ++i) {
        if (!sprites[i].present) continue;
        body.SetLocalRef(words[i], body.Size());
        SpriteRecord(&body, sprites[i], pageEntryCount);
    }
    return body;
}

CChunkBytes EmbeddedImageChunk(const std::vector<std::pair<std::string, int32_t>>& images, uint32_t pageEntryCount)
{
    CChunkBytes body;
    body.U32(1);
    body.U32(uint32_t(images.size()));
    for (const auto& [name, entry] : images) {
        body.StringRef(name);
        TexturePageEntryRef(&body, entry, pageEntryCount);
    }
    return body;
}
