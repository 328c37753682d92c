/*
 * Keeps the stack of drawing targets in one file-level record and issues the framebuffer binds,
 * attachments and draw-buffer lists that match its top entry. A caller normally pushes a copy of
 * the top, binds a new target into that copy, draws, then pops and restores the entry beneath. A
 * lazy set-up fills in what must be asked of a live context, so the stack can be used before the
 * device is ready and is completed later. The second half builds an offscreen target with its own
 * texture and depth-stencil storage, while its window binding goes through the same stack. It can
 * also write the bound pixels to a PNG.
 */
#include "Graphics_API/CommonOpenGL/RenderTargetM.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Platform/Console.h"

namespace {

// ------------------------------------------------------------ module state

// Invariants: 0 <= top < kRenderTargetStackSize; entry 0 is the window
// (framebuffer 0) once the first-use set-up has run; attachmentCount is
// 1 ... kRenderTargetMaxAttachments and no entry records an attachment at
// or above it.
struct SRenderTargetStack {
    // Entries above top are left over from earlier pushes; a push overwrites them before they are
    // used again.
    SRenderTargetEntry entries[kRenderTargetStackSize];
    int32_t top;
    bool initialised;
    // These three follow the last bind or restore, not top: after a plain pop they still describe
    // the target that OpenGL has bound.
    uint32_t currentFramebuffer;
    int32_t currentWidth;
    int32_t currentHeight;
    int32_t attachmentCount;
    int32_t defaultDrawBuffer;
    // There is one slot, not one per entry, so a nested saving push replaces the outer viewport.
    int32_t savedViewport[4];
};

// Program start: every entry the default framebuffer at an unknown size.
SRenderTargetStack InitialTargets()
{
    // Value-initialisation zeroes the rest: framebuffer 0, no extra attachments, top 0, and the
    // set-up not yet run.
    SRenderTargetStack targets{};
    for (SRenderTargetEntry& entry : targets.entries) {
        entry.width = -1;
        entry.height = -1;
    }
    targets.currentWidth = -1;
    targets.currentHeight = -1;
    targets.attachmentCount = 1;
    targets.defaultDrawBuffer = GL_BACK;
    return targets;
}
SRenderTargetStack s_targets = InitialTargets();

bool DeviceReady()
{
    return GraphicsDeviceReady && GL_EntryPointsLoaded();
}

// Run by every stack operation until it has run once with a context: the
// window at the render size at the bottom, the usable colour attachments
// and the draw buffer the window's framebuffer uses.
void InitialiseRenderTargets()
{
    // Leaving before the flag is set lets a call made without a context be retried by the next
    // operation.
    if (s_targets.initialised || !DeviceReady()) return;
    s_targets.initialised = true;
    s_targets.top = 0;
    SRenderTargetEntry& bottom = s_targets.entries[0];
    bottom = SRenderTargetEntry{};
    bottom.width = Graphics_GetRenderWidth();
    bottom.height = Graphics_GetRenderHeight();
    s_targets.currentWidth = bottom.width;
    s_targets.currentHeight = bottom.height;
    GLint attachments = 1;
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    // The clamp keeps every slot index inside the fixed arrays: a driver that reports 8 gives 4,
    // and one that reports 4 keeps 4.
    s_targets.attachmentCount = std::clamp(attachments, 1, kRenderTargetMaxAttachments);
    // The draw buffer is the bound framebuffer's own state, and the set-up
    // may run while a surface is bound: ask the window's.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    s_targets.defaultDrawBuffer = drawBuffer;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
}

SRenderTargetEntry& Top()
{
    return s_targets.entries[s_targets.top];
}

// The entry's extra attachments come off the framebuffer bound now (the
// entry's own) and out of the record.
void DetachExtraAttachments(SRenderTargetEntry& entry)
{
    // Slot 0 belongs to the framebuffer itself and is never recorded, so the loop starts at 1. The
    // calls act on whichever framebuffer is bound, so this must run before another one is bound.
    for (int32_t i = 1; i < s_targets.attachmentCount; ++i) {
        if (entry.colourAttachments[i] == 0) continue;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
        entry.colourAttachments[i] = 0;
    }
}

void MakeCurrent(const SRenderTargetEntry& entry)
{
    s_targets.currentFramebuffer = entry.framebuffer;
    s_targets.currentWidth = entry.width;
    s_targets.currentHeight = entry.height;
}

}  // namespace

// ------------------------------------------------------------ the stack

bool RenderTarget_Push()
{
    InitialiseRenderTargets();
    // Top may reach 99 at most; a push from there would write past the array, so it is refused.
    if (s_targets.top >= kRenderTargetStackSize - 1) return false;
    // The copy starts out as the same target as the entry below, so no OpenGL call is needed until
    // something else is bound.
    s_targets.entries[s_targets.top + 1] = s_targets.entries[s_targets.top];
    ++s_targets.top;
    return true;
}

