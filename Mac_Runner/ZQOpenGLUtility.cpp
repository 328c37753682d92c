/*
 * Turns encoded pictures into OpenGL textures and draws them over a view, through fixed-function
 * calls or a small GLSL program. A path is resolved, the file read whole into memory, recognised
 * by its leading bytes, decoded and handed to the raw-pixel upload; a failed load goes through
 * that upload too, with null pixels and size 0 x 0. The letterbox program's names and locations
 * live in one static record, shared by the calls that draw, release and delete. The first
 * letterboxed draw fills it, and it has to be cleared when its context goes.
 */
#include "Mac_Runner/ZQOpenGLUtility.h"

// libjpeg's header needs FILE declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <setjmp.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

#include "Graphics_API/CommonOpenGL/GLShaderProgram.h"
#include "Graphics_API/GL_Entry.h"
#include "Graphics_API/Image_Decode.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformPaths.h"
#include "Runner/Loomcraft.h"

// ================================================================ upload

bool ZQOpenGLUtility::loadTextureData(const uint8_t* data, int32_t width, int32_t height, int32_t bpp, _tTexture* t)
{
    // glGenTextures leaves the name untouched if it fails, so it starts at 0, the value
    // freeTexture takes to mean no texture.
    t->tid = 0;
    t->width = width;
    t->height = height;
    GLenum format = GL_RGB;
    // This picks the layout of the incoming bytes; the texture itself is stored as RGBA. A
    // luminance byte L is therefore sampled as (L, L, L, 1).
    switch (bpp) {
    case 1: format = GL_LUMINANCE; break;
    case 2: format = GL_LUMINANCE_ALPHA; break;
    case 4: format = GL_RGBA; break;
    default: break;
    }
    GLint alignment = 4;
    // The alignment is context state that other uploads rely on, so it is read here and put back
    // below. With 4, a row of three RGB pixels (9 bytes) would be read as 12 bytes, skewing the
    // picture.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // Rows of 1- and 3-byte pixels are packed, not padded to four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glGenTextures(1, &t->tid);
    glBindTexture(GL_TEXTURE_2D, t->tid);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, format, GL_UNSIGNED_BYTE, data);
    // The default minification filter reads mipmaps. Only level 0 is uploaded, so without this
    // line the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return true;
}

