// The splash picture: encoded pictures and files into textures, the
// letterboxed draw read back from a real context, and the start-up states
// of the delegate showing it on their clock.
#include <gtest/gtest.h>

#include <SDL.h>
// libjpeg's header needs FILE declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "Graphics_API/GL_Entry.h"
#include "Host/Window.h"
#include "Mac_Runner/Mac_RunnerAppDelegate.h"
#include "Mac_Runner/ZQGLView.h"
#include "Mac_Runner/ZQOpenGLUtility.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Loop.h"
#include "Runner/Loomcraft.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

// ============================================================ fixtures

void PutBig32(std::vector<uint8_t>* out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

void PutChunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data)
{
    PutBig32(png, uint32_t(data.size()));
    const size_t start = png->size();
    png->insert(png->end(), type, type + 4);
    png->insert(png->end(), data.begin(), data.end());
    PutBig32(png, uint32_t(crc32(0, png->data() + start, uInt(png->size() - start))));
}

// An 8-bit RGB PNG of one colour, laid out as the format's tables give it:
// signature, IHDR, one IDAT of filter-0 rows, IEND.
std::vector<uint8_t> SolidPng(int32_t width, int32_t height, uint32_t rgb)
{
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(&header, uint32_t(width));
    PutBig32(&header, uint32_t(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});
    PutChunk(&png, "IHDR", header);
    std::vector<uint8_t> rows;
    for (int32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        for (int32_t x = 0; x < width; ++x) rows.insert(rows.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    }
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<uint8_t> packed(packedSize);
    compress(packed.data(), &packedSize, rows.data(), uLong(rows.size()));
    packed.resize(packedSize);
    PutChunk(&png, "IDAT", packed);
    PutChunk(&png, "IEND", {});
    return png;
}

// A baseline RGB JPEG of one colour, encoded by libjpeg.
std::vector<uint8_t> SolidJpeg(int32_t width, int32_t height, uint32_t rgb)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row;
    for (int32_t x = 0; x < width; ++x) row.insert(row.end(), {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> jpeg(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return jpeg;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

// The whole drawable, rows top-down, as 0xRRGGBB words; `buffer` is
// GL_BACK for the frame being drawn.
std::vector<uint32_t> ReadBack(int32_t width, int32_t height, GLenum buffer)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    glReadBuffer(buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4];
            pixels[size_t(y) * size_t(width) + size_t(x)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    return pixels;
}

// Where a read-back holds the picture's colour: its first and last row
// and column, each -1 when the colour is nowhere. Everything outside that
// rectangle must be black, everything inside the colour (within `slack`
// per channel, for JPEG).
struct SBox {
    int32_t top, bottom, left, right;
};

bool Near(uint32_t a, uint32_t b, int32_t slack)
{
    for (int shift = 0; shift <= 16; shift += 8)
        if (std::abs(int32_t((a >> shift) & 0xFF) - int32_t((b >> shift) & 0xFF)) > slack) return false;
    return true;
}

SBox FindPicture(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, uint32_t colour, int32_t slack)
{
    SBox box{-1, -1, -1, -1};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            const bool inside = box.top >= 0 && y >= box.top && x >= box.left && x <= box.right;
            if (Near(p, colour, slack)) {
                if (box.top < 0) box = {y, y, x, x};
                box.bottom = y;
                if (x < box.left) box.left = x;
                if (x > box.right) box.right = x;
            } else if (p != 0 && !inside) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << p << ", neither black nor the picture";
                return box;
            }
        }
    return box;
}

void ExpectBox(const SBox& box, const SBox& expected, const char* what)
{
    EXPECT_EQ(box.top, expected.top) << what;
    EXPECT_EQ(box.bottom, expected.bottom) << what;
    EXPECT_EQ(box.left, expected.left) << what;
    EXPECT_EQ(box.right, expected.right) << what;
}

constexpr uint32_t kOrange = 0xE07020;

// A view on a window of its own, for the draws.
class SplashViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HostWindow_InitVideo(false));
        m_window = std::make_unique<CHostWindow>();
        ASSERT_TRUE(m_window->Create("splash", 400, 400));
        m_view = std::make_unique<ZQGLView>();
        ASSERT_TRUE(m_view->prepareGL(m_window->Handle()));
        Test_KeepGLDriversLoaded();
    }
    void TearDown() override
    {
        m_view.reset();
        m_window.reset();
        HostWindow_QuitVideo();
    }
    // One splash bracket, read back before its present.
    std::vector<uint32_t> DrawSplash()
    {
        m_view->beginRender(true);
        std::vector<uint32_t> pixels = ReadBack(400, 400, GL_BACK);
        m_view->endRender(400, 400, false);
        return pixels;
    }

    CConsoleStateGuard m_consoles;
    CTempDir m_dir;
    std::unique_ptr<CHostWindow> m_window;
    std::unique_ptr<ZQGLView> m_view;
};

} // namespace

