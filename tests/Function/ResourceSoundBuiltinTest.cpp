// The sound resource built-ins under each audio system: the older sound
// list answers and changes through them; with the newer system the names
// come from the sound assets and the list's own built-ins do nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Code/ErrorTestSupport.h"
#include "Function/Function_Resource.h"
#include "Option/Options.h"
#include "Support/DataImage.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Main.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "support/BuiltinCall.h"
#include "support/DataFileWriter.h"
#include "support/EngineReset.h"
#include "support/Oracle.h"
#include "support/SoundChunkWriter.h"

namespace {

// A mono 16-bit RIFF/WAVE image of a quiet square wave.
std::vector<uint8_t> WaveImage(int32_t frames)
{
    std::vector<uint8_t> bytes;
    // RIFF stores numbers low byte first, so the shifts emit the bytes in that order whatever the
    // host's own order is.
    const auto put32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    const auto put16 = [&bytes](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    // Copies exactly four characters and no terminator, which is why "fmt " carries its trailing
    // space.
    const auto tag = [&bytes](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    // One channel of two bytes makes a frame two bytes long: 2205 frames give 4410 bytes, a tenth
    // of a second at 22050 Hz.
    const uint32_t dataBytes = uint32_t(frames) * 2;
    tag("RIFF");
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the format chunk
    // with its header and 8 of the data header, 36 in all, plus the samples. For 2205 frames that
    // is 4446, in an image of 4454 bytes.
    put32(36 + dataBytes);
    tag("WAVE");
    tag("fmt ");
    // The 16-byte format body: PCM, one channel, the sample rate, then the byte rate, which must
    // equal rate times frame size (22050 * 2 = 44100), the frame size and the bits per sample.
    put32(16);
    put16(1);
    put16(1);
    put32(22050);
    put32(44100);
    put16(2);
    put16(16);
    tag("data");
    put32(dataBytes);
    // The sign flips every 50 frames, so one period is 100 frames, about 220 Hz. Frames 0 to 49
    // are -4000, which the cast turns into its two's complement 61536, written as the bytes 60 F0.
    for (int32_t i = 0; i < frames; ++i) put16(uint16_t((i / 50) % 2 != 0 ? 4000 : -4000));
    return bytes;
}

ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_SetString(&value, text);
    return value;
}

// A result that is not a number becomes NaN, which equals nothing, so an EXPECT_EQ on it fails
// instead of passing by chance on a stale zero.
double Number(const ScriptValue& value)
{
    return value.Kind() == KIND_NUMBER ? value.real : std::nan("");
}

// The placeholder also stands in for a null text, from which a std::string must not be built.
std::string TextOf(const ScriptValue& value)
{
    const char* text = value.Kind() == KIND_STRING ? ScriptValue_GetText(&value) : nullptr;
    return text != nullptr ? text : "(not a string)";
}

// The parameter is the value of NewAudioFlag, so each test body runs once per audio system and
// branches on GetParam() where the answers differ.
class ResourceSound : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        Test_ResetEngine();
        m_errors.emplace();
        // The output kind and the audio flag are both set before Sound_Prepare, so that the
        // preparation already runs with them.
        ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
        Runner_ShowErrors = false;
        InitResourceFunctions();
        NewAudioFlag = GetParam();
        ASSERT_TRUE(Sound_Prepare());
        ASSERT_NE(TheSoundHardware, nullptr);
        m_path = m_temp.File("resource_beep.wav");
        const std::vector<uint8_t> wave = WaveImage(2205);
        // The stream is a temporary: it is closed, and so flushed, at the end of this statement,
        // before a test opens the file.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(wave.data()), std::streamsize(wave.size()));
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the error guard ends before the engine is reset.
        m_errors.reset();
        Test_ResetEngine();
        NewAudioFlag = false;
        // The image pointer refers to m_file's buffer, which dies with the fixture, so it must not
        // outlive the test.
        GameDataImage = nullptr;
        GameDataImageSize = 0;
    }

