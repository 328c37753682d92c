// Device-independent bitmaps: the picture every image conversion passes
// through. A decoded file is wrapped by BitmapLoader, a CBitmap32 is built
// from a TBitmap and turned back into one to be saved, and surface and
// screen reads hand one to the code that makes sprites and backgrounds.
//
// The image block is a BMP file image without its two signature bytes:
//
//   offset  field                          offset  field
//        0  file size (u32)                    24  planes (u16)
//        4  reserved (u32)                     26  bits per pixel (u16)
//        8  pixel-data offset (u32)            28  compression (u32)
//       12  information-header size (u32)      32  image size (u32)
//       16  width (i32)                        36  resolutions (i32 x 2)
//       20  height (i32)                       44  colours used (u32)
//                                              48  important colours (u32)
//       52  colour table (files) or pixels (blocks built in memory)
//
// The pixel-data offset of a block read from a file counts from the
// signature, so its pixels start two bytes earlier in the block; blocks
// built in memory store 52, the block offset of their pixels. Whatever the
// source, the pixel rows in the block run top row first, `stride` bytes
// each, without padding; the bitmap does not interpret the bytes of a
// pixel (decoders deliver red, green, blue, alpha; BMP files blue, green,
// red).
//
// Invariant: a bitmap with an image holds at least height x stride bytes
// from its pixel base to the end of its block for the size and format it
// was given the image with; Lock refuses to hand out pixels once a later
// size or format change would need more.
//
// Engine records: bitmaps and loaders live in memory-manager blocks, and
// `new` answers null when none can be had. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Pixel format codes.
enum : int32_t {
    kPixelFormat1Bit = 1,
    kPixelFormat4Bit = 2,
    kPixelFormat8Bit = 3,
    kPixelFormat15Bit = 4,
    kPixelFormat16Bit = 5,
    kPixelFormat24Bit = 6,
    kPixelFormat32Bit = 7,
};

// Bytes of the file-header remainder and information header that start
// every image block; blocks built in memory keep their pixels right after.
constexpr int32_t kBitmapHeaderBytes = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // Reads a BMP file out of a stream's bytes: `bytes` holds the whole
    // stream of `size` bytes, read from `position`. True when an image was
    // read.
    virtual bool LoadFromStream(const uint8_t* bytes, int32_t size, int32_t position) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void Unlock(uint8_t* base) = 0;
    virtual void Assign(const IBitmap* other) = 0;
    virtual void FreeImage() = 0;
    virtual void* GetHandle() const = 0;
    virtual bool Attach(uint8_t* block, int32_t length) = 0;
};

class TBitmap : public IBitmap {
public:
    // Empty: format 32 bits, size 0 x 0, no image.
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Frees the own image, then reads the stream as a BMP file. Nothing is
    // read when the position equals the size; bytes at the position other
    // than "BM" leave the bitmap without image. The whole stream from its
    // start is the file. Read are uncompressed images of 1, 4, 8, 15, 16,
    // 24 or 32 bits per pixel with an information header of at least 40
    // bytes, bottom-up, or top-down when the height is negative; every
    // size, offset and colour-table entry is checked against the stream,
    // and anything else gives no image. 8-bit images are expanded to 32
    // bits (blue, green, red, 255 from the colour table; an index past the
    // table's entries in the file becomes the zero word).
    bool LoadFromStream(const uint8_t* bytes, int32_t size, int32_t position) override;

    // Store the value and recompute the stride; the image block is kept.
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    void SetPixelFormat(int32_t format) override;
    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    int32_t GetPixelFormat() const override { return m_format; }
    // Bytes per row: width x bits per pixel of the format, rounded up to
    // whole bytes (1- and 4-bit rows included); -1 for a negative width
    // or a row past 2^31 - 1 bytes.
    int32_t GetStride() const { return m_stride; }

    // Answers the pixel base and writes the given row's address (null for
    // a row outside 0..height-1) and the stride to the outputs that are
    // given. A bitmap without image first gets a zero-filled block of
    // 52 + height x stride bytes, pixels at offset 52 (the pixel-data
    // offset field 52, the other header fields 0). Null, with a null row,
    // when the size is negative, the block cannot be had or the image
    // does not hold height x stride bytes.
    uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void Unlock(uint8_t*) override {}

    // Frees the own image and takes the other's width and height; when the
    // other is a TBitmap with an image, copies its block, the pixels at the
    // same place, and takes width, height and format from the copied
    // header. A null other leaves the bitmap empty at 0 x 0.
    void Assign(const IBitmap* other) override;
    void FreeImage() override;
    void* GetHandle() const override { return nullptr; }

    // Takes ownership of a 32-bit block built in memory (the layout above)
    // whose pixels start at its pixel-data offset field: width and height
    // from its header, format 32 bits. A block too short for its header or
    // its pixels, or naming a size that is not positive, is freed and the
    // bitmap left without image: false.
    bool Attach(uint8_t* block, int32_t length) override;

    bool HasImage() const { return m_image != nullptr; }
    const uint8_t* GetImage() const { return m_image; }
    int32_t GetImageLength() const { return m_imageLength; }
    // The top pixel row, null without image.
    const uint8_t* GetPixels() const { return m_pixels; }

private:
    // Width, height and format from the block's header, as a read file
    // leaves them.
    void TakeHeaderFields();
    void SetImage(uint8_t* block, int32_t length, int32_t pixelOffset);

    uint8_t* m_image = nullptr;
    uint8_t* m_pixels = nullptr;
    int32_t m_imageLength = 0;
    int32_t m_format = kPixelFormat32Bit;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;

    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    virtual bool IsAnimation() const = 0;
    virtual int32_t GetCount() const = 0;
    virtual TBitmap* GetBitmap(int32_t n) const = 0;
};

// Decoded pixels held as a single 32-bit image.
class BitmapLoader : public IBitmapLoader {
public:
    // Empty: count 0.
    BitmapLoader() = default;
    // Copies width x height 32-bit pixels after a 52-byte header (pixel
    // offset 52, header size 40, width, height, planes 1, 32 bits, no
    // compression): count 1. Null pixels, a size that is not positive or
    // a block past 2^31 - 1 bytes, or no memory, leave the loader empty.
    BitmapLoader(const void* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    // False: the loader never holds separate frames, so sprite loading
    // cuts its single image into a strip.
    bool IsAnimation() const override { return false; }
    int32_t GetCount() const override { return m_count; }
    // For 0 <= n < count a new TBitmap over a copy of the block (32 bits,
    // stride width x 4), owned by the caller; null otherwise or without
    // memory.
    TBitmap* GetBitmap(int32_t n) const override;

private:
    uint8_t* m_image = nullptr;
    int32_t m_imageLength = 0;
    int32_t m_count = 0;
};

// A new empty bitmap (format 32 bits, 0 x 0), null without memory.
TBitmap* TBitmap_New();

// A 32-bit bitmap holding a copy of width x height pixel words from the
// memory manager, which it frees; null, with the block freed, for a null
// block, a size that is not positive or no memory.
TBitmap* TBitmap_Adopt(uint8_t* pixels, int32_t width, int32_t height);

// The bitmap and its image; null is ignored.
void TBitmap_Free(TBitmap* bitmap);
