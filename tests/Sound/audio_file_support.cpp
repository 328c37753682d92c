/*
 * Builds PCM wave images in memory and turns a description of sounds into a loaded data file. The
 * square-wave builder feeds the mono one, which feeds the PCM one, so the header is laid out in a
 * single place. The loader writes the chunks, makes the buffer the global data image, then walks
 * it and passes the chunks to their loaders before the sounds are prepared.
 */
#include "Sound/audio_file_support.h"

#include <cstring>

#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "Sound/Audio_Main.h"
#include "support/DataFileWriter.h"

std::vector<uint8_t> WaveImage_Pcm(int32_t channels, int32_t bits, int32_t rate, const std::vector<uint8_t>& data)
{
    const uint32_t frameBytes = uint32_t(channels * bits / 8);
    CChunkBytes image;
    image.Text("RIFF");
    // The 36 bytes are 4 for "WAVE", 24 for the format chunk and 8 for the data header; 3 sample
    // bytes give 39.
    image.U32(uint32_t(36 + data.size()));
    image.Text("WAVEfmt ");
    image.U32(16);
    image.U16(1);
    image.U16(uint16_t(channels));
    image.U32(uint32_t(rate));
    image.U32(uint32_t(rate) * frameBytes);
    image.U16(uint16_t(frameBytes));
    image.U16(uint16_t(bits));
    image.Text("data");
    image.U32(uint32_t(data.size()));
    image.Bytes(data.data(), data.size());
    return image.Data();
}

std::vector<uint8_t> WaveImage_Mono16(int32_t rate, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> data;
    data.reserve(samples.size() * 2);
    for (int16_t sample : samples) {
        data.push_back(uint8_t(uint16_t(sample)));
        // Low byte first: -2 is 0xfffe and goes out as fe, ff.
        data.push_back(uint8_t(uint16_t(sample) >> 8));
    }
    return WaveImage_Pcm(1, 16, rate, data);
}

std::vector<uint8_t> WaveImage_Square(int32_t frames)
{
    // A negative count would wrap to a huge size, so it becomes an empty image.
    std::vector<int16_t> samples(size_t(frames > 0 ? frames : 0));
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 0x2000 : -0x2000;
    return WaveImage_Mono16(22050, samples);
}

void SoundFile_Load(std::vector<uint8_t>& file, const SSoundFile& contents)
{
    CDataFileWriter writer;
    writer.AddChunk("SOND", SoundChunk_Write(contents.sounds));
    if (!contents.groups.empty()) writer.AddChunk("AGRP", AudioGroupChunk_Write(contents.groups));
    writer.AddChunk("AUDO", AudioDataChunk_Write(contents.waves));
    // The data pointer is taken only after this assignment, which may replace the buffer.
    file = writer.Build();
    GameDataImage = file.data();
    GameDataImageSize = uint32_t(file.size());
    CDataImage image = CDataImage::OfFile(GameDataImage);
    CChunkWalker walker(&image);
    SDataChunkHeader chunk;
    while (walker.Next(&chunk)) {
        const uint8_t* body = file.data() + chunk.offset;
        if (strcmp(chunk.name, "SOND") == 0) Audio_Load(body, chunk.size, GameDataImage);
        if (strcmp(chunk.name, "AGRP") == 0) AudioGroup_Load(body, chunk.size, GameDataImage);
        if (strcmp(chunk.name, "AUDO") == 0) Audio_WAVs(body, chunk.size, GameDataImage, 0);
    }
    Audio_Prepare();
}
