// The sound data the audio tests and benchmarks load: PCM RIFF/WAVE images
// laid out from the format's table, and data files of the three audio
// chunks, loaded as the game's loading loads them. Nothing here needs the
// test framework, so the benchmarks build it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/SoundChunkWriter.h"

// A PCM RIFF/WAVE image: "RIFF", its size, "WAVE", a 16-byte "fmt " chunk
// (format 1, channels, rate, bytes a second, bytes a frame, bits), then
// "data" holding `data`: frames of `channels` interleaved samples of
// `bits` bits.
std::vector<uint8_t> WaveImage_Pcm(int32_t channels, int32_t bits, int32_t rate, const std::vector<uint8_t>& data);
// A mono 16-bit image of the samples.
std::vector<uint8_t> WaveImage_Mono16(int32_t rate, const std::vector<int16_t>& samples);
// A mono 16-bit image at 22,050 Hz of `frames` frames of a square wave at a
// quarter of full scale, 50 frames low then 50 high.
std::vector<uint8_t> WaveImage_Square(int32_t frames);

// What a data file of sounds holds: the "SOND" records in slot order, the
// "AGRP" group names (no such chunk when there are none) and the "AUDO"
// entries.
struct SSoundFile {
    std::vector<std::optional<SWrittenSound>> sounds;
    std::vector<std::string> groups;
    std::vector<std::optional<std::vector<uint8_t>>> waves;
};

// Writes the file into `file` and loads it as the game does: `file`
// becomes the game's data image, each chunk goes to its loader in the
// walk's order, and the sounds are prepared. The loaders keep pointers
// into `file`, so it must outlive the sounds; whoever calls this points
// the data image elsewhere before `file` goes.
void SoundFile_Load(std::vector<uint8_t>& file, const SSoundFile& contents);