    // One sound asset of the data file, "snd_a", for the newer system.
    void LoadAsset()
    {
        SWrittenSound sound;
        sound.name = "snd_a";
        CDataFileWriter writer;
        writer.AddChunk("SOND", SoundChunk_Write({sound}));
        writer.AddChunk("AUDO", AudioDataChunk_Write({WaveImage(2205)}));
        // Kept in a member because GameDataImage and the chunk bodies point into this buffer; a
        // local vector would leave them dangling, and resizing this one could too.
        m_file = writer.Build();
        GameDataImage = m_file.data();
        GameDataImageSize = uint32_t(m_file.size());
        CDataImage image = CDataImage::OfFile(GameDataImage);
        CChunkWalker walker(&image);
        SDataChunkHeader chunk;
        while (walker.Next(&chunk)) {
            // Chunk offsets count from the start of the file image, not from the previous chunk.
            const uint8_t* body = m_file.data() + chunk.offset;
            if (std::string(chunk.name) == "SOND") Audio_Load(body, chunk.size, GameDataImage);
            if (std::string(chunk.name) == "AUDO") Audio_WAVs(body, chunk.size, GameDataImage, 0);
        }
        Audio_Prepare();
    }

    // Returns only what was logged since the previous call by remembering the log's length in
    // m_seen. This relies on the log only growing: substr throws if m_seen lies past its end.
    std::string Reports()
    {
        const std::string logged = m_errors->Logged();
        const std::string fresh = logged.substr(m_seen);
        m_seen = logged.size();
        return fresh;
    }

    // Made after the engine's reset, which puts the consoles back.
    std::optional<CErrorStateGuard> m_errors;
    CBuiltinTableScope m_table;
    // Private to this process: both parameters' cases run at once and
    // write the same file name.
    CTempDir m_temp;
    std::string m_path;
    std::vector<uint8_t> m_file;
    size_t m_seen = 0;
};

// The answers for an index that names no sound, under both systems.
TEST_P(ResourceSound, MissingSounds)
{
    // One index below the range and one past the end; no sound has been loaded here, so both miss.
    for (double index : {-1.0, 3.0}) {
        EXPECT_EQ(Number(Builtin_Call("sound_exists", Builtin_Reals({index}))), 0);
        EXPECT_EQ(TextOf(Builtin_Call("sound_name", Builtin_Reals({index}))), "<undefined>");
        EXPECT_EQ(TextOf(Builtin_Call("sound_get_name", Builtin_Reals({index}))), "<undefined>");
        EXPECT_EQ(Number(Builtin_Call("sound_get_kind", Builtin_Reals({index}))), -1);
        EXPECT_EQ(Number(Builtin_Call("sound_get_preload", Builtin_Reals({index}))), 0);
    }
    // Both names are called before the log is read, so one Reports() covers the two of them.
    const ScriptValue deleted = Builtin_Call("sound_delete", Builtin_Reals({3}));
    const ScriptValue audioDeleted = Builtin_Call("audio_delete", Builtin_Reals({3}));
    if (GetParam()) {
        EXPECT_EQ(deleted.Kind(), KIND_UNDEFINED);
        EXPECT_EQ(audioDeleted.Kind(), KIND_UNDEFINED);
        EXPECT_EQ(Reports(), "") << "nothing to report under the newer system";
    } else {
        EXPECT_EQ(Number(deleted), 0);
        EXPECT_EQ(Number(audioDeleted), 0);
        const std::string reports = Reports();
        const std::string message = "\nTrying to delete non-existing sound.\n";
        EXPECT_NE(reports.find(message), std::string::npos) << reports;
        // The second search starts one character past the first match, so it needs a second
        // message. Without a first match, npos + 1 wraps to 0 and the search fails again.
        EXPECT_NE(reports.find(message, reports.find(message) + 1), std::string::npos) << "once for each name";
    }
}

