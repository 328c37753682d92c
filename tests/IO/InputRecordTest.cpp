// The input record file: "-record" writes one 3034-byte frame per update,
// read here field by field with Python's struct; "-playback" reads the
// frames back in place of the latch. Damaged files (a string without its
// end, flags that are not 0 or 1, a short last frame) give a sound state.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "Base/ScriptValue.h"
#include "IO/IO_Main.h"
#include "Platform/MemoryManager.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

// Prints each frame of the file as the table lays it out: the fields in
// order, flag arrays as the indices that are set.
constexpr const char* kFrameReader = R"(
import struct, sys
data = open(sys.argv[1], "rb").read()
print("frames %d rest %d" % (len(data) // 3034, len(data) % 3034))
for f in range(len(data) // 3034):
    pos = [f * 3034]
    def take(fmt):
        v = struct.unpack_from("<" + fmt, data, pos[0])
        pos[0] += struct.calcsize("<" + fmt)
        return v
    def setf(n):
        return ",".join(str(i) for i, b in enumerate(take("%dB" % n)) if b)
    last_char, = take("H")
    units = take("1025H")
    text = ",".join(str(u) for u in units[:units.index(0)])
    last_key, current_key = take("ii")
    held, released, pressed = setf(256), setf(256), setf(256)
    last_buttons = take("10i")
    buttons = take("10i")
    m_held, m_released, m_pressed = setf(30), setf(30), setf(30)
    wheel_up, wheel_down = setf(10), setf(10)
    reserved = take("8B")
    x, y = take("ii")
    assert pos[0] == (f + 1) * 3034
    print("char=%d text=%s last=%d current=%d held=%s released=%s pressed=%s" %
          (last_char, text, last_key, current_key, held, released, pressed))
    print("lastbutton=%s button=%s mheld=%s mreleased=%s mpressed=%s up=%s down=%s reserved=%d at=%d,%d" %
          (list(last_buttons), list(buttons), m_held, m_released, m_pressed, wheel_up, wheel_down,
           sum(reserved), x, y))
)";

class InputRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IO_Reset();
        ErrorConsole = &m_errors;
    }
    void TearDown() override
    {
        IO_Reset();
        MemoryManager_Free(Runner_RecordPlaybackFile);
        Runner_RecordPlaybackFile = nullptr;
        Runner_RecordInput = false;
        Runner_PlaybackInput = false;
    }

    void Open(bool record, bool playback, const std::string& path)
    {
        MemoryManager_Free(Runner_RecordPlaybackFile);
        Runner_RecordPlaybackFile = String_Duplicate(path.c_str());
        Runner_RecordInput = record;
        Runner_PlaybackInput = playback;
        IO_Init();
    }

    static void KeyDown(int32_t key)
    {
        IO_RawKeyState.held[key] = 1;
        IO_RawKeyState.pressed[key] = 1;
        IO_RawKeyState.currentKey = key;
        IO_RawKeyState.lastKey = key;
    }

    // Two frames of input: A and 255 go down with text typed, the left
    // button and the wheel; then A comes up and the right button goes down.
    void RecordTwoFrames()
    {
        Open(true, false, m_dir.File("input.rec"));
        KeyDown(65);
        KeyDown(255);
        IO_SetKeyboardString("h\xC3\xA9");
        IO_RawKeyState.lastChar = 0xE9;
        IO_RawMouseState.buttons = kIOButtonBitLeft;
        IO_RawMouseState.wheelUp = 1;
        IO_RawMouseState.x = 123;
        IO_RawMouseState.y = -45;
        IO_SetMouseButton(3, 9);
        IO_SetLastMouseButton(2, 0);
        IO_Update();
        IO_RawKeyState.held[65] = 0;
        IO_RawKeyState.released[65] = 1;
        IO_RawMouseState.buttons = kIOButtonBitRight;
        IO_Update();
        IO_Shutdown();
    }

    std::string ReadFrames(const std::string& bytes)
    {
        std::string out;
        EXPECT_TRUE(Oracle_RunPython(kFrameReader, bytes, &out)) << out;
        return out;
    }

    CTempDir m_dir;
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_errors;
};

