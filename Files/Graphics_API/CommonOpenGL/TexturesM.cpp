/*
 * Keeps a linked list of texture records and turns them into OpenGL objects when they are needed.
 * A record holds encoded data, its own block of RGBA pixels, or neither, in which case it is a
 * render target. Binding or prefetching goes through GLTexture_EnsureUploaded, which decides
 * whether the object must be built, and then GLTexture_Upload, which picks the path by the
 * record's content. Uploads and binds share the per-stage records and the active stage: an upload
 * binds on the active stage and marks it stale, and the next bind there repairs it. Without a
 * ready device, records can still be made and filled, and the OpenGL work waits.
 */
#include "Graphics_API/CommonOpenGL/TexturesM.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "Graphics_API/CommonOpenGL/RenderTargetM.h"
#include "Graphics_API/DriverHeap.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/Image_Decode.h"
#include "Graphics_API/RenderStateManager.h"
#include "Graphics_API/Texture_PVR.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// ------------------------------------------------------------ module state

GLTexture* s_list = nullptr;
// Also a member of s_list, so GLTexture_Free unlinks it like another record and clears this
// pointer. While it is null, stages without a texture are bound to name 0.
GLTexture* s_default = nullptr;
// While set, GLTexture_Flush also drops render targets, and GLTexture_EnsureUploaded deletes the
// old objects even of a texture that has a framebuffer.
bool s_contextReset = false;

// The texture recorded on each stage (null: the default texture). A stage
// is stale when an upload bound a texture of its own there, so that what
// OpenGL has bound no longer matches the record and the next bind must be
// sent even for the recorded texture.
GLTexture* s_stageTexture[kTextureStageCount] = {};
bool s_stageStale[kTextureStageCount] = {};
// Mirrors the unit last given to glActiveTexture. BindOwn and the sampler code trust it, so a unit
// switched without updating it would mark the wrong stage stale and send parameters to the wrong
// texture.
int32_t s_activeStage = 0;
// Counts binds made for stages, not glBindTexture calls: the binds an upload makes for itself
// through BindOwn are left out.
int32_t s_bindCount = 0;

// ------------------------------------------------------------ helpers

bool DeviceReady()
{
    return GraphicsDeviceReady && GL_EntryPointsLoaded();
}

