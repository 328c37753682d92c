// What 2D drawing leaves behind, for tests: the vertices the batch holds
// and the pixels of the current context.
#pragma once

#include <cstdint>
#include <vector>

// The batch's 24-byte textured vertex as the quad writers fill it.
struct STestQuadVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(STestQuadVertex) == 24, "the batch's textured vertex is 24 bytes");

// A copy of the vertices the batch holds now (it must hold 24-byte ones).
std::vector<STestQuadVertex> Test_BatchQuadVertices();

// The current context's width x height pixels as RGB bytes, top row first
// (OpenGL reads bottom row first).
std::vector<uint8_t> Test_ReadBackRGB(int32_t width, int32_t height);

// Graphics start-up on the current context for a test of width x height
// pixels, with blending off, point sampling and a pixel-exact view;
// the destructor frees the texture table and shuts the device down.
class CTestDrawingDevice {
public:
    CTestDrawingDevice(int32_t width, int32_t height);
    ~CTestDrawingDevice();
    CTestDrawingDevice(const CTestDrawingDevice&) = delete;
    CTestDrawingDevice& operator=(const CTestDrawingDevice&) = delete;

    bool Ok() const { return m_ok; }

private:
    bool m_ok = false;
};