namespace {

// libjpeg ends the process on a fatal error unless its handler jumps out.
struct SJpegError {
    // Must stay the first member: the handlers get a pointer to the manager and cast it to the
    // whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf escape;
};

void JpegFail(j_common_ptr info) { longjmp(reinterpret_cast<SJpegError*>(info->err)->escape, 1); }
void JpegQuiet(j_common_ptr) {}
// Warnings (data cut short, corrupt segments) end the decode too: libjpeg
// would otherwise make up every missing row, so a few bytes naming a huge
// picture would cost seconds, and a damaged picture is not shown.
void JpegWarningFails(j_common_ptr info, int level)
{
    // libjpeg passes -1 for a warning and 0 or more for trace messages, which are ignored here.
    if (level < 0) longjmp(reinterpret_cast<SJpegError*>(info->err)->escape, 1);
}

// Decodes a JPEG into grey or RGB rows; false when it does not decode or
// names a picture larger than any texture. Only plain locals live across
// the jump, so nothing is skipped that needs destroying.
bool DecodeJpeg(const uint8_t* bytes, int32_t length, std::vector<uint8_t>* pixels, int32_t* width,
                int32_t* height, int32_t* components)
{
    jpeg_decompress_struct info;
    SJpegError error;
    info.err = jpeg_std_error(&error.manager);
    // The handlers are set after jpeg_std_error, which fills in the whole manager and would
    // overwrite them.
    error.manager.error_exit = JpegFail;
    error.manager.output_message = JpegQuiet;
    error.manager.emit_message = JpegWarningFails;
    jpeg_create_decompress(&info);
    // setjmp answers 0 when first called; a failure in a later libjpeg call comes back here with
    // 1. The pixel vector belongs to the caller, so its memory survives the jump.
    if (setjmp(error.escape) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    // Checked on the header alone, before the decoder starts and the rows are allocated, so that a
    // huge claimed size costs no memory.
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > uint32_t(kImageMaxTextureSize) ||
        info.image_height > uint32_t(kImageMaxTextureSize)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Has to be set between reading the header and starting the decoder. A colour space libjpeg
    // cannot convert to RGB raises an error and so ends in the failure branch above.
    if (info.jpeg_color_space != JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // Five RGB pixels give a stride of 15 bytes, so row 1 starts at byte 15 with no padding, as
    // the upload expects.
    const size_t stride = size_t(info.output_width) * size_t(info.output_components);
    pixels->resize(stride * info.output_height);
    // jpeg_read_scanlines advances output_scanline itself. All rows must be read before
    // jpeg_finish_decompress, which otherwise reports an error.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = pixels->data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    *width = int32_t(info.output_width);
    *height = int32_t(info.output_height);
    *components = info.output_components;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool IsPng(const uint8_t* bytes, int32_t length)
{
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length is tested first, so a short buffer is not read past its end.
    return length >= 8 && memcmp(bytes, kSignature, 8) == 0;
}

// A cheap test of the start marker; whether the rest is a usable JPEG is left to DecodeJpeg.
bool IsJpeg(const uint8_t* bytes, int32_t length) { return length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8; }

bool FileExists(const std::string& path)
{
    struct stat info;
    // A folder of that name does not count; a symbolic link to a regular file does, since stat
    // follows links.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FolderOf(const char* path)
{
    if (path == nullptr) return std::string();
    const char* slash = strrchr(path, '/');
    // The slash is kept so that a file name can be appended directly: "/a/b/data.bin" gives
    // "/a/b/". Without a slash the answer is empty.
    return slash == nullptr ? std::string() : std::string(path, size_t(slash - path) + 1);
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint8_t chunk[16384];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, file)) > 0;) bytes->insert(bytes->end(), chunk, chunk + n);
    // fread answers 0 at the end of the file and on an error alike, so ferror tells them apart.
    // The size limit keeps loadTextureFile's cast to int32_t exact. An empty file counts as read.
    const bool ok = ferror(file) == 0 && bytes->size() <= size_t(INT32_MAX);
    fclose(file);
    return ok;
}

} // namespace

bool ZQOpenGLUtility::loadTextureData(const uint8_t* bytes, int32_t length, _tTexture* t)
{
    // The signature settles which decoder runs: a damaged PNG is not tried as a JPEG but falls
    // through to the failure lines at the end.
    if (bytes != nullptr && IsPng(bytes, length)) {
        int32_t width = -1, height = -1;
        uint8_t* pixels = Image_DecodePNG(bytes, length, &width, &height, false);
        if (pixels != nullptr) loadTextureData(pixels, width, height, 4, t);
        // Comes after the upload, because glTexImage2D has copied the pixels by then. From here on
        // the pointer is only compared with null, not read.
        Image_FreeDecoded();
        if (pixels != nullptr) return true;
    } else if (bytes != nullptr && IsJpeg(bytes, length)) {
        std::vector<uint8_t> pixels;
        int32_t width = 0, height = 0, components = 0;
        if (DecodeJpeg(bytes, length, &pixels, &width, &height, &components))
            return loadTextureData(pixels.data(), width, height, components, t);
    }
    DebugConsole->Output("The picture (%d bytes) is neither a PNG nor a JPEG that decodes\n", length);
    loadTextureData(nullptr, 0, 0, 4, t);
    return false;
}

std::string ZQOpenGLUtility::resolvePath(const char* path)
{
    if (path == nullptr || path[0] == 0) return std::string();
    if (FileExists(path)) return path;
    // For "art/splash.png" and a data file "/games/one/data.bin", the second place tried is
    // "/games/one/splash.png"; the "art/" part is dropped.
    const char* slash = strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const std::string inGame = FolderOf(GameDataPath) + name;
    // With no data path, inGame is just the bare name, and the null test keeps that from being
    // looked up in the working directory.
    if (GameDataPath != nullptr && FileExists(inGame)) return inGame;
    const std::string inProgram = FolderOf(Platform_GetExecutablePath()) + name;
    if (FileExists(inProgram)) return inProgram;
    return std::string();
}

bool ZQOpenGLUtility::loadTextureFile(const char* path, _tTexture* t)
{
    const std::string found = resolvePath(path);
    std::vector<uint8_t> bytes;
    if (found.empty() || !ReadFile(found, &bytes)) {
        DebugConsole->Output("No picture at %s\n", path != nullptr ? path : "(none)");
        loadTextureData(nullptr, 0, 0, 4, t);
        return false;
    }
    // An empty file arrives here with length 0, matches neither signature and takes the failure
    // road there.
    return loadTextureData(bytes.data(), int32_t(bytes.size()), t);
}

void ZQOpenGLUtility::freeTexture(_tTexture* t)
{
    glBindTexture(GL_TEXTURE_2D, 0);
    // Name 0 is skipped, and the record is zeroed afterwards, so a second call cannot delete a
    // name that OpenGL has since given to another texture.
    if (t->tid != 0) glDeleteTextures(1, &t->tid);
    *t = _tTexture{0, 0, 0};
}

// ================================================================ drawing

void ZQOpenGLUtility::renderImage(uint32_t tid, float x, float y, float w, float h)
{
    // The depth test, the texture enable and the binding are left as set here; a caller that needs
    // its own values must save them.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tid);
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x, y);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x + w, y);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x, y + h);
    glEnd();
}