// Builds a little-endian word byte by byte, so neither the alignment of the data nor the host's
// byte order matters. The index counts words: index 11 reads bytes 44 to 47. There is no length
// check, so the caller must know those bytes exist.
uint32_t ReadWord(const uint8_t* data, uint32_t index)
{
    const uint8_t* p = data + index * 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool IsPowerOfTwo(int32_t n)
{
    // n & (n - 1) clears the lowest set bit, which leaves 0 when there was a single one: 64 & 63
    // is 0, but 96 & 95 is 64. The n > 0 test keeps 0 and negative sizes out.
    return n > 0 && (n & (n - 1)) == 0;
}

// With a maximum of 4096, 100 becomes 128 and 5000 stops at 4096. Testing rounded against the
// maximum also ends the loop before the shift could overflow for a huge n. The last min matters
// for a maximum that is no power of two: 2500 with 3000 rounds to 4096 and is cut to 3000.
int32_t RoundUpToPowerOfTwo(int32_t n, int32_t maximum)
{
    int32_t rounded = 1;
    while (rounded < n && rounded < maximum) rounded <<= 1;
    return std::min(rounded, maximum);
}

// None means the record has no encoded data at all; Unknown means it has data that matches no
// known magic word or is too short to tell.
enum class EEncoded { None, PNG, RAW, PVR, Unknown };

EEncoded EncodedKind(const GLTexture* texture)
{
    if (texture->data == nullptr) return EEncoded::None;
    const uint32_t length = texture->dataLength;
    if (length >= 4 && ReadWord(texture->data, 0) == kTextureMagicPNG) return EEncoded::PNG;
    if (length >= 4 && ReadWord(texture->data, 0) == kTextureMagicRAW) return EEncoded::RAW;
    // This magic is word 11, so 48 bytes are needed to read it. The same test covers PvrSize,
    // which reads words 1 and 2 without checking the length itself.
    if (length >= 48 && ReadWord(texture->data, 11) == kTextureMagicPVR) return EEncoded::PVR;
    return EEncoded::Unknown;
}

// A "RAW " header the data can serve: a size of 1 to the maximum texture
// size each way, and all its pixels inside the data.
struct SRawImage {
    int32_t width;
    int32_t height;
    bool sixteenBit;
    const uint8_t* pixels;
};

bool ReadRawHeader(const GLTexture* texture, SRawImage* image)
{
    if (texture->dataLength < kTextureRawHeaderBytes) return false;
    const uint32_t width = ReadWord(texture->data, 1);
    const uint32_t height = ReadWord(texture->data, 2);
    const uint32_t maximum = uint32_t(Graphics_GetMaxTextureSize());
    if (width == 0 || height == 0 || width > maximum || height > maximum) return false;
    // Exactly 1 in word 3 selects two-byte pixels; other values are read as four bytes per pixel.
    image->sixteenBit = ReadWord(texture->data, 3) == 1;
    // Multiplied in 64 bits: 32768 x 32768 pixels of 4 bytes are 4294967296 bytes, which would
    // wrap to 0 in 32 bits and let a short file pass the length test below.
    const uint64_t bytes = uint64_t(width) * height * (image->sixteenBit ? 2 : 4);
    if (kTextureRawHeaderBytes + bytes > texture->dataLength) return false;
    image->width = int32_t(width);
    image->height = int32_t(height);
    image->pixels = texture->data + kTextureRawHeaderBytes;
    return true;
}

// The size in a PVR header (width word 2, height word 1), when each side
// is 1 to the maximum texture size; otherwise false, sizes untouched.
bool PvrSize(const GLTexture* texture, int32_t* width, int32_t* height)
{
    // May be called only after EncodedKind answered PVR, since that is what guarantees the header
    // bytes read here.
    const uint32_t w = ReadWord(texture->data, 2);
    const uint32_t h = ReadWord(texture->data, 1);
    const uint32_t maximum = uint32_t(Graphics_GetMaxTextureSize());
    if (w == 0 || h == 0 || w > maximum || h > maximum) return false;
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// The size a PNG's header announces (IHDR follows the 8-byte signature and
// the chunk's length and tag; big-endian words). False when too short.
bool PngHeaderSize(const GLTexture* texture, uint32_t* width, uint32_t* height)
{
    // The two words end at byte 24: 8 bytes of signature, 4 of length, 4 of tag, then 4 each for
    // width and height.
    if (texture->dataLength < 24) return false;
    const uint8_t* p = texture->data + 16;
    *width = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    *height = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    return true;
}

// The decoder takes an int32 length; longer data is cut, never wrapped.
int32_t DecoderLength(const GLTexture* texture)
{
    return int32_t(std::min<uint32_t>(texture->dataLength, INT32_MAX));
}

// Decodes the texture's PNG into the decoder's holder. A header announcing
// more than the device can hold is refused before anything is decoded,
// unless the texture scale may still bring it down; what comes out larger
// is released again. Null on failure, with nothing held.
// False when the PNG's header announces more than the device can hold
// and the texture scale cannot bring it down.
bool AnnouncedWithinLimits(const GLTexture* texture)
{
    const uint32_t maximum = uint32_t(Graphics_GetMaxTextureSize());
    const bool scalable = (texture->flags & kTextureFlagNoScale) == 0;
    uint32_t announcedWidth = 0;
    uint32_t announcedHeight = 0;
    // A header too short to read passes, which leaves the refusal to the decoder. With a maximum
    // of 4096, a page announced 8192 wide is refused at scale 1 but let through at scale 2 unless
    // the texture is marked against scaling, so users of this check must test the decoded size
    // again.
    return !(PngHeaderSize(texture, &announcedWidth, &announcedHeight) && !(scalable && TextureGlobalScale > 1)
             && (announcedWidth > maximum || announcedHeight > maximum));
}

const uint8_t* DecodeWithinLimits(const GLTexture* texture, int32_t* width, int32_t* height)
{
    const uint32_t maximum = uint32_t(Graphics_GetMaxTextureSize());
    const bool scalable = (texture->flags & kTextureFlagNoScale) == 0;
    if (!AnnouncedWithinLimits(texture)) return nullptr;
    const uint8_t* pixels = Image_DecodePNG(texture->data, DecoderLength(texture), width, height, scalable);
    // The announced size may have been let through on the strength of the scale, so the size that
    // really came out is tested too. On success the pixels stay in the decoder's holder, and the
    // caller must release them with Image_FreeDecoded.
    if (pixels != nullptr && (uint32_t(*width) > maximum || uint32_t(*height) > maximum)) {
        Image_FreeDecoded();
        return nullptr;
    }
    return pixels;
}

void CountBind()
{
    ++s_bindCount;
}

// Binds a texture for uploading or updating: the active stage's record no
// longer tells what OpenGL has bound there.
void BindOwn(uint32_t name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    s_stageStale[s_activeStage] = true;
}

// The name already in the record is overwritten, not deleted, so a caller replacing a live texture
// has to delete or remember it first. The new texture stays bound on the active stage for the
// upload calls that follow.
void GenerateAndBind(GLTexture* texture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    texture->glTexture = int32_t(name);
    BindOwn(name);
}

// The fields go back to -1 even when the device is not ready and no delete is sent, so the next
// GLTexture_EnsureUploaded builds the texture afresh. The record, its pixels and its encoded data
// are untouched.
void DeleteGLObjects(GLTexture* texture)
{
    const bool send = DeviceReady();
    if (texture->glTexture >= 0 && send) {
        const GLuint name = GLuint(texture->glTexture);
        glDeleteTextures(1, &name);
    }
    if (texture->framebuffer >= 0 && send) {
        const GLuint name = GLuint(texture->framebuffer);
        glDeleteFramebuffers(1, &name);
    }
    for (int32_t* renderbuffer : {&texture->depthRenderbuffer, &texture->stencilRenderbuffer}) {
        if (*renderbuffer >= 0 && send) {
            const GLuint name = GLuint(*renderbuffer);
            glDeleteRenderbuffers(1, &name);
        }
        *renderbuffer = -1;
    }
    texture->glTexture = -1;
    texture->framebuffer = -1;
    // The next upload decides afresh whether it builds mipmaps.
    texture->flags &= ~kTextureFlagHasMipmaps;
}

// Such a record has no source to rebuild its picture from, which is why GLTexture_Flush spares it.
// An empty record, made with a size of 0 or with null data, counts as one too.
bool IsRenderTarget(const GLTexture* texture)
{
    return texture->data == nullptr && texture->pixels == nullptr;
}

GLTexture* NewRecord(int32_t format, uint32_t tag)
{
    // The block comes zero-filled, so the four OpenGL names below must be set to -1 by hand:
    // DeleteGLObjects and the bind code treat 0 and above as an existing object.
    GLTexture* texture = static_cast<GLTexture*>(MemoryManager_Alloc(sizeof(GLTexture), __FILE__, __LINE__, true));
    texture->format = format;
    texture->tag = tag;
    texture->glTexture = -1;
    texture->framebuffer = -1;
    texture->depthRenderbuffer = -1;
    texture->stencilRenderbuffer = -1;
    texture->next = s_list;
    s_list = texture;
    return texture;
}

// Frees memory and nothing else: the OpenGL objects must be dealt with and the record taken off
// s_list beforehand. The encoded data is not freed, because the record merely points at it.
void FreeRecord(GLTexture* texture)
{
    if (texture->pixelBlock != nullptr) MemoryManager_Free(texture->pixelBlock);
    MemoryManager_Free(texture);
}

// After an 8-bit RGBA upload: the texture can have mipmaps, and gets them
// when the stage asks for them (or for marked textures, and it is marked).
void FinishRGBAUpload(GLTexture* texture, int32_t mipMode, int32_t width, int32_t height, const uint8_t* pixels)
{
    texture->flags |= kTextureFlagUploadedRGBA;
    // MipmapsWanted repeats this condition to choose the PNG path, so the two must change
    // together.
    const bool wanted = mipMode == kMipUseOn
                        || (mipMode == kMipUseMarkedOnly && (texture->flags & kTextureFlagWantsMipmaps) != 0);
    if (wanted) GLTexture_BuildMipmaps(texture, width, height, 4, pixels);
}

void UploadRaw(GLTexture* texture, int32_t mipMode)
{
    SRawImage image;
    if (!ReadRawHeader(texture, &image)) {
        DebugConsole->Output("FAILED\n");
        return;
    }
    texture->width = image.width;
    texture->height = image.height;
    GenerateAndBind(texture);
    if (image.sixteenBit) {
        texture->format = kTextureFormatRGBA4444;
        // Rows of an odd width are not a multiple of 4 bytes.
        const bool packed = (image.width * 2) % 4 != 0;
        // A row of 3 pixels takes 6 bytes, but at OpenGL's initial alignment of 4 it would be read
        // as 8, which skews the picture and runs past the end of the pixels. The alignment is put
        // back below because it is global state that other uploads share.
        if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                     image.pixels);
        if (packed) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return;
    }
    texture->format = kTextureFormatRGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    FinishRGBAUpload(texture, mipMode, image.width, image.height, image.pixels);
}

void UploadPvr(GLTexture* texture)
{
    if (!PvrSize(texture, &texture->width, &texture->height)) {
        DebugConsole->Output("FAILED\n");
        return;
    }
    texture->format = kTextureFormatRGBA;
    // Texture_UploadPVR is given no texture name, so the new texture has to be bound before the
    // call.
    GenerateAndBind(texture);
    // A refused picture leaves no name behind: the texture stays empty.
    if (!Texture_UploadPVR(texture->data, texture->dataLength)) DeleteGLObjects(texture);
}

void UploadEncoded(GLTexture* texture, int32_t mipMode)
{
    switch (EncodedKind(texture)) {
    case EEncoded::PNG:
        DebugConsole->Output("Texture #3 %d,%d\n", texture->width, texture->height);
        LoadTextureFromPNG(texture, mipMode);
        break;
    case EEncoded::RAW:
        UploadRaw(texture, mipMode);
        break;
    case EEncoded::PVR:
        UploadPvr(texture);
        break;
    default:
        DebugConsole->Output("FAILED\n");
        break;
    }
}

void UploadOwn(GLTexture* texture, int32_t mipMode)
{
    DebugConsole->Output("Texture #1 %d,%d\n", texture->width, texture->height);
    // A record without a size gets no OpenGL object; its glTexture stays -1 and a stage set to it
    // shows the default texture.
    if (texture->width <= 0 || texture->height <= 0) return;
    if (texture->pixels != nullptr) {
        DebugConsole->Output("Texture #2 %d,%d\n", texture->width, texture->height);
        GenerateAndBind(texture);
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(texture->pixels);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels);
        FinishRGBAUpload(texture, mipMode, texture->width, texture->height, pixels);
        return;
    }
    // Without pixels this is a render target. The null upload below reserves storage whose content
    // is undefined, and CreateTexture then attaches a framebuffer to it and clears it.
    GenerateAndBind(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    CreateTexture(texture, texture->width, texture->height);
}

// Rows of width pixels into the top left of the pixel block, cut to the
// texture's size.
void CopyRows(GLTexture* texture, const uint32_t* pixels, int32_t width, int32_t height)
{
    // The two strides differ: source rows are width pixels apart, target rows texture->width.
    // Copying 10 x 10 into 16 x 16, row 2 is read from pixel 20 and written at pixel 32. The 6
    // columns to the right and the rows below are not touched, so a caller that wants them clear
    // must clear them first.
    const int32_t columns = std::min(width, texture->width);
    const int32_t rows = std::min(height, texture->height);
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(texture->pixels + size_t(y) * size_t(texture->width), pixels + size_t(y) * size_t(width),
                    size_t(columns) * 4);
}

// One mip level from the previous: a truncating box filter over 2 x 2
// blocks, or over pairs once one side is down to 1.
void HalveLevel(const uint8_t* source, int32_t width, int32_t height, uint8_t* target, int32_t newWidth,
                int32_t newHeight)
{
    const int32_t dx = width > 1 ? 1 : 0;
    const int32_t dy = height > 1 ? 1 : 0;
    // Four samples are divided by 4 and two by 2, so 255, 255, 255 and 254 add up to 1019 and give
    // 254. A 1 x 1 source would have nothing to average; the loop in GLTexture_BuildMipmaps ends
    // before that case.
    const int32_t shift = dx + dy;
    for (int32_t y = 0; y < newHeight; ++y) {
        const uint8_t* row = source + size_t(y * (dy + 1)) * size_t(width) * 4;
        const uint8_t* below = row + size_t(dy) * size_t(width) * 4;
        uint8_t* out = target + size_t(y) * size_t(newWidth) * 4;
        for (int32_t x = 0; x < newWidth; ++x) {
            // Byte offsets of the left and right sample. When a side is odd, its last column is
            // dropped: a width of 5 gives 2 pixels, made from columns 0 and 1 and columns 2 and 3.
            // Rows are treated the same way.
            const int32_t a = x * (dx + 1) * 4;
            const int32_t b = a + dx * 4;
            for (int32_t c = 0; c < 4; ++c) {
                const uint32_t sum = dx != 0 && dy != 0
                                         ? uint32_t(row[a + c]) + row[b + c] + below[a + c] + below[b + c]
                                         : uint32_t(row[a + c]) + (dx != 0 ? row[b + c] : below[a + c]);
                out[x * 4 + c] = uint8_t(sum >> shift);
            }
        }
    }
}

}  // namespace

