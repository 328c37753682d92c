// The frame profiler against a Python model of it (profiler_model.py): a
// clock that steps a fixed amount at every read drives both, the profiler
// reports every call it sees, and the model replays those calls to the
// same dump file, line for line, and the same per-frame detail. Then the
// dump's timing (interval 0, a periodic dump), where a bare name lands,
// an unwritable file, and a written game whose bytecode events call
// built-ins and scripts under "-profiledump" while a debugger on loopback
// is served.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Code/Code_Load.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Debug/DebugLink.h"
#include "Debug/DebuggerLinkClient.h"
#include "Debug/Profiler.h"
#include "Option/Options.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"
#include "Runner/Loomcraft.h"
#include "support/BytecodeGameWriter.h"
#include "support/CodeChunkWriter.h"
#include "support/ConsoleGuard.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"
#include "support/RoomChunkWriter.h"
#include "support/VMAssembler.h"

namespace {

constexpr int64_t kClockStart = 5000;
constexpr int64_t kClockStep = 97;
constexpr int32_t kScriptId = 100000;

int64_t s_reads = 0;
std::vector<std::string> s_calls;

int64_t SteppingClock()
{
    return kClockStart + kClockStep * ++s_reads;
}

void NoteCall(EProfilerCall call, int32_t kind, int32_t id)
{
    s_calls.push_back("[" + std::to_string(int32_t(call)) + "," + std::to_string(kind) + "," + std::to_string(id) +
                      "," + std::to_string(s_reads) + "]");
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The names the dump prints, as the model is told them.
struct SNames {
    std::string path;
    std::vector<std::string> builtins;
    std::vector<std::pair<int32_t, std::string>> codes;
    int32_t codeCount = 0;
};

SNames CurrentNames()
{
    SNames names;
    names.path = GameDataPath != nullptr ? GameDataPath : "";
    for (int32_t i = 0; i < Code_Function_Table.count; ++i) names.builtins.push_back(Code_Function_Table.entries[i].name);
    for (const CCode* code = Code_List.head; code != nullptr; code = code->next)
        if (code->codeIndex >= 0 && code->name != nullptr) names.codes.push_back({code->codeIndex, code->name});
    names.codeCount = std::max(Code_CompiledFunctions.count, Code_Chunks.count);
    return names;
}

// What the model makes of the calls seen so far: {"dump": ..., "detail": ...}.
std::string RunModel(const SNames& names, bool detail)
{
    std::string json = "{\"start\": " + std::to_string(kClockStart) + ", \"step\": " + std::to_string(kClockStep) +
                       ", \"enabled\": true, \"detail\": " + (detail ? "true" : "false") +
                       ", \"path\": " + Quoted(names.path) + ", \"platform\": \"MacOSX\", \"builtins\": [";
    for (size_t i = 0; i < names.builtins.size(); ++i) json += (i > 0 ? ", " : "") + Quoted(names.builtins[i]);
    json += "], \"codes\": {";
    for (size_t i = 0; i < names.codes.size(); ++i)
        json += (i > 0 ? ", \"" : "\"") + std::to_string(names.codes[i].first) + "\": " + Quoted(names.codes[i].second);
    json += "}, \"codeCount\": " + std::to_string(names.codeCount) + ", \"events\": [";
    for (size_t i = 0; i < s_calls.size(); ++i) json += (i > 0 ? ", " : "") + s_calls[i];
    json += "]}";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(ReadWholeFile(TEST_SOURCE_DIR "/Debug/profiler_model.py"), json, &out)) << out;
    return out;
}

// The model's dump text, pulled out of its JSON answer.
std::string ModelDump(const std::string& answer)
{
    std::string script = "import json, sys\nsys.stdout.write(json.load(open(sys.argv[1]))['dump'])\n";
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(script, answer, &out)) << out;
    return out;
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_reads = 0;
        s_calls.clear();
        Timing_SetClock(SteppingClock);
        Profiler_SetObserver(NoteCall);
        ErrorConsole = &m_errors;
    }
    void TearDown() override
    {
        Profiler_SetObserver(nullptr);
        Profiler_Free();
        Timing_SetClock(nullptr);
    }

    // One frame: a step holding the sections given as (kind, id, depth)
    // opens at each depth under the one before.
    static void Frame(const std::vector<std::array<int32_t, 3>>& sections)
    {
        Profiler_BeginFrame();
        Profiler_BeginStep();
        int32_t depth = 0;
        for (const auto& s : sections) {
            for (; depth > s[2]; --depth) Profiler_Pop();
            Profiler_Push(s[0], s[1]);
            ++depth;
        }
        for (; depth > 0; --depth) Profiler_Pop();
        Profiler_EndStep();
        Profiler_EndFrame();
    }

    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
    CTempDir m_dir;
};

