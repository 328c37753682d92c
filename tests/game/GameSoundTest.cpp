// The sound wrappers and volume lists in the built game, seen through the
// trace of the audio built-ins they call: what each passes, what it
// answers, the songs of the rooms and of the pause, the gains at game
// start, and the queries without audio.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "GameTestSupport.h"
#include "game/GameFrame.h"

using namespace game_test;

namespace {

using V = EGameVar;

// The two gains differ, so a test that reads them back can tell the songs' 0.3 from the effects'
// 0.8. With a language stored the game starts in the intro, not in the language room.
constexpr const char* kEnglishSave = "[Options]\nLang=\"0\"\nMusicGain=\"0.3\"\nSoundsGain=\"0.8\"\n";
constexpr int32_t kCastleRoom = 6;
constexpr int32_t kCastleHudId = 100025;

// The trace holds calls of the built-ins named here, and the tests compare whole call lists. A
// wrapper that starts to use another audio built-in needs its name added, or its calls go
// unnoticed.
const std::vector<std::string> kAudioBuiltins = {
    "audio_play_sound",   "audio_is_playing",  "audio_sound_gain", "audio_stop_sound",
    "audio_pause_sound",  "audio_resume_sound", "audio_is_paused", "audio_master_gain",
    "audio_pause_all",    "audio_resume_all",  "audio_stop_all",
};

class GameSoundTest : public testing::Test {
protected:
    // Must run before the other helpers, since m_harness and m_globe are null until then. Extra
    // command-line arguments reach the game through `arguments`.
    void Boot(std::vector<std::string> arguments = {})
    {
        SHarnessDataFile file = GameFile();
        // This replaces the whole boot record, so the traced names and the arguments have to be
        // set after it.
        file.boot = WithSave(SaveLine(kEnglishSave));
        file.boot.tracedBuiltins = kAudioBuiltins;
        file.boot.arguments = std::move(arguments);
        m_harness = std::make_unique<CEngineHarness>(std::move(file));
        ASSERT_TRUE(m_harness->Booted()) << m_harness->ErrorOutput();
        m_globe = InstanceIdMap.Find(kGlobeId);
        ASSERT_NE(m_globe, nullptr);
    }

    // The audio calls traced since `from`, without their results and frames.
    std::vector<std::string> CallsSince(size_t from) const
    {
        std::vector<std::string> calls;
        const std::vector<std::string>& trace = m_harness->TraceLines();
        // Keeps the text between "call " (5 characters) and " = ". For example "call
        // audio_stop_sound(4) = 0 [frame 0]" becomes "audio_stop_sound(4)". Traced lines of other
        // kinds are skipped.
        for (size_t i = from; i < trace.size(); ++i)
            if (trace[i].rfind("call audio_", 0) == 0) calls.push_back(trace[i].substr(5, trace[i].find(" = ") - 5));
        return calls;
    }

    // The index one past the last trace line: taken just before an action, it makes CallsSince
    // leave out everything earlier, such as the gains set at boot.
    size_t Mark() const { return m_harness->TraceLines().size(); }

    // Calls a script directly, with the globe as both self and other. The arguments are taken by
    // value, so the script gets pointers to copies of its own that live until it returns.
    ScriptValue Run(TGameScript script, std::vector<ScriptValue> arguments)
    {
        std::vector<ScriptValue*> pointers;
        for (ScriptValue& v : arguments) pointers.push_back(&v);
        // No test expects 99, so an answer of 0 or undefined shows that the script wrote its
        // result and did not just leave it alone.
        ScriptValue result = ScriptValue::FromReal(99);
        script(m_globe, m_globe, &result, int32_t(pointers.size()), pointers.empty() ? nullptr : pointers.data());
        return result;
    }

    static ScriptValue Text(const char* text)
    {
        ScriptValue value;
        value.AssignCString(text);
        return value;
    }
    static ScriptValue Real(double value) { return ScriptValue::FromReal(value); }

    std::unique_ptr<CEngineHarness> m_harness;
    // Borrowed from the engine's instance map, not owned; looked up again by id after a room
    // change.
    CInstance* m_globe = nullptr;
};

} // namespace

// Game start sets the songs' gain, then the effects', before any sound.
TEST_F(GameSoundTest, GameStartSetsBothGainsFirst)
{
    Boot();
    std::vector<std::string> expected;
    // Songs are sounds 10 to 15 and effects 0 to 9, which gives 6 + 10 = 16 expected calls.
    for (int32_t song = 10; song < 16; ++song) expected.push_back("audio_sound_gain(" + std::to_string(song) + ", 0.3, 0)");
    for (int32_t effect = 0; effect < 10; ++effect)
        expected.push_back("audio_sound_gain(" + std::to_string(effect) + ", 0.8, 0)");
    const std::vector<std::string> calls = CallsSince(0);
    // Guards the begin() + 16 below. Calls after the first 16 are allowed, as the boot may go on
    // to play sounds.
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 16), expected);
}

