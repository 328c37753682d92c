// The render-target stack and the primary target on a real Mesa context:
// every step is checked against what OpenGL itself reports (bound
// framebuffer, draw buffers) and what was drawn (attachment textures and
// the window read back).
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Image_Decode.h"
#include "support/ConsoleGuard.h"
#include "support/GLContext.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

constexpr int32_t kSide = 8;

GLint GetInt(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// A program that writes a different opaque colour to each of the first
// three draw buffers: red, green, blue.
GLuint MakeThreeColourProgram()
{
    const char* vertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; gl_FrontColor = gl_Color; }\n";
    const char* fragment =
        "#version 120\nvoid main() {\n"
        "  gl_FragData[0] = vec4(1.0, 0.0, 0.0, 1.0);\n"
        "  gl_FragData[1] = vec4(0.0, 1.0, 0.0, 1.0);\n"
        "  gl_FragData[2] = vec4(0.0, 0.0, 1.0, 1.0);\n"
        "}\n";
    const GLuint program = glCreateProgram();
    for (const auto& [kind, source] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = glCreateShader(GLenum(kind));
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
        glDeleteShader(shader);
    }
    glLinkProgram(program);
    return program;
}

// A quad over the whole target at depth z in the current colour, with
// nothing of the engine's state in the way but what the test asks for.
void DrawQuad(float z, int32_t width, int32_t height)
{
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, width, height);
    glBegin(GL_TRIANGLE_STRIP);
    glVertex3f(-1, -1, z);
    glVertex3f(1, -1, z);
    glVertex3f(-1, 1, z);
    glVertex3f(1, 1, z);
    glEnd();
}

// The texture attached to a slot of the framebuffer bound now; the engine
// itself never asks, so the entry is looked up here.
GLint AttachedTexture(GLenum attachment)
{
    auto query = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
        SDL_GL_GetProcAddress("glGetFramebufferAttachmentParameteriv"));
    GLint name = -1;
    if (query != nullptr) query(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

uint32_t TexturePixel(const GLTexture* texture, int32_t x, int32_t y)
{
    std::vector<uint32_t> pixels(size_t(texture->width) * size_t(texture->height));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture->glTexture));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels[size_t(y) * size_t(texture->width) + size_t(x)];
}

uint32_t WindowPixel(int32_t x, int32_t y)
{
    uint32_t rgba = 0;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
    return rgba;
}

constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;

// A context with the drawing path up and the render size set to the
// window's, as after graphics start-up.
class RenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        DebugConsole = &m_log;
        Graphics_SetRenderSize(m_gl.Width(), m_gl.Height());
        Test_StartDrawing();
        Graphics_SetTargetOrientation(1);
    }
    void TearDown() override
    {
        for (GLTexture* surface : m_surfaces) GLTexture_Free(surface);
        Textures_Reset();
        Graphics_SetTargetOrientation(1);
        GraphicsDeviceReady = false;
    }

    GLTexture* Surface()
    {
        GLTexture* surface = GLTexture_Create(kSide, kSide, 1, kTextureCreateRenderTarget, kTextureFormatRGBA);
        m_surfaces.push_back(surface);
        return surface;
    }

    CTestGLContext m_gl{32, 16};
    std::vector<GLTexture*> m_surfaces;
    CConsoleStateGuard m_consoles;
    CRecordingConsole m_log;
};