// ========================================================== the letterbox

// In a 400 x 400 view a wide picture spans the width with bars above and
// below, a tall one the height with bars beside it, a square one all of
// it; the same from bytes, from a PNG file and from a JPEG file.
TEST_F(SplashViewTest, ThePictureIsLetterboxedOnEveryPath)
{
    const struct {
        int32_t width, height;
        SBox expected;
    } sizes[] = {
        {200, 100, {100, 299, 0, 399}},
        {100, 200, {0, 399, 100, 299}},
        {64, 64, {0, 399, 0, 399}},
    };
    enum EPath { kBytes, kPngFile, kJpegFile };
    for (const auto& size : sizes)
        for (EPath path : {kBytes, kPngFile, kJpegFile}) {
            const std::string what = std::to_string(size.width) + " x " + std::to_string(size.height) + " by path " +
                                     std::to_string(int(path));
            if (path == kBytes) {
                const std::vector<uint8_t> png = SolidPng(size.width, size.height, kOrange);
                m_view->setSplashData(png.data(), int32_t(png.size()));
            } else {
                const std::string file = m_dir.File(path == kPngFile ? "picture.png" : "picture.jpg");
                WriteFile(file, path == kPngFile ? SolidPng(size.width, size.height, kOrange)
                                                 : SolidJpeg(size.width, size.height, kOrange));
                EXPECT_TRUE(m_view->setSplashFile(file.c_str())) << what;
            }
            EXPECT_EQ(m_view->splashTexture().width, size.width) << what;
            EXPECT_EQ(m_view->splashTexture().height, size.height) << what;
            const std::vector<uint32_t> pixels = DrawSplash();
            ExpectBox(FindPicture(pixels, 400, 400, kOrange, path == kJpegFile ? 6 : 0), size.expected, what.c_str());
        }
}

// A missing file, a corrupt PNG, a truncated JPEG and bytes of neither
// kind leave a 0 x 0 picture: the splash bracket draws black and goes on.
TEST_F(SplashViewTest, AnUnreadablePictureIsZeroByZero)
{
    std::vector<uint8_t> corruptPng = SolidPng(20, 10, kOrange);
    corruptPng.resize(40);
    std::vector<uint8_t> truncatedJpeg = SolidJpeg(20, 10, kOrange);
    truncatedJpeg.resize(truncatedJpeg.size() / 3);
    const std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    const struct {
        const char* name;
        const std::vector<uint8_t>* bytes;
    } cases[] = {{"missing.png", nullptr}, {"corrupt.png", &corruptPng}, {"cut.jpg", &truncatedJpeg}, {"text.png", &text}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> good = SolidPng(8, 8, kOrange);
        m_view->setSplashData(good.data(), int32_t(good.size()));
        const std::string file = m_dir.File(c.name);
        if (c.bytes != nullptr) WriteFile(file, *c.bytes);
        EXPECT_FALSE(m_view->setSplashFile(file.c_str())) << c.name;
        EXPECT_EQ(m_view->splashTexture().width, 0) << c.name;
        EXPECT_EQ(m_view->splashTexture().height, 0) << c.name;
        const std::vector<uint32_t> pixels = DrawSplash();
        EXPECT_EQ(FindPicture(pixels, 400, 400, kOrange, 0).top, -1) << c.name;
        if (c.bytes != nullptr) {
            _tTexture t{7, 7, 0};
            EXPECT_FALSE(ZQOpenGLUtility::loadTextureData(c.bytes->data(), int32_t(c.bytes->size()), &t)) << c.name;
            EXPECT_EQ(t.width, 0);
            EXPECT_NE(t.tid, 0u) << "an empty picture still has a texture";
            ZQOpenGLUtility::freeTexture(&t);
        }
    }
}