bool RenderTarget_PushSavingViewport()
{
    InitialiseRenderTargets();
    // The viewport is kept even when the push then fails; without a device the values saved
    // earlier stay.
    if (DeviceReady()) glGetIntegerv(GL_VIEWPORT, s_targets.savedViewport);
    return RenderTarget_Push();
}

void RenderTarget_Pop()
{
    InitialiseRenderTargets();
    // At the bottom, max(-1, 0) keeps top at 0.
    s_targets.top = std::max(s_targets.top - 1, 0);
}

bool RenderTarget_PopAndRestore()
{
    // Queued drawing belongs to the target still bound, so it has to go out before the framebuffer
    // changes.
    Batch_Flush();
    InitialiseRenderTargets();
    if (s_targets.top == 0) return false;
    const SRenderTargetEntry& below = s_targets.entries[s_targets.top - 1];
    if (DeviceReady()) {
        DetachExtraAttachments(Top());
        glBindFramebuffer(GL_FRAMEBUFFER, below.framebuffer);
    }
    MakeCurrent(below);
    // Leaving index 3 for 2 keeps the orientation as it is, while leaving 2 for 1 sets it to +1.
    --s_targets.top;
    // Index 1 is the frame's own entry, drawn to the window.
    if (s_targets.top < 2) Graphics_SetTargetOrientation(1);
    return true;
}

void RenderTarget_Bind(uint32_t framebuffer, int32_t width, int32_t height)
{
    if (!DeviceReady()) return;
    InitialiseRenderTargets();
    SRenderTargetEntry& top = Top();
    // Must come before the new bind, because detaching works on the bound framebuffer. The window
    // has no extra attachments to remove.
    if (top.framebuffer != 0) DetachExtraAttachments(top);
    // A lost target arrives as -1; where it was bound from is the clue.
    if (framebuffer == uint32_t(-1)) DebugConsole->Output("File: %s\n, Line: %d\n\n", __FILE__, __LINE__);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    top.framebuffer = framebuffer;
    top.width = width;
    top.height = height;
    MakeCurrent(top);
    RenderTarget_ApplyDrawBuffers();
}

void RenderTarget_ApplyDrawBuffers()
{
    if (!DeviceReady()) return;
    InitialiseRenderTargets();
    const SRenderTargetEntry& top = Top();
    if (top.framebuffer == 0) {
        glDrawBuffer(GLenum(s_targets.defaultDrawBuffer));
        return;
    }
    // The list is packed, with no gaps. With only slot 2 recorded it becomes attachments 0 and 2
    // with a count of 2, so shader output 1 lands in attachment 2.
    GLenum buffers[kRenderTargetMaxAttachments] = {GL_COLOR_ATTACHMENT0};
    GLsizei count = 1;
    for (int32_t i = 1; i < s_targets.attachmentCount; ++i)
        if (top.colourAttachments[i] != 0) buffers[count++] = GLenum(GL_COLOR_ATTACHMENT0 + i);
    glDrawBuffers(count, buffers);
}

bool RenderTarget_SetColourAttachment(int32_t slot, GLTexture* texture)
{
    Batch_Flush();
    if (!DeviceReady() || texture == nullptr) return false;
    InitialiseRenderTargets();
    if (slot < 0 || slot >= s_targets.attachmentCount) return false;
    // Done before the texture's framebuffer and name are read, so the checks below see them as the
    // upload leaves them.
    GLTexture_EnsureUploaded(texture, true, kMipUseKeep);
    if (slot == 0) {
        // A negative value is turned away here, before the unsigned cast could make it look like a
        // framebuffer name.
        if (texture->framebuffer < 0) return false;
        RenderTarget_Bind(uint32_t(texture->framebuffer), texture->width, texture->height);
        Graphics_SetTargetOrientation(-1);
        return true;
    }
    // An extra attachment needs a surface bound to hang it on; the window's
    // framebuffer takes none.
    SRenderTargetEntry& top = Top();
    if (top.framebuffer == 0 || top.framebuffer == uint32_t(-1) || texture->glTexture < 0) return false;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + slot), GL_TEXTURE_2D,
                           GLuint(texture->glTexture), 0);
    // Recorded before the draw buffers are applied, since they are built from this record; a later
    // bind or restore also uses it to find what to detach.
    top.colourAttachments[slot] = uint32_t(texture->glTexture);
    RenderTarget_ApplyDrawBuffers();
    return true;
}

