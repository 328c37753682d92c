// The runner program's "-screenshot FILE" on a small written game, started
// the way a newcomer without a display starts it.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"
#include "Runner/RunnerProgramRun.h"

namespace {

// One 640 x 480 room of the older format, cleared with its colour and
// nothing in it, in a game window of the given size.
constexpr uint32_t kRoomColour = 0x3060C0;  // 0x00BBGGRR

std::vector<uint8_t> ColourRoomGame(uint32_t windowWidth = 640, uint32_t windowHeight = 480)
{
    CDataFileWriter writer;
    SGeneralChunkFields general;
    general.majorVersion = 1;
    general.windowWidth = windowWidth;
    general.windowHeight = windowHeight;
    general.roomOrder = {0};
    writer.AddChunk("GEN8", GeneralChunk(general));
    SWrittenRoom room;
    room.name = "room_colour";
    room.colour = kRoomColour;
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));
    return writer.Build();
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const std::vector<std::string> kNoDisplay = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};

} // namespace

// The picture is the window's: a game window of the room's size shows the
// room as it is; a larger one shows the room's picture stretched over it.
TEST(ScreenshotProgram, AHeadlessRunWithoutADisplayWritesTheFirstFrame)
{
    const struct {
        uint32_t windowWidth, windowHeight;
        const char* size;
    } cases[] = {{640, 480, "640 480"}, {1024, 768, "1024 768"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        CTempDir dir;
        WriteBytes(dir.File("game.ios"), ColourRoomGame(c.windowWidth, c.windowHeight));
        const std::string picture = dir.File("first.png");
        const std::string log = dir.File("debug.txt");
        const SProgramRun run = RunRunnerProgram(
            dir, {"-game", dir.File("game.ios"), "-headless", "-screenshot", picture, "-debugoutput", log},
            kNoDisplay);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string said = ReadWholeFile(log);
        EXPECT_TRUE(Contains(said, "Video driver: offscreen")) << said;
        EXPECT_TRUE(Contains(said, picture)) << said;

        // Pillow's view of the file: its size and the colours it holds.
        const char* script = R"(
import io, sys
from PIL import Image
image = Image.open(io.BytesIO(open(sys.argv[1], 'rb').read())).convert('RGBA')
print(image.size[0], image.size[1])
print(' '.join('%02x%02x%02x%02x' % c for _, c in sorted(image.getcolors(1 << 20))))
)";
        std::string out;
        ASSERT_TRUE(Oracle_RunPython(script, ReadWholeFile(picture), &out)) << out;
        EXPECT_EQ(out, std::string(c.size) + "\nc06030ff\n");
    }
}

TEST(ScreenshotProgram, AnUnwritableFileEndsTheRunWithStatusOne)
{
    CTempDir dir;
    WriteBytes(dir.File("game.ios"), ColourRoomGame());
    const std::string picture = dir.File("no-such-folder/first.png");
    const SProgramRun run =
        RunRunnerProgram(dir, {"-game", dir.File("game.ios"), "-headless", "-screenshot", picture}, kNoDisplay);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(Contains(run.output, "could not write " + picture)) << run.output;
}
