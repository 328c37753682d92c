#include "Host/Mp3Decoder.h"

#include <mpg123.h>

#include <cstring>
#include <mutex>

namespace {

// The library's global tables are set up once per process (a no-op on
// newer versions, required on older ones).
bool StartLibrary()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = mpg123_init() == MPG123_OK; });
    return started;
}

struct SHandle {
    mpg123_handle* handle = nullptr;
    ~SHandle()
    {
        if (handle != nullptr) {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }
};

bool Fail(std::string* error, const std::string& reason)
{
    if (error != nullptr) *error = reason;
    return false;
}

bool DecodeInto(const uint8_t* data, size_t size, SHostDecodedAudio* out, std::string* error)
{
    if (!StartLibrary()) return Fail(error, "the decoder did not start");
    SHandle h;
    int code = MPG123_OK;
    h.handle = mpg123_new(nullptr, &code);
    if (h.handle == nullptr) return Fail(error, mpg123_plain_strerror(code));
    // Signed 16-bit output at every rate, mono or stereo as the stream is;
    // no resampling and no messages on the library's own stderr.
    mpg123_param(h.handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(h.handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) mpg123_format(h.handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.handle) != MPG123_OK) return Fail(error, mpg123_strerror(h.handle));
    if (size > 0 && mpg123_feed(h.handle, data, size) != MPG123_OK) return Fail(error, mpg123_strerror(h.handle));

    unsigned char block[16384];
    for (;;) {
        size_t done = 0;
        code = mpg123_read(h.handle, block, sizeof block, &done);
        if (code == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(h.handle, &rate, &channels, &encoding);
            if (out->rate != 0 && (rate != out->rate || channels != out->channels))
                return Fail(error, "the stream changes its rate or channel count");
            if (encoding != MPG123_ENC_SIGNED_16 || channels < 1 || channels > 2)
                return Fail(error, "the stream has an unsupported sample format");
            out->rate = int32_t(rate);
            out->channels = channels;
            continue;
        }
        if (done > 0) {
            const size_t count = done / sizeof(int16_t);
            if (out->samples.size() + count > kHostMp3MaxSamples) return Fail(error, "the stream is too long");
            const size_t at = out->samples.size();
            out->samples.resize(at + count);
            memcpy(out->samples.data() + at, block, count * sizeof(int16_t));
        }
        if (code == MPG123_OK) continue;
        // The whole image was fed: needing more means it is used up.
        if (code == MPG123_NEED_MORE || code == MPG123_DONE) break;
        return Fail(error, mpg123_strerror(h.handle));
    }
    // Whole frames only: a stream cut inside a frame leaves no odd sample.
    if (out->channels > 0) out->samples.resize(out->Frames() * size_t(out->channels));
    if (out->rate == 0 || out->samples.empty()) return Fail(error, "no audio frame found");
    return true;
}

} // namespace

// A refused stream leaves nothing behind: no rate, no channels, no samples.
bool HostMp3_Decode(const uint8_t* data, size_t size, SHostDecodedAudio* out, std::string* error)
{
    *out = SHostDecodedAudio();
    if (DecodeInto(data, size, out, error)) return true;
    *out = SHostDecodedAudio();
    return false;
}