// What each wrapper passes and answers; the name is never passed.
TEST_F(GameSoundTest, WrappersPassTheirArgumentsAndAnswer)
{
    Boot();
    const size_t mark = Mark();
    // The name goes last, after the three values the built-in takes. The voice id answered here is
    // used again in the table below.
    const ScriptValue voice = Run(lcl_Script_audio_play_sound_2, {Real(4), Real(1), Real(0), Text("snd_song")});
    EXPECT_EQ(voice.Kind(), KIND_NUMBER);
    EXPECT_GE(Game_Real(voice), 0.0) << "a voice id";
    // Each row is a wrapper, its arguments without the name, and the call it should make. The call
    // is null for the gain by voice id, because that text depends on the voice and is checked
    // separately.
    const struct {
        TGameScript script;
        std::vector<double> arguments;
        const char* call;
    } kZeroAnswers[] = {
        {lcl_Script_audio_sound_gain_2, {4, 0.5, 200}, "audio_sound_gain(4, 0.5, 200)"},
        {lcl_Script_audio_sound_gain_id_2, {Game_Real(voice), 0.5, 1000}, nullptr},
        {lcl_Script_audio_pause_sound_2, {4}, "audio_pause_sound(4)"},
        {lcl_Script_audio_resume_sound_2, {4}, "audio_resume_sound(4)"},
        {lcl_Script_audio_stop_sound_2, {4}, "audio_stop_sound(4)"},
        {lcl_Script_audio_master_gain_2, {1}, "audio_master_gain(1)"},
        {lcl_Script_audio_pause_all_2, {}, "audio_pause_all()"},
        {lcl_Script_audio_resume_all_2, {}, "audio_resume_all()"},
        {lcl_Script_audio_stop_all_2, {}, "audio_stop_all()"},
    };
    for (const auto& c : kZeroAnswers) {
        std::vector<ScriptValue> arguments;
        for (double a : c.arguments) arguments.push_back(Real(a));
        // Each row gets the name as an extra last argument, even those that take no others; the
        // expected calls show that it is dropped.
        arguments.push_back(Text("snd_click"));
        const ScriptValue answer = Run(c.script, arguments);
        EXPECT_EQ(answer.Kind(), KIND_NUMBER);
        EXPECT_EQ(Game_Real(answer), 0.0) << (c.call != nullptr ? c.call : "gain id");
    }
    const std::vector<std::string> calls = CallsSince(mark);
    // One play and nine rows make 10 calls, so row i is found at calls[i + 1].
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0], "audio_play_sound(4, 1, 0)");
    // Row 1 passed 1000 as its time, yet the built-in receives 0, unlike the gain by sound in row
    // 0, which passes its 200 on.
    EXPECT_EQ(calls[2], "audio_sound_gain(" + std::to_string(int32_t(Game_Real(voice))) + ", 0.5, 0)")
        << "the time is always 0";
    for (size_t i = 0; i < std::size(kZeroAnswers); ++i) {
        if (kZeroAnswers[i].call != nullptr) {
            EXPECT_EQ(calls[i + 1], kZeroAnswers[i].call);
        }
    }
    EXPECT_EQ(Game_Real(Run(lcl_Script_audio_is_playing_2, {Real(4), Text("snd_click")})), 0.0) << "stopped";

    // A caller that gives too few arguments: the rest are undefined.
    const size_t short_ = Mark();
    // With one argument given, the wrapper still passes three values on. The gain by id, given
    // none, still passes its own 0 as the time.
    Run(lcl_Script_audio_play_sound_2, {Real(4)});
    Run(lcl_Script_audio_sound_gain_id_2, {});
    EXPECT_EQ(CallsSince(short_), (std::vector<std::string>{"audio_play_sound(4, undefined, undefined)",
                                                            "audio_sound_gain(undefined, undefined, 0)"}));
}

// The lists: every song stopped in its order; the effects' gain alone.
TEST_F(GameSoundTest, ListScriptsActOnTheirSounds)
{
    Boot();
    size_t mark = Mark();
    EXPECT_EQ(Game_Real(Run(lcl_Script_scr_stop_music, {})), 0.0);
    // The order is that of the game's list, not of the sound numbers, and the comparison is exact:
    // a reordered list fails here.
    EXPECT_EQ(CallsSince(mark),
              (std::vector<std::string>{"audio_stop_sound(11)", "audio_stop_sound(14)", "audio_stop_sound(13)",
                                        "audio_stop_sound(12)", "audio_stop_sound(15)", "audio_stop_sound(10)"}));
    mark = Mark();
    // Equality with the ten effect calls also proves that no song's gain is touched; the music
    // call below proves the reverse.
    Run(lcl_Script_scr_effects_volume, {Real(0)});
    std::vector<std::string> effects;
    for (int32_t s = 0; s < 10; ++s) effects.push_back("audio_sound_gain(" + std::to_string(s) + ", 0, 0)");
    EXPECT_EQ(CallsSince(mark), effects);
    mark = Mark();
    Run(lcl_Script_scr_music_volume, {Real(1)});
    std::vector<std::string> songs;
    for (int32_t s = 10; s < 16; ++s) songs.push_back("audio_sound_gain(" + std::to_string(s) + ", 1, 0)");
    EXPECT_EQ(CallsSince(mark), songs);
}