// Sections as a frame step opens them: HandleStep holding a built-in and
// a code entry, the same built-in again under UpdateActiveLists (two
// nodes, one line), and kinds the dump has no name for.
const std::vector<std::array<int32_t, 3>> kFrameA = {
    {kProfilerKindSection, kProfileHandleStep, 0}, {kProfilerKindBuiltin, 0, 1}, {kProfilerKindCode, 0, 1},
    {kProfilerKindBuiltin, 0, 2},                  {kProfilerKindSection, kProfileUpdateActiveLists, 0},
    {kProfilerKindBuiltin, 0, 1},                  {3, 7, 0},
    {kProfilerKindCode, 123456, 0},
};
const std::vector<std::array<int32_t, 3>> kFrameB = {
    {kProfilerKindSection, kProfileUpdateActiveLists, 0},
    {kProfilerKindSection, kProfileHandleStep, 0},
    {kProfilerKindSection, kProfileSpriteDraw, 1},
};

}  // namespace

TEST_F(ProfilerTest, TheDumpIsTheModelsLineForLine)
{
    const std::string path = m_dir.File("profile.txt");
    Profiler_Start(path.c_str(), 0);
    for (int32_t i = 0; i < 5; ++i) Frame(i % 2 == 0 ? kFrameA : kFrameB);
    // A pop with nothing open changes nothing.
    Profiler_BeginFrame();
    EXPECT_EQ(Profiler_Pop(), 0u);
    Profiler_EndFrame();
    EXPECT_FALSE(FileExists(path)) << "an interval of 0 writes no dump before the end";
    Profiler_End();
    const std::string dump = ReadWholeFile(path);
    EXPECT_EQ(dump, ModelDump(RunModel(CurrentNames(), false)));
    EXPECT_NE(dump.find("[HandleStep]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("<?>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n\nFrame Count:                   6\n"), std::string::npos) << dump;
}

TEST_F(ProfilerTest, PerFrameDetailIsTheModels)
{
    DebugDisabled = false;
    Profiler_Start(nullptr, 0);
    Profiler_BeginFrame();
    EXPECT_FALSE(Profiler_IsActive()) << "without a dump file the profiler waits for a debugger";
    Profiler_EndFrame();
    Profiler_SetEnabled(true);
    s_calls.clear();
    for (int32_t i = 0; i < 4; ++i) Frame(i % 2 == 0 ? kFrameA : kFrameB);
    int32_t count = 0;
    const int32_t* detail = Profiler_FrameDetail(&count);
    ASSERT_NE(detail, nullptr);
    std::string ours = "[";
    for (int32_t i = 0; i < count; ++i) ours += (i > 0 ? ", " : "") + std::to_string(detail[i]);
    ours += "]";
    const std::string answer = RunModel(CurrentNames(), true);
    std::string out;
    ASSERT_TRUE(Oracle_RunPython("import json, sys\nprint(json.load(open(sys.argv[1]))['detail'])\n", answer, &out));
    EXPECT_EQ(ours + "\n", out);
    Profiler_SetEnabled(false);
    EXPECT_FALSE(Profiler_IsActive());
}

TEST_F(ProfilerTest, ADumpFollowsEachIntervalAndSteppingKeepsCounting)
{
    const std::string path = m_dir.File("periodic.txt");
    Profiler_Start(path.c_str(), 1);
    // About 30 reads a frame of 97 microseconds: 400 frames pass a second.
    int32_t frames = 0;
    while (!FileExists(path) && frames < 2000) {
        Frame(kFrameB);
        ++frames;
    }
    EXPECT_TRUE(FileExists(path));
    EXPECT_GT(frames, 1);
    Profiler_SetStopped(true);
    EXPECT_FALSE(Profiler_IsActive());
    Frame(kFrameB);
    Profiler_SetStopped(false);
    Profiler_End();
    EXPECT_NE(ReadWholeFile(path).find("Frame Count:                   " + std::to_string(frames) + "\n"),
              std::string::npos)
        << "a stopped frame is not counted";
}

TEST_F(ProfilerTest, AFileThatCannotBeOpenedIsReportedAndTheProfileGoesOn)
{
    const std::string path = m_dir.File("no-such-folder/profile.txt");
    Profiler_Start(path.c_str(), 0);
    Frame(kFrameA);
    Profiler_Dump();
    EXPECT_EQ(m_errors.text, "Dumping profile data to " + path + "\n...FAILED to open file\n");
    Profiler_BeginFrame();
    EXPECT_TRUE(Profiler_IsActive());
    Profiler_Push(kProfilerKindSection, kProfileHandleStep);
    EXPECT_EQ(Profiler_Pop(), uint32_t(kClockStep)) << "one read between the push's last and the pop";
    Profiler_EndFrame();
    m_errors.text.clear();
    Profiler_End();
    EXPECT_EQ(m_errors.text, "Dumping profile data to " + path + "\n...FAILED to open file\n");
}

// With the system clock, sections may be read on the processor's counter
// and converted when the frame ends: in every frame a section that spins
// until the clock has moved 2 ms reads about that at least, and no section
// reads more than the one it is nested in, the step or the frame.
TEST_F(ProfilerTest, OnTheSystemClockSectionsStillReadMicroseconds)
{
    Timing_SetClock(nullptr);
    DebugDisabled = false;
    Profiler_Start(nullptr, 0);
    Profiler_SetEnabled(true);
    constexpr int64_t kSpin = 2000;
    for (int32_t frame = 0; frame < 3; ++frame) {
        Profiler_BeginFrame();
        ASSERT_TRUE(Profiler_IsActive());
        Profiler_BeginStep();
        Profiler_Push(kProfilerKindSection, kProfileHandleStep);
        const int64_t start = Timing_Time();
        while (Timing_Time() - start < kSpin) {
        }
        Profiler_Pop();
        Profiler_EndStep();
        Profiler_EndFrame();
    }
    int32_t count = 0;
    const int32_t* detail = Profiler_FrameDetail(&count);
    ASSERT_NE(detail, nullptr);
    int32_t at = 0;
    for (int32_t frame = 0; frame < 3; ++frame) {
        ASSERT_LE(at + 3, count);
        const int32_t frameTime = detail[at];
        const int32_t stepTime = detail[at + 1];
        const int32_t nodes = detail[at + 2];
        ASSERT_EQ(nodes, 3) << "the root, DoAStep and HandleStep";
        ASSERT_LE(at + 3 + 3 * nodes, count);
        const int32_t* node = detail + at + 3;
        EXPECT_EQ(node[3], kProfileDoAStep + kProfilerKindSection * 100000);
        EXPECT_EQ(node[6], kProfileHandleStep + kProfilerKindSection * 100000);
        const int32_t stepSection = node[4];
        const int32_t inner = node[7];
        EXPECT_GE(inner, kSpin * 9 / 10) << "frame " << frame;
        EXPECT_LE(inner, stepSection + 1) << "frame " << frame;
        EXPECT_LE(stepSection, stepTime + 1) << "frame " << frame;
        EXPECT_LE(stepTime, frameTime + 1) << "frame " << frame;
        at += 3 + 3 * nodes;
    }
    EXPECT_EQ(at, count);
}

// ============================================================ a game ===

namespace {

// A game of one room with one instance of "obj_busy", whose Step event
// (entry 0) calls abs and script 1, which calls abs again.
SHarnessDataFile BusyGame(int32_t absId)
{
    VMAssembler step;
    step.PushI(-3).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(absId, 1).PopNull(VM_TYPE_VARIABLE);
    step.Call(kScriptId + 1, 0).PopNull(VM_TYPE_VARIABLE);
    VMAssembler script = step.NextEntry();
    script.PushI(-4).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE).Call(absId, 1).Ret();
    SBytecodeGame game;
    game.entries = {{"lcl_Object_obj_busy_Step_0", step.Words(), 16, 0}, {"scr_twice", script.Words(), 16, 0}};
    game.strings = step.Strings();
    game.roomOrder = {0};
    SWrittenObject object;
    object.name = "obj_busy";
    object.events = {{EVENT_STEP, 0, 0}};
    SWrittenRoom room;
    room.name = "room_busy";
    room.instances = {SWrittenRoomInstance{}};
    game.chunks = {{"SCPT", ScriptChunk({SWrittenScript{"scr_0", 0}, SWrittenScript{"scr_twice", 1}})},
                   {"OBJT", ObjectChunk_Write({object}, 15)},
                   {"ROOM", RoomChunk_Write({room}, 15)}};
    SHarnessDataFile file;
    file.bytes = BytecodeGame_Build(game);
    return file;
}

int32_t AbsId()
{
    Code_Function_Free();
    CEngineHarness harness(BusyGame(0));
    int32_t id = -1;
    Code_Function_Find("abs", &id);
    harness.Stop();
    return id;
}

}  // namespace

TEST(ProfilerGame, AProfiledGameDumpsWhatTheModelMakesOfItsCalls)
{
    const int32_t absId = AbsId();
    ASSERT_GE(absId, 0);
    s_reads = 0;
    s_calls.clear();
    SHarnessDataFile file = BusyGame(absId);
    file.boot.arguments = {"-profiledump", "profile.txt", "1"};
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    // A debugger on loopback, so that frames serve its requests too.
    GeneralInfo.debuggerPort = 0;
    Debug_Port = 0;
    DebugLinkOptions.server = true;
    Debug_InitRemoteInterface();
    CDebugClient client;
    ASSERT_TRUE(client.Started());
    CJson hello = client.Connect(Debug_ServerPort());
    ASSERT_EQ(JsonText(hello.Root(), "error"), "");
    Timing_SetClock(SteppingClock);
    Profiler_SetObserver(NoteCall);
    EXPECT_EQ(harness.Step(40), 40);
    // A ping answered while the game's frames run.
    client.pump = [&harness] { harness.Step(1); };
    CJson ping = client.Send(15);
    EXPECT_EQ(JsonInt(ping.Root(), "reply"), 0xFFFFFFFF) << JsonText(ping.Root(), "error");
    const SNames names = CurrentNames();
    const std::string path = harness.SavePath("profile.txt");
    // The frames are what the final dump holds: the shutdown's own drawing
    // (a last batch flush) comes after that dump is written.
    Profiler_SetObserver(nullptr);
    harness.Stop();
    const std::string dump = ReadWholeFile(path);
    EXPECT_EQ(dump, ModelDump(RunModel(names, false)));
    for (const char* name : {"[DoAStep]", "[HandleStep]", "abs ", "lcl_Object_obj_busy_Step_0", "scr_twice",
                             "[Mainloop_Process]", "[TickDebugger]", "[GraphicsFlush]", "[RoundTrip]",
                             "[ProfileCode]", "[Start_Frame]", "[End_Frame]"})
        EXPECT_NE(dump.find(name), std::string::npos) << name << "\n" << dump;
    EXPECT_EQ(dump.find("\nabs ", dump.find("\nabs ") + 1), std::string::npos) << "abs under two parents is one line";
}