TEST_F(RenderTargetTest, ExtraAttachmentsDrawInSlotOrderAndComeOffAtTheReset)
{
    ASSERT_GE(RenderTarget_GetAttachmentCount(), 4);
    GLTexture* main = Surface();
    GLTexture* unused = Surface();
    GLTexture* second = Surface();
    GLTexture* third = Surface();

    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourAttachment(0, main));
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), main->framebuffer);
    EXPECT_EQ(Graphics_GetTargetOrientation(), -1);
    ASSERT_TRUE(RenderTarget_SetColourAttachment(2, second));
    ASSERT_TRUE(RenderTarget_SetColourAttachment(3, third));
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER0), GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER1), GL_COLOR_ATTACHMENT2);
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER2), GL_COLOR_ATTACHMENT3);
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER3), GL_NONE);
    int32_t width = 0, height = 0;
    RenderTarget_GetCurrentSize(&width, &height);
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(height, kSide);

    const GLuint program = MakeThreeColourProgram();
    glUseProgram(program);
    DrawQuad(0.0f, kSide, kSide);
    glUseProgram(0);
    glDeleteProgram(program);
    EXPECT_EQ(TexturePixel(main, 3, 5), kRed);
    EXPECT_EQ(TexturePixel(second, 3, 5), kGreen);
    EXPECT_EQ(TexturePixel(third, 3, 5), kBlue);
    EXPECT_EQ(TexturePixel(unused, 3, 5), 0u);

    // The reset leaves the surface as it was made: only attachment 0.
    ASSERT_TRUE(RenderTarget_PopAndRestore());
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Graphics_GetTargetOrientation(), 1);
    EXPECT_EQ(RenderTarget_GetTop(), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(main->framebuffer));
    EXPECT_EQ(AttachedTexture(GL_COLOR_ATTACHMENT0), main->glTexture);
    EXPECT_EQ(AttachedTexture(GL_COLOR_ATTACHMENT2), 0);
    EXPECT_EQ(AttachedTexture(GL_COLOR_ATTACHMENT3), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargetTest, AttachmentsOutsideTheUsableSlotsAreRefusedWithNothingChanged)
{
    GLTexture* main = Surface();
    GLTexture* extra = Surface();
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourAttachment(0, main));
    const SRenderTargetEntry before = *RenderTarget_Current();
    for (int32_t slot : {4, -1, 99}) EXPECT_FALSE(RenderTarget_SetColourAttachment(slot, extra)) << slot;
    EXPECT_FALSE(RenderTarget_SetColourAttachment(1, nullptr));
    EXPECT_EQ(std::memcmp(&before, RenderTarget_Current(), sizeof before), 0);
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER1), GL_NONE);

    // The window takes no extra attachment, and a plain texture is no target.
    ASSERT_TRUE(RenderTarget_PopAndRestore());
    EXPECT_FALSE(RenderTarget_SetColourAttachment(1, extra));
    GLTexture* plain = GLTexture_Create(kSide, kSide, 1, 0, kTextureFormatRGBA);
    m_surfaces.push_back(plain);
    EXPECT_FALSE(RenderTarget_SetColourAttachment(0, plain));
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(Graphics_GetTargetOrientation(), 1);

    // A lost target (-1) leaves its trace and is recorded all the same.
    RenderTarget_Bind(uint32_t(-1), 4, 4);
    EXPECT_TRUE(m_log.Holds("File: ")) << m_log.text;
    EXPECT_TRUE(m_log.Holds("\n, Line: ")) << m_log.text;
    EXPECT_EQ(RenderTarget_GetCurrentFramebuffer(), uint32_t(-1));
    glGetError();
    RenderTarget_Bind(0, -1, -1);
}

TEST_F(RenderTargetTest, TheStackHoldsAHundredEntriesAndNeverPopsBelowTheWindow)
{
    for (int32_t i = 1; i < kRenderTargetStackSize; ++i) ASSERT_TRUE(RenderTarget_Push()) << i;
    EXPECT_EQ(RenderTarget_GetTop(), 99);
    EXPECT_FALSE(RenderTarget_Push());
    EXPECT_EQ(RenderTarget_GetTop(), 99);

    for (int32_t i = 0; i < 150; ++i) RenderTarget_Pop();
    EXPECT_EQ(RenderTarget_GetTop(), 0);
    EXPECT_FALSE(RenderTarget_PopAndRestore());
    EXPECT_EQ(RenderTarget_GetTop(), 0);
    // The bottom entry is the window at the render size.
    const SRenderTargetEntry* bottom = RenderTarget_Current();
    EXPECT_EQ(bottom->framebuffer, 0u);
    EXPECT_EQ(bottom->width, m_gl.Width());
    EXPECT_EQ(bottom->height, m_gl.Height());
}

TEST_F(RenderTargetTest, RestoringBindsTheEntryBelowAndTheFramesEntryTurnsTheOrientationBack)
{
    GLTexture* outer = Surface();
    GLTexture* inner = Surface();
    ASSERT_TRUE(RenderTarget_Push());   // the frame's entry (index 1)
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourAttachment(0, outer));
    ASSERT_TRUE(RenderTarget_Push());
    ASSERT_TRUE(RenderTarget_SetColourAttachment(0, inner));
    ASSERT_EQ(RenderTarget_GetTop(), 3);

    struct SStep {
        int32_t top;
        GLint framebuffer;
        int32_t orientation;
    };
    const SStep kSteps[] = {
        {2, outer->framebuffer, -1},
        {1, 0, 1},
        {0, 0, 1},
    };
    for (const SStep& step : kSteps) {
        ASSERT_TRUE(RenderTarget_PopAndRestore());
        EXPECT_EQ(RenderTarget_GetTop(), step.top);
        EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), step.framebuffer) << step.top;
        EXPECT_EQ(RenderTarget_GetCurrentFramebuffer(), uint32_t(step.framebuffer));
        EXPECT_EQ(Graphics_GetTargetOrientation(), step.orientation) << step.top;
    }
}

