// The headless GL path every drawing test stands on: a 2.1 compatibility
// context under the offscreen driver, cleared and read back.
#include "Graphics_API/GL_Entry.h"

#include <gtest/gtest.h>

#include "support/GLContext.h"

TEST(GLSmoke, ClearColourReadsBack)
{
    CTestGLContext gl(64, 32);
    ASSERT_TRUE(gl.Ok()) << gl.Error();

    glViewport(0, 0, gl.Width(), gl.Height());
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();

    unsigned char pixels[64 * 32 * 4] = {};
    glReadPixels(0, 0, gl.Width(), gl.Height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int corner : {0, 63, 64 * 31, 64 * 32 - 1}) {
        const unsigned char* p = pixels + corner * 4;
        EXPECT_NEAR(p[0], 51, 1) << "pixel " << corner;
        EXPECT_NEAR(p[1], 102, 1) << "pixel " << corner;
        EXPECT_NEAR(p[2], 153, 1) << "pixel " << corner;
        EXPECT_EQ(p[3], 255) << "pixel " << corner;
    }
}

TEST(GLSmoke, EntryPointsAboveOneOneAreLookedUp)
{
    CTestGLContext gl(16, 16);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    ASSERT_TRUE(GL_EntryPointsLoaded());

    // A framebuffer object round trip through the looked-up pointers.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_TRUE(glIsFramebuffer(framebuffer));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
