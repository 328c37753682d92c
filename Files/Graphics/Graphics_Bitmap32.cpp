#include "Graphics/Graphics_Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"

namespace {

// Bytes of a width x height image, or -1 when a size is not positive or
// the byte length would pass 2^31 - 1.
int64_t ImageBytes(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0) return -1;
    int64_t bytes = int64_t(width) * int64_t(height) * 4;
    return bytes > INT32_MAX ? -1 : bytes;
}

}  // namespace

void* CBitmap32::operator new(size_t bytes) noexcept
{
    return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true);
}

void CBitmap32::operator delete(void* block) noexcept
{
    MemoryManager_Free(block);
}

CBitmap32::CBitmap32(int32_t width, int32_t height)
{
    int64_t bytes = ImageBytes(width, height);
    if (bytes < 0) return;
    m_data.pixels = static_cast<uint32_t*>(MemoryManager_Alloc(uint64_t(bytes), __FILE__, __LINE__, true));
    if (m_data.pixels == nullptr) return;
    m_data.byteLength = int32_t(bytes);
    m_width = width;
    m_height = height;
    m_valid = true;
}

CBitmap32::CBitmap32(const uint32_t* pixels, int32_t width, int32_t height) : CBitmap32(width, height)
{
    if (m_valid && pixels != nullptr) std::memcpy(m_data.pixels, pixels, size_t(m_data.byteLength));
}

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!source.m_valid || x < 0 || y < 0 || w <= 0 || h <= 0) return;
    if (int64_t(x) + w > source.m_width || int64_t(y) + h > source.m_height) return;
    CBitmap32 cut(w, h);
    if (!cut.m_valid) return;
    for (int32_t row = 0; row < h; ++row)
        std::memcpy(cut.m_data.pixels + int64_t(row) * w,
                    source.m_data.pixels + (int64_t(y) + row) * source.m_width + x, size_t(w) * 4);
    *this = cut;
}

CBitmap32::CBitmap32(const CBitmap32& other)
{
    *this = other;
}

CBitmap32& CBitmap32::operator=(const CBitmap32& other)
{
    if (this == &other) return *this;
    Clear();
    if (!other.m_valid) return *this;
    CBitmap32 copy(other.m_data.pixels, other.m_width, other.m_height);
    std::swap(m_valid, copy.m_valid);
    std::swap(m_width, copy.m_width);
    std::swap(m_height, copy.m_height);
    std::swap(m_data, copy.m_data);
    return *this;
}

CBitmap32::~CBitmap32()
{
    Clear();
}

void CBitmap32::Clear()
{
    MemoryManager_Free(m_data.pixels);
    m_data = {0, nullptr};
    m_valid = false;
    m_width = 0;
    m_height = 0;
}

tagZQRECT* CBitmap32::GetOpaqueBounds() const
{
    auto* box = static_cast<tagZQRECT*>(MemoryManager_Alloc(sizeof(tagZQRECT), __FILE__, __LINE__, true));
    if (box == nullptr || !m_valid) return box;
    *box = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        const uint32_t* row = m_data.pixels + int64_t(y) * m_width;
        for (int32_t x = 0; x < m_width; ++x) {
            if (row[x] <= 0x00FFFFFFu) continue;
            box->left = std::min(box->left, x);
            box->top = std::min(box->top, y);
            box->right = std::max(box->right, x);
            box->bottom = std::max(box->bottom, y);
        }
    }
    return box;
}