// ------------------------------------------------------------ creation

GLTexture* GLTexture_Create(int32_t width, int32_t height, uint32_t tag, uint32_t flags, int32_t format)
{
    GLTexture* texture = NewRecord(format, tag);
    if (width <= 0 || height <= 0) return texture;

    // A texture larger than the device's largest is clamped to it: OpenGL
    // could not make it, and its pixel block would only waste memory.
    const int32_t maximum = Graphics_GetMaxTextureSize();
    if (Graphics_Capabilities.nonPowerOfTwo) {
        texture->width = std::min(width, maximum);
        texture->height = std::min(height, maximum);
    } else {
        // The record may end up larger than asked: 100 x 60 becomes 128 x 64. Later code must use
        // the size in the record, not the one passed in.
        texture->width = RoundUpToPowerOfTwo(width, maximum);
        texture->height = RoundUpToPowerOfTwo(height, maximum);
    }
    const bool ready = DeviceReady();
    if (ready) GLTexture_BindDefaultToActiveStage();

    if ((flags & kTextureCreateRenderTarget) != 0) {
        if (!ready) return texture;   // made at first use
        UploadOwn(texture, kMipUseKeep);
        if (!IsPowerOfTwo(texture->width) || !IsPowerOfTwo(texture->height))
            texture->flags |= kTextureFlagNonPowerOfTwo;
        return texture;
    }
    // Zero-filled: partial uploads of smaller images leave the rest clear.
    const uint64_t bytes = uint64_t(texture->width) * uint64_t(texture->height) * 4 + 16;
    // pixelBlock is the owning pointer that FreeRecord frees; pixels is a view of the same memory
    // as 32-bit values and must not be freed on its own. No upload happens here: that is left to
    // GLTexture_EnsureUploaded.
    texture->pixelBlock = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
    texture->pixels = reinterpret_cast<uint32_t*>(texture->pixelBlock);
    return texture;
}

