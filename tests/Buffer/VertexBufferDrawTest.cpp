// Vertex buffers drawn on a real Mesa context: large lists cut into batch
// reservations, large strips and fans not drawn, frozen buffers and their
// kinds, and submitted, textured and frozen buffers read back against a
// numpy picture of their quads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../Code/ErrorTestSupport.h"
#include "Code/Code_Error.h"
#include "Function/Function_VertexBuffer.h"
#include "Graphics/TexturePages.h"
#include "Graphics_API/Buffer_Vertex.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/VertexFormat.h"
#include "support/BuiltinCall.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 32;

ScriptValue Real(double value)
{
    return ScriptValue::FromReal(value);
}

int32_t MakeFormat(std::initializer_list<std::pair<int32_t, int32_t>> elements)
{
    VertexFormat_Begin();
    for (const auto& [type, usage] : elements) VertexFormat_AddElement(type, usage);
    return VertexFormat_End();
}

class VertexSubmit : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_gl.Ok()) << m_gl.Error();
        ASSERT_TRUE(m_device.Ok());
        VertexBuffer_Reset();
        VertexFormat_Reset();
        InitVertexBufferFunctions();
        Batch_Flush();
        Batch_ClearDrawCount();
    }
    void TearDown() override
    {
        Batch_Reset();
        VertexBuffer_Reset();
        VertexFormat_Reset();
    }

    ScriptValue Call(const char* name, std::vector<double> values)
    {
        std::vector<ScriptValue> args;
        for (double v : values) args.push_back(Real(v));
        Error_Quitting = false;
        Error_ClearLastError();
        m_logged = m_errors.Logged().size();
        return Builtin_Call(name, std::move(args));
    }
    std::string Reported() const { return m_errors.Logged().substr(m_logged); }

    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
    size_t m_logged = 0;
    CTestGLContext m_gl{kWidth, kHeight};
    CTestDrawingDevice m_device{kWidth, kHeight};
};

// count vertices of the 24-byte format (position 3D, colour, texcoord),
// vertex i at x = i, as one finished buffer; its bytes in *bytes.
int32_t LargeBuffer(int32_t format, int32_t count, std::vector<uint8_t>* bytes)
{
    bytes->assign(size_t(count) * 24, 0);
    for (int32_t i = 0; i < count; ++i) {
        const float x = float(i);
        const uint32_t colour = 0xFF000000u | uint32_t(i);
        std::memcpy(bytes->data() + 24 * size_t(i), &x, 4);
        std::memcpy(bytes->data() + 24 * size_t(i) + 12, &colour, 4);
    }
    return VertexBuffer_CreateFromBytes(bytes->data(), uint32_t(bytes->size()), 256, format, 24);
}

}  // namespace

