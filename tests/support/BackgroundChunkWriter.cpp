/*
 * Serialises background descriptions into a chunk body in two passes: the count and one reserved
 * offset word for each slot first, then the records, each patching its own word as it starts.
 * Slots marked as not present get no record but still take a word, so a background's index in the
 * list is also its slot.
 */
#include "support/BackgroundChunkWriter.h"

#include "support/GeneralChunkWriter.h"

namespace {

void Record(CChunkBytes* body, const SWrittenBackground& background, uint32_t pageEntryCount)
{
    body->StringRef(background.name);
    body->I32(background.transparent);
    body->I32(background.smooth);
    body->I32(background.preload);
    TexturePageEntryRef(body, background.pageEntry, pageEntryCount);
    body->I32(background.tilesetVersion);
    // A plain background's record ends here, 24 bytes long.
    if (!background.tileset) return;
    for (int32_t word : {background.tileWidth, background.tileHeight, background.outputBorderX,
                         background.outputBorderY, background.tileColumns, background.framesPerTile,
                         background.tileCount, 0})
        body->I32(word);
    body->U64(uint64_t(background.frameTime));
    for (uint32_t id : background.tileIds) body->U32(id);
}

}  // namespace

CChunkBytes BackgroundChunk_Write(const std::vector<SWrittenBackground>& backgrounds, uint32_t pageEntryCount)
{
    CChunkBytes body;
    body.U32(uint32_t(backgrounds.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < backgrounds.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i].present) continue;
        // This has to come before the record is written, while the body's size is still the
        // record's start.
        body.SetLocalRef(words[i], body.Size());
        Record(&body, backgrounds[i], pageEntryCount);
    }
    return body;
}
