// Sound assets and audio groups, fed with data files and group files that
// audio_chunks.py lays out from the chunk tables: kind codes, gains,
// groups, names, group loading on its thread with its completion event,
// unloading under a playing voice, and bad offsets and indices.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Async/HttpRequest.h"
#include "Base/ScriptValue.h"
#include "Option/Options.h"
#include "Platform/PlatformPaths.h"
#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "support/ConsoleGuard.h"
#include "support/EngineReset.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// A bare JSON object that the tests splice into an "audio" or "entries" list, so the surrounding
// text has to supply the commas and brackets.
constexpr const char* kWav = R"({"wav": [8000, 1, 16, 64]})";

// Reads two hex digits per byte, so "4f67" becomes 0x4f, 0x67. Halving the length rounds down, so
// a lone last digit is dropped, and an empty string gives an empty vector.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return bytes;
}

// Points the global consoles, audio flags and data image at objects owned by one test. Load()
// builds the files and runs the loaders; the tests then call Audio_Prepare() and
// AudioGroup_StartLoad() themselves, so they can check the state before and after each step.
class AudioAssets : public testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown() still runs.
    void SetUp() override
    {
        DebugConsole = &m_debug;
        ErrorConsole = &m_error;
        SilentConsole = &m_silent;
        NewAudioFlag = true;
        AudioDisabled = false;
        // Chosen before alutInit() opens the audio output. The unload test casts the current
        // device to ALCdevice_test, which needs this kind.
        ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
        ASSERT_TRUE(alutInit(nullptr, nullptr));
        ASSERT_TRUE(Platform_SetGameDirectory(m_game.Path().c_str()));
    }

    // Voices go first, then the assets they play, and alutExit() comes only after both, while the
    // sound library is still up for their cleanup.
    void TearDown() override
    {
        Audio_ResetVoices();
        Audio_ResetAssets();
        HttpRequest_Reset();
        EXPECT_TRUE(alutExit());
        // The global pointer still refers to m_image here, which is destroyed with the fixture, so
        // it is put back before it can dangle.
        GameDataImage = m_oldImage;
        GameDataImageSize = m_oldSize;
        NewAudioFlag = m_newAudio;
        AudioDisabled = m_disabled;
        Platform_MarkFoldersStale();
    }

    // Lays out the description, writes its group files into the game
    // folder and hands the data file's chunks to the loaders as the chunk
    // walk does. False when a loader refused its chunk.
    bool Load(const std::string& description)
    {
        std::string out;
        const std::string script = ReadWholeFile(TEST_SOURCE_DIR "/Sound/audio_chunks.py");
        EXPECT_TRUE(Oracle_RunPython(script, description, &out)) << out;
        std::istringstream lines(out);
        std::string kind, hex;
        // Each line is either "data" and the hex, or another word followed by a group number and
        // the hex. Words other than "data" are not told apart.
        while (lines >> kind) {
            if (kind == "data") {
                lines >> hex;
                // Replaces the bytes of an earlier Load() in the same test, so pointers taken into
                // the old image must not be used afterwards.
                m_image = FromHex(hex);
                continue;
            }
            int32_t group = 0;
            lines >> group >> hex;
            const std::vector<uint8_t> bytes = FromHex(hex);
            // Group 3 becomes audiogroup3.dat in the temporary game folder, the same name the
            // group loader prints in its failure lines.
            FILE* file = fopen(m_game.File("audiogroup" + std::to_string(group) + ".dat").c_str(), "wb");
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
        return WalkChunks();
    }

    // Hands the sound, group and audio data chunks to their loaders in file order and passes over
    // chunks with other tags. The result is true only if each loader that ran accepted its chunk.
    bool WalkChunks()
    {
        GameDataImage = m_image.data();
        GameDataImageSize = uint32_t(m_image.size());
        CDataImage image(m_image.data(), uint32_t(m_image.size()));
        CChunkWalker walker(&image);
        SDataChunkHeader header;
        bool loaded = true;
        while (walker.Next(&header)) {
            const uint8_t* data = m_image.data() + header.offset;
            // The &= does not short-circuit, so the later loaders still run after one has refused
            // its chunk.
            if (header.tag == DataImage_Tag("SOND")) loaded &= Audio_Load(data, header.size, m_image.data());
            if (header.tag == DataImage_Tag("AGRP")) loaded &= AudioGroup_Load(data, header.size, m_image.data());
            if (header.tag == DataImage_Tag("AUDO")) loaded &= Audio_WAVs(data, header.size, m_image.data(), 0);
        }
        return loaded;
    }

    // Runs frames until the group is loaded; the loader thread ends by
    // itself, so this only waits for it (bounded, should it never start).
    void UpdateUntilLoaded(int32_t group)
    {
        // Reaching the bound ends the loop without a failure of its own; the checks that callers
        // make next show whether the group really loaded. The yield gives the loader thread a
        // chance to run between frames.
        for (int32_t frame = 0; frame < 10000000 && !AudioGroup_IsLoaded(group); ++frame) {
            AudioGroup_Update();
            std::this_thread::yield();
        }
    }

    // The maps of every posted event 72, as (type, group id).
    std::vector<std::pair<std::string, double>> GroupEvents() const
    {
        std::vector<std::pair<std::string, double>> events;
        // Only reads the list and removes nothing, so a repeated announcement would show up as a
        // second entry.
        for (HTTP_REQ_CONTEXT* request = HttpRequestList; request != nullptr; request = request->next) {
            const auto* payload = static_cast<const AsyncEventPayload*>(request->userData);
            if (payload == nullptr || payload->event != 72) continue;
            const CDS_Map* map = DS_GetMap(payload->map);
            const ScriptValue* type = map->FindValue("type");
            const ScriptValue* id = map->FindValue("group_id");
            // A missing type or id turns into "" or -1.0, so a badly filled map shows up as a
            // mismatch in the comparison instead of a crash.
            events.emplace_back(type != nullptr && type->str != nullptr ? type->str->text : "",
                                id != nullptr ? id->real : -1.0);
        }
        return events;
    }

    // Declared ahead of the recording consoles, so it is built before SetUp() redirects the
    // console pointers and destroyed after the consoles themselves.
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug, m_error, m_silent;
    CTempDir m_game;
    std::vector<uint8_t> m_image;
    // These four initialisers run when the fixture is constructed, before SetUp(), and so capture
    // the values from before the test.
    uint8_t* m_oldImage = GameDataImage;
    uint32_t m_oldSize = GameDataImageSize;
    bool m_newAudio = NewAudioFlag;
    bool m_disabled = AudioDisabled;
};