// A level room stops the songs and plays its own, looping, while music is
// on; the pause pauses the five level songs and the unpause resumes them.
TEST_F(GameSoundTest, LevelSongsStartPauseAndResume)
{
    Boot();
    // Any value above 0 counts as music on. At 0 the room must make no audio call at all, not even
    // the stops.
    for (double music : {0.1, 0.0}) {
        Game_Assign(Game_Global(V::music), music);
        Game_Call(m_globe, m_globe, EGameFunction::room_goto, kCastleRoom);
        // The room change asked for above takes place during the next step, so the mark still
        // comes before the calls of the room's start.
        const size_t mark = Mark();
        m_harness->Step(1);
        ASSERT_EQ(m_harness->Room(), kCastleRoom);
        const std::vector<std::string> played =
            music > 0 ? std::vector<std::string>{"audio_stop_sound(11)", "audio_stop_sound(14)",
                                                 "audio_stop_sound(13)", "audio_stop_sound(12)",
                                                 "audio_stop_sound(15)", "audio_stop_sound(10)",
                                                 "audio_play_sound(11, 1, 1)"}
                      : std::vector<std::string>{};
        EXPECT_EQ(CallsSince(mark), played) << music;
        m_globe = InstanceIdMap.Find(kGlobeId);
        // Leaves the castle so that the next pass enters it afresh. Whatever room 2 calls falls
        // before the next pass's mark.
        Game_Call(m_globe, m_globe, EGameFunction::room_goto, 2);
        m_harness->Step(1);
    }

    Game_Assign(Game_Global(V::music), 0.5);
    Game_Call(m_globe, m_globe, EGameFunction::room_goto, kCastleRoom);
    m_harness->Step(1);
    CInstance* hud = InstanceIdMap.Find(kCastleHudId);
    ASSERT_NE(hud, nullptr);
    // Fixed starting values for the pause, so that the result does not depend on what the room's
    // first step left in them.
    Game_Assign(Game_Self(hud, V::pause), 0.0);
    Game_Assign(Game_Global(V::rhino_hit), 0.0);
    size_t mark = Mark();
    Game_Script(lcl_Script_scr_pause, hud, hud);
    // Song 10 is stopped with the others on entering a level but is not paused here, and the order
    // differs from that of the stop list.
    EXPECT_EQ(CallsSince(mark),
              (std::vector<std::string>{"audio_pause_sound(11)", "audio_pause_sound(13)", "audio_pause_sound(12)",
                                        "audio_pause_sound(15)", "audio_pause_sound(14)"}));
    mark = Mark();
    Game_Script(lcl_Script_scr_unpause, hud, hud);
    EXPECT_EQ(CallsSince(mark),
              (std::vector<std::string>{"audio_resume_sound(11)", "audio_resume_sound(13)", "audio_resume_sound(12)",
                                        "audio_resume_sound(15)", "audio_resume_sound(14)"}));
    // Checked last, so it covers both room passes as well as the pause and unpause.
    EXPECT_FALSE(Error_Occurred) << m_harness->ErrorOutput();
}

// Without audio the built-ins answer nothing: the queries are undefined,
// which tests false, and the wrappers that answer 0 still do.
TEST_F(GameSoundTest, WithoutAudioQueriesAreUndefined)
{
    Boot({"-noaudio"});
    const ScriptValue voice = Run(lcl_Script_audio_play_sound_2, {Real(4), Real(1), Real(0), Text("snd_click")});
    // Run had put 99 in the result, so the undefined was written by the wrapper.
    EXPECT_EQ(voice.Kind(), KIND_UNDEFINED);
    const ScriptValue playing = Run(lcl_Script_audio_is_playing_2, {Real(4), Text("snd_click")});
    EXPECT_EQ(playing.Kind(), KIND_UNDEFINED);
    EXPECT_FALSE(Game_True(playing));
    EXPECT_EQ(Run(lcl_Script_audio_is_paused_2, {Real(4)}).Kind(), KIND_UNDEFINED);
    const ScriptValue stopped = Run(lcl_Script_audio_stop_sound_2, {Real(4), Text("snd_click")});
    // The kind is asserted first because a number is what sets this answer apart from the queries'
    // undefined.
    ASSERT_EQ(stopped.Kind(), KIND_NUMBER);
    EXPECT_EQ(Game_Real(stopped), 0.0);
}
