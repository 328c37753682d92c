// The window operations seen from outside the program: the runner opens a
// real window on an X server of its own (Xvfb), its game sets the caption,
// the size and the position in its create event and says "frame" every
// step, and after thirty steps the X server's own tools (xwininfo, xprop)
// find the window titled without the caption's quotes, at that size and
// that position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Code/Code_Function.h"
#include "Code/Event.h"
#include "Code/VM_Push.h"
#include "game/GameUnits.h"
#include "support/BytecodeGameWriter.h"
#include "support/EngineHarness.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "support/VMAssembler.h"

namespace {

// The runner program binds the game's compiled units to the first code
// entries by index (and refuses entries named otherwise), so the test's own
// bytecode comes after them.
SBytecodeGame OneObjectGame(const VMAssembler& create, const VMAssembler& step)
{
    SBytecodeGame game;
    for (int32_t i = 0; i < kGameUnitCount; ++i) game.entries.push_back({kGameUnits[i].name, {}, 16, 0});
    game.entries.push_back({"lcl_Window_Create_0", create.Words(), 16, 0});
    game.entries.push_back({"lcl_Window_Step_0", step.Words(), 16, 0});
    game.strings = create.Strings();
    game.roomOrder = {0};
    SWrittenObject object;
    object.name = "obj_window";
    object.events = {{EVENT_CREATE, 0, kGameUnitCount}, {EVENT_STEP, 0, kGameUnitCount + 1}};
    SWrittenRoom room;
    room.name = "room_window";
    room.speed = 60;
    room.instances = {SWrittenRoomInstance{}};
    game.chunks = {{"OBJT", ObjectChunk_Write({object}, 15)}, {"ROOM", RoomChunk_Write({room}, 15)}};
    return game;
}

// The ids the runner's start gives the built-ins, the same in every
// program that registers them in the runner's order.
std::vector<int32_t> BuiltinIds(const std::vector<const char*>& names)
{
    Code_Function_Free();
    SHarnessDataFile file;
    file.bytes = BytecodeGame_Build(OneObjectGame(VMAssembler(), VMAssembler()));
    CEngineHarness harness(file);
    std::vector<int32_t> ids;
    for (const char* name : names) {
        int32_t id = -1;
        Code_Function_Find(name, &id);
        ids.push_back(id);
    }
    harness.Stop();
    return ids;
}

// Runs itself again under xvfb-run; there it starts the runner with the
// X driver, waits for thirty "frame" lines (a watchdog ends a runner that
// never says them) and prints what xwininfo and xprop report of the
// window titled "Quoted title".
constexpr const char* kUnderX = R"(
import json, os, re, subprocess, sys, threading
config = json.load(open(sys.argv[1]))
if os.environ.get('WINDOW_TEST_UNDER_X') != '1':
    env = dict(os.environ, WINDOW_TEST_UNDER_X='1')
    run = subprocess.run(['xvfb-run', '-a', sys.executable, sys.argv[0], sys.argv[1]],
                         env=env, capture_output=True, text=True, timeout=240)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    sys.exit(run.returncode)
env = {k: v for k, v in os.environ.items() if k not in ('SDL_VIDEODRIVER', 'WAYLAND_DISPLAY')}
env['XDG_DATA_HOME'] = config['home']
runner = subprocess.Popen([config['runner'], '-game', config['game']], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
watchdog = threading.Timer(120, runner.kill)
watchdog.start()
frames, said = 0, []
for line in runner.stdout:
    said.append(line)
    frames += line.strip() == 'frame'
    if frames == 30:
        break
try:
    if frames < 30:
        sys.exit('the runner ended before thirty frames:\n' + ''.join(said[-40:]))
    tree = subprocess.run(['xwininfo', '-root', '-tree'], capture_output=True, text=True).stdout
    found = re.search(r'(0x[0-9a-f]+) "Quoted title"', tree)
    if found is None:
        sys.exit('no window titled "Quoted title":\n' + tree)
    window = found.group(1)
    info = subprocess.run(['xwininfo', '-id', window], capture_output=True, text=True).stdout
    def field(name):
        return re.search(name + r':\s+(-?\d+)', info).group(1)
    print('position', field('Absolute upper-left X'), field('Absolute upper-left Y'))
    print('size', field('Width'), field('Height'))
    names = subprocess.run(['xprop', '-id', window, 'WM_NAME', '_NET_WM_NAME'], capture_output=True, text=True).stdout
    print(names.strip())
finally:
    watchdog.cancel()
    runner.kill()
    runner.wait()
)";

}  // namespace

TEST(WindowUnderX, TheXServerSeesTheCaptionSizeAndPositionTheGameSet)
{
    const std::vector<int32_t> ids =
        BuiltinIds({"window_set_caption", "window_set_size", "window_set_position", "show_debug_message"});
    for (int32_t id : ids) ASSERT_GE(id, 0);
    const auto var = [](VMAssembler& a, int16_t value) { a.PushI(value).Conv(VM_TYPE_INT32, VM_TYPE_VARIABLE); };
    VMAssembler create;
    create.PushString("\"Quoted title\"").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE).Call(ids[0], 1).PopNull(VM_TYPE_VARIABLE);
    var(create, 360);
    var(create, 640);
    create.Call(ids[1], 2).PopNull(VM_TYPE_VARIABLE);
    var(create, 120);
    var(create, 100);
    create.Call(ids[2], 2).PopNull(VM_TYPE_VARIABLE);
    VMAssembler step = create.NextEntry();
    step.PushString("frame").Conv(VM_TYPE_STRING, VM_TYPE_VARIABLE).Call(ids[3], 1).PopNull(VM_TYPE_VARIABLE);

    CTempDir dir;
    const std::vector<uint8_t> bytes = BytecodeGame_Build(OneObjectGame(create, step));
    ASSERT_TRUE(WriteWholeFile(dir.File("game.ios"), std::string(bytes.begin(), bytes.end())));
    const std::string config = std::string("{\"runner\": \"") + TEST_RUNNER_PROGRAM + "\", \"game\": \"" +
                               dir.File("game.ios") + "\", \"home\": \"" + dir.File("data-home") + "\"}";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(kUnderX, config, &out)) << out;
    EXPECT_NE(out.find("position 100 120\n"), std::string::npos) << out;
    EXPECT_NE(out.find("size 640 360\n"), std::string::npos) << out;
    EXPECT_NE(out.find("WM_NAME(STRING) = \"Quoted title\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\\\""), std::string::npos) << out;
}