// One sound per kind code, with its gain and group, an empty slot, a sound
// without a name and two sounds of one name.
TEST_F(AudioAssets, RecordsCarryKindFlagsGainsGroupsAndNames)
{
    struct SKind {
        int32_t code;
        bool streamed, compressed, decompress;
    };
    // Codes 1, 99 and 100 are streamed and compressed, 102 is compressed only, 103 is decompressed
    // on load, and the rest, -1 included, set no flag.
    const SKind kinds[] = {{-1, false, false, false}, {0, false, false, false},  {1, true, true, false},
                           {99, true, true, false},  {100, true, true, false},   {101, false, false, false},
                           {102, false, true, false}, {103, false, false, true}, {104, false, false, false}};
    std::string sounds;
    for (const SKind& kind : kinds) {
        // Each record ends in a comma and a space, so the special records below can be appended
        // directly.
        sounds += R"({"name": "k)" + std::to_string(kind.code) + R"(", "kind": )" + std::to_string(kind.code) +
                  R"(, "gain": 0.25, "group": 1, "file": "f.ogg"}, )";
    }
    // The nine kinds fill slots 0 to 8, so the empty slot is 9, the nameless sound 10 and the
    // twins 11 and 12. The empty slot still takes an index, which makes the count 13.
    sounds += R"(null, {"kind": 101}, {"name": "twin", "group": 2}, {"name": "twin", "group": 1, "index": 4})";
    ASSERT_TRUE(Load(R"({"sounds": [)" + sounds + R"(], "groups": ["main", "music", "voices"], "audio": []})"));

    ASSERT_EQ(Audio_GetSoundCount(), 13);
    for (int32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(kinds[i].code);
        const CSoundAsset* sound = Audio_GetSound(i);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->streamedFromFile, kinds[i].streamed);
        EXPECT_EQ(sound->compressed, kinds[i].compressed);
        EXPECT_EQ(sound->decompressOnLoad, kinds[i].decompress);
        EXPECT_EQ(sound->gain, 0.25f);
        EXPECT_EQ(sound->pitch, 1.0f);
        EXPECT_EQ(sound->audioGroup, 1);
        EXPECT_EQ(sound->length, -1.0f);
        EXPECT_STREQ(sound->fileName, "f.ogg");
        EXPECT_STREQ(Audio_GetName(i), ("k" + std::to_string(kinds[i].code)).c_str());
    }
    // An empty slot and a nameless sound both give an empty name, while an index past the end
    // gives "<undefined>".
    EXPECT_EQ(Audio_GetSound(9), nullptr);
    EXPECT_STREQ(Audio_GetSoundName(9), "");
    EXPECT_STREQ(Audio_GetName(10), "");
    EXPECT_EQ(Audio_GetSound(10)->fileName, nullptr);
    EXPECT_EQ(Audio_GetSound(12)->dataIndex, 4);
    // Of two sounds with the same name the later one is found, 12 and not 11, and the lookup is
    // case-sensitive.
    EXPECT_EQ(Audio_FindSoundByName("twin"), 12);
    EXPECT_EQ(Audio_FindSoundByName("Twin"), -1);
    EXPECT_EQ(Audio_GetSound(13), nullptr);
    EXPECT_STREQ(Audio_GetName(13), "<undefined>");
    EXPECT_STREQ(AudioGroup_GetName(2), "voices");
    EXPECT_STREQ(AudioGroup_GetName(3), "<undefined>");
    // With the flag off even slot 0, whose name was found above, reads as undefined. TearDown()
    // restores the flag.
    NewAudioFlag = false;
    EXPECT_STREQ(Audio_GetName(0), "<undefined>");
    EXPECT_TRUE(m_silent.Holds("Audio_Load()\nAudioGroup_Load()\nAudio_WAVs()\n")) << m_silent.text;
}