void ZQOpenGLUtility::renderFullScreen(const _tTexture* t, int32_t viewWidth, int32_t viewHeight)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped to turn y downwards: in an 800 x 600 view, (0, 0) is the top left
    // corner and (800, 600) the bottom right. This puts the first picture row on top.
    glOrtho(0.0, viewWidth, viewHeight, 0.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    renderImage(t->tid, 0.0f, 0.0f, float(viewWidth), float(viewHeight));
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The matrix mode is left at GL_MODELVIEW, whichever mode the caller had.
    glMatrixMode(GL_MODELVIEW);
}

bool ZQOpenGLUtility::decodeJpeg(const uint8_t* bytes, int32_t length, std::vector<uint8_t>* pixels, int32_t* width,
                                 int32_t* height, int32_t* components)
{
    // DecodeJpeg does not check these itself, and a negative length would become a huge one in its
    // cast to unsigned long.
    return bytes != nullptr && length > 0 && DecodeJpeg(bytes, length, pixels, width, height, components);
}

namespace {

// Positions arrive in clip space, so no matrix is involved. The attribute and sampler names are
// looked up as strings after linking and must be changed in both places.
const char* const kLetterboxVertex =
    "#version 120\n"
    "attribute vec2 i_vPosition;\n"
    "attribute vec2 i_vTexcoord;\n"
    "varying vec2 o_vTexcoord;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = vec4(i_vPosition, 0.0, 1.0);\n"
    "    o_vTexcoord = i_vTexcoord;\n"
    "}\n";

const char* const kLetterboxFragment =
    "#version 120\n"
    "uniform sampler2D s_TexSampler;\n"
    "varying vec2 o_vTexcoord;\n"
    "void main()\n"
    "{\n"
    "    gl_FragColor = texture2D(s_TexSampler, o_vTexcoord);\n"
    "}\n";

// The letterbox program, linked on first use and kept while its context
// lives. Locations are -1 until a link succeeds.
struct SLetterbox {
    // The two shader names are kept after a failed try, so a stage that compiled is reused by the
    // next one; a successful link deletes them and sets both to 0.
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    uint32_t program = 0;
    int32_t linked = 0;
    int32_t position = -1;
    int32_t texcoord = -1;
    int32_t sampler = -1;
};
SLetterbox Letterbox;

// Takes over the message and frees it. Null, meaning nothing to report, is accepted, so it can
// follow each compile step unconditionally.
void DropCompileError(char* error)
{
    if (error == nullptr) return;
    DebugConsole->Output("The splash program does not compile: %s\n", error);
    MemoryManager_Free(error);
}

// True once the program is linked and its locations known.
bool EnsureLetterbox()
{
    // glIsProgram asks the current context, so a recorded name it does not know leads to a new
    // link.
    if (Letterbox.linked != 0 && Letterbox.program != 0 && glIsProgram(Letterbox.program)) return true;
    char* error = nullptr;
    if (Letterbox.vertexShader == 0) Letterbox.vertexShader = GLShader_Compile(GL_VERTEX_SHADER, kLetterboxVertex, &error);
    DropCompileError(error);
    error = nullptr;
    if (Letterbox.fragmentShader == 0)
        Letterbox.fragmentShader = GLShader_Compile(GL_FRAGMENT_SHADER, kLetterboxFragment, &error);
    DropCompileError(error);
    if (Letterbox.vertexShader == 0 || Letterbox.fragmentShader == 0) return false;
    Letterbox.program = glCreateProgram();
    glAttachShader(Letterbox.program, Letterbox.vertexShader);
    glAttachShader(Letterbox.program, Letterbox.fragmentShader);
    glLinkProgram(Letterbox.program);
    GLint status = 0;
    glGetProgramiv(Letterbox.program, GL_LINK_STATUS, &status);
    Letterbox.linked = status;
    if (status == 0) {
        char log[1024] = {};
        glGetProgramInfoLog(Letterbox.program, sizeof log, nullptr, log);
        DebugConsole->Output("The splash program does not link: %s\n", log);
        glDeleteProgram(Letterbox.program);
        Letterbox.program = 0;
        return false;
    }
    // The linked program stands alone; the shader objects would only keep
    // the driver's copy of each compiled stage alive.
    glDetachShader(Letterbox.program, Letterbox.vertexShader);
    glDetachShader(Letterbox.program, Letterbox.fragmentShader);
    // Detaching came first because deleting a shader that is still attached merely marks it for
    // deletion.
    glDeleteShader(Letterbox.vertexShader);
    glDeleteShader(Letterbox.fragmentShader);
    Letterbox.vertexShader = Letterbox.fragmentShader = 0;
    // The linker assigns the locations, so they can be asked for only after a successful link.
    Letterbox.position = glGetAttribLocation(Letterbox.program, "i_vPosition");
    Letterbox.texcoord = glGetAttribLocation(Letterbox.program, "i_vTexcoord");
    Letterbox.sampler = glGetUniformLocation(Letterbox.program, "s_TexSampler");
    return true;
}

} // namespace

