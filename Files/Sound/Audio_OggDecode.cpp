// Decoding a whole compressed sound into one OpenAL buffer (sounds that
// are decompressed when they are prepared). The decoded block is handed to
// the buffer without a copy; the caller marks the buffer as its owner.
// Runs on audio-group loader threads as well as the main thread.
#include <climits>
#include <cstdint>

#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Ogg.h"
#include "Sound/Audio_OggThread.h"

namespace {

// One Vorbis packet decodes to at most half the largest block (8192) per
// channel, and takes at least one byte: a stream claiming more frames than
// its bytes can carry has a corrupt length.
constexpr int64_t kMaxFramesPerByte = 4096;

const char* NameOf(const CSoundAsset* sound)
{
    return sound->fileName != nullptr ? sound->fileName : "";
}

// The bytes of 16-bit PCM the open stream decodes to, or 0 (with a line)
// when its length or layout cannot make one buffer: only mono and stereo
// play, the length must be known and above 0, and the block must fit the
// buffer's 32-bit size.
int64_t DecodedSize(const CSoundAsset* sound, OggVorbis_File* decoder, const vorbis_info* info)
{
    if (info->channels < 1 || info->channels > 2) {
        DebugConsole->Output("Ogg %s has %d channels: only mono and stereo can play\n", NameOf(sound), info->channels);
        return 0;
    }
    const int64_t frames = ov_pcm_total(decoder, -1);
    if (frames <= 0 || frames > int64_t(sound->compressedSize) * kMaxFramesPerByte) {
        DebugConsole->Output("Ogg %s has no usable length (%lld samples)\n", NameOf(sound), (long long)frames);
        return 0;
    }
    const int64_t size = frames * info->channels * 2;
    if (size > INT32_MAX) {
        DebugConsole->Output("Ogg %s decodes to %lld bytes, more than one buffer holds\n", NameOf(sound),
                             (long long)size);
        return 0;
    }
    return size;
}

// Decodes into the block until it is full, the stream ends or a read fails;
// the bytes decoded, in whole frames.
int64_t DecodeInto(OggVorbis_File* decoder, uint8_t* block, int64_t size, int32_t frameBytes)
{
    int64_t done = 0;
    while (done < size) {
        int bitstream = 0;
        const int64_t wanted = size - done < INT_MAX ? size - done : INT_MAX;
        const long read = ov_read(decoder, reinterpret_cast<char*>(block + done), int(wanted), &bitstream);
        if (read == 0) break;
        if (read < 0) {
            DebugConsole->Output("ov_read error: %d\n", int(read));
            break;
        }
        done += read;
    }
    return done - done % frameBytes;
}

// A buffer over the block, or 0 when OpenAL refuses it.
ALuint MakeBuffer(const uint8_t* block, int64_t bytes, int32_t channels, int32_t rate)
{
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer == 0) return 0;
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, block, ALsizei(bytes), rate);
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return buffer;
    DebugConsole->Output("OpenAL error: %d (%s)\n", error, "DecompressOgg: alBufferData");
    alDeleteBuffers(1, &buffer);
    return 0;
}

ALuint DecodeOpenStream(CSoundAsset* sound, OggVorbis_File* decoder)
{
    const vorbis_info* info = ov_info(decoder, -1);
    if (info == nullptr) return 0;
    const int64_t size = DecodedSize(sound, decoder, info);
    if (size == 0) return 0;
    auto* block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size), __FILE__, __LINE__, false));
    if (block == nullptr) {
        DebugConsole->Output("ERROR: failed to allocate buffer of %d bytes for sound %s\n", int32_t(size),
                             NameOf(sound));
        return 0;
    }
    const int64_t bytes = DecodeInto(decoder, block, size, info->channels * 2);
    if (bytes != size) {
        DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int32_t(bytes), int32_t(size));
    }
    const ALuint buffer = bytes > 0 ? MakeBuffer(block, bytes, info->channels, int32_t(info->rate)) : 0;
    if (buffer == 0) MemoryManager_Free(block);
    return buffer;
}

}  // namespace

ALuint DecompressOgg(CSoundAsset* sound)
{
    if (sound == nullptr || sound->compressedData == nullptr || sound->compressedSize <= 0) return 0;
    DebugConsole->Output("Decoding ogg %s ...\n", NameOf(sound));
    // A stream channel serves as the decoding state: the memory callbacks
    // read the sound's data through it. Its destructor closes the decoder.
    SOggChannel state;
    state.sound = sound;
    state.memoryPosition = 0;
    const int result = ov_open_callbacks(&state, &state.decoder, nullptr, 0, OggMemoryCallbacks);
    if (result != 0) {
        DebugConsole->Output("Error %d opening ogg stream for %s\n", result, NameOf(sound));
        return 0;
    }
    state.decoderOpen = true;
    return DecodeOpenStream(sound, &state.decoder);
}
