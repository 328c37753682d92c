// Render targets: the stack that says where drawing goes, and the view's
// primary render target.
//
// Drawing goes either to the window (framebuffer 0, always the bottom
// entry) or into a surface's framebuffer. Each entry of the stack records
// the framebuffer bound, the extra colour attachments it draws into and its
// size, so that the surface code and the game view can switch targets and
// come back. Binding a surface turns the target orientation to -1 (y runs
// the other way in a texture); coming back to the bottom two entries turns
// it to +1.
//
// Main thread only, with the OpenGL context current. Every operation first
// runs the first-use set-up, which asks OpenGL how many colour attachments
// it has and which draw buffer the window uses.
#pragma once

#include <cstdint>

struct GLTexture;

constexpr int32_t kRenderTargetStackSize = 100;
constexpr int32_t kRenderTargetMaxAttachments = 4;

// One entry of the stack. Attachment 0 is never recorded: slot 0 binds a
// whole framebuffer instead.
struct SRenderTargetEntry {
    uint32_t framebuffer;   // 0 the default framebuffer
    uint32_t colourAttachments[kRenderTargetMaxAttachments];   // texture names, 0 none
    int32_t width;          // -1 unknown
    int32_t height;
};

// ------------------------------------------------------------ the stack

// Copies the top entry one up; false, with nothing changed, when all 100
// entries are in use.
bool RenderTarget_Push();
// Keeps GL_VIEWPORT for the surface code, then pushes.
bool RenderTarget_PushSavingViewport();
// One entry down, never below the bottom; no OpenGL call.
void RenderTarget_Pop();
// Detaches the top entry's extra attachments and binds the entry below;
// false at the bottom. Back at index 0 or 1 the orientation becomes +1.
bool RenderTarget_PopAndRestore();

// Binds a framebuffer as the top entry's target of that size, detaching
// the extra colour attachments the entry had. Framebuffer -1 (a lost
// target) leaves a trace line and is bound anyway.
void RenderTarget_Bind(uint32_t framebuffer, int32_t width, int32_t height);
// The draw buffers of the top entry: the window's own for framebuffer 0,
// else attachment 0 and every recorded extra attachment in slot order.
void RenderTarget_ApplyDrawBuffers();
// Slot 0 binds the texture's framebuffer (orientation -1); slot 1 to n - 1
// attaches the texture to the surface bound now. False for a slot outside
// the usable attachments or a null texture.
bool RenderTarget_SetColourAttachment(int32_t slot, GLTexture* texture);
// A bare bind for the read-back routines, which rebind the current target
// afterwards; the stack is not told.
void RenderTarget_BindFramebuffer(uint32_t framebuffer);

// ------------------------------------------------------------ queries

// The top entry of the stack and its index.
const SRenderTargetEntry* RenderTarget_Current();
int32_t RenderTarget_GetTop();
// The framebuffer last bound through the stack, and the size of its target.
uint32_t RenderTarget_GetCurrentFramebuffer();
void RenderTarget_GetCurrentSize(int32_t* width, int32_t* height);
// The usable colour attachments (GL_MAX_COLOR_ATTACHMENTS, at most 4).
int32_t RenderTarget_GetAttachmentCount();
// x, y, width, height kept by the last RenderTarget_PushSavingViewport.
const int32_t* RenderTarget_GetSavedViewport();

// ------------------------------------------------------------ lifetime

// Graphics_FreeRenderTargets (declared with the device) puts the stack back
// to its program-start state at shutdown, so that a new context runs the
// first-use set-up again.

// For tests: the stack and the saved viewport as at program start, without
// touching OpenGL.
void RenderTarget_Reset();

// ------------------------------------------------------------ primary target

// The game view's target of the render size. Its own texture, depth-stencil
// renderbuffer and framebuffer are made at once by initWithCGSize, or by
// create after setSize (what saveToPNGNamed and the texture accessors
// use); drawing itself goes to the window, whose framebuffer 0 the view
// binds through the stack with bindRenderTarget.
// Invariant: the three names are 0 or live OpenGL names owned here; isOk
// only while the framebuffer is complete.
class GLRenderTarget {
public:
    GLRenderTarget() = default;
    ~GLRenderTarget() { dealloc(); }
    GLRenderTarget(const GLRenderTarget&) = delete;
    GLRenderTarget& operator=(const GLRenderTarget&) = delete;

    // Keeps the size and creates; whether the framebuffer came out complete.
    bool initWithCGSize(double width, double height);
    // Keeps the size only: binding the window at that size needs none of
    // the objects, which create makes when they are wanted.
    void setSize(double width, double height);
    bool create();
    // Deletes the OpenGL objects; safe twice.
    void dealloc();

    // The window's framebuffer 0 at this target's size becomes the top
    // entry, drawn with window orientation.
    void bindRenderTarget();
    void unbindRenderTarget();
    void bindTexture();
    void unbindTexture();

    float width() const { return float(m_width); }
    float height() const { return float(m_height); }
    float aspectWbyH() const { return float(m_width) / float(m_height); }
    // The bound framebuffer's pixels as an RGBA PNG, OpenGL's bottom row
    // first; then unbinds. False when nothing could be read or written.
    bool saveToPNGNamed(const char* path);

    bool isOk() const { return m_ok; }
    uint32_t textureName() const { return m_texture; }
    uint32_t depthTextureName() const { return m_depthStencil; }
    uint32_t renderBuffer() const { return m_framebuffer; }

private:
    double m_width = 0.0;
    double m_height = 0.0;
    uint32_t m_texture = 0;
    uint32_t m_depthStencil = 0;
    uint32_t m_framebuffer = 0;
    bool m_ok = false;
};
