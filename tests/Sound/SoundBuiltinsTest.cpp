// The sound built-ins: the registration against the module's table (kept
// in sound_builtins_table.txt) and its place among the start-up groups,
// result kinds, the three guards ("-noaudio", the older system, none),
// the argument order handed to the engine, and arguments read only as far
// as the call gave them.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Base/ScriptValue.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/VM_Call.h"
#include "Function/Function_DS.h"
#include "Function/Function_Gamepad.h"
#include "Function/Function_Physics.h"
#include "Function/Function_Sound.h"
#include "Option/Options.h"
#include "Runner/LoadGame.h"
#include "Runner/Loomcraft.h"
#include "Runner/Runner_Startup.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Voice.h"
#include "Sound/Sound_Main.h"
#include "Sound/ZQOpenAL/ALCdevice.h"
#include "Sound/ZQOpenAL/ZQOpenAL.h"
#include "Sound/audio_file_support.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleGuard.h"
#include "support/EngineHarness.h"
#include "support/EngineReset.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/SoundChunkWriter.h"

namespace {

struct SRow {
    std::string name;
    int32_t argumentCount;
    int32_t flag;
};

// The module's table as transcribed: one "name count flag" a line.
std::vector<SRow> TableRows()
{
    std::ifstream file(std::string(TEST_SOURCE_DIR) + "/Sound/sound_builtins_table.txt");
    EXPECT_TRUE(file.is_open());
    std::vector<SRow> rows;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        SRow row;
        fields >> row.name >> row.argumentCount >> row.flag;
        rows.push_back(row);
    }
    return rows;
}

// The names one registration function adds, in order.
std::vector<std::string> NamesOf(void (*registration)())
{
    const CBuiltinTableScope table;
    registration();
    std::vector<std::string> names;
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) names.push_back(Code_Function_Table.entries[i].name);
    return names;
}

// A call as compiled game code makes it.
ScriptValue Call(const char* name, std::vector<ScriptValue> args = {})
{
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<ScriptValue*> pointers;
    for (ScriptValue& value : args) pointers.push_back(&value);
    ScriptValue result;
    if (id >= 0) VM_CallBuiltin(nullptr, nullptr, &result, int32_t(args.size()), id, pointers.data());
    return result;
}

ScriptValue Call(const char* name, std::initializer_list<double> reals)
{
    std::vector<ScriptValue> args;
    for (double value : reals) args.push_back(ScriptValue::FromReal(value));
    return Call(name, std::move(args));
}

double Number(const ScriptValue& value)
{
    EXPECT_EQ(value.Kind(), uint32_t(KIND_NUMBER));
    return value.real;
}

// ========================================================== registration

TEST(SoundBuiltinsRegistration, AddsTheModulesTableInOrderWithCountsAndFlags)
{
    const std::vector<SRow> rows = TableRows();
    ASSERT_EQ(rows.size(), 135u);
    const CBuiltinTableScope table;
    Sound_InitFunctions();
    ASSERT_EQ(Code_Function_Table.count, int32_t(rows.size()));
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
        const SBuiltinFunction& entry = Code_Function_Table.entries[i];
        EXPECT_EQ(entry.name, rows[size_t(i)].name) << i;
        EXPECT_EQ(entry.argumentCount, rows[size_t(i)].argumentCount) << entry.name;
        EXPECT_EQ(entry.flag, rows[size_t(i)].flag) << entry.name;
        EXPECT_NE(entry.function, nullptr) << entry.name;
    }
}