TEST_F(InputRecordTest, RecordWritesEveryFrameFieldByField)
{
    RecordTwoFrames();
    const std::string bytes = ReadWholeFile(m_dir.File("input.rec"));
    EXPECT_EQ(bytes.size(), 2u * kIORecordFrameBytes);
    EXPECT_EQ(ReadFrames(bytes),
              "frames 2 rest 0\n"
              "char=233 text=104,233 last=255 current=255 held=65,255 released= pressed=65,255\n"
              "lastbutton=[2, 0, 0, 0, 0, 0, 0, 0, 0, 0] button=[0, 0, 0, 0, 0, 0, 0, 0, 0, 3] mheld=0 "
              "mreleased= mpressed=0 up=0 down= reserved=0 at=123,-45\n"
              "char=233 text=104,233 last=255 current=255 held=255 released=65 pressed=\n"
              "lastbutton=[2, 0, 0, 0, 0, 0, 0, 0, 0, 0] button=[0, 0, 0, 0, 0, 0, 0, 0, 0, 3] mheld=1 "
              "mreleased=0 mpressed=1 up= down= reserved=0 at=123,-45\n");
}

// Playback reads the frames in place of the latch: what the event side
// holds meanwhile is not latched, and the raw position lands on the event
// side and on device 0's frame position, so a replayed click lands where
// it was recorded. At the end of the file frames only end their flags.
TEST_F(InputRecordTest, PlaybackReproducesTheRecordedFrames)
{
    RecordTwoFrames();
    Open(true, true, m_dir.File("input.rec"));
    EXPECT_FALSE(Runner_RecordInput) << "playing back wins";
    KeyDown(90);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(65) && IO_KeyPressed(255) && IO_KeyDown(65));
    EXPECT_FALSE(IO_KeyDown(90));
    EXPECT_EQ(std::string(IO_GetKeyboardString()), "h\xC3\xA9");
    EXPECT_EQ(IO_GetLastChar(), 0xE9);
    EXPECT_TRUE(IO_MouseWheelUp(0));
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    EXPECT_EQ(IO_GetMouseButton(9), 3);
    EXPECT_EQ(IO_GetLastMouseButton(0), 2);
    EXPECT_EQ(IO_RawMouseState.x, 123);
    EXPECT_EQ(IO_GetMouseWindowX(0), 123);
    EXPECT_EQ(IO_GetMouseWindowY(0), -45);
    IO_Update();
    EXPECT_TRUE(IO_KeyReleased(65));
    EXPECT_TRUE(IO_MouseButtonPressed(2, 0) && IO_MouseButtonReleased(1, 0));
    IO_Update();
    EXPECT_FALSE(IO_KeyReleased(65) || IO_MouseButtonPressed(2, 0));
    EXPECT_TRUE(IO_KeyDown(255)) << "held is state: the last frame's stays";
    EXPECT_TRUE(IO_Validate());
}

// A frame is whatever the file holds: a string with no zero unit ends at
// its last one, flags read as 0 or 1, and a frame cut short is not read.
TEST_F(InputRecordTest, DamagedFramesLeaveASoundState)
{
    std::string frame(kIORecordFrameBytes, '\0');
    for (int32_t unit = 0; unit < 1025; ++unit) frame[size_t(2 + 2 * unit)] = 'x';
    const size_t held = 2 + 2050 + 8;
    frame[held + 65] = char(0x80);
    frame[held + 256 + 66] = 7;
    std::ofstream(m_dir.File("bad.rec"), std::ios::binary) << frame << frame.substr(0, 100);
    Open(false, true, m_dir.File("bad.rec"));
    IO_Update();
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
    EXPECT_TRUE(IO_KeyDown(65));
    EXPECT_TRUE(IO_KeyReleased(66));
    EXPECT_TRUE(IO_Validate());
    IO_Update();
    EXPECT_FALSE(IO_KeyReleased(66)) << "the short frame was not read";
    EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
    EXPECT_TRUE(IO_Validate());
}

TEST_F(InputRecordTest, AFileThatCannotBeOpenedLeavesTheRecorderOff)
{
    Open(true, false, m_dir.File("no/such/folder/input.rec"));
    EXPECT_TRUE(m_errors.Holds("The input record file " + m_dir.File("no/such/folder/input.rec") +
                               " could not be opened\n"))
        << m_errors.text;
    KeyDown(65);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(65)) << "the latch runs as without a recorder";
    Open(false, true, m_dir.File("missing.rec"));
    EXPECT_TRUE(m_errors.Holds("The input playback file")) << m_errors.text;
    KeyDown(66);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(66));
}

}  // namespace
