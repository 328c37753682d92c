// Helpers shared by the streaming and decoding tests: the Ogg fixtures that
// make_ogg_fixtures.sh writes (<name>.ogg with oggdec's <name>.raw beside
// it) and sound assets over them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Sound/Audio_Main.h"

// Frees a sound asset as the engine does (Audio_ReleaseSound).
struct SSoundAssetDeleter {
    void operator()(CSoundAsset* sound) const;
};
using SoundAssetPtr = std::unique_ptr<CSoundAsset, SSoundAssetDeleter>;

// The fixture directory (TEST_OGG_FIXTURE_DIR).
std::string OggTest_Dir();
// The path of a fixture file, e.g. OggTest_Path("mono44.ogg").
std::string OggTest_Path(const std::string& file);
// A whole file's bytes; empty when it cannot be read.
std::vector<uint8_t> OggTest_ReadFile(const std::string& path);
// A compressed sound named `name` over `bytes` (in memory, not copied: the
// bytes must outlive the sound).
SoundAssetPtr OggTest_CompressedSound(const std::string& name, const std::vector<uint8_t>& bytes);
// A sound streamed from the fixture <name>.ogg, its path already resolved.
SoundAssetPtr OggTest_FileSound(const std::string& name);
// Hands the sound to the stream table (freed by Audio_ResetAssets): its id.
int32_t OggTest_AddStream(SoundAssetPtr sound);
// oggdec's decode of <name>.ogg: interleaved signed 16-bit samples.
std::vector<int16_t> OggTest_Reference(const std::string& name);
