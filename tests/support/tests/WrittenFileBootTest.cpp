// The harness boots a data file the test wrote itself, with no code: a
// room showing a background of the file's own "BGND" chunk, a tile of it
// and a view, in a window of the test's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Background/Background_Main.h"
#include "support/BackgroundChunkWriter.h"
#include "support/DataFileWriter.h"
#include "support/EngineHarness.h"
#include "support/GeneralChunkWriter.h"
#include "support/ObjectChunkWriter.h"
#include "support/Oracle.h"
#include "support/RoomChunkWriter.h"

namespace {

// A 24 x 16 opaque page, as Pillow writes it.
const char* const kPageScript = R"(
import io
from PIL import Image
out = io.BytesIO()
Image.new('RGBA', (24, 16), (200, 40, 10, 255)).save(out, format='PNG')
print(out.getvalue().hex())
)";

// Takes two digits per byte and stops when fewer than two characters are left, so a single newline
// after an even run of digits is ignored.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

} // namespace

TEST(WrittenFileBoot, ARoomWithAFileBackgroundBootsAndSteps)
{
    std::string hex;
    ASSERT_TRUE(Oracle_RunPython(kPageScript, "", &hex)) << hex;

    SGeneralChunkFields general;
    general.roomOrder = {0};
    SWrittenBackground sky;
    sky.name = "bg_sky";
    // An index into the TPAG records; 0 is the only entry written below.
    sky.pageEntry = 0;
    SWrittenRoomBackground shown;
    shown.index = 0;
    SWrittenRoomTile tile;
    tile.background = 0;
    tile.x = 40;
    tile.y = 30;
    SWrittenRoomView view;
    view.viewW = 320;
    view.viewH = 240;
    view.portW = 320;
    view.portH = 240;
    SWrittenRoom room;
    room.name = "room_sky";
    room.width = 320;
    room.height = 240;
    room.backgrounds = {shown};
    room.tiles = {tile};
    room.views = {view};
    room.flags = 1;  // views on

    CDataFileWriter writer;
    writer.AddChunk("GEN8", GeneralChunk(general));
    writer.AddChunk("OPTN", OptionsChunk(SOptionsChunkFields()));
    // The single entry covers the whole 24 x 16 picture at 0, 0, and its last value names page 0,
    // the one texture in TXTR.
    writer.AddChunk("TPAG", TexturePageChunk({{0, 0, 24, 16, 0, 0, 24, 16, 24, 16, 0}}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, FromHex(hex)}}, true));
    // The 1 matches the number of TPAG entries; it has to grow along with that list.
    writer.AddChunk("BGND", BackgroundChunk_Write({sky}, 1));
    // Objects and rooms are written for the same version the GEN8 fields carry, so the chunks
    // agree on their layout.
    writer.AddChunk("OBJT", ObjectChunk_Write({}, general.version));
    writer.AddChunk("ROOM", RoomChunk_Write({room}, general.version));

    SHarnessDataFile file;
    file.bytes = writer.Build();
    file.windowWidth = 320;
    file.windowHeight = 240;
    CEngineHarness harness(file);
    ASSERT_TRUE(harness.Booted()) << harness.ErrorOutput();
    ASSERT_EQ(Background_GetCount(), 1);
    // Asserted, not expected, because the next lines dereference the pointer.
    ASSERT_NE(Background_Get(0), nullptr);
    EXPECT_EQ(Background_Get(0)->GetWidth(), 24);
    EXPECT_EQ(Background_Get(0)->GetHeight(), 16);
    EXPECT_STREQ(Background_GetName(0), "bg_sky");

    EXPECT_EQ(harness.Step(2), 2);
    // One element per pixel, not per byte: 320 * 240 gives 76800.
    EXPECT_EQ(harness.ReadPixels(0, 0, 320, 240).size(), size_t(320 * 240));
    EXPECT_EQ(harness.ErrorOutput().find("Bad data"), std::string::npos) << harness.ErrorOutput();
    // Stopped by hand while the harness is still in scope, so the emptied table can be checked
    // afterwards.
    harness.Stop();
    EXPECT_EQ(Background_GetCount(), 0) << "the runner's stop frees the table";
}