// Without "AGRP" every sound is group 0 and is prepared at start: a WAV
// gets its buffer, compressed data stays in place, a streamed sound holds
// nothing; a voice id names its sound.
TEST_F(AudioAssets, WithoutGroupsEverySoundIsPreparedAtStart)
{
    // The records ask for groups 4 and 2, but the description lists no groups. "far" shares entry
    // 0 with "hit", so its empty fields below come from its kind and not from missing data.
    ASSERT_TRUE(Load(std::string(R"({"sounds": [{"name": "hit", "group": 4, "index": 0},
        {"name": "song", "kind": 102, "group": 2, "index": 1}, {"name": "far", "kind": 100, "index": 0}],
        "audio": [)") + kWav + R"(, {"hex": "4f67675300"}]})"));
    Audio_Prepare();
    const CSoundAsset* hit = Audio_GetSound(0);
    EXPECT_EQ(hit->audioGroup, 0);
    EXPECT_GT(hit->alBuffer, 0);
    EXPECT_TRUE(alIsBuffer(ALuint(hit->alBuffer)));
    const CSoundAsset* song = Audio_GetSound(1);
    EXPECT_EQ(song->alBuffer, 0);
    // The entry is five bytes long, and the comparison below covers the first four.
    EXPECT_EQ(song->compressedSize, 5);
    ASSERT_NE(song->compressedData, nullptr);
    EXPECT_EQ(memcmp(song->compressedData, "OggS", 4), 0);
    EXPECT_EQ(Audio_GetSound(2)->alBuffer, 0);
    EXPECT_EQ(Audio_GetSound(2)->compressedData, nullptr);

    Audio_Init(nullptr);
    const int32_t voice = Audio_PlaySound(0, 0, 1.0f);
    ASSERT_GT(voice, kVoiceIdBase);
    EXPECT_STREQ(Audio_GetName(voice), "hit");
    // Only the id of the voice just started resolves to a name; the next id up does not.
    EXPECT_STREQ(Audio_GetName(voice + 1), "<undefined>");
}

// The flag is set between loading and preparing. The raw data pointer is already filled in by the
// chunk walk, while the buffer would have come from Audio_Prepare().
TEST_F(AudioAssets, AudioDisabledReadsSoundsButPreparesNothing)
{
    ASSERT_TRUE(Load(std::string(R"({"sounds": [{"name": "hit"}], "audio": [)") + kWav + "]}"));
    AudioDisabled = true;
    Audio_Prepare();
    EXPECT_STREQ(Audio_GetName(0), "hit");
    EXPECT_NE(Audio_GetSound(0)->rawData, nullptr);
    EXPECT_EQ(Audio_GetSound(0)->alBuffer, 0);
}