GLTexture* GLTexture_CreateFromData(const uint8_t* data, uint32_t length, STextureInfo* info, int32_t format,
                                    bool scalable)
{
    GLTexture* texture = NewRecord(format, 0);
    texture->flags = scalable ? 0 : kTextureFlagNoScale;
    // The pointer is kept, not copied, and later uploads read from it again, so the data must
    // outlive the texture. Here just the header is used to learn size and format; when it cannot
    // be read, the size stays 0 and the format stays as passed.
    texture->data = data;
    texture->dataLength = data != nullptr ? length : 0;

    switch (EncodedKind(texture)) {
    case EEncoded::PNG: {
        int32_t width = 0;
        int32_t height = 0;
        if (Image_ReadPNGInfo(data, DecoderLength(texture), &width, &height)) {
            texture->width = width;
            texture->height = height;
            texture->format = kTextureFormatRGBA;
        }
        break;
    }
    case EEncoded::RAW: {
        SRawImage image;
        if (ReadRawHeader(texture, &image)) {
            texture->width = image.width;
            texture->height = image.height;
            texture->format = image.sixteenBit ? kTextureFormatRGBA4444 : kTextureFormatRGBA;
        }
        break;
    }
    case EEncoded::PVR:
        if (PvrSize(texture, &texture->width, &texture->height)) texture->format = kTextureFormatRGBA;
        break;
    default:
        break;
    }
    if (info != nullptr) {
        *info = STextureInfo{texture->width, texture->height, texture->format == kTextureFormatRGBA ? 32 : 16, 0,
                             texture->format};
    }
    return texture;
}

GLTexture* GLTexture_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height, STextureInfo* info)
{
    GLTexture* texture = GLTexture_Create(width, height, 0, 0, kTextureFormatRGBA);
    if (info != nullptr) *info = STextureInfo{texture->width, texture->height, 32, 0, kTextureFormatRGBA};
    // The record's size can differ from the image's after clamping or rounding: a larger image is
    // cut at the right and bottom, and a smaller one leaves zeros there.
    if (texture->pixels != nullptr && pixels != nullptr) CopyRows(texture, pixels, width, height);
    GLTexture_EnsureUploaded(texture, true, kMipUseKeep);
    DebugConsole->Output("finished(2)!!\n");
    return texture;
}

void GLTexture_SetPixels(GLTexture* texture, int32_t width, int32_t height, const uint32_t* pixels)
{
    if (texture == nullptr || texture->pixels == nullptr || pixels == nullptr) return;
    if (texture->width <= 0 || texture->height <= 0 || width <= 0 || height <= 0) return;
    // If the new image is smaller on one side or both, the whole block is cleared first; otherwise
    // the old picture would show beside or below the new one.
    if (width < texture->width || height < texture->height)
        std::memset(texture->pixels, 0, size_t(texture->width) * size_t(texture->height) * 4);
    CopyRows(texture, pixels, width, height);
    // An uploaded texture gets the new pixels too, not only a fresh one.
    if (texture->glTexture >= 0)
        GLTexture_UpdateRect(texture, 0, 0, texture->width, texture->height);
    else
        GLTexture_EnsureUploaded(texture, true, kMipUseKeep);
    DebugConsole->Output("finished(2)!!\n");
}

