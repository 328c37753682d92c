// A sprite loaded from its "SPRT" record over a Pillow-made texture page,
// drawn scaled and turned by SpriteDraw on a real Mesa context and read
// back, against a numpy composite that places the frame by its origin,
// crop, scale and turn.
#include "Sprite/Sprite_Draw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Graphics/TexturePages.h"
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/RenderStateManager.h"
#include "Support/DataImage.h"
#include "Sprite/Sprite_Class.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/GeneralChunkWriter.h"
#include "support/Oracle.h"
#include "support/SpriteChunkWriter.h"
#include "../Runner/LoadTestSupport.h"

namespace {

// The Python script repeats this size as W and H, so both places must change together or the size
// check below fails.
constexpr int32_t kWidth = 128;
constexpr int32_t kHeight = 96;

// The page: 64 x 64 pixels, each its own opaque colour. The sprite: 24 x 12
// with origin (12, 6), stored as its 16 x 8 crop at (4, 2), on the page at
// (8, 16). Drawn at (64, 48), scales (2, 3), a quarter turn: scaled texels
// never straddle a pixel centre, so nearest sampling is exact.
const char* const kOracle = R"(
import io, json, math, sys
import numpy as np
from PIL import Image

req = json.load(open(sys.argv[1]))
page = Image.new('RGBA', (64, 64))
for y in range(64):
    for x in range(64):
        page.putpixel((x, y), (4 * x + 2, 4 * y + 2, (x * 37 + y * 11) % 256, 255))
if req['mode'] == 'page':
    out = io.BytesIO()
    page.save(out, format='PNG')
    print(out.getvalue().hex())
    sys.exit(0)

W, H = 128, 96
tex = np.asarray(page, dtype=np.float64)[..., :3]
X, Y, SX, SY, DEG = 64.0, 48.0, 2.0, 3.0, 90.0
OX, OY = 12.0, 6.0
PX, PY, PW, PH, CX, CY, CW, CH = 8, 16, 16, 8, 4, 2, 16, 8
ang = math.radians(DEG)
c, s = math.cos(ang), math.sin(ang)
def place(u, v):
    # u, v in sprite pixels; y grows downwards, turns are counter-clockwise.
    dx, dy = (u - OX) * SX, (v - OY) * SY
    return np.array([X + c * dx + s * dy, Y - s * dx + c * dy])
tl, tr, bl = place(CX, CY), place(CX + CW, CY), place(CX, CY + CH)
e1, e2 = tr - tl, bl - tl
py, px = np.mgrid[0:H, 0:W]
qx, qy = px + 0.5 - tl[0], py + 0.5 - tl[1]
det = e1[0] * e2[1] - e1[1] * e2[0]
a = (qx * e2[1] - qy * e2[0]) / det
b = (e1[0] * qy - e1[1] * qx) / det
inside = (a >= 0) & (a < 1) & (b >= 0) & (b < 1)
tx = np.clip(np.floor(PX + a * PW), 0, 63).astype(int)
ty = np.clip(np.floor(PY + b * PH), 0, 63).astype(int)
img = np.where(inside[..., None], tex[ty, tx], 0).astype(np.uint8)
print(img.tobytes().hex())
)";

// Turns each pair of hex digits into one byte, so "ff00" gives 255 and 0. Testing i + 1 against
// the size leaves a lone last character unread, such as a newline after the digits, and copes with
// an empty string. A pair that doesn't start with a hex digit makes std::stoi throw.
std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The picture as RGB rows from the top.

} // namespace