// At start-up the rows follow the data-structure group's last built-in and
// precede the first built-in of the groups after them ("Physics..", then
// "Gamepad.."), each resolving to its own entry.
TEST(SoundBuiltinsRegistration, FollowsTheDataStructuresAndPrecedesTheLaterGroupsAtStartUp)
{
    CConsoleStateGuard consoles;
    CRecordingConsole debug;
    DebugConsole = &debug;
    const std::string lastDS = NamesOf(DS_InitFunctions).back();
    const std::vector<std::string> later = NamesOf([] {
        InitPhysicsFunctions();
        InitGamepadFunctions();
    });
    ASSERT_FALSE(later.empty());
    const std::vector<SRow> rows = TableRows();
    const CBuiltinTableScope table;
    InitLCLFunctions();
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("sound_play", &first));
    ASSERT_GT(first, 0);
    ASSERT_LT(first + int32_t(rows.size()), Code_Function_Table.count);
    EXPECT_EQ(Code_Function_Table.entries[first - 1].name, lastDS);
    EXPECT_EQ(Code_Function_Table.entries[first + int32_t(rows.size())].name, later.front());
    for (size_t i = 0; i < rows.size(); ++i) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(rows[i].name.c_str(), &id)) << rows[i].name;
        EXPECT_EQ(id, first + int32_t(i)) << rows[i].name;
    }
}

// ====================================================== calls in the engine

// The module's built-ins in a table of their own, the test output device,
// the older back end made as the game's preparation makes it (which starts
// the audio engine when the newer system is selected), and two sounds of
// the newer system ("snd_a", "snd_b") over one WAV image.
class SoundBuiltins : public testing::Test {
protected:
    void SetUp() override
    {
        Sound_InitFunctions();
        Capture();
    }
    void TearDown() override { Reset(); }

    // Reports and lines go to the test's consoles, not to a dialog.
    void Capture()
    {
        Runner_ShowErrors = false;
        DebugConsole = &m_debug;
        ErrorConsole = &m_error;
        ZQOpenAL_SetOutputKind(EZQOutputKind::Test);
    }
    // The engine as the test began, the built-in table kept.
    void Reset()
    {
        Test_ResetEngine();
        NewAudioFlag = false;
        GameDataImage = nullptr;
        GameDataImageSize = 0;
        Capture();
    }

