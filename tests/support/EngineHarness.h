// The engine harness: boots the runner in this process on a game described
// by the test, steps frames as the application shell's run state does,
// feeds it keyboard and mouse input as media-library events, and records
// an event trace that golden files hold.
//
// The game is written with the chunk writers into a data file in a private
// folder (with the save area beside it) and started exactly as the shell
// starts it: Runner_Start, Runner_StartupStage, then one Runner_Tick per
// frame, and Runner_Stop at the end. The game's code is a link record of
// numbered units, each bound by the harness to one role: an object event,
// a timeline moment, an instance's creation or pre-creation code, or a
// room's creation code. A unit appends one trace line when it runs,
//   "<role> <object name> <instance id>"   e.g. "Create obj_a 100001",
//   "Room Creation Code <room name>",
//   "Moment <timeline name> <step> <object name> <instance id>",
// and then runs the test's action for it, which may call run commands
// (Command_GotoRoom, Command_CreateInstance, ...), set alarms or start a
// timeline, and may append its own lines with Trace. An event that runs
// under another event context than its handler was written for marks its
// line with " (context type/subtype)".
//
// Frames never wait: the engine clock reads a counter that moves one frame
// period per frame and by whatever the loop asks to sleep, so time is the
// same on every run. Input events are pushed with SDL_PushEvent and pumped
// before the next frame through the host window's event pump into the
// game's view, whose handlers write the input module, as the shell
// delivers them.
//
// Golden traces live in tests/support/golden/<scenario>.txt, one line per
// trace line. EngineHarness_ExpectGolden compares a trace with its file;
// run a test with ENGINE_UPDATE_GOLDEN=1 in the environment to rewrite the
// file from the trace instead (then read the diff before keeping it).
//
// Games that keep state in the save area (a temporary XDG_DATA_HOME of the
// harness) can be given files there before they start, and traced: each
// call of a chosen built-in or unit appends one line,
//   "call <name>(<arguments>) = <result> [frame <n>]",
//   "unit <name>(<arguments>) <object name> <instance id> [frame <n>]",
// with numbers as %.10g, texts quoted, other kinds by name; frame 0 is
// the boot (game start). randomize and randomise seed the generator with
// kHarnessRandomSeed, as a clock that starts at the same moment every run
// would. Between frames a test reads the room, instances, game variables
// and built-in variables, and a frame callback may read them and push
// input before each frame.
//
// One harness at a time; main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Event.h"
#include "support/VirtualPads.h"

class CInstance;
struct SSpriteRecordFields;
struct SWrittenObject;
struct SWrittenRoom;

// What a unit runs after tracing; self and other as the engine passes them.
using THarnessAction = std::function<void(CInstance* self, CInstance* other)>;

struct SHarnessEvent {
    int32_t type = EVENT_CREATE;
    int32_t subtype = 0;
    THarnessAction action = nullptr;
};

struct SHarnessObject {
    std::string name = "";
    std::vector<SHarnessEvent> events = {};
    int32_t sprite = -1;  // an index into SHarnessGame::sprites
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    // Changes the record as written (physics settings, say); none: as is.
    std::function<void(SWrittenObject*)> written = nullptr;
};

// Code a room definition gives an instance or the room itself.
struct SHarnessCode {
    bool present = false;
    THarnessAction action = nullptr;
};

inline SHarnessCode HarnessCode(THarnessAction action = nullptr) { return {true, std::move(action)}; }

struct SHarnessInstance {
    int32_t object = 0;
    int32_t id = 100001;
    int32_t x = 0;
    int32_t y = 0;
    SHarnessCode creationCode = {};
    SHarnessCode preCreationCode = {};
};

struct SHarnessRoom {
    std::string name = "";
    bool persistent = false;
    int32_t speed = 30;
    int32_t width = 640;
    int32_t height = 480;
    std::vector<SHarnessInstance> instances = {};
    SHarnessCode creationCode = {};
    // Changes the record as written (physics settings, placed scales).
    std::function<void(SWrittenRoom*)> written = nullptr;
};

// Builders that leave every other field at its default.
inline SHarnessInstance HarnessPlaced(int32_t object, int32_t id, int32_t x = 0, int32_t y = 0)
{
    SHarnessInstance instance;
    instance.object = object;
    instance.id = id;
    instance.x = x;
    instance.y = y;
    return instance;
}

inline SHarnessRoom HarnessRoom(std::string name, std::vector<SHarnessInstance> instances)
{
    SHarnessRoom room;
    room.name = std::move(name);
    room.instances = std::move(instances);
    return room;
}

