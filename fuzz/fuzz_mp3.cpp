// The music player's MP3 decoding over the input as a whole file image, in
// a block of exactly its size, then the player itself over the same bytes
// as a file. A decoded stream must hold whole 16-bit frames of one or two
// channels at one of the decoder's rates, within the length bound; a
// refused one must answer a reason and leave nothing decoded, and the
// player must then hold no file and not play.
#include <cstdint>
#include <string>
#include <vector>

#include <mpg123.h>

#include "FuzzSupport.h"
#include "Host/AudioDevice.h"
#include "Host/Mp3Decoder.h"

namespace {

bool KnownRate(int32_t rate)
{
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (rates[i] == rate) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    SHostDecodedAudio audio;
    std::string error;
    const bool decoded = HostMp3_Decode(bytes.data(), bytes.size(), &audio, &error);
    if (decoded) {
        if (audio.channels != 1 && audio.channels != 2) Fuzz_Fail("decoded %d channels", audio.channels);
        if (!KnownRate(audio.rate)) Fuzz_Fail("decoded at the rate %d", audio.rate);
        if (audio.samples.empty() || audio.samples.size() % size_t(audio.channels) != 0)
            Fuzz_Fail("%zu samples for %d channels", audio.samples.size(), audio.channels);
        if (audio.samples.size() > kHostMp3MaxSamples) Fuzz_Fail("%zu samples decoded", audio.samples.size());
    } else {
        if (error.empty()) Fuzz_Fail("a refused stream without a reason");
        if (!audio.samples.empty() || audio.rate != 0 || audio.channels != 0) Fuzz_Fail("a refused stream left samples");
    }

    CFuzzFolder folder;
    const std::string path = folder.File("music.mp3");
    Fuzz_WriteFile(path, bytes.data(), bytes.size());
    HostMusicPlayer.Reset();
    const bool played = HostMusicPlayer.Play(path.c_str(), true, &error);
    if (played != decoded) Fuzz_Fail("the player %s a stream the decoder %s", played ? "played" : "refused",
                                      decoded ? "decoded" : "refused");
    if (!played && (HostMusicPlayer.IsPlaying() || HostMusicPlayer.Path()[0] != '\0'))
        Fuzz_Fail("a refused file left the player with a file");
    HostMusicPlayer.Stop();
    HostMusicPlayer.Reset();
    return 0;
}