// A held picture waits for prepareSplash: that uploads it and draws one
// bracket that is not presented; the first shown splash is the picture
// letterboxed as a set one. Held and never prepared (no wait, as under
// -headless), the splash bracket uploads it itself. Let go, the picture is
// gone for good: texture, bytes, the program it was drawn with, and what
// later brackets draw.
TEST_F(SplashViewTest, AHeldPictureIsReadiedInTheWaitAndLetGoAfter)
{
    const struct {
        bool prepared;
        int32_t width, height;
        SBox expected;
    } cases[] = {{true, 200, 100, {100, 299, 0, 399}}, {false, 100, 200, {0, 399, 100, 299}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prepared ? "prepared" : "drawn at once");
        const int32_t shownWidth = m_view->splashTexture().width;
        const std::vector<uint8_t> png = SolidPng(c.width, c.height, kOrange);
        m_view->holdSplashData(png.data(), int32_t(png.size()));
        EXPECT_EQ(m_view->splashTexture().width, shownWidth) << "nothing decoded before it is needed";
        const int32_t flips = m_view->FlipCount();
        if (c.prepared) {
            m_view->prepareSplash();
            EXPECT_EQ(m_view->FlipCount(), flips) << "the readying draw is not presented";
            EXPECT_EQ(m_view->splashTexture().width, c.width);
            EXPECT_EQ(m_view->splashTexture().height, c.height);
        }
        ExpectBox(FindPicture(DrawSplash(), 400, 400, kOrange, 0), c.expected, "held");
        EXPECT_EQ(m_view->splashTexture().width, c.width);
        EXPECT_EQ(m_view->FlipCount(), flips + 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    const uint32_t letterbox = ZQOpenGLUtility::letterboxProgram();
    ASSERT_NE(letterbox, 0u);
    m_view->releaseSplash();
    EXPECT_EQ(ZQOpenGLUtility::letterboxProgram(), 0u);
    EXPECT_EQ(glIsProgram(letterbox), GLboolean(GL_FALSE)) << "the driver's programs for it go too";
    EXPECT_EQ(m_view->splashTexture().tid, 0u);
    EXPECT_EQ(m_view->splashTexture().width, 0);
    EXPECT_TRUE(m_view->splashData().empty());
    EXPECT_EQ(FindPicture(DrawSplash(), 400, 400, kOrange, 0).top, -1) << "a released splash draws black";
    m_view->prepareSplash();
    EXPECT_EQ(m_view->splashTexture().tid, 0u) << "nor is it readied again";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A bare name is found in the game's folder before the program's.
TEST_F(SplashViewTest, ABareNameIsFoundInTheGamesFolder)
{
    WriteFile(m_dir.File("splash.png"), SolidPng(30, 20, kOrange));
    const std::string data = m_dir.File("game.ios");
    GameDataPath = static_cast<char*>(MemoryManager_Alloc(data.size() + 1, __FILE__, __LINE__, false));
    memcpy(GameDataPath, data.c_str(), data.size() + 1);
    EXPECT_EQ(ZQOpenGLUtility::resolvePath("splash.png"), m_dir.File("splash.png"));
    _tTexture t{};
    EXPECT_TRUE(ZQOpenGLUtility::loadTextureFile("splash.png", &t));
    EXPECT_EQ(t.width, 30);
    EXPECT_EQ(t.height, 20);
    ZQOpenGLUtility::freeTexture(&t);
    MemoryManager_Free(GameDataPath);
    GameDataPath = nullptr;
    EXPECT_EQ(ZQOpenGLUtility::resolvePath("splash.png"), "");
}

// Raw pixels by their sample count: 2 samples are luminance-alpha, 1
// luminance, 3 RGB; rows of 3 pixels are packed (no 4-byte padding).
TEST_F(SplashViewTest, RawPixelsUploadBySampleCount)
{
    const struct {
        int32_t bpp;
        std::vector<uint8_t> data;   // 3 x 2 pixels
        uint32_t expected[6];        // RGBA read back
    } cases[] = {
        {2, {0x40, 0x80, 0x10, 0xFF, 0, 0, 1, 2, 3, 4, 5, 6},
         {0x40404080, 0x101010FF, 0x00000000, 0x01010102, 0x03030304, 0x05050506}},
        {1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66},
         {0x111111FF, 0x222222FF, 0x333333FF, 0x444444FF, 0x555555FF, 0x666666FF}},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18},
         {0x010203FF, 0x040506FF, 0x070809FF, 0x0A0B0CFF, 0x0D0E0FFF, 0x101112FF}},
    };
    for (const auto& c : cases) {
        _tTexture t{};
        EXPECT_TRUE(ZQOpenGLUtility::loadTextureData(c.data.data(), 3, 2, c.bpp, &t));
        EXPECT_EQ(t.width, 3);
        uint8_t rgba[24] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        for (int i = 0; i < 6; ++i) {
            const uint32_t got = uint32_t(rgba[i * 4]) << 24 | uint32_t(rgba[i * 4 + 1]) << 16 |
                                 uint32_t(rgba[i * 4 + 2]) << 8 | rgba[i * 4 + 3];
            EXPECT_EQ(got, c.expected[i]) << "bpp " << c.bpp << " pixel " << i;
        }
        ZQOpenGLUtility::freeTexture(&t);
    }
}