struct SHarnessMoment {
    int32_t step = 0;
    THarnessAction action = nullptr;
};

struct SHarnessTimeLine {
    std::string name = "";
    std::vector<SHarnessMoment> moments = {};
};

// A sprite of the data file, named "spr_harness" and its index: frames on
// a transparent texture page (drawing it changes no pixel), a manual
// bounding box from (0, 0) to (width - 1, height - 1), origin at the top
// left, bounding-box collisions.
struct SHarnessSprite {
    int32_t width = 10;
    int32_t height = 10;
    int32_t frames = 1;
    // Changes the record as written (a skeleton sprite's kind and blob,
    // say); none: as is.
    std::function<void(SSpriteRecordFields*)> written = nullptr;
};

// The seed randomize gives the generator under the harness.
constexpr int32_t kHarnessRandomSeed = 20240;

// A file the game finds in its save area when it starts.
struct SHarnessSaveFile {
    std::string name = "";
    std::string bytes = "";
};

// What the harness puts beside the data file and on the command line.
struct SHarnessBoot {
    // Written as "options.ini" beside the data file when not empty.
    std::string optionsIni = "";
    // Runner options after the program name ("-record", path, ...).
    std::vector<std::string> arguments = {};
    // Written into the save area once the game's bundle names it, before
    // the game starts.
    std::vector<SHarnessSaveFile> saveFiles = {};
    // Built-in functions whose calls the trace records, by name.
    std::vector<std::string> tracedBuiltins = {};
    // Units of the link record's function table whose runs the trace
    // records, by unit name (at most kHarnessTracedUnits). A unit called
    // directly by another unit is not seen.
    std::vector<std::string> tracedUnits = {};
};

constexpr int32_t kHarnessTracedUnits = 16;

// New instances are numbered on from the largest placed id.
struct SHarnessGame {
    std::vector<SHarnessSprite> sprites = {};
    std::vector<SHarnessObject> objects = {};
    std::vector<SHarnessRoom> rooms = {};
    std::vector<SHarnessTimeLine> timelines = {};
    // Every room in index order when empty.
    std::vector<int32_t> roomOrder = {};
    // The newer data format (general chunk major version 2) or the older.
    bool newFormat = true;
    SHarnessBoot boot = {};
};

struct SCompiledCodeLink;

// A data file the test wrote itself (CDataFileWriter and the chunk
// writers), booted as it stands: no roles, so the trace holds only the
// harness's own lines. The link filler fills the compiled code's record;
// null gives a record of no units, for files without code.
struct SHarnessDataFile {
    std::vector<uint8_t> bytes = {};
    void (*linkFiller)(SCompiledCodeLink* link) = nullptr;
    // The offscreen window the game draws into.
    int32_t windowWidth = 640;
    int32_t windowHeight = 480;
    SHarnessBoot boot = {};
};

// The pointer buttons as the media library numbers them.
enum class EHarnessButton : uint8_t { kLeft = 1, kMiddle = 2, kRight = 3 };


class CEngineHarness {
public:
    // Writes the game and boots the runner on it; Booted() tells whether the
    // main loop runs.
    explicit CEngineHarness(SHarnessGame game);
    // Boots the runner on the test's own data file.
    explicit CEngineHarness(SHarnessDataFile file);
    // Stops the runner when the test has not, and puts back every setting
    // the harness changed.
    ~CEngineHarness();
    CEngineHarness(const CEngineHarness&) = delete;
    CEngineHarness& operator=(const CEngineHarness&) = delete;

    bool Booted() const;