void RenderTarget_BindFramebuffer(uint32_t framebuffer)
{
    if (DeviceReady()) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

// ------------------------------------------------------------ queries

const SRenderTargetEntry* RenderTarget_Current()
{
    // Points into the stack itself: a later bind rewrites the entry, and after a push the pointer
    // refers to the entry below the top.
    return &s_targets.entries[s_targets.top];
}

int32_t RenderTarget_GetTop()
{
    return s_targets.top;
}

uint32_t RenderTarget_GetCurrentFramebuffer()
{
    return s_targets.currentFramebuffer;
}

void RenderTarget_GetCurrentSize(int32_t* width, int32_t* height)
{
    if (width != nullptr) *width = s_targets.currentWidth;
    if (height != nullptr) *height = s_targets.currentHeight;
}

int32_t RenderTarget_GetAttachmentCount()
{
    InitialiseRenderTargets();
    return s_targets.attachmentCount;
}

const int32_t* RenderTarget_GetSavedViewport()
{
    return s_targets.savedViewport;
}

// ------------------------------------------------------------ lifetime

void Graphics_FreeRenderTargets()
{
    s_targets = InitialTargets();
}

void RenderTarget_Reset()
{
    s_targets = InitialTargets();
}

// ------------------------------------------------------------ primary target

bool GLRenderTarget::initWithCGSize(double width, double height)
{
    m_width = width;
    m_height = height;
    return create();
}

void GLRenderTarget::setSize(double width, double height)
{
    // The old objects have the old size, so they go first; isOk stays false until create runs
    // again.
    dealloc();
    m_width = width;
    m_height = height;
}

bool GLRenderTarget::create()
{
    // Releasing first lets create be called repeatedly without leaking the earlier names.
    dealloc();
    if (!GL_EntryPointsLoaded()) return false;
    // Fractions are cut off, not rounded: 1279.9 gives 1279.
    const GLsizei width = GLsizei(m_width);
    const GLsizei height = GLsizei(m_height);

    GLint previousTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGenTextures(1, &m_texture);
    glBindTexture(GL_TEXTURE_2D, m_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The default minifying filter expects mipmaps; with only level 0 allocated, the texture would
    // be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture stages keep their own record of what is bound.
    glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));

    glGenRenderbuffers(1, &m_depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);

    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    // Checked once with colour alone and again with depth-stencil, so the log shows which
    // attachment broke it. Only the second result decides m_ok, and on failure the objects stay
    // owned until dealloc.
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    m_ok = status == GL_FRAMEBUFFER_COMPLETE;
    if (!m_ok) ErrorConsole->Output("Frame buffer error prior to depth generation 0x%04x (%d)\n", status, status);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
    status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    m_ok = status == GL_FRAMEBUFFER_COMPLETE;
    if (!m_ok) ErrorConsole->Output("Ooops frame buffer Kaput 0x%04x (%d)\n", status, status);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return m_ok;
}

void GLRenderTarget::dealloc()
{
    if (GL_EntryPointsLoaded()) {
        if (m_framebuffer != 0) glDeleteFramebuffers(1, &m_framebuffer);
        if (m_texture != 0) glDeleteTextures(1, &m_texture);
        if (m_depthStencil != 0) glDeleteRenderbuffers(1, &m_depthStencil);
    }
    // Zeroed even when nothing could be deleted, which makes a second call harmless.
    m_framebuffer = 0;
    m_texture = 0;
    m_depthStencil = 0;
    m_ok = false;
}

void GLRenderTarget::bindRenderTarget()
{
    RenderTarget_Bind(0, int32_t(m_width), int32_t(m_height));
    Graphics_SetTargetOrientation(1);
}

void GLRenderTarget::unbindRenderTarget()
{
    // Does nothing unless create succeeded. The size -1 marks the window's size as unknown until
    // the next bind.
    if (m_ok) RenderTarget_Bind(0, -1, -1);
}

void GLRenderTarget::bindTexture()
{
    if (m_ok) glBindTexture(GL_TEXTURE_2D, m_texture);
}

void GLRenderTarget::unbindTexture()
{
    if (m_ok) glBindTexture(GL_TEXTURE_2D, 0);
}

bool GLRenderTarget::saveToPNGNamed(const char* path)
{
    const int32_t width = int32_t(m_width);
    const int32_t height = int32_t(m_height);
    if (path == nullptr || width <= 0 || height <= 0 || !GL_EntryPointsLoaded()) return false;
    // Widening before multiplying avoids 32-bit overflow: 32768 x 32768 x 4 is 4294967296, which
    // does not fit in 32 bits.
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    // Rows must be packed without padding to match the buffer. With an alignment of 8, a row of 3
    // pixels (12 bytes) would take 16 and run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    png_image image;
    // libpng's simplified interface needs a zeroed structure with the version set before any call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // The positive stride writes memory order as top to bottom, so OpenGL's bottom row becomes the
    // top of the picture.
    const bool written = png_image_write_to_file(&image, path, 0, pixels.data(), width * 4, nullptr) != 0;
    if (!written) DebugConsole->Output("saveToPNGNamed: %s: %s\n", path, image.message);
    png_image_free(&image);
    // Runs whether or not the write succeeded; only the early return above skips it.
    unbindRenderTarget();
    return written;
}