// The frame's bracket on the window: the primary target goes on top of the
// frame's push as the window's framebuffer, so depth (and stencil, when the
// window has it) work there even when a surface was left bound.
TEST_F(RenderTargetTest, ThePrimaryTargetBindsTheWindowAtItsSize)
{
    ASSERT_GT(GetInt(GL_DEPTH_BITS), 0);
    GLRenderTarget primary;
    ASSERT_TRUE(primary.initWithCGSize(m_gl.Width(), m_gl.Height()));
    GLTexture* forgotten = Surface();
    ASSERT_TRUE(RenderTarget_SetColourAttachment(0, forgotten));

    ASSERT_TRUE(RenderTarget_Push());
    primary.bindRenderTarget();
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(GetInt(GL_DRAW_BUFFER), GL_BACK);
    EXPECT_EQ(Graphics_GetTargetOrientation(), 1);
    int32_t width = 0, height = 0;
    RenderTarget_GetCurrentSize(&width, &height);
    EXPECT_EQ(width, m_gl.Width());
    EXPECT_EQ(height, m_gl.Height());

    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glUseProgram(0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColor4f(1, 0, 0, 1);
    DrawQuad(-0.5f, m_gl.Width(), m_gl.Height());
    glColor4f(0, 1, 0, 1);
    DrawQuad(0.5f, m_gl.Width(), m_gl.Height());
    glDisable(GL_DEPTH_TEST);
    EXPECT_EQ(WindowPixel(5, 3) & 0x00FFFFFF, kRed & 0x00FFFFFF);
    EXPECT_EQ(TexturePixel(forgotten, 1, 1), 0u);

    // The bracket's end.
    RenderTarget_Pop();
    primary.unbindRenderTarget();
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A target given only its size binds the window at that size with no
// OpenGL objects (the view's primary target until someone asks for them);
// create makes them then.
TEST_F(RenderTargetTest, APrimaryTargetOfSizeOnlyMakesItsObjectsWhenCreated)
{
    GLRenderTarget primary;
    primary.setSize(m_gl.Width(), m_gl.Height());
    EXPECT_EQ(primary.textureName(), 0u);
    EXPECT_EQ(primary.depthTextureName(), 0u);
    EXPECT_EQ(primary.renderBuffer(), 0u);
    EXPECT_FALSE(primary.isOk());

    ASSERT_TRUE(RenderTarget_Push());
    primary.bindRenderTarget();
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    int32_t width = 0, height = 0;
    RenderTarget_GetCurrentSize(&width, &height);
    EXPECT_EQ(width, m_gl.Width());
    EXPECT_EQ(height, m_gl.Height());
    RenderTarget_Pop();

    ASSERT_TRUE(primary.create());
    EXPECT_NE(primary.textureName(), 0u);
    EXPECT_NE(primary.depthTextureName(), 0u);
    EXPECT_NE(primary.renderBuffer(), 0u);
    // A new size lets the old objects go.
    primary.setSize(4, 2);
    EXPECT_EQ(primary.renderBuffer(), 0u);
    EXPECT_EQ(primary.width(), 4.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderTargetTest, PrimaryTargetObjectsAndItsPictureFile)
{
    GLRenderTarget target;
    ASSERT_TRUE(target.initWithCGSize(6.9, 4.2));
    EXPECT_EQ(target.width(), 6.9f);
    EXPECT_FLOAT_EQ(target.aspectWbyH(), 6.9f / 4.2f);
    EXPECT_NE(target.textureName(), 0u);
    EXPECT_NE(target.depthTextureName(), 0u);
    EXPECT_NE(target.renderBuffer(), 0u);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    glBindTexture(GL_TEXTURE_2D, target.textureName());
    GLint textureWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
    EXPECT_EQ(textureWidth, 6);

    // Its own framebuffer, one colour, saved: the bottom row comes first.
    glBindFramebuffer(GL_FRAMEBUFFER, target.renderBuffer());
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 6, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    CTempDir dir;
    const std::string path = dir.File("primary.png");
    ASSERT_TRUE(target.saveToPNGNamed(path.c_str()));
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
    const std::string png = ReadWholeFile(path);
    int32_t width = 0, height = 0;
    const uint8_t* pixels = Image_DecodePNG(reinterpret_cast<const uint8_t*>(png.data()), int32_t(png.size()),
                                            &width, &height, false);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    const uint8_t firstRow[4] = {255, 0, 0, 255};
    const uint8_t lastRow[4] = {0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(pixels, firstRow, 4), 0);
    EXPECT_EQ(std::memcmp(pixels + (3 * 6 + 5) * 4, lastRow, 4), 0);
    Image_FreeDecoded();
    EXPECT_FALSE(target.saveToPNGNamed("/nonexistent-folder/x.png"));

    target.dealloc();
    EXPECT_FALSE(target.isOk());
    EXPECT_EQ(target.renderBuffer(), 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