// The older list: a sound added from a file answers every query, is
// discarded and restored playable, replaced and deleted.
TEST_P(ResourceSound, TheOlderListThroughItsBuiltins)
{
    // The arguments after the path are the kind, 0, and the preload flag, 1, as the getters below
    // confirm.
    const ScriptValue added = Builtin_Call("sound_add", {Text(m_path.c_str()), ScriptValue::FromReal(0),
                                                         ScriptValue::FromReal(1)});
    if (GetParam()) {
        EXPECT_EQ(added.Kind(), KIND_UNDEFINED);
        EXPECT_EQ(Sound_Count(), 0) << "the newer system adds nothing to the older list";
        EXPECT_EQ(Builtin_Call("sound_replace", {ScriptValue::FromReal(0), Text(m_path.c_str()),
                                                 ScriptValue::FromReal(0), ScriptValue::FromReal(0)})
                      .Kind(),
                  KIND_UNDEFINED);
        return;
    }
    ASSERT_EQ(Number(added), 0);
    EXPECT_EQ(Number(Builtin_Call("sound_exists", Builtin_Reals({0}))), 1);
    EXPECT_EQ(TextOf(Builtin_Call("sound_get_name", Builtin_Reals({0}))), m_path);
    EXPECT_EQ(Number(Builtin_Call("sound_get_kind", Builtin_Reals({0}))), 0);
    EXPECT_EQ(Number(Builtin_Call("sound_get_preload", Builtin_Reals({0}))), 1);
    CSound* sound = Sound_Data(0);
    ASSERT_TRUE(TheSoundHardware->IsValid(sound->soundId));
    Builtin_Call("sound_discard", Builtin_Reals({0}));
    // Discarding drops the hardware sound but keeps the list entry, so restoring can work from the
    // same index.
    EXPECT_EQ(sound->soundId, -1);
    // Counted after the discard, so the limit below allows one new entry and also a reused one
    // that leaves the count unchanged.
    const int32_t entries = TheSoundHardware->EntryCount();
    Builtin_Call("sound_restore", Builtin_Reals({0}));
    Builtin_Call("sound_restore", Builtin_Reals({0}));
    ASSERT_TRUE(TheSoundHardware->IsValid(sound->soundId));
    EXPECT_LE(TheSoundHardware->EntryCount(), entries + 1) << "restoring twice leaves one entry";
    // The id is read from the entry again, since the restored sound need not have the id it had
    // before the discard.
    Sound_Play(Sound_GetName(0), sound->soundId, false);
    EXPECT_TRUE(Sound_IsPlaying(Sound_GetName(0), sound->soundId)) << "playable again";
    Sound_StopAll();

    EXPECT_EQ(Number(Builtin_Call("sound_add", {Text("/no/such/file.wav"), ScriptValue::FromReal(0),
                                                ScriptValue::FromReal(0)})),
              -1);
    // Kind and preload are the reverse of what sound_add was given, so both getters must show a
    // change.
    EXPECT_EQ(Number(Builtin_Call("sound_replace", {ScriptValue::FromReal(0), Text(m_path.c_str()),
                                                    ScriptValue::FromReal(1), ScriptValue::FromReal(0)})),
              1);
    EXPECT_EQ(Number(Builtin_Call("sound_get_kind", Builtin_Reals({0}))), 1);
    EXPECT_EQ(Number(Builtin_Call("sound_get_preload", Builtin_Reals({0}))), 0);
    // Index 9 has no entry: the answer is 0 and, as the last check shows, nothing is reported.
    EXPECT_EQ(Number(Builtin_Call("sound_replace", {ScriptValue::FromReal(9), Text(m_path.c_str()),
                                                    ScriptValue::FromReal(1), ScriptValue::FromReal(0)})),
              0);
    EXPECT_EQ(Number(Builtin_Call("sound_delete", Builtin_Reals({0}))), 1);
    EXPECT_EQ(Number(Builtin_Call("sound_exists", Builtin_Reals({0}))), 0);
    // Covers the whole test, including the add of an absent file, which answers -1 silently.
    EXPECT_EQ(Reports(), "");
}

// Under the newer system an asset exists and has its name, while the
// older list's kind and preload answer for no entry.
TEST_P(ResourceSound, AssetsUnderTheNewerSystem)
{
    // The asset is loaded under both systems, so the older case shows that a loaded asset does not
    // appear in the older list.
    LoadAsset();
    const double expected = GetParam() ? 1 : 0;
    EXPECT_EQ(Number(Builtin_Call("sound_exists", Builtin_Reals({0}))), expected);
    EXPECT_EQ(TextOf(Builtin_Call("sound_name", Builtin_Reals({0}))), GetParam() ? "snd_a" : "<undefined>");
    EXPECT_EQ(Number(Builtin_Call("sound_get_kind", Builtin_Reals({0}))), -1);
    EXPECT_EQ(Number(Builtin_Call("sound_get_preload", Builtin_Reals({0}))), 0);
}

// The lambda turns the flag into the test name's suffix, as in
// Systems/ResourceSound.MissingSounds/Older for false.
INSTANTIATE_TEST_SUITE_P(Systems, ResourceSound, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Newer" : "Older"; });

}  // namespace