bool GLTexture_UpdateRect(GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (texture == nullptr || texture->pixels == nullptr) return false;
    // Still a success: the pixels in memory already hold the change, and the first upload will
    // send them whole.
    if (texture->glTexture < 0 || !DeviceReady()) return true;
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    // Added in 64 bits, so an x near the int32 limit plus a width cannot wrap. A rectangle with x
    // -4 and width 10 is cut to columns 0 to 5; one wholly outside ends up empty and returns true
    // below.
    const int64_t right = std::min<int64_t>(int64_t(x) + width, texture->width);
    const int64_t bottom = std::min<int64_t>(int64_t(y) + height, texture->height);
    if (right <= left || bottom <= top) return true;

    const int32_t w = int32_t(right - left);
    const int32_t h = int32_t(bottom - top);
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
    // glTexSubImage2D is left to read tightly packed rows of w pixels, while those of the block
    // are texture->width apart, so the rectangle is gathered into a block of its own.
    uint32_t* block = static_cast<uint32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(block + size_t(row) * size_t(w),
                    texture->pixels + size_t(top + row) * size_t(texture->width) + size_t(left), size_t(w) * 4);
    // The active stage's record becomes null here and BindOwn then marks the stage stale. A
    // texture that was set on this stage must therefore be set again before drawing with it.
    GLTexture_BindDefaultToActiveStage();
    BindOwn(GLuint(texture->glTexture));
    glTexSubImage2D(GL_TEXTURE_2D, 0, int32_t(left), int32_t(top), w, h, GL_RGBA, GL_UNSIGNED_BYTE, block);
    MemoryManager_Free(block);
    return true;
}

// Who owns the result depends on the source. With decoded set to true the pixels lie in the
// decoder's holder, and Image_FreeDecoded releases them; otherwise they belong to the texture or
// its encoded data and must not be freed. Null is returned where there are no four-byte pixels to
// hand out, as for a 16-bit raw image.
const uint8_t* GLTexture_GetPixels(GLTexture* texture, bool* decoded)
{
    if (decoded != nullptr) *decoded = false;
    if (texture == nullptr) return nullptr;
    switch (EncodedKind(texture)) {
    case EEncoded::None:
        return reinterpret_cast<const uint8_t*>(texture->pixels);
    case EEncoded::PNG: {
        int32_t width = 0;
        int32_t height = 0;
        const uint8_t* pixels = Image_DecodePNG(texture->data, DecoderLength(texture), &width, &height, false);
        if (pixels != nullptr && decoded != nullptr) *decoded = true;
        return pixels;
    }
    case EEncoded::RAW: {
        SRawImage image;
        if (!ReadRawHeader(texture, &image) || image.sixteenBit) return nullptr;
        return image.pixels;
    }
    case EEncoded::PVR:
        return nullptr;
    default:
        DebugConsole->Output("FAILED\n");
        return nullptr;
    }
}

// ------------------------------------------------------------ upload

void GLTexture_EnsureUploaded(GLTexture* texture, bool bindDefault, int32_t mipMode)
{
    if (texture == nullptr || !DeviceReady()) return;
    const uint32_t flags = texture->flags;
    const bool hasMipmaps = (flags & kTextureFlagHasMipmaps) != 0;
    // A missing object is built in each mode, and for kMipUseKeep that is the sole reason.
    // kMipUseOff rebuilds to get rid of mipmaps. kMipUseOn rebuilds to gain them, but just after
    // an 8-bit RGBA upload: a 4444 texture cannot get mipmaps here and would otherwise be uploaded
    // again at its next bind.
    const bool rebuild = texture->glTexture < 0 || (mipMode == kMipUseOff && hasMipmaps)
                         || (mipMode == kMipUseOn && (flags & kTextureFlagUploadedRGBA) != 0 && !hasMipmaps)
                         || (mipMode == kMipUseMarkedOnly && (flags & kTextureFlagWantsMipmaps) != 0 && !hasMipmaps);
    if (!rebuild) return;
    if (s_contextReset || texture->framebuffer < 0) DeleteGLObjects(texture);
    GLTexture_Upload(texture, bindDefault, mipMode);
}

void GLTexture_Upload(GLTexture* texture, bool bindDefault, int32_t mipMode)
{
    if (texture == nullptr || !DeviceReady()) return;
    // What the upload leaves on the heap is the driver's copy of the image.
    const CDriverHeapScope driverHeap;
    // Must be false for the default texture itself. Binding the default uploads it when it has no
    // object yet, so asking for that from within its own upload would recurse without end.
    if (bindDefault) GLTexture_BindDefaultToActiveStage();
    if (texture->data != nullptr)
        UploadEncoded(texture, mipMode);
    else
        UploadOwn(texture, mipMode);
    if (texture->glTexture >= 0 && (!IsPowerOfTwo(texture->width) || !IsPowerOfTwo(texture->height)))
        texture->flags |= kTextureFlagNonPowerOfTwo;
}

