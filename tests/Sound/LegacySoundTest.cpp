// The older sound back end and its list: four voices in turn, the music
// player's share of names, fades counted in frames, sounds from the data
// file and from files, "-noaudio", and bad data.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Host/AudioDevice.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Sound/Sound_Main.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_file_support.h"
#include "Support/LoadSave.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/EngineReset.h"
#include "support/RecordingConsole.h"
#include "support/SoundChunkWriter.h"

namespace {

std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file != nullptr) {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    return path;
}

std::string BundlePath(const char* name)
{
    char path[kLoadSavePathCapacity];
    LoadSave_MapBundlePath(path, name);
    return path;
}

class LegacySound : public testing::Test {
protected:
    void SetUp() override
    {
        Test_ResetEngine();
        ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
        DebugConsole = &m_debug;
        ErrorConsole = &m_error;
        m_folder = m_temp.Path() + "/";
    }
    void TearDown() override
    {
        Test_ResetEngine();
        GameDataImage = nullptr;
        GameDataImageSize = 0;
    }

    void Render(int32_t frames)
    {
        ALCdevice_test* device = dynamic_cast<ALCdevice_test*>(alcGetContextsDevice(alcGetCurrentContext()));
        ASSERT_NE(device, nullptr);
        device->Render(frames);
    }

    // A run-time sound of a file written for the test; its index.
    int32_t AddWave(const char* name, int32_t kind, int32_t frames = 22050)
    {
        return Sound_Add(WriteFile(m_folder + name, WaveImage_Square(frames)).c_str(), kind, true);
    }

