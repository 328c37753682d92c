/*
 * Holds the particle module's start and end, the images and textures its shapes draw with, and its
 * link to the layer drawing. A shape has two possible sources, a bound image and a texture, kept
 * in two arrays under the same shape number. Particle_InstallLayerKind gives the layers the
 * callbacks through which they draw systems. Particle_Reset empties systems, types and effects
 * together, and Particle_Shutdown builds on it before letting go of the textures.
 */
#include "Particle/Particle_Main.h"

#include <cstring>

#include "Graphics/TexturePages.h"
#include "Graphics_API/BuiltinImage.h"
#include "Graphics_API/CommonOpenGL/TexturesM.h"
#include "Particle/Effect.h"
#include "Room/Room_Hooks.h"
#include "Room/Room_Layers.h"

namespace {

// The names that bind shape images, in shape order.
constexpr const char* kShapeImageNames[kParticleShapeCount] = {
    "pt_shape_pixel",  "pt_shape_disk",  "pt_shape_square",    "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle", "pt_shape_ring",  "pt_shape_sphere",    "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke", "pt_shape_snow",
};

constexpr int32_t kShapeSide = 64;
// "RAW ", width, height, pixel format 0 (8-bit R, G, B, A), the pixels.
constexpr uint32_t kWhiteHeaderSize = 16;
constexpr uint32_t kWhiteImageSize = kWhiteHeaderSize + kShapeSide * kShapeSide * 4;
static_assert(kWhiteImageSize == 16400, "the white shape is a 16,400-byte raw image");

ZQTPageEntry* ShapeImages[kParticleShapeCount];
// One more than the shapes: the last entry is the white texture.
GLTexture* ShapeTextures[kParticleShapeCount + 1];

// The texture layer keeps a pointer to the bytes: they live as long as the
// program.
const uint8_t* WhiteImage()
{
    static uint8_t image[kWhiteImageSize];
    // The first header byte is 'R', so a zero there means the image has not been filled yet.
    if (image[0] == 0) {
        const uint32_t header[4] = {0x20574152u, uint32_t(kShapeSide), uint32_t(kShapeSide), 0};
        std::memcpy(image, header, sizeof header);
        std::memset(image + kWhiteHeaderSize, 0xFF, kWhiteImageSize - kWhiteHeaderSize);
    }
    return image;
}

void FreeTextures()
{
    for (GLTexture*& texture : ShapeTextures) {
        GLTexture_Free(texture);
        texture = nullptr;
    }
}

// A particle-system element of a layer draws its system while the system
// exists and draws automatically.
void DrawLayerElement(CLayerElement* element)
{
    // The element holds an index, not a pointer, so it may outlast its system.
    const int32_t system = static_cast<CLayerParticleElement*>(element)->particleSystem;
    if (ParticleSystem_Exists(system)) ParticleSystem_DrawIfAutomatic(system);
}

// The layers get this module's depth functions as callbacks, so both sides must agree on the value
// that means no more depths.
static_assert(kParticleDepthNone == kLayerDepthNone, "the rooms' depth walk ends where the systems' does");

} // namespace

// The effects forget their systems and types with them.
void Particle_Reset()
{
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    Effect_Reset();
}

void Particle_InstallLayerKind()
{
    Layer_RegisterElementKind(kLayerElementParticleSystem, {DrawLayerElement, ParticleSystem_GetMaxDepth,
                                                            ParticleSystem_GetNextDepthBelow, ParticleSystem_DrawAtDepth});
}

void Particle_Shutdown()
{
    Particle_Reset();
    FreeTextures();
    // Only cleared, not freed: the entries come from the embedded images.
    for (ZQTPageEntry*& image : ShapeImages) image = nullptr;
}

void Particle_CreateTextures()
{
    // Lets the function run again without losing the earlier textures.
    FreeTextures();
    // The built-in images of the shapes are numbered from 1.
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape)
        ShapeTextures[shape] = BuiltinImage_CreateTexture(shape + 1);
    STextureInfo info{};
    ShapeTextures[kParticleWhiteTexture] = GLTexture_CreateFromData(WhiteImage(), kWhiteImageSize, &info, 0, true);
}

void Particle_BindShapeImages()
{
    for (int32_t shape = 0; shape < kParticleShapeCount; ++shape) {
        EmbeddedImage* found = EmbeddedImage_Find(kShapeImageNames[shape], true);
        // Null makes the drawing fall back on the shape texture.
        ShapeImages[shape] = found != nullptr ? found->entry : nullptr;
    }
}

ZQTPageEntry* Particle_GetShapeImage(int32_t shape)
{
    return shape >= 0 && shape < kParticleShapeCount ? ShapeImages[shape] : nullptr;
}

GLTexture* Particle_GetShapeTexture(int32_t shape)
{
    // Unlike the images, this accepts 14, the white texture.
    return shape >= 0 && shape <= kParticleWhiteTexture ? ShapeTextures[shape] : nullptr;
}