namespace {

// A page streamed into its texture band by band (Image_DecodePNGInBands):
// the texture is made at the size the decoder announces and each band is
// sent into it, so only the driver holds the whole image.
struct SBandUpload {
    GLTexture* texture;
    int32_t width;
    int32_t height;
    // Tells LoadTextureFromPNG whether texture->glTexture was replaced. After a failure before
    // that point there is no new object to delete.
    bool made;
};

bool BeginBandUpload(int32_t width, int32_t height, void* context)
{
    const int32_t maximum = Graphics_GetMaxTextureSize();
    // Tests the size the decoder will really deliver, since the check of the announced size lets a
    // scalable page through. Refusing here comes before an OpenGL texture is made.
    if (width > maximum || height > maximum) return false;
    auto* upload = static_cast<SBandUpload*>(context);
    upload->width = width;
    upload->height = height;
    // Has to come before GenerateAndBind: done afterwards, it would bind the default texture over
    // the new one, and the bands would land there.
    GLTexture_BindDefaultToActiveStage();
    GenerateAndBind(upload->texture);
    upload->made = true;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return true;
}

// Writes into whatever texture is bound, which is the one BeginBandUpload bound, so nothing may
// bind another between the first band and the last.
void UploadBand(const uint8_t* pixels, int32_t firstRow, int32_t rows, void* context)
{
    const auto* upload = static_cast<const SBandUpload*>(context);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, firstRow, upload->width, rows, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

bool MipmapsWanted(const GLTexture* texture, int32_t mipMode)
{
    return mipMode == kMipUseOn || (mipMode == kMipUseMarkedOnly && (texture->flags & kTextureFlagWantsMipmaps) != 0);
}

} // namespace

uint32_t LoadTextureFromPNG(GLTexture* texture, int32_t mipMode)
{
    int32_t width = -1;
    int32_t height = -1;
    // Mipmaps are built from the whole image; a page without them goes up
    // band by band.
    if (!MipmapsWanted(texture, mipMode)) {
        SBandUpload upload{texture, -1, -1, false};
        const int32_t previous = texture->glTexture;
        const bool scalable = (texture->flags & kTextureFlagNoScale) == 0;
        const bool uploaded =
            AnnouncedWithinLimits(texture) &&
            Image_DecodePNGInBands(texture->data, DecoderLength(texture), scalable,
                                   SImageBandSink{BeginBandUpload, UploadBand, &upload});
        if (!uploaded) {
            // A page that broke off after its first bands leaves no texture
            // of its own behind.
            if (upload.made) {
                const GLuint name = GLuint(texture->glTexture);
                glDeleteTextures(1, &name);
                texture->glTexture = previous;
            }
            DebugConsole->Output("LoadTextureFromPNG :: a PNG error occured\n");
            return 0;
        }
        // The decoder's size is recorded, which scaling can make smaller than the one in the PNG's
        // header.
        texture->width = upload.width;
        texture->height = upload.height;
        // Lets a later bind with kMipUseOn see that this texture can have mipmaps.
        // GLTexture_EnsureUploaded then rebuilds it, this time through the whole-image path below.
        texture->flags |= kTextureFlagUploadedRGBA;
        texture->format = kTextureFormatRGBA;
        return uint32_t(texture->glTexture);
    }
    const uint8_t* pixels = DecodeWithinLimits(texture, &width, &height);
    if (pixels == nullptr) {
        DebugConsole->Output("LoadTextureFromPNG :: a PNG error occured\n");
        return 0;
    }
    GLTexture_BindDefaultToActiveStage();
    texture->width = width;
    texture->height = height;
    GenerateAndBind(texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    FinishRGBAUpload(texture, mipMode, width, height, pixels);
    // Released after FinishRGBAUpload, because the first mip level is computed from these pixels.
    Image_FreeDecoded();
    texture->format = kTextureFormatRGBA;
    return uint32_t(texture->glTexture);
}

void GLTexture_BuildMipmaps(GLTexture* texture, int32_t width, int32_t height, int32_t bytesPerPixel,
                            const uint8_t* pixels)
{
    if (texture == nullptr || pixels == nullptr || bytesPerPixel != 4 || width <= 0 || height <= 0) return;
    // Each level is at most half of level 0 on a side, but a side of 1
    // stays 1: a 1 x N image has N/2-pixel levels.
    const uint64_t bytes = uint64_t(std::max(1, width / 2)) * uint64_t(std::max(1, height / 2)) * 4;
    // Two blocks take turns, so a level is not written over the one it is made from. An 8 x 2
    // image gives 4 x 1 in block 0, 2 x 1 in block 1 and 1 x 1 in block 0 again. Each block has
    // room for the largest of these, 16 bytes here, and the caller's pixels are left unchanged.
    uint8_t* blocks[2] = {static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true)),
                          static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true))};
    const uint8_t* source = pixels;
    int32_t level = 0;
    // Runs down to 1 x 1, since OpenGL treats a texture with missing levels as incomplete under a
    // mipmap filter.
    while (width > 1 || height > 1) {
        const int32_t newWidth = width >= 2 ? width / 2 : 1;
        const int32_t newHeight = height >= 2 ? height / 2 : 1;
        uint8_t* target = blocks[level & 1];
        HalveLevel(source, width, height, target, newWidth, newHeight);
        ++level;
        // Goes to the texture bound on the active stage, so the caller must still have this one
        // bound from its level 0 upload.
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, newWidth, newHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, target);
        source = target;
        width = newWidth;
        height = newHeight;
    }
    // Also set for a 1 x 1 image, for which the loop did not run; without it,
    // GLTexture_EnsureUploaded would find the mipmaps missing and upload the texture again.
    texture->flags |= kTextureFlagHasMipmaps;
    MemoryManager_Free(blocks[0]);
    MemoryManager_Free(blocks[1]);
}