// With these numbers the crop's top-left corner lands at (52, 64), its top-right at (52, 32) and
// its bottom-left at (76, 64), so the frame covers 24 x 32 pixels. Pixel (52, 63) must show page
// texel (8, 16), whose colour is (34, 66, 216).
TEST(SpriteDrawReadBack, ScaledQuarterTurnMatchesTheComposite)
{
    // The context is declared first so that it is destroyed last, after the guard and the device.
    CTestGLContext gl(kWidth, kHeight);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CLoadStateGuard guard;
    CTestDrawingDevice device(kWidth, kHeight);
    ASSERT_TRUE(device.Ok());

    std::string hex;
    // The texture and the expected picture come from one script, so both use the same page
    // colours.
    ASSERT_TRUE(Oracle_RunPython(kOracle, R"({"mode": "page"})", &hex)) << hex;
    SSpriteRecordFields fields;
    fields.name = "sprTurned";
    fields.width = 24;
    fields.height = 12;
    // The right and bottom edges are inclusive: 4 + 16 - 1 = 19 and 2 + 8 - 1 = 9.
    fields.left = 4, fields.right = 19, fields.top = 2, fields.bottom = 9;
    fields.xorigin = 12;
    fields.yorigin = 6;
    fields.collisionKind = 0;
    fields.pageEntries = {0};
    CDataFileWriter writer;
    writer.AddChunk("TPAG", TexturePageChunk({{8, 16, 16, 8, 4, 2, 16, 8, 24, 12, 0}}));
    writer.AddChunk("TXTR", TextureChunk({{0, 0, FromHex(hex)}}, false));
    writer.AddChunk("SPRT", SpriteChunk({fields}, 1));
    const std::vector<uint8_t> file = writer.Build();
    guard.UseImage(file);
    // The chunk indices 0, 1 and 2 follow the order of the AddChunk calls above.
    ASSERT_TRUE(Texture_KeepPageEntries(GameDataImage + ChunkDataOffset(file, 0), ChunkSize(file, 0), GameDataImage));
    ASSERT_TRUE(Texture_Load(GameDataImage + ChunkDataOffset(file, 1), ChunkSize(file, 1), GameDataImage));
    CDataImage image(GameDataImage, GameDataImageSize);
    uint32_t record;
    // The record's position is stored 4 bytes into the chunk; memcpy reads it whatever its
    // alignment.
    std::memcpy(&record, GameDataImage + ChunkDataOffset(file, 2) + 4, 4);
    CSprite sprite;
    ASSERT_TRUE(sprite.LoadFromChunk(image, record));
    ASSERT_EQ(sprite.frameCount, 1);

    // The composite is 0 outside the frame, so the background must be black.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // White at alpha 1 should leave the texels unchanged, as the composite applies no tint.
    SpriteDraw(&sprite, 0, 0xFFFFFF, 64, 48, 2, 3, 90, 1);
    // The quad may still wait in the batch, so it is flushed before the pixels are read.
    Batch_Flush();
    const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);

    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(kOracle, R"({"mode": "expect"})", &expected)) << expected;
    const std::vector<uint8_t> want = FromHex(expected);
    // The loop indexes both arrays by got's size, so a mismatch must stop the test here.
    ASSERT_EQ(want.size(), got.size());
    int32_t wrong = 0;
    int32_t lit = 0;
    std::string first;
    for (size_t i = 0; i < got.size(); ++i) {
        // Counts nonzero channel bytes, not pixels, and does so before matching bytes are skipped.
        lit += got[i] != 0;
        if (got[i] == want[i]) continue;
        if (wrong++ == 0) {
            // Three bytes make a pixel: byte 15541 is channel 1 of pixel 5180, which is (60, 40).
            const size_t pixel = i / 3;
            first = "pixel (" + std::to_string(pixel % kWidth) + ", " + std::to_string(pixel / kWidth) + ") channel " +
                    std::to_string(i % 3) + ": got " + std::to_string(got[i]) + ", want " + std::to_string(want[i]);
        }
    }
    EXPECT_EQ(wrong, 0) << first;
    // Two black pictures would also agree, so this demands a visible sprite. Red and green are
    // never 0 on the page, so the full 768 pixels give at least 1536 lit bytes.
    EXPECT_GT(lit, 24 * 32);
    EXPECT_EQ(guard.Errors(), "");
}
