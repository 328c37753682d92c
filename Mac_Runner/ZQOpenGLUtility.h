// The OpenGL view's picture helpers: a picture (raw pixels, encoded bytes
// or a file) into a small texture record, and such a texture drawn over a
// whole view, stretched or letterboxed with its aspect ratio kept. The
// view's splash picture is their one user.
//
// Every call needs the view's context current. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A picture uploaded as one OpenGL texture. A picture that could not be
// read still gets a texture name, of size 0 x 0, so that a draw of it is
// harmless.
struct _tTexture {
    int32_t width;
    int32_t height;
    uint32_t tid;   // the OpenGL texture name
};

class ZQOpenGLUtility {
public:
    // Uploads width x height pixels of `bpp` bytes each (1 luminance, 2
    // luminance-alpha, 3 RGB, 4 RGBA; any other count is read as RGB), rows
    // packed with no padding, into a new linear-filtered texture; always
    // true. Null data makes a texture of that size with undefined pixels.
    static bool loadTextureData(const uint8_t* data, int32_t width, int32_t height, int32_t bpp, _tTexture* t);
    // An encoded picture: PNG (as RGBA) or JPEG (grey or RGB). Anything
    // else, or bytes that do not decode, give a 0 x 0 texture and false,
    // with a line on the debug console.
    static bool loadTextureData(const uint8_t* bytes, int32_t length, _tTexture* t);
    // The encoded picture in a file. A path naming no file is looked for by
    // its last component in the game's folder (where the data file is),
    // then in the program's folder. A file found nowhere, or unreadable,
    // gives a 0 x 0 texture and false.
    static bool loadTextureFile(const char* path, _tTexture* t);
    // A JPEG's rows (grey or RGB, `components` bytes a pixel, packed) and
    // size, without OpenGL; false, with the outputs unspecified, for bytes
    // that do not decode or a picture larger than any texture.
    static bool decodeJpeg(const uint8_t* bytes, int32_t length, std::vector<uint8_t>* pixels, int32_t* width,
                           int32_t* height, int32_t* components);
    // The path loadTextureFile reads for `path`; empty when none exists.
    static std::string resolvePath(const char* path);

    // The texture stretched over a width x height view, in fixed-function
    // OpenGL with its own matrices (y grows downwards), which are restored.
    static void renderFullScreen(const _tTexture* t, int32_t viewWidth, int32_t viewHeight);
    // The texture letterboxed into the current viewport of a width x height
    // view: the picture's aspect ratio is kept and it fills the view's
    // width or height; the bars are not drawn (the caller clears first).
    // Drawn through a small program of its own, linked on first use; the
    // program, texture, array and enable states the caller had are
    // restored, so the engine's state tracking stays true. False when the
    // program does not link (nothing drawn; the next call tries again) or
    // the texture or view is empty.
    static bool renderFullScreenProportional(const _tTexture* t, int32_t viewWidth, int32_t viewHeight);
    // The driver keeps the textures its last draw sampled until a later
    // draw samples others: one point outside the view, drawn with the
    // letterbox program and a small stand-in texture, lets a deleted
    // picture's memory go before the game's first frame. Nothing before
    // the program was first used.
    static void releaseDrawnTextures();
    // One quad with texture coordinates 0..1 at (x, y, w, h) in the
    // current matrices, depth test off.
    static void renderImage(uint32_t tid, float x, float y, float w, float h);

    // Deletes the texture (after unbinding texture 0) and zeroes the record.
    static void freeTexture(_tTexture* t);
    // Forgets the letterbox program without deleting it: its context is
    // gone, and a new context has none of the old objects.
    static void forgetContextObjects();
    // Deletes the letterbox program, with what the driver built to draw
    // with it; the next letterboxed draw links it again.
    static void deleteLetterbox();
    // The letterbox program's OpenGL name; 0 while none is linked.
    static uint32_t letterboxProgram();
};