// Group 0 is the data file; group 3 loads from its file on its thread and
// announces itself once, after the thread has ended.
TEST_F(AudioAssets, GroupsLoadFromTheirFilesAndAnnounceOnceLoaded)
{
    ASSERT_TRUE(Load(std::string(R"({"sounds": [{"name": "a", "group": 3, "index": 1}, {"name": "b"},
        {"name": "c", "group": 3, "index": 0}], "groups": ["g0", "g1", "g2", "g3"],
        "audio": [)") + kWav + R"(], "group_files": {"3": {"entries": [)" + kWav + "," + kWav + "]}}}"));
    Audio_Prepare();
    struct SCase {
        int32_t group;
        bool load, loaded;
        int32_t progress;
    };
    // Group 0 counts as loaded from the start and cannot be loaded again, -1 and 4 lie outside the
    // four groups, and group 1 exists but has no file.
    const SCase before[] = {{0, false, true, 100}, {-1, false, false, 0}, {4, false, false, 0},
                            {1, false, false, 0}};
    for (const SCase& c : before) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(AudioGroup_StartLoad(c.group), c.load);
        EXPECT_EQ(AudioGroup_IsLoaded(c.group), c.loaded);
        EXPECT_EQ(AudioGroup_GetProgress(c.group), c.progress);
    }
    EXPECT_GT(Audio_GetSound(1)->alBuffer, 0);
    EXPECT_EQ(Audio_GetSound(0)->alBuffer, 0);

    ASSERT_TRUE(AudioGroup_StartLoad(3));
    // A second request is refused while the first is still under way, and again below once the
    // group is loaded.
    EXPECT_FALSE(AudioGroup_StartLoad(3));
    // No event is posted before the first AudioGroup_Update(), even if the thread has already
    // finished.
    EXPECT_TRUE(GroupEvents().empty());
    UpdateUntilLoaded(3);
    EXPECT_EQ(AudioGroup_GetProgress(3), 100);
    EXPECT_FALSE(AudioGroup_StartLoad(3));
    // One more frame after loading, so that an event posted per frame rather than once would be
    // caught by the exact comparison.
    AudioGroup_Update();
    const std::vector<std::pair<std::string, double>> expected = {{"audiogroup_load", 3.0}};
    EXPECT_EQ(GroupEvents(), expected);
    EXPECT_GT(Audio_GetSound(0)->alBuffer, 0);
    EXPECT_GT(Audio_GetSound(2)->alBuffer, 0);
    EXPECT_TRUE(m_debug.Holds("Audio group 3 -> Loading...\nAudio group 3 -> Loaded\n")) << m_debug.text;
}

// Group 2 has no file at all, and group 3 has one whose chunk tag is wrong. Both are refused by
// AudioGroup_StartLoad() itself, so no loading line is ever printed.
TEST_F(AudioAssets, MissingOrMalformedGroupFilesLeaveTheGroupUnloaded)
{
    ASSERT_TRUE(Load(R"({"sounds": [{"name": "a", "group": 2}, {"name": "b", "group": 3}],
        "groups": ["g0", "g1", "g2", "g3"], "audio": [],
        "group_files": {"3": {"tag": "AUDX", "entries": [{"hex": "00"}]}}})"));
    Audio_Prepare();
    EXPECT_FALSE(AudioGroup_StartLoad(2));
    EXPECT_TRUE(m_debug.Holds("Failed to load audiogroup2.dat\n")) << m_debug.text;
    EXPECT_FALSE(AudioGroup_StartLoad(3));
    EXPECT_TRUE(m_debug.Holds("Format error loading audiogroup3.dat\n")) << m_debug.text;
    for (int32_t group : {2, 3}) {
        EXPECT_FALSE(AudioGroup_IsLoaded(group));
        EXPECT_EQ(AudioGroup_GetProgress(group), 0);
    }
    EXPECT_FALSE(m_debug.Holds("Audio group")) << m_debug.text;
}