    // Reads the built file's "SOND" and "AUDO" chunks as the chunk walk
    // does; the image is the game's.
    bool LoadChunks(const std::vector<uint8_t>& file, bool* waves)
    {
        m_file = file;
        GameDataImage = m_file.data();
        GameDataImageSize = uint32_t(m_file.size());
        CDataImage image = CDataImage::OfFile(GameDataImage);
        CChunkWalker walker(&image);
        SDataChunkHeader chunk;
        bool sounds = true;
        while (walker.Next(&chunk)) {
            const uint8_t* body = m_file.data() + chunk.offset;
            if (std::string(chunk.name) == "SOND") sounds = Sound_Init(body, chunk.size, GameDataImage);
            if (std::string(chunk.name) == "AUDO") *waves = Wave_Init(body, chunk.size, GameDataImage);
        }
        return sounds;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
    CRecordingConsole m_error;
    // Private to this process: the cases run in parallel and write files
    // of the same names.
    CTempDir m_temp;
    std::string m_folder;
    std::vector<uint8_t> m_file;
};

ALint SourceState(ALuint source)
{
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

ALint SampleOffset(ALuint source)
{
    ALint offset = 0;
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return offset;
}

TEST_F(LegacySound, FourVoicesPlayInTurnAndTheFifthPlayRestartsTheFirst)
{
    ASSERT_TRUE(Sound_Prepare());
    const int32_t index = AddWave("beep.wav", 0);
    ASSERT_GE(index, 0);
    const int32_t id = Sound_Data(index)->GetSoundId();
    SoundSample* sample = TheSoundHardware->Sample(id);
    ASSERT_NE(sample, nullptr);
    for (int32_t voice = 0; voice < kSoundVoices; ++voice) {
        Sound_Play(Sound_GetName(index), id, false);
        EXPECT_EQ(SourceState(sample->sources[voice]), AL_PLAYING) << voice;
        Render(1000);
    }
    const ALint secondOffset = SampleOffset(sample->sources[1]);
    EXPECT_GT(SampleOffset(sample->sources[0]), secondOffset);
    Sound_Play(Sound_GetName(index), id, false);
    EXPECT_EQ(sample->nextVoice, 1);
    EXPECT_LT(SampleOffset(sample->sources[0]), secondOffset);
    EXPECT_TRUE(Sound_IsPlaying(Sound_GetName(index), id));
    Sound_Stop(Sound_GetName(index), id);
    EXPECT_FALSE(Sound_IsPlaying(Sound_GetName(index), id));
}

// Only lower-case ".mp3", ".mid" and ".midi" names reach the music player;
// a MIDI name plays the MP3 file of the same name.
TEST_F(LegacySound, MusicNamesReachThePlayerAndOthersPlayTheSample)
{
    ASSERT_TRUE(Sound_Prepare());
    const int32_t index = AddWave("loud.wav", 0);
    const int32_t id = Sound_Data(index)->GetSoundId();
    Sound_Play("song.MP3", id, false);
    EXPECT_EQ(HostMusicPlayer.Plays(), 0);
    EXPECT_TRUE(Sound_IsPlaying("song.MP3", id));
    Sound_StopAll();

    const std::string theme = BundlePath("theme.mp3");
    ASSERT_TRUE(WriteWholeFile(theme, ReadWholeFile(std::string(TEST_MP3_FIXTURE_DIR) + "/theme.mp3")));
    struct SCase {
        const char* name;
        const char* played;
    } cases[] = {{"theme.mp3", "theme.mp3"}, {"theme.mid", "theme.mp3"}, {"theme.midi", "theme.mp3"},
                 {"Theme.MIDI", "Theme.MIDI"}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        HostMusicPlayer.Reset();
        Sound_Play(c.name, id, true);
        const bool music = std::string(c.played) == "theme.mp3";
        EXPECT_EQ(TheSoundHardware->CurrentMusicName(), music ? c.played : "");
        EXPECT_EQ(HostMusicPlayer.IsPlaying(), music);
        EXPECT_EQ(Sound_IsPlaying(c.name, id), true);
        if (music) {
            EXPECT_EQ(std::string(HostMusicPlayer.Path()), theme);
            EXPECT_TRUE(HostMusicPlayer.Loops());
        }
        Sound_Stop(c.name, id);
        EXPECT_FALSE(Sound_IsPlaying(c.name, id));
        EXPECT_TRUE(TheSoundHardware->CurrentMusicName().empty());
    }
    remove(theme.c_str());
}

TEST_F(LegacySound, AMissingMusicFileIsLoggedAndDoesNotPlay)
{
    ASSERT_TRUE(Sound_Prepare());
    Sound_Play("nowhere.mp3", -1, false);
    EXPECT_FALSE(Sound_IsPlaying("nowhere.mp3", -1));
    EXPECT_TRUE(m_debug.Holds("nowhere.mp3"));
}

// 1000 / (1000 / 30) = 30 frames; a measured rate of 0 in real-time mode
// (the first second) takes the room's speed too.
TEST_F(LegacySound, FadesCountFramesAtTheRoomSpeed)
{
    CRoom room;
    struct SCase {
        CRoom* room;
        int32_t speed;
        int32_t milliseconds;
        int32_t frames;
    } cases[] = {{nullptr, 0, 1000, 30}, {&room, 30, 1000, 30}, {&room, 60, 1000, 62},
                 {&room, 30, 0, 1}, {&room, 2000, 1000, 1000}};
    for (const SCase& c : cases) {
        room.speed = c.speed;
        Run_CurrentRoom = c.room;
        EXPECT_EQ(Sound_FadeFrames(c.milliseconds), c.frames) << c.speed << " " << c.milliseconds;
    }
    room.speed = 30;
    ASSERT_TRUE(Sound_Prepare());
    const int32_t id = Sound_Data(AddWave("fade.wav", 0))->GetSoundId();
    SoundSample* sample = TheSoundHardware->Sample(id);
    ASSERT_NE(sample, nullptr);
    Sound_Play(nullptr, id, true);
    Sound_SetVolume(id, 1000, 0.0f);
    for (int32_t frame = 0; frame < 29; ++frame) SoundTick();
    EXPECT_EQ(sample->fadeFrames, 1);
    EXPECT_GT(sample->volume, 0.0f);
    SoundTick();
    EXPECT_EQ(sample->fadeFrames, 0);
    EXPECT_FLOAT_EQ(sample->volume, 0.0f);
    Render(4096);  // the mixer moves the heard gain to the new one
    ALfloat gain = 1.0f;
    alGetSourcef(sample->sources[0], AL_GAIN, &gain);
    EXPECT_NEAR(gain, 0.0f, 1e-3f);
    Run_CurrentRoom = nullptr;
}

// Kind 1 is background music: from the data file it gets an entry without
// a sample; added from a file it gets one.
TEST_F(LegacySound, AMusicKindWaveHasASampleOnlyWhenAddedAtRunTime)
{
    SWrittenSound sound;
    sound.name = "snd_music";
    sound.kind = 1;
    sound.fileName = "music.wav";
    sound.group = 1;  // the older system's preload flag
    CDataFileWriter writer;
    writer.AddChunk("SOND", SoundChunk_Write({sound}));
    writer.AddChunk("AUDO", AudioDataChunk_Write({WaveImage_Square(100)}));
    bool waves = false;
    ASSERT_TRUE(LoadChunks(writer.Build(), &waves));
    ASSERT_TRUE(waves);
    ASSERT_EQ(Sound_Find("snd_music"), 0);
    EXPECT_EQ(Sound_Find("SND_MUSIC"), -1);
    EXPECT_STREQ(Sound_Data(0)->extension, ".wav");
    EXPECT_NE(Sound_Data(0)->wavData, nullptr);
    ASSERT_TRUE(Sound_Prepare());
    const int32_t fromData = Sound_Data(0)->soundId;
    ASSERT_GE(fromData, 0);
    EXPECT_EQ(TheSoundHardware->Sample(fromData), nullptr);
    Sound_Play(nullptr, fromData, false);

    const int32_t added = AddWave("music.wav", 1);
    ASSERT_EQ(added, 1);
    const int32_t id = Sound_Data(added)->soundId;
    ASSERT_NE(TheSoundHardware->Sample(id), nullptr);
    Sound_Play(nullptr, id, false);
    EXPECT_TRUE(Sound_IsPlaying(nullptr, id));
}

TEST_F(LegacySound, ListLookupsAddReplaceAndDelete)
{
    ASSERT_TRUE(Sound_Prepare());
    EXPECT_EQ(Sound_Add((m_folder + "absent.wav").c_str(), 0, true), -1);
    EXPECT_EQ(Sound_Count(), 1);
    EXPECT_EQ(Sound_Find((m_folder + "absent.wav").c_str()), 0) << "the slot keeps its name and empty sound";
    const int32_t index = AddWave("kept.wav", 0);
    EXPECT_EQ(Sound_GetName(index), m_folder + "kept.wav");
    EXPECT_EQ(Sound_Find((m_folder + "kept.wav").c_str()), index);
    EXPECT_FALSE(Sound_Replace(Sound_Count(), (m_folder + "kept.wav").c_str(), 0, true));
    EXPECT_FALSE(Sound_Replace(index, (m_folder + "absent.wav").c_str(), 0, true));
    EXPECT_TRUE(Sound_Delete(index));
    EXPECT_FALSE(Sound_Delete(index));
    EXPECT_STREQ(Sound_GetName(index), "<undefined>");
    EXPECT_STREQ(Sound_GetName(-1), "<undefined>");
    EXPECT_EQ(Sound_Data(index), nullptr);
}

// Replacing or deleting a playing run-time sound: its sources stop and go
// before the bytes its buffer reads, so mixing on reads no freed memory
// (the sanitizer build checks).
TEST_F(LegacySound, ReplacingOrDeletingAPlayingSoundFreesItsSourcesFirst)
{
    ASSERT_TRUE(Sound_Prepare());
    const int32_t index = AddWave("first.wav", 0, 44100);
    const int32_t id = Sound_Data(index)->GetSoundId();
    const ALuint source = TheSoundHardware->Sample(id)->sources[0];
    Sound_Play(nullptr, id, true);
    Render(500);
    ASSERT_TRUE(Sound_Replace(index, WriteFile(m_folder + "second.wav", WaveImage_Square(300)).c_str(), 0, true));
    EXPECT_NE(SourceState(source), AL_PLAYING);
    const int32_t newId = Sound_Data(index)->soundId;
    Sound_Play(nullptr, newId, true);
    Render(2000);
    EXPECT_TRUE(Sound_IsPlaying(nullptr, newId));
    EXPECT_TRUE(Sound_Delete(index));
    EXPECT_FALSE(TheSoundHardware->IsValid(newId));
    Render(2000);
}

TEST_F(LegacySound, NoAudioPreparesNothingAndTheTickDoesNothing)
{
    AudioDisabled = true;
    const int32_t index = AddWave("quiet.wav", 0);
    ASSERT_GE(index, 0) << "the list still loads";
    ASSERT_TRUE(Sound_Prepare());
    EXPECT_EQ(TheSoundHardware, nullptr);
    EXPECT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_EQ(Sound_Data(index)->GetSoundId(), -1);
    Sound_Play("theme.mp3", -1, false);
    SoundTick();
    EXPECT_EQ(HostMusicPlayer.Plays(), 0);
    AudioDisabled = false;
}

// Offsets past the file refuse the chunk; an audio index past the "AUDO"
// count or an entry running past the file leaves the sound without data.
TEST_F(LegacySound, BadDataIsRefusedOrSkippedWithALine)
{
    SWrittenSound inside, pastCount, pastFile;
    inside.name = "inside";
    pastCount.name = "past_count";
    pastCount.dataIndex = 5;
    pastFile.name = "past_file";
    pastFile.dataIndex = 1;
    CDataFileWriter writer;
    writer.AddChunk("SOND", SoundChunk_Write({inside, pastCount, pastFile}));
    CChunkBytes audio;  // entry 1 claims far more bytes than the file holds
    audio.U32(2);
    audio.ChunkRef("AUDO", 12);
    audio.ChunkRef("AUDO", 12 + 4 + 104);
    const std::vector<uint8_t> wave = WaveImage_Square(30);
    audio.U32(uint32_t(wave.size()));
    audio.Bytes(wave.data(), wave.size());
    audio.U32(1u << 30);
    writer.AddChunk("AUDO", audio);
    ASSERT_EQ(wave.size(), 104u);
    bool waves = false;
    ASSERT_TRUE(LoadChunks(writer.Build(), &waves));
    EXPECT_TRUE(waves);
    EXPECT_NE(Sound_Data(0)->wavData, nullptr);
    EXPECT_EQ(Sound_Data(1)->wavData, nullptr);
    EXPECT_EQ(Sound_Data(2)->wavData, nullptr);
    EXPECT_TRUE(m_error.Holds("past_count")) << m_error.text;
    EXPECT_TRUE(m_error.Holds("past_file")) << m_error.text;

    CChunkBytes sounds;  // one record offset past the end of the file
    sounds.U32(1);
    sounds.U32(0x7FFFFFF0u);
    CDataFileWriter broken;
    broken.AddChunk("SOND", sounds);
    m_error.text.clear();
    EXPECT_FALSE(LoadChunks(broken.Build(), &waves));
    EXPECT_TRUE(m_error.Holds("sound chunk")) << m_error.text;
}

} // namespace