void CreateTexture(GLTexture* texture, int32_t width, int32_t height)
{
    if (texture == nullptr || texture->glTexture < 0 || !DeviceReady()) return;
    BindOwn(GLuint(texture->glTexture));
    // OpenGL's initial minification filter expects mipmaps, and a render target has level 0 alone,
    // so without this it would be incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    texture->framebuffer = int32_t(framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture->glTexture), 0);

    GLuint depth = 0;
    glGenRenderbuffers(1, &depth);
    texture->depthRenderbuffer = int32_t(depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    const SGraphicsCapabilities& caps = Graphics_Capabilities;
    // With the packed format one renderbuffer serves both depth and stencil. Its name is kept in
    // depthRenderbuffer alone and stencilRenderbuffer stays -1, so DeleteGLObjects deletes it
    // once.
    if (caps.packedDepthStencil) {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    } else {
        glRenderbufferStorage(GL_RENDERBUFFER, caps.depth24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, width,
                              height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (caps.stencil8) {
            GLuint stencil = 0;
            glGenRenderbuffers(1, &stencil);
            texture->stencilRenderbuffer = int32_t(stencil);
            DebugConsole->Output("StencilID: %d\n", int32_t(stencil));
            glBindRenderbuffer(GL_RENDERBUFFER, stencil);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
        }
    }

    // A new target starts transparent black with depth 1, whatever the
    // viewport and scissor in force, which are then put back.
    GLint viewport[4];
    GLint scissor[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glViewport(0, 0, width, height);
    glScissor(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    // glClear obeys the scissor test, so with the test off the clear reaches the whole target.
    // Afterwards the test is switched on whatever it was before, and the clear colour and depth
    // set above stay in force for later clears that do not set their own.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);

    // Asked while the new framebuffer is still bound, because the answer is about the bound one.
    // An incomplete framebuffer is reported and its names are kept.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        DebugConsole->Output("CreateTexture(): Ooops frame buffer Kaput(1) 0x%04x (%d)\n", status, status);
    // Puts back the target in force, so that making a texture in the middle of drawing does not
    // redirect the draws that follow.
    glBindFramebuffer(GL_FRAMEBUFFER, RenderTarget_GetCurrentFramebuffer());
}

// ------------------------------------------------------------ stages

void GLTexture_SetStage(int32_t stage, GLTexture* texture)
{
    if (stage < 0 || stage >= kTextureStageCount) return;
    const GLTexture* shown = texture != nullptr ? texture : s_default;
    // A repeated bind is skipped when the record matches, no upload has disturbed the stage and
    // the shown texture has an object. After GLTexture_Flush its glTexture is -1, so the bind goes
    // on and uploads it again.
    if (s_stageTexture[stage] == texture && !s_stageStale[stage] && shown != nullptr && shown->glTexture >= 0)
        return;
    if (!DeviceReady()) return;

    // Sampling the texture being drawn into is undefined: refuse it before
    // anything changes.
    if (texture != nullptr) {
        const SRenderTargetEntry& top = *RenderTarget_Current();
        // The framebuffer comparison stands for attachment 0, where CreateTexture puts the
        // texture; the loop starts at 1 and looks for it among the further attachments by its
        // texture name.
        bool drawnInto = texture->framebuffer >= 0 && uint32_t(texture->framebuffer) == top.framebuffer;
        for (int32_t i = 1; i < kRenderTargetMaxAttachments && texture->glTexture >= 0; ++i)
            drawnInto = drawnInto || top.colourAttachments[i] == uint32_t(texture->glTexture);
        if (drawnInto) {
            DebugConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
            return;
        }
    }

    // The unit is switched before the upload below, because uploads bind their texture on the
    // active unit and mark that stage stale.
    if (s_activeStage != stage) {
        glActiveTexture(GLenum(GL_TEXTURE0 + stage));
        s_activeStage = stage;
    }
    if (texture != nullptr)
        GLTexture_EnsureUploaded(texture, true, int32_t(CRenderStateManager::GetSamplerState(stage, 9)));
    else if (s_default != nullptr)
        GLTexture_EnsureUploaded(s_default, false, kMipUseKeep);
    CountBind();
    // A texture whose upload failed shows the default texture and tries
    // again at its next bind.
    const GLTexture* bound = texture != nullptr && texture->glTexture >= 0 ? texture : s_default;
    glBindTexture(GL_TEXTURE_2D, bound != nullptr && bound->glTexture >= 0 ? GLuint(bound->glTexture) : 0);
    // Record and stale flag are updated after the bind and before the sampler call, which reads
    // the record to decide whether the mipmap filters apply.
    s_stageTexture[stage] = texture;
    s_stageStale[stage] = false;
    GLTexture_ApplySamplerParameters();
}

void GLTexture_ReapplyStage(int32_t stage)
{
    if (stage < 0 || stage >= kTextureStageCount || !DeviceReady()) return;
    if (s_activeStage != stage) {
        glActiveTexture(GLenum(GL_TEXTURE0 + stage));
        s_activeStage = stage;
    }
    // In OpenGL these parameters are kept in the texture object, so a changed sampler state has to
    // be sent to the texture on the stage. A stage showing the default texture is left alone; it
    // gets its parameters when the default is bound.
    if (s_stageTexture[stage] != nullptr) GLTexture_ApplySamplerParameters();
}

void GLTexture_ApplySamplerParameters()
{
    if (!DeviceReady()) return;
    const int32_t stage = s_activeStage;
    const GLTexture* texture = s_stageTexture[stage];
    // A null record stands for the default texture, which is treated as having no mipmaps. A
    // mipmap filter on a texture without levels would make it incomplete, hence the two branches
    // below.
    const bool mipmapped = texture != nullptr && (texture->flags & kTextureFlagHasMipmaps) != 0;
    // Filters are stored unchecked by the built-ins: values outside 0-2
    // count as the nearest end of the range.
    auto filter = [stage](int32_t state) {
        return std::clamp(int32_t(Graphics_GetSamplerInForce(stage, state)), 0, 2);
    };
    const int32_t minFilter = filter(1);

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    Graphics_GetSamplerInForce(stage, 0) == 1 ? GL_LINEAR : GL_NEAREST);
    if (!mipmapped) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter != 0 ? GL_LINEAR : GL_NEAREST);
    } else {
        const int32_t mipFilter = filter(4);
        static const GLint kMinification[2][2] = {
            {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
            {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
        };
        // The first index is the filter between levels, the second the filter within a level; 1
        // and 2 both count as linear. A mip filter of 0 with a minification filter of 1 gives
        // GL_LINEAR_MIPMAP_NEAREST.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMinification[mipFilter != 0][minFilter != 0]);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, Graphics_GetSamplerInForceFloat(stage, 7));
        if (Graphics_Capabilities.anisotropic) {
            // A mip filter of 2 asks for anisotropy, limited to what the device offers: 16
            // requested with a maximum of 8 sends 8. Otherwise 1 is sent explicitly, because the
            // texture object would keep a higher value from an earlier bind.
            const float anisotropy =
                mipFilter == 2 ? std::min(float(Graphics_GetSamplerInForce(stage, 8)),
                                          float(Graphics_Capabilities.maxAnisotropy))
                               : 1.0f;
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        }
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, Graphics_GetSamplerInForceFloat(stage, 5));
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, Graphics_GetSamplerInForceFloat(stage, 6));
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                    Graphics_GetSamplerInForce(stage, 2) == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                    Graphics_GetSamplerInForce(stage, 3) == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
}

void GLTexture_BindDefaultToActiveStage()
{
    if (!DeviceReady()) return;
    // Counted just when a texture is displaced, so repeated calls ahead of uploads do not inflate
    // the count.
    if (s_stageTexture[s_activeStage] != nullptr) CountBind();
    s_stageTexture[s_activeStage] = nullptr;
    if (s_default != nullptr) GLTexture_EnsureUploaded(s_default, false, kMipUseKeep);
    // Sent without comparing records: an upload may have left another texture bound here, and
    // uploading the default just above does so as well. That is also why the stale flag is cleared
    // after this line and not before.
    glBindTexture(GL_TEXTURE_2D, s_default != nullptr && s_default->glTexture >= 0 ? GLuint(s_default->glTexture) : 0);
    s_stageStale[s_activeStage] = false;
    GLTexture_ApplySamplerParameters();
}

GLTexture* GLTexture_GetStageTexture(int32_t stage)
{
    // Null has two meanings here: the stage shows the default texture, or there is no such stage.
    return stage >= 0 && stage < kTextureStageCount ? s_stageTexture[stage] : nullptr;
}

int32_t GLTexture_GetActiveStage()
{
    return s_activeStage;
}

int32_t GLTexture_GetBindCount()
{
    return s_bindCount;
}

void GLTexture_ClearBindCount()
{
    s_bindCount = 0;
}

// ------------------------------------------------------------ lifetime

void GLTexture_Prefetch(GLTexture* texture)
{
    // Takes the mipmap mode of stage 0, so a later bind on that stage finds the texture as it
    // wants it. A stage with another mode may still cause a rebuild.
    GLTexture_EnsureUploaded(texture, true, int32_t(CRenderStateManager::GetSamplerState(0, 9)));
}

void GLTexture_Flush(GLTexture* texture)
{
    if (texture == nullptr) return;
    // A render target's picture exists only in its OpenGL objects and would be lost, so it is kept
    // unless a context reset is flagged. Other textures are rebuilt from their data or pixels at
    // the next bind.
    if (IsRenderTarget(texture) && !s_contextReset) return;
    DeleteGLObjects(texture);
}

void GLTexture_Free(GLTexture* texture)
{
    if (texture == nullptr) return;
    // The batch is told first, while the record and its OpenGL object still exist.
    Batch_ReleaseTexture(texture);
    DeleteGLObjects(texture);
    for (int32_t stage = 0; stage < kTextureStageCount; ++stage) {
        if (s_stageTexture[stage] != texture) continue;
        s_stageTexture[stage] = nullptr;
        // The record now says default texture, but that is not what OpenGL has bound there; the
        // flag makes the next GLTexture_SetStage with null send the bind.
        s_stageStale[stage] = true;
    }
    if (texture == s_default) s_default = nullptr;
    // Walks the links rather than the records, so removing the head of the list needs no case of
    // its own. This must happen before FreeRecord, since it reads texture->next.
    for (GLTexture** link = &s_list; *link != nullptr; link = &(*link)->next) {
        if (*link != texture) continue;
        *link = texture->next;
        break;
    }
    FreeRecord(texture);
}

void GLTexture_Preload(GLTexture*) {}
void GLTexture_SetPriority(GLTexture*, double) {}
void GLTexture_SetBlending(bool) {}

GLTexture* GLTexture_GetList()
{
    return s_list;
}

void GLTexture_SetContextReset(bool on)
{
    s_contextReset = on;
}

bool GLTexture_GetContextReset()
{
    return s_contextReset;
}

void GLTexture_CreateDefault()
{
    GLTexture* texture = GLTexture_Create(16, 16, 1, 0, kTextureFormatRGBA);
    // 16 is a power of two, so rounding does not change the size, and the fill matches the block
    // on a device whose largest texture is at least 16 on a side.
    std::fill(texture->pixels, texture->pixels + 16 * 16, 0xFFFFFFFFu);
    // Set before the upload, and the upload is told not to bind the default, because this texture
    // is the default.
    s_default = texture;
    GLTexture_EnsureUploaded(texture, false, kMipUseKeep);
    DebugConsole->Output("finished(2)!!\n");
}

void GLTexture_RecreateDefault()
{
    // The old one goes first: GLTexture_CreateDefault overwrites s_default, and the previous
    // record would otherwise stay in the list.
    GLTexture_FreeDefault();
    GLTexture_CreateDefault();
}

void GLTexture_FreeDefault()
{
    // GLTexture_Free ignores null and clears s_default itself, so calling this twice, or before a
    // default exists, does nothing.
    GLTexture_Free(s_default);
}

GLTexture* GLTexture_GetDefault()
{
    return s_default;
}

// ------------------------------------------------------------ tests

void Textures_Reset()
{
    // Frees the records without sending deletes to OpenGL, so objects that still exist are
    // forgotten, not destroyed. The next pointer is read before its record is freed.
    while (s_list != nullptr) {
        GLTexture* next = s_list->next;
        FreeRecord(s_list);
        s_list = next;
    }
    s_default = nullptr;
    s_contextReset = false;
    std::fill(std::begin(s_stageTexture), std::end(s_stageTexture), nullptr);
    std::fill(std::begin(s_stageStale), std::end(s_stageStale), false);
    s_activeStage = 0;
    s_bindCount = 0;
    RenderTarget_Reset();
}