// 20,000 vertices of a 24-byte format: a point list goes in reservations of
// min(16,384, 589,824 / 24) = 16,384 and 3,616 vertices, a triangle list in
// 16,383 (whole triangles) and 3,617; strips, line strips and fans that
// large draw nothing.
TEST_F(VertexSubmit, LargeListsGoInBatchSizedReservations)
{
    const int32_t format = MakeFormat({{VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION},
                                       {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                       {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}});
    std::vector<uint8_t> bytes;
    const int32_t id = LargeBuffer(format, 20000, &bytes);
    ASSERT_GE(id, 0);
    const struct {
        int32_t kind;
        int32_t draws;  // reservations drawn by the submit itself
        int32_t left;   // vertices of the last one, still in the batch
    } cases[] = {
        {BATCH_KIND_POINTLIST, 1, 3616},     {BATCH_KIND_LINELIST, 1, 3616},  {BATCH_KIND_TRIANGLELIST, 1, 3617},
        {BATCH_KIND_LINESTRIP, 0, 0},        {BATCH_KIND_TRIANGLESTRIP, 0, 0}, {BATCH_KIND_TRIANGLEFAN, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Batch_ClearDrawCount();
        Call("vertex_submit", {double(id), double(c.kind), -1});
        EXPECT_EQ(Reported(), "");
        EXPECT_EQ(Batch_GetDrawCount(), c.draws);
        const SVertexBatch& batch = Batch_GetState();
        ASSERT_EQ(batch.count, c.left);
        if (c.left == 0) continue;
        EXPECT_EQ(batch.kind, c.kind);
        EXPECT_EQ(batch.layout, format);
        EXPECT_EQ(std::memcmp(Batch_GetStorage(), bytes.data() + 24 * size_t(20000 - c.left), 24 * size_t(c.left)), 0);
        Batch_Flush();
        EXPECT_EQ(Batch_GetDrawCount(), c.draws + 1);
    }
    EXPECT_TRUE(Batch_Validate());
}

// A frozen buffer draws kinds 1-5 from its buffer object and refuses a fan;
// the unchecked submit does the same without a word, and its size stays.
TEST_F(VertexSubmit, FrozenBuffersRefuseFans)
{
    const int32_t format = MakeFormat({{VERTEX_TYPE_FLOAT3, VERTEX_USAGE_POSITION},
                                       {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                       {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}});
    std::vector<uint8_t> bytes;
    const int32_t id = LargeBuffer(format, 30, &bytes);
    Call("vertex_freeze", {double(id)});
    ASSERT_EQ(VertexBuffer_Get(id)->frozen, 1);
    ASSERT_NE(VertexBuffer_Get(id)->object, nullptr);
    EXPECT_EQ(VertexBuffer_Get(id)->object->vertexCount, 30u);
    Call("vertex_submit", {double(id), 6, -1});
    EXPECT_NE(Reported().find("vertex_submit: Primitive type error."), std::string::npos) << Reported();
    for (int32_t kind = 1; kind <= 5; ++kind) {
        Call("vertex_submit", {double(id), double(kind), -1});
        EXPECT_EQ(Reported(), "") << kind;
    }
    EXPECT_EQ(Batch_GetState().count, 0);
    EXPECT_EQ(Call("vertex_get_buffer_size", {double(id)}).real, 720.0);
    VertexBuffer_SelectWriters(false);
    Call("vertex_submit", {double(id), 6, -1});
    Call("vertex_freeze", {double(id)});
    VertexBuffer_SelectWriters(true);
    EXPECT_EQ(Reported(), "");
    EXPECT_TRUE(VertexBuffer_Validate());
}

// Quads built with the writers: two submitted into the batch (one of them
// on a 2 x 2 texture given by id, nearest sampling) and one frozen, read
// back against numpy's picture of the same rectangles.
TEST_F(VertexSubmit, SubmittedAndFrozenBuffersReadBackAsTheirQuads)
{
    const int32_t plain = MakeFormat({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION}, {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR}});
    const int32_t textured = MakeFormat({{VERTEX_TYPE_FLOAT2, VERTEX_USAGE_POSITION},
                                         {VERTEX_TYPE_COLOUR, VERTEX_USAGE_COLOUR},
                                         {VERTEX_TYPE_FLOAT2, VERTEX_USAGE_TEXCOORD}});
    const uint32_t texels[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};
    const int32_t texture = Texture_CreateFromData(2, 2, reinterpret_cast<const uint8_t*>(texels), 16);
    ASSERT_TRUE(Texture_Exists(texture));

    // Each quad as two triangles; colours 0xBBGGRR.
    struct SQuad {
        float x0, y0, x1, y1;
        double colour;
    };
    auto writeQuad = [&](int32_t id, const SQuad& q, bool uv) {
        const float corners[6][2] = {{q.x0, q.y0}, {q.x1, q.y0}, {q.x1, q.y1}, {q.x0, q.y0}, {q.x1, q.y1}, {q.x0, q.y1}};
        for (const auto& c : corners) {
            // Written in another order than the format's: the checked
            // writers find each element by its kind.
            Call("vertex_colour", {double(id), q.colour, 1});
            if (uv) Call("vertex_texcoord", {double(id), c[0] == q.x0 ? 0.0 : 1.0, c[1] == q.y0 ? 0.0 : 1.0});
            Call("vertex_position", {double(id), c[0], c[1]});
        }
    };
    auto build = [&](int32_t format, std::initializer_list<SQuad> quads, bool uv) {
        const int32_t id = int32_t(Call("vertex_create_buffer", {}).real);
        Call("vertex_begin", {double(id), double(format)});
        for (const SQuad& q : quads) writeQuad(id, q, uv);
        Call("vertex_end", {double(id)});
        return id;
    };
    const int32_t submitted = build(plain, {{2, 2, 20, 14, 0x0000FF}, {24, 2, 40, 30, 0x00FF00}}, false);
    const int32_t mapped = build(textured, {{44, 4, 60, 20, 0xFFFFFF}}, true);
    const int32_t frozen = build(plain, {{4, 18, 20, 30, 0xFF8040}}, false);
    Call("vertex_freeze", {double(frozen)});
    ASSERT_EQ(VertexBuffer_Get(frozen)->frozen, 1);
    EXPECT_EQ(Reported(), "");

    Call("vertex_submit", {double(submitted), 4, -1});
    Call("vertex_submit", {double(mapped), 4, double(texture)});
    Call("vertex_submit", {double(frozen), 4, -1});
    Batch_Flush();
    EXPECT_EQ(Reported(), "");
    const std::vector<uint8_t> got = Test_ReadBackRGB(kWidth, kHeight);

    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(R"(
import numpy as np
img = np.zeros((32, 64, 3), np.uint8)
img[2:14, 2:20] = (255, 0, 0)
img[2:30, 24:40] = (0, 255, 0)
texels = np.array([[(255, 0, 0), (0, 255, 0)], [(0, 0, 255), (255, 255, 0)]], np.uint8)
img[4:20, 44:60] = texels.repeat(8, axis=0).repeat(8, axis=1)
img[18:30, 4:20] = (0x40, 0x80, 0xFF)
print(img.tobytes().hex())
)",
                                 "", &expected))
        << expected;
    std::string hex;
    char digits[3];
    for (uint8_t byte : got) {
        snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    EXPECT_EQ(hex + "\n", expected);
}
