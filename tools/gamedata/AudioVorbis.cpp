/*
 * Turns mono float samples into a complete Ogg Vorbis stream held in memory. Each call uses one
 * encoder object: Start sets up libvorbis and libogg and writes the headers, Encode feeds the
 * samples, and TakeBytes hands over the result. Samples become analysis blocks, blocks become
 * packets, and packets are gathered into pages whose bytes are appended to one vector. Start must
 * return 0 before Encode runs, since Encode uses the state it sets up.
 */
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstring>

#include "AudioSynth.h"

namespace {

// Variable bit rate quality, from -0.1 to 1: placeholder songs need little.
constexpr float kVorbisQuality = 0.3f;
// Samples handed to the encoder at a time.
constexpr int kFeedSamples = 1024;

// The encoder's state, cleared in the reverse order of its set-up however
// far the set-up got.
class CVorbisEncoder {
public:
    CVorbisEncoder() { vorbis_info_init(&m_info); }
    ~CVorbisEncoder()
    {
        if (m_streaming) ogg_stream_clear(&m_stream);
        if (m_analysing) {
            vorbis_block_clear(&m_block);
            vorbis_dsp_clear(&m_dsp);
        }
        if (m_commented) vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
    }
    // A copy would share the library's allocations, and both destructors would free them.
    CVorbisEncoder(const CVorbisEncoder&) = delete;
    CVorbisEncoder& operator=(const CVorbisEncoder&) = delete;

    // Sets up a mono stream at `rate`; the encoder's error code, 0 when set.
    int Start(int32_t rate, int32_t serial, const std::string& title)
    {
        const int code = vorbis_encode_init_vbr(&m_info, 1, rate, kVorbisQuality);
        if (code != 0) return code;
        vorbis_comment_init(&m_comment);
        m_commented = true;
        vorbis_comment_add_tag(&m_comment, "TITLE", title.c_str());
        if (vorbis_analysis_init(&m_dsp, &m_info) != 0) return OV_EFAULT;
        vorbis_block_init(&m_dsp, &m_block);
        m_analysing = true;
        ogg_stream_init(&m_stream, serial);
        m_streaming = true;
        return WriteHeaders();
    }

    // Feeds the samples, then the end of the stream, writing every page.
    void Encode(const TAudioSamples& samples)
    {
        // The last chunk may be short: 2500 samples go in as 1024, 1024 and 452.
        for (size_t at = 0; at < samples.size(); at += kFeedSamples) {
            const int count = int(std::min<size_t>(kFeedSamples, samples.size() - at));
            float** buffer = vorbis_analysis_buffer(&m_dsp, count);
            memcpy(buffer[0], samples.data() + at, size_t(count) * sizeof(float));
            vorbis_analysis_wrote(&m_dsp, count);
            Drain();
        }
        // A count of 0 tells libvorbis that the input has ended, so the final Drain gets the last
        // blocks and the end-of-stream packet.
        vorbis_analysis_wrote(&m_dsp, 0);
        Drain();
    }

    std::vector<uint8_t> TakeBytes() { return std::move(m_bytes); }

private:
    // The three header packets go on pages of their own, so the audio
    // starts on a fresh page.
    int WriteHeaders()
    {
        ogg_packet identification, comments, codebooks;
        const int code = vorbis_analysis_headerout(&m_dsp, &m_comment, &identification, &comments, &codebooks);
        if (code != 0) return code;
        // Vorbis decoders require the headers in this order: identification, comments, codebooks.
        ogg_stream_packetin(&m_stream, &identification);
        ogg_stream_packetin(&m_stream, &comments);
        ogg_stream_packetin(&m_stream, &codebooks);
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0) Append(page);
        return 0;
    }

    void Drain()
    {
        while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
            // No packet is taken here because the bitrate manager collects the block and releases
            // finished packets through the flush call below.
            vorbis_analysis(&m_block, nullptr);
            vorbis_bitrate_addblock(&m_block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&m_dsp, &packet) == 1) {
                ogg_stream_packetin(&m_stream, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&m_stream, &page) != 0) Append(page);
            }
        }
        // Until the end-of-stream packet has gone in, a part-filled page stays in the stream for
        // the next Drain to fill.
        if (!ogg_stream_eos(&m_stream)) return;
        ogg_page page;
        while (ogg_stream_flush(&m_stream, &page) != 0) Append(page);
    }

    void Append(const ogg_page& page)
    {
        // The page points into the stream's own buffers, which later calls reuse, so its bytes are
        // copied at once.
        m_bytes.insert(m_bytes.end(), page.header, page.header + page.header_len);
        m_bytes.insert(m_bytes.end(), page.body, page.body + page.body_len);
    }

    vorbis_info m_info;
    vorbis_comment m_comment;
    vorbis_dsp_state m_dsp;
    vorbis_block m_block;
    ogg_stream_state m_stream;
    // These flags record how far Start got, so the destructor clears only what was initialised.
    bool m_commented = false;
    bool m_analysing = false;
    bool m_streaming = false;
    std::vector<uint8_t> m_bytes;
};

}  // namespace

// On failure `out` is left untouched.
bool AudioVorbis_Encode(const TAudioSamples& samples, int32_t rate, int32_t serial, const std::string& title,
                        std::vector<uint8_t>* out, std::string* error)
{
    CVorbisEncoder encoder;
    const int code = encoder.Start(rate, serial, title);
    if (code != 0) {
        *error = "the Vorbis encoder refused " + title + " (mono at " + std::to_string(rate) +
                 " Hz, error " + std::to_string(code) + ")";
        return false;
    }
    encoder.Encode(samples);
    *out = encoder.TakeBytes();
    return true;
}