// Deleting by the old numbers in a new context could hit unrelated objects that were given the
// same names.
void ZQOpenGLUtility::forgetContextObjects() { Letterbox = SLetterbox(); }

uint32_t ZQOpenGLUtility::letterboxProgram() { return Letterbox.linked != 0 ? Letterbox.program : 0; }

void ZQOpenGLUtility::deleteLetterbox()
{
    if (Letterbox.program != 0 && glIsProgram(Letterbox.program)) glDeleteProgram(Letterbox.program);
    if (Letterbox.vertexShader != 0) glDeleteShader(Letterbox.vertexShader);
    if (Letterbox.fragmentShader != 0) glDeleteShader(Letterbox.fragmentShader);
    Letterbox = SLetterbox();
}

bool ZQOpenGLUtility::renderFullScreenProportional(const _tTexture* t, int32_t viewWidth, int32_t viewHeight)
{
    // Also keeps the divisions below from dividing by zero, and turns away the 0 x 0 record of a
    // failed load.
    if (t == nullptr || t->width <= 0 || t->height <= 0 || viewWidth <= 0 || viewHeight <= 0) return false;
    if (!EnsureLetterbox()) return false;
    const float view = float(viewWidth) / float(viewHeight);
    const float picture = float(t->width) / float(t->height);
    // x, y in clip space, then u, v; v = 0 is the picture's top row.
    float sx = 1.0f, sy = 1.0f;
    // An 800 x 600 picture (1.333) in a 1600 x 900 view (1.778) gets sx = 0.75: 1200 pixels wide
    // with bars of 200 on either side. A wider picture shrinks sy instead, and equal ratios leave
    // both at 1.
    if (picture > view) sy = view / picture;
    else if (picture < view) sx = picture / view;
    // Corners run top left, top right, bottom left, bottom right, the order in which a triangle
    // strip covers the rectangle with two triangles.
    const float quad[16] = {-sx, sy, 0.0f, 0.0f, sx, sy, 1.0f, 0.0f, -sx, -sy, 0.0f, 1.0f, sx, -sy, 1.0f, 1.0f};

    GLint program = 0, arrayBuffer = 0;
    // The current program belongs to no attribute group, so the pushes below do not save it.
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // A state the game left on (culling against this winding, an alpha or
    // depth test, blending) must not eat the picture.
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(Letterbox.program);
    glBindTexture(GL_TEXTURE_2D, t->tid);
    // While a buffer is bound, the pointers below would be taken as offsets into it; with 0 they
    // are addresses in the local array. The stride of 16 bytes is four floats, and quad + 2 skips
    // x and y.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUniform1i(Letterbox.sampler, 0);
    glEnableVertexAttribArray(uint32_t(Letterbox.position));
    glEnableVertexAttribArray(uint32_t(Letterbox.texcoord));
    glVertexAttribPointer(uint32_t(Letterbox.position), 2, GL_FLOAT, GL_FALSE, 16, quad);
    glVertexAttribPointer(uint32_t(Letterbox.texcoord), 2, GL_FLOAT, GL_FALSE, 16, quad + 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glPopClientAttrib();
    glPopAttrib();
    glBindBuffer(GL_ARRAY_BUFFER, uint32_t(arrayBuffer));
    glUseProgram(uint32_t(program));
    return true;
}

void ZQOpenGLUtility::releaseDrawnTextures()
{
    if (Letterbox.linked == 0 || Letterbox.program == 0 || !glIsProgram(Letterbox.program)) return;
    // x, y past the clip volume's edge, then u, v.
    const float point[4] = {2.0f, 2.0f, 0.0f, 0.0f};
    GLint program = 0, arrayBuffer = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glActiveTexture(GL_TEXTURE0);
    // A stand-in of the picture's kind (RGBA, sides no power of two, linear
    // filters), so the driver draws with what it built for the picture.
    const uint8_t pixels[3 * 3 * 4] = {};
    _tTexture standIn{0, 0, 0};
    loadTextureData(pixels, 3, 3, 4, &standIn);
    glUseProgram(Letterbox.program);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableVertexAttribArray(uint32_t(Letterbox.position));
    glEnableVertexAttribArray(uint32_t(Letterbox.texcoord));
    glVertexAttribPointer(uint32_t(Letterbox.position), 2, GL_FLOAT, GL_FALSE, 16, point);
    glVertexAttribPointer(uint32_t(Letterbox.texcoord), 2, GL_FLOAT, GL_FALSE, 16, point + 2);
    glDrawArrays(GL_POINTS, 0, 1);
    glPopClientAttrib();
    glPopAttrib();
    freeTexture(&standIn);
    glBindBuffer(GL_ARRAY_BUFFER, uint32_t(arrayBuffer));
    glUseProgram(uint32_t(program));
    // Hands the queued commands to the driver now, without waiting for them to finish.
    glFlush();
}