// ======================================================== start-up states

namespace {

double g_clock = 0.0;
double TestClock() { return g_clock; }
void NoCall() {}
void StartGame() { Run_Running = true; }
int32_t NoTick() { return 0; }

} // namespace

// On the delegate's clock each splash state (reveal, splash, hold) shows
// the picture found beside the data file letterboxed into the 640 x 480
// window, and the second stage clears to black. Read back from the shown
// buffer after each tick.
TEST(SplashStates, EachSplashStateShowsThePictureAndTheSecondStageClears)
{
    CConsoleStateGuard consoles;
    CTempDir dir;
    char program[] = "runner";
    char* arguments[] = {program};
    Runner_ArgumentCount = 1;
    Runner_Arguments = arguments;
    const std::string data = dir.File("game.ios");
    WriteFile(data, {'F', 'O', 'R', 'M'});
    WriteFile(dir.File("splash.png"), SolidPng(200, 100, kOrange));
    GameDataPath = static_cast<char*>(MemoryManager_Alloc(data.size() + 1, __FILE__, __LINE__, false));
    memcpy(GameDataPath, data.c_str(), data.size() + 1);
    g_clock = 0.0;
    {
        Mac_RunnerAppDelegate delegate(true);
        delegate.setClock(TestClock);
        delegate.setRunnerCalls({NoCall, StartGame, NoTick, NoCall});
        delegate.applicationDidFinishLaunching();
        ASSERT_NE(delegate.glView(), nullptr);
        ASSERT_TRUE(delegate.glView()->HasContext());
        Test_KeepGLDriversLoaded();
        int32_t width = 0, height = 0;
        delegate.glView()->DrawableSize(&width, &height);
        ASSERT_EQ(width, 640);
        ASSERT_EQ(height, 480);
        EXPECT_EQ(delegate.glView()->splashTexture().width, 200);
        ASSERT_EQ(delegate.engineState(), kMacStateStartRunner);
        delegate.timerFunc();
        ASSERT_EQ(delegate.engineState(), kMacStateRevealView);
        const struct {
            double advance;
            int32_t stateAfter;
            bool picture;
        } steps[] = {
            {0.25, kMacStateSplash, true},
            {0.1, kMacStateSplash, true},
            {0.15, kMacStateSplashHold, true},
            {1.5, kMacStateSplashHold, true},
            // The hold's last tick draws nothing new: the picture stays.
            {2.0, kMacStateSecondStage, true},
            {0.0, kMacStateRun, false},
        };
        for (const auto& step : steps) {
            if (step.stateAfter == kMacStateSecondStage) {
                EXPECT_NE(delegate.glView()->splashTexture().tid, 0u) << "held until the splash is over";
            }
            g_clock += step.advance;
            const int32_t before = delegate.engineState();
            delegate.timerFunc();
            EXPECT_EQ(delegate.engineState(), step.stateAfter) << "from state " << before;
            const std::vector<uint32_t> pixels = ReadBack(640, 480, GL_FRONT);
            const SBox box = FindPicture(pixels, 640, 480, kOrange, 0);
            if (step.picture) {
                ExpectBox(box, {80, 399, 0, 639}, "splash");
            } else {
                EXPECT_EQ(box.top, -1) << "from state " << before;
                EXPECT_EQ(pixels[240 * 640 + 320], 0u) << "from state " << before;
            }
            if (step.stateAfter == kMacStateSecondStage) {
                EXPECT_EQ(delegate.glView()->splashTexture().tid, 0u) << "let go once the splash is over";
            }
        }
    }
    MemoryManager_Free(GameDataPath);
    GameDataPath = nullptr;
    Run_Running = false;
    Runner_RestartPending = true;
    Runner_ArgumentCount = 0;
    Runner_Arguments = nullptr;
}