    // Starts the back end with the newer system on or off.
    void Start(bool newSystem)
    {
        NewAudioFlag = newSystem;
        ASSERT_TRUE(Sound_Prepare());
        ASSERT_NE(TheSoundHardware, nullptr);
    }
    void LoadNewSystemSounds()
    {
        SWrittenSound a, b;
        a.name = "snd_a";
        b.name = "snd_b";
        SoundFile_Load(m_file, {{a, b}, {}, {WaveImage_Square(22050)}});
    }
    // A sound of the older list, added from a file; its index.
    int32_t AddLegacySound()
    {
        const std::string path = m_temp.File("legacy_beep.wav");
        const std::vector<uint8_t> bytes = WaveImage_Square(22050);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
        return Sound_Add(path.c_str(), 0, true);
    }
    static ALint SourceInt(ALuint source, ALenum parameter)
    {
        ALint value = 0;
        alGetSourcei(source, parameter, &value);
        return value;
    }
    // The first of the legacy sound's four voices.
    static ALuint LegacyVoice(int32_t index)
    {
        const SoundSample* sample = TheSoundHardware->Sample(Sound_Data(index)->soundId);
        return sample != nullptr ? sample->sources[0] : 0;
    }
    std::string TakeErrors()
    {
        std::string errors;
        errors.swap(m_error.text);
        return errors;
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_debug;
    CRecordingConsole m_error;
    CBuiltinTableScope m_table;
    std::vector<uint8_t> m_file;
    // Private to this process: the cases run in parallel and write the
    // same file name.
    CTempDir m_temp;
};

TEST_F(SoundBuiltins, ResultKindsAsTheTableGives)
{
    Start(true);
    LoadNewSystemSounds();
    enum EKind : uint32_t { NUMBER = KIND_NUMBER, STRING = KIND_STRING, UNDEFINED = KIND_UNDEFINED };
    struct SCase {
        const char* name;
        std::vector<double> args;
        EKind kind;
    };
    const SCase cases[] = {
        {"audio_system", {}, NUMBER},
        {"audio_play_sound", {0, 1, 0}, NUMBER},
        {"audio_is_playing", {0}, NUMBER},
        {"audio_exists", {0}, NUMBER},
        {"audio_sound_length", {0}, NUMBER},
        {"audio_get_name", {0}, STRING},
        {"audio_group_name", {0}, STRING},
        {"audio_sound_gain", {0, 0.5, 0}, UNDEFINED},
        {"audio_stop_sound", {0}, UNDEFINED},
        {"audio_emitter_get_x", {-1}, NUMBER},
        {"audio_emitter_get_vz", {-1}, NUMBER},
        {"audio_get_listener_count", {}, NUMBER},
        {"audio_destroy_sync_group", {99}, NUMBER},
        {"audio_sync_group_is_playing", {99}, NUMBER},
        {"audio_debug", {0}, NUMBER},
        {"audio_stop_recording", {0}, NUMBER},
        {"audio_play_music", {0, 0}, UNDEFINED},
        {"audio_music_is_playing", {}, NUMBER},
        {"sound_isplaying", {0}, UNDEFINED},  // the older system is off
        {"cd_init", {}, UNDEFINED},
        {"cd_present", {}, NUMBER},
        {"cd_track_length", {1}, NUMBER},
        {"MCI_command", {0}, STRING},
    };
    for (const SCase& c : cases) {
        std::vector<ScriptValue> args;
        for (double value : c.args) args.push_back(ScriptValue::FromReal(value));
        ScriptValue result = Call(c.name, std::move(args));
        EXPECT_EQ(result.Kind(), uint32_t(c.kind)) << c.name;
        ScriptValue_Free(&result);
    }
}

TEST_F(SoundBuiltins, FixedAnswersOfTheCdAndMciNamesAndDeprecatedMusic)
{
    Start(true);
    EXPECT_EQ(Number(Call("cd_present")), 1.0);
    for (const char* name : {"cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length", "cd_position",
                             "cd_track_position"})
        EXPECT_EQ(Number(Call(name)), 0.0) << name;
    EXPECT_EQ(Number(Call("cd_track_length", {3})), 0.0);
    ScriptValue mci = Call("MCI_command", {1});
    EXPECT_STREQ(ScriptValue_GetText(&mci), "");
    ScriptValue_Free(&mci);

    const std::pair<const char*, const char*> music[] = {
        {"audio_play_music", "audio_play_music :: deprecated function\n"},
        {"audio_stop_music", "audio_stop_music :: deprecated function\n"},
        {"audio_pause_music", "audio_pause_music :: deprecated function\n"},
        {"audio_resume_music", "audio_resume_music :: deprecated function\n"},
        {"audio_music_is_playing", "audio_music_is_playing :: deprecated function\n"},
        {"audio_music_gain", "audio_music_gain :: deprecated function\n"},
    };
    for (const auto& [name, line] : music) {
        m_debug.text.clear();
        const ScriptValue result = Call(name);
        EXPECT_EQ(m_debug.text, line) << name;
        if (std::string(name) == "audio_music_is_playing") {
            EXPECT_EQ(Number(result), 0.0);
        } else {
            EXPECT_EQ(result.Kind(), uint32_t(KIND_UNDEFINED)) << name;
        }
    }
    EXPECT_EQ(TakeErrors(), "");
}

// Game code gives (sound, priority, loop); the voice gets the priority and
// its source loops as asked.
TEST_F(SoundBuiltins, PlaySoundHandsTheLoopBeforeThePriority)
{
    Start(true);
    LoadNewSystemSounds();
    struct SCase {
        double priority;
        double loop;
    };
    for (const SCase c : {SCase{7, 1}, SCase{3, 0}}) {
        const double id = Number(Call("audio_play_sound", {1, c.priority, c.loop}));
        const CAudioVoice* voice = Audio_FindVoice(int32_t(id));
        ASSERT_NE(voice, nullptr) << c.priority;
        EXPECT_EQ(voice->soundId, 1);
        EXPECT_EQ(voice->priority, float(c.priority));
        EXPECT_EQ(voice->loop, c.loop > 0);
        EXPECT_EQ(SourceInt(Audio_VoiceSource(voice), AL_LOOPING), c.loop > 0 ? 1 : 0);
    }
}

// Registered with no arguments, both still read their first when given it.
TEST_F(SoundBuiltins, FreePlayQueueAndListenerInfoReadTheirFirstArgumentWhenGiven)
{
    Start(true);
    const double queue = Number(Call("audio_create_play_queue", {4, 22050, 0}));
    ASSERT_GE(queue, 200000.0);
    EXPECT_EQ(Number(Call("audio_free_play_queue")), 0.0) << "no argument names no queue";
    EXPECT_NE(Audio_GetSound(int32_t(queue)), nullptr);
    EXPECT_EQ(Number(Call("audio_free_play_queue", {queue})), 1.0);
    EXPECT_EQ(Audio_GetSound(int32_t(queue)), nullptr);
    EXPECT_EQ(Number(Call("audio_free_play_queue", {queue})), 0.0);

    const double map = Number(Call("audio_get_listener_info"));
    ASSERT_GE(map, 0.0);
    const CDS_Map* info = DS_FindMap(int32_t(map));
    ASSERT_NE(info, nullptr);
    const ScriptValue* name = info->FindValue("name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(ScriptValue_GetText(name), "default");
    ASSERT_NE(info->FindValue("index"), nullptr);
    EXPECT_EQ(info->FindValue("index")->real, 0.0);
    EXPECT_EQ(Number(Call("audio_get_listener_info", {1})), -1.0);
}

TEST_F(SoundBuiltins, GroupStopAllStopsTheGroupsSoundsOnly)
{
    Start(true);
    LoadNewSystemSounds();
    const double a = Number(Call("audio_play_sound", {0, 1, 1}));
    const double b = Number(Call("audio_play_sound", {1, 1, 1}));
    Call("audio_group_stop_all", {1});
    EXPECT_EQ(Number(Call("audio_is_playing", {a})), 1.0);
    EXPECT_EQ(Number(Call("audio_is_playing", {b})), 1.0);
    Call("audio_group_stop_all", {0});
    EXPECT_EQ(Number(Call("audio_is_playing", {a})), 0.0);
    EXPECT_EQ(Number(Call("audio_is_playing", {b})), 0.0);
}

// The older interface acts only while its system is in use; the three
// sound_3d_ forms that check only for "-noaudio" still report a missing
// sound when the newer system is on.
TEST_F(SoundBuiltins, OlderSoundsActOnlyWhileTheOlderSystemIsInUse)
{
    for (const bool newSystem : {false, true}) {
        Start(newSystem);
        const int32_t index = AddLegacySound();
        ASSERT_GE(index, 0);
        Call("sound_play", {double(index)});
        EXPECT_EQ(SourceInt(LegacyVoice(index), AL_SOURCE_STATE) == AL_PLAYING, !newSystem) << newSystem;
        Call("sound_play", {double(index + 1)});
        Call("sound_3d_set_sound_position", {double(index + 1), 1, 2, 3});
        const std::string errors = TakeErrors();
        if (newSystem) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_NE(errors.find("\nSound does not exist.\n"), std::string::npos) << errors;
        }
        Call("sound_3d_set_sound_velocity", {double(index + 1), 1, 2, 3});
        EXPECT_TRUE(IsRuntimeReportOf(TakeErrors(), "Sound does not exist.")) << newSystem;
        Reset();
    }
}

TEST_F(SoundBuiltins, OlderSoundsPlayLoopStopAndAnswerWhetherTheyPlay)
{
    Start(false);
    const int32_t index = AddLegacySound();
    ASSERT_GE(index, 0);
    const double missing = index + 1;
    EXPECT_EQ(Number(Call("sound_isplaying", {missing})), 0.0);
    EXPECT_EQ(TakeErrors(), "") << "a missing sound is simply not playing";
    EXPECT_EQ(Number(Call("sound_isplaying", {double(index)})), 0.0);

    Call("sound_loop", {double(index)});
    const ALuint voice = LegacyVoice(index);
    EXPECT_EQ(SourceInt(voice, AL_LOOPING), 1);
    EXPECT_EQ(Number(Call("sound_isplaying", {double(index)})), 1.0);
    Call("sound_stop", {double(index)});
    EXPECT_EQ(Number(Call("sound_isplaying", {double(index)})), 0.0);

    Call("sound_volume", {double(index), 0.25});
    EXPECT_EQ(Sound_Data(index)->volume, 0.25);
    Call("sound_fade", {double(index), 0.75, 1000});
    EXPECT_EQ(Sound_Data(index)->volume, 0.25) << "a fade leaves the sound's own volume";
    EXPECT_EQ(TakeErrors(), "");
}

// Under "-noaudio" the audio_ built-ins return at once, undefined, except
// audio_stop_recording; nothing guards the CD names.
TEST(SoundBuiltinsNoAudio, AudioCallsReturnAtOnceButARecorderCanBeStopped)
{
    SHarnessGame game;
    game.rooms = {HarnessRoom("room", {})};
    game.boot.arguments = {"-noaudio"};
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    harness.Step(1);
    ASSERT_TRUE(AudioDisabled);
    const std::string before = harness.DebugOutput();

    EXPECT_EQ(Call("audio_play_sound", {0, 1, 0}).Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Call("audio_system").Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Call("audio_music_is_playing").Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Call("sound_isplaying", {0}).Kind(), uint32_t(KIND_UNDEFINED));
    EXPECT_EQ(Number(Call("cd_present")), 1.0);
    EXPECT_EQ(harness.DebugOutput(), before) << "no deprecation line under -noaudio";

    EXPECT_EQ(Number(Call("audio_stop_recording", {0})), -1.0);
    EXPECT_EQ(harness.DebugOutput(), before + "audio_stop_recording : recorder 0 is not currently recording\n");
    harness.Stop();
}

// Every built-in called with no arguments, whichever system is on. First
// with an argument array of undefined values behind the count of 0: a read
// through the argument getters reports "incorrect type", so each report
// names a built-in that read an argument it was not given (a missing one
// must read as 0 or ""). Then with no array at all, for reads that bypass
// the getters.
TEST_F(SoundBuiltins, NoBuiltinReadsPastTheArgumentsItWasGiven)
{
    std::vector<ScriptValue> undefined(32);
    for (const bool newSystem : {true, false}) {
        Start(newSystem);
        if (newSystem) LoadNewSystemSounds();
        TakeErrors();
        for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
            const SBuiltinFunction& entry = Code_Function_Table.entries[i];
            // A fatal report of the call before would silence this one's.
            Error_Quitting = false;
            ScriptValue result;
            entry.function(&result, nullptr, nullptr, 0, undefined.data());
            ScriptValue_Free(&result);
            EXPECT_EQ(TakeErrors().find("incorrect type"), std::string::npos)
                << entry.name << (newSystem ? " (newer system)" : " (older system)");
        }
        ASSERT_FALSE(HasFailure()) << "a built-in read past its arguments";
        for (int32_t i = 0; i < Code_Function_Table.count; ++i) {
            const SBuiltinFunction& entry = Code_Function_Table.entries[i];
            ScriptValue result;
            entry.function(&result, nullptr, nullptr, 0, nullptr);
            ScriptValue_Free(&result);
        }
        Reset();
    }
}

}  // namespace