    // The drawn pixels of the game's window from (x, y), rows top first,
    // each a colour word with red in the low byte; empty when nothing could
    // be read.
    std::vector<uint32_t> ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h) const;

    // Runs up to `frames` main-loop iterations, each after the pending input
    // was pumped and headed by the trace line "frame <n>"; stops early when
    // the loop stops by itself ("loop stopped"). Answers the frames run.
    int32_t Step(int32_t frames = 1);
    // "stop", then Runner_Stop as the shell calls it (once).
    void Stop();
    // The number of the frame running or last run; 0 before the first.
    int32_t Frame() const;

    // Input for the next frame, through the media library's event queue.
    // Keys by the media library's key codes (SDLK_a, SDLK_SPACE, ...).
    void KeyDown(int32_t sdlKey);
    void KeyUp(int32_t sdlKey);
    // The text a key-down types, as SDL sends it after the key-down (UTF-8,
    // at most 31 bytes). KeyDown types nothing by itself.
    void TextInput(const char* text);
    void MouseMove(int32_t x, int32_t y);
    void MouseDown(EHarnessButton button);
    void MouseUp(EHarnessButton button);
    // Positive: away from the user (wheel up).
    void MouseWheel(int32_t steps);
    // A touch-screen finger (any number the test picks) at the window pixel
    // (x, y), sent as the media library's finger events with the pixel's
    // centre normalised by the engine's window size; the game's view gives
    // each finger the lowest free device 1 to 9.
    void TouchDown(int32_t finger, int32_t x, int32_t y);
    void TouchMove(int32_t finger, int32_t x, int32_t y);
    void TouchUp(int32_t finger, int32_t x, int32_t y);

    // The engine clock, which moves one 60 Hz frame period per frame and
    // by what the loop sleeps; AdvanceClock moves it further before the
    // next frame.
    int64_t ClockNow() const;
    void AdvanceClock(int64_t microseconds);

    // Virtual pads (CVirtualPads), seen by the engine at its next poll:
    // attach, set buttons and axes before the frame that should read them,
    // detach. They go when the harness does.
    int32_t AttachPad(EHarnessPad layout = EHarnessPad::kExtended);
    void DetachPad(int32_t pad);
    void SetPadButton(int32_t pad, int32_t button, bool down);
    void SetPadAxis(int32_t pad, int32_t axis, int16_t value);
    // The pad's GUID as mapping lines write it (32 lower-case hex digits).
    std::string PadGUID(int32_t pad) const;

    // Runs before each frame's input is pumped, after its "frame <n>" line:
    // it may read state and push input for that frame. Null: none.
    void OnFrame(std::function<void(int32_t frame)> callback);

    // ------------------------------------------------------------ state
    // The running room's index.
    int32_t Room() const;
    // The active, live instances of an object index (-3: all), in the
    // room's list order.
    std::vector<CInstance*> Instances(int32_t object) const;
    // A game variable by slot: of the global object, or of the instance
    // with that id (undefined when there is none).
    ScriptValue GameSlot(int32_t slot, int32_t instanceId = 0) const;
    // A built-in variable by name: of the instance with that id, or, for
    // 0, of no instance (room, score, os_type); an element or the whole.
    ScriptValue BuiltinVariable(const std::string& name, int32_t instanceId = 0,
                                int32_t index = kArrayNoIndex) const;
    // Where a name lies in the save area (after boot).
    std::string SavePath(const std::string& name) const;

    void Trace(const std::string& line);
    const std::vector<std::string>& TraceLines() const;
    // The lines, each ended by a newline.
    std::string TraceText() const;

    // What the runner wrote on its consoles since boot.
    std::string DebugOutput() const;
    std::string ErrorOutput() const;

    // The harness that runs, null when none does.
    static CEngineHarness* Current();

    // The folder holding the data file (and options.ini), ending in "/".
    std::string Folder() const;

    struct SState;

private:
    void Boot(const std::vector<uint8_t>& bytes, void (*linkFiller)(SCompiledCodeLink*), int32_t windowWidth,
              int32_t windowHeight, const SHarnessBoot& boot);

    std::unique_ptr<SState> m_state;
};

// "<object name> <instance id>" as trace lines name an instance.
std::string EngineHarness_Name(const CInstance* instance);

// The trace lines that begin with `prefix` ("call file_text_open_write(").
std::vector<std::string> EngineHarness_Lines(const std::vector<std::string>& trace, const std::string& prefix);

// Writes an input record for "-playback" at `path`, made by Python from an
// input script of one command a line, each from the frame it names (1 is
// the first frame stepped) until another command changes it:
//   frames <n>                 the record's length (required, first)
//   <frame> key <code> down|up a key by the engine's key code (1-255)
//   <frame> mouse <x> <y>      the pointer's position
//   <frame> button <1-3> down|up   a mouse button of device 0
// Pressed and released hold for the one frame of the change. False, with
// Python's complaint in *error, when the script is refused.
bool EngineHarness_WritePlayback(const std::string& path, const std::string& inputScript, std::string* error);

// Compares the trace with tests/support/golden/<scenario>.txt as a test
// expectation, showing both on a difference; with ENGINE_UPDATE_GOLDEN=1
// the file is written from the trace instead.
void EngineHarness_ExpectGolden(const std::string& scenario, const std::string& trace);
