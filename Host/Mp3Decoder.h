// MP3 decoding for the older sound back end's music player: a whole file
// image becomes interleaved signed 16-bit samples at the stream's own rate
// and channel count (1 or 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SHostDecodedAudio {
    std::vector<int16_t> samples;  // frame x channels + channel
    int32_t rate = 0;
    int32_t channels = 0;

    size_t Frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
};

// At most this many samples are decoded from one image (about 12 minutes
// of 44.1 kHz stereo); a longer stream is refused rather than cut.
constexpr size_t kHostMp3MaxSamples = size_t(64) << 20;

// Decodes the image. False, with the reason in *error, when the decoder
// does not start, the image holds no audio frame, the stream changes its
// rate or channel count part-way, or it is longer than kHostMp3MaxSamples.
bool HostMp3_Decode(const uint8_t* data, size_t size, SHostDecodedAudio* out, std::string* error);