// Unloading silences a playing sound of the group at once; the group is
// "Unloaded" only in a frame after its voice has stopped.
TEST_F(AudioAssets, UnloadWaitsForTheGroupsVoicesToStop)
{
    ASSERT_TRUE(Load(std::string(R"({"sounds": [{"name": "a", "group": 1}], "groups": ["g0", "g1"],
        "audio": [], "group_files": {"1": {"entries": [{"wav": [8000, 1, 16, 8000]}]}}})")));
    Audio_Prepare();
    Audio_Init(nullptr);
    // Playing is refused with -1 until the sound's group has been loaded.
    ASSERT_EQ(Audio_PlaySound(0, 0, 1.0f), -1);
    ASSERT_TRUE(AudioGroup_StartLoad(1));
    UpdateUntilLoaded(1);
    ASSERT_GT(Audio_PlaySound(0, 1, 1.0f), kVoiceIdBase);
    auto* device = dynamic_cast<ALCdevice_test*>(alcGetContextsDevice(alcGetCurrentContext()));
    ASSERT_NE(device, nullptr);
    // Clears the output first, so the peak covers only the block rendered by this call; 0 means
    // complete silence.
    auto loudest = [&] {
        device->output.clear();
        device->Render(256);
        float peak = 0.0f;
        for (size_t i = 0; i < device->SampleCount(); ++i) peak = std::max(peak, std::fabs(device->Sample(i)));
        return peak;
    };
    // The sound has to be audible here, or the silence checked after unloading would prove
    // nothing.
    EXPECT_GT(loudest(), 0.0f);

    EXPECT_TRUE(AudioGroup_StartUnload(1));
    EXPECT_FALSE(AudioGroup_StartUnload(1));
    // The mixer ramps a gain change across one block; silent from the next.
    loudest();
    EXPECT_EQ(loudest(), 0.0f);
    int32_t frames = 0;
    // The group already reports itself as not loaded while the unload is pending. Ten frames bound
    // the wait.
    while (!m_debug.Holds("Audio group 1 -> Unloaded") && frames < 10) {
        EXPECT_FALSE(AudioGroup_IsLoaded(1));
        Audio_Tick();
        ++frames;
    }
    // Had the first tick printed the line, the count would be 1, so this shows the unload took at
    // least a second frame.
    EXPECT_GT(frames, 1);
    EXPECT_FALSE(Audio_IsPlaying(0));
    // An unloaded sound holds -1, unlike the 0 of a sound whose group was never loaded.
    EXPECT_EQ(Audio_GetSound(0)->alBuffer, -1);
    EXPECT_EQ(Audio_GetSound(0)->rawData, nullptr);
    EXPECT_EQ(Audio_PlaySound(0, 0, 1.0f), -1);
    EXPECT_TRUE(AudioGroup_StartLoad(1));
    UpdateUntilLoaded(1);
    EXPECT_GT(Audio_GetSound(0)->alBuffer, 0);
}

// Entries outside their image and indices past the count leave the sound
// without data and name it; a record outside the file refuses the chunk.
TEST_F(AudioAssets, BadOffsetsAndIndicesAreRefusedWithALine)
{
    // Entry 0 starts far outside the file and entry 1 claims 100000 bytes but holds two. With
    // three entries, indices 7 and -1 are out of range, and only "ok" at index 2 has usable data.
    // The load still succeeds, since a bad entry costs only its own sound.
    ASSERT_TRUE(Load(std::string(R"({"sounds": [{"name": "far", "index": 0}, {"name": "past", "index": 7},
        {"name": "neg", "index": -1}, {"name": "long", "index": 1}, {"name": "g", "group": 1, "index": 0},
        {"name": "ok", "index": 2}], "groups": ["g0", "g1"],
        "audio": [{"offset": 4000000000}, {"hex": "0000", "length": 100000}, )") +
                     kWav + R"(], "group_files": {"1": {"entries": [{"hex": "01", "length": 4096}]}}})"));
    for (int32_t id = 0; id < 4; ++id) EXPECT_EQ(Audio_GetSound(id)->rawData, nullptr) << id;
    EXPECT_NE(Audio_GetSound(5)->rawData, nullptr);
    EXPECT_TRUE(m_error.Holds("Sound 0: its audio data at offset 4000000000 runs past the end")) << m_error.text;
    EXPECT_TRUE(m_error.Holds("Sound 1: data index 7 is not below the audio data count 3")) << m_error.text;
    EXPECT_TRUE(m_error.Holds("Sound 2: data index -1")) << m_error.text;
    EXPECT_TRUE(m_error.Holds("Sound 3: its audio data at offset")) << m_error.text;
    Audio_Prepare();
    ASSERT_TRUE(AudioGroup_StartLoad(1));
    UpdateUntilLoaded(1);
    EXPECT_EQ(Audio_GetSound(4)->rawData, nullptr);
    // The group file's entries are checked against that file when the group loads, so this line
    // appears only now: the entry claims 4096 bytes but holds one.
    EXPECT_TRUE(m_error.Holds("Sound 4: its audio data at offset 24 runs past the end")) << m_error.text;

    // Here the sound record itself lies outside the file, so the loader refuses the whole chunk
    // and Load() returns false.
    ASSERT_FALSE(Load(R"({"sounds": [{"name": "a", "record_at": 3000000}], "audio": []})"));
    EXPECT_TRUE(m_error.Holds("Bad data in the sound chunk")) << m_error.text;
}

}  // namespace
