#include "Graphics_API/Image_Jpeg.h"

// libjpeg's headers need FILE and size_t declared before them.
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>

#include "Graphics_API/Image_Decode.h"
#include "Platform/Console.h"
#include "Platform/MemoryManager.h"

namespace {

// A progressive file may hold any number of scans, each a pass over the
// whole image: past this many the data is refused rather than decoded for
// minutes. Encoders write about ten.
constexpr int kMaxScans = 500;

// Rows handed to libjpeg per call; it fills as many as one pass gives.
constexpr JDIMENSION kRowsPerRead = 16;

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// One decode. libjpeg reports a fatal error through error_exit, which must
// not return: it jumps back into Decompress, and everything that must be
// released afterwards lives here, outside the function holding the jump.
struct SJpegDecode {
    jpeg_decompress_struct info;
    jpeg_error_mgr error;
    jmp_buf escape;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    const uint8_t* data;
    int32_t length;
    uint8_t* pixels;
};

SJpegDecode* DecodeOf(j_common_ptr info)
{
    return static_cast<SJpegDecode*>(info->client_data);
}

void OutputMessage(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    DebugConsole->Output("JPEG_Decode :: %s\n", text);
}

[[noreturn]] void ErrorExit(j_common_ptr info)
{
    info->err->output_message(info);
    longjmp(DecodeOf(info)->escape, 1);
}

void CountScans(j_common_ptr info)
{
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxScans) return;
    DebugConsole->Output("JPEG_Decode :: more than %d scans\n", kMaxScans);
    longjmp(DecodeOf(info)->escape, 1);
}

// ------------------------------------------------------- memory source ---

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

// The data is all there is. At its end libjpeg is handed an end-of-image
// marker, as often as it asks: a file cut short ends its scan there, the
// missing blocks filled by libjpeg, where waiting for more bytes would
// never end. libjpeg prints only the first warning of a decode.
boolean FillInputBuffer(j_decompress_ptr info)
{
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = kEndOfImage;
    info->src->bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    const size_t skip = size_t(count) < info->src->bytes_in_buffer ? size_t(count) : info->src->bytes_in_buffer;
    info->src->next_input_byte += skip;
    info->src->bytes_in_buffer -= skip;
}

void JPEG_SetMemorySource(SJpegDecode* decode)
{
    decode->source.next_input_byte = decode->data;
    decode->source.bytes_in_buffer = size_t(decode->length);
    decode->source.init_source = InitSource;
    decode->source.fill_input_buffer = FillInputBuffer;
    decode->source.skip_input_data = SkipInputData;
    decode->source.resync_to_restart = jpeg_resync_to_restart;
    decode->source.term_source = TermSource;
    decode->info.src = &decode->source;
}

// ------------------------------------------------------------ decoding ---

// Grey and colour images come out of libjpeg as red, green, blue, 255;
// four-component ones as their four decoded bytes. Rows libjpeg does not
// give are zero.
void ReadRows(SJpegDecode* decode)
{
    jpeg_decompress_struct& info = decode->info;
    const size_t rowBytes = size_t(info.output_width) * 4;
    JSAMPROW rows[kRowsPerRead];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION count =
            info.output_height - info.output_scanline < kRowsPerRead ? info.output_height - info.output_scanline
                                                                     : kRowsPerRead;
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = decode->pixels + (info.output_scanline + i) * rowBytes;
        if (jpeg_read_scanlines(&info, rows, count) == 0) break;
    }
    const size_t done = size_t(info.output_scanline) * rowBytes;
    memset(decode->pixels + done, 0, size_t(info.output_height) * rowBytes - done);
}

bool ReadHeader(SJpegDecode* decode)
{
    jpeg_decompress_struct& info = decode->info;
    int status;
    do status = jpeg_read_header(&info, FALSE);
    while (status == JPEG_HEADER_TABLES_ONLY);
    if (status == JPEG_SUSPENDED) return false;
    if (info.image_width > uint32_t(kImageMaxTextureSize) || info.image_height > uint32_t(kImageMaxTextureSize)) {
        DebugConsole->Output("JPEG_Decode :: a %u x %u image is larger than %d\n", info.image_width,
                             info.image_height, kImageMaxTextureSize);
        return false;
    }
    if (info.out_color_space == JCS_RGB || info.out_color_space == JCS_GRAYSCALE) info.out_color_space = JCS_EXT_RGBA;
    return true;
}

// Images of another number of components stay transparent: their rows are
// not decoded.
bool Decompress(SJpegDecode* decode)
{
    if (setjmp(decode->escape) != 0) return false;
    jpeg_create_decompress(&decode->info);
    decode->progress.progress_monitor = CountScans;
    decode->info.progress = &decode->progress;
    JPEG_SetMemorySource(decode);
    if (!ReadHeader(decode)) return false;
    jpeg_start_decompress(&decode->info);
    // libjpeg writes every row itself: the block is cleared only when it
    // will not.
    const bool decodes = decode->info.output_components == 4;
    const uint64_t bytes = uint64_t(decode->info.output_width) * decode->info.output_height * 4;
    decode->pixels = static_cast<uint8_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, !decodes));
    if (decode->pixels == nullptr) {
        DebugConsole->Output("JPEG_Decode :: no memory for a %u x %u image\n", decode->info.output_width,
                             decode->info.output_height);
        return false;
    }
    if (decodes) ReadRows(decode);
    return true;
}

} // namespace

bool JPEG_HasSignature(const uint8_t* data, int32_t length)
{
    return data != nullptr && length >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

// What follows the last row is not read: the image is whole by then, and
// damage there would only cost it.
uint8_t* JPEG_Decode(const uint8_t* data, int32_t length, int32_t* width, int32_t* height)
{
    if (data == nullptr || length < 0) return nullptr;
    auto* decode = static_cast<SJpegDecode*>(MemoryManager_Alloc(sizeof(SJpegDecode), __FILE__, __LINE__, true));
    if (decode == nullptr) return nullptr;
    decode->data = data;
    decode->length = length;
    decode->info.err = jpeg_std_error(&decode->error);
    decode->error.error_exit = ErrorExit;
    decode->error.output_message = OutputMessage;
    decode->info.client_data = decode;
    uint8_t* pixels = nullptr;
    if (Decompress(decode)) {
        pixels = decode->pixels;
        *width = int32_t(decode->info.output_width);
        *height = int32_t(decode->info.output_height);
    } else {
        MemoryManager_Free(decode->pixels);
    }
    jpeg_destroy_decompress(&decode->info);
    MemoryManager_Free(decode);
    return pixels;
}
