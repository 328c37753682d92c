// Particle types: what a particle looks like and how it moves.
//
// Game code names a type by its index in one global table of pointers. An
// index names a type when it is within the count and its slot is not null;
// a new type takes the first null slot, else the table grows by exactly one
// slot. Destroying a type leaves its slot null and never shrinks the count.
// Every operation on an index that names no type does nothing.
#pragma once

#include <cstdint>

// The built-in shapes (pt_shape_pixel ... pt_shape_snow).
enum : int32_t {
    PT_SHAPE_PIXEL,
    PT_SHAPE_DISK,
    PT_SHAPE_SQUARE,
    PT_SHAPE_LINE,
    PT_SHAPE_STAR,
    PT_SHAPE_CIRCLE,
    PT_SHAPE_RING,
    PT_SHAPE_SPHERE,
    PT_SHAPE_FLARE,
    PT_SHAPE_SPARK,
    PT_SHAPE_EXPLOSION,
    PT_SHAPE_CLOUD,
    PT_SHAPE_SMOKE,
    PT_SHAPE_SNOW,
};
constexpr int32_t kParticleShapeCount = 14;

// How a particle gets and changes its colour.
enum : int32_t {
    PT_COLOUR_ONE,   // c1
    PT_COLOUR_TWO,   // c1 to c2 over the life
    PT_COLOUR_THREE, // c1, c2 at half-life, c3 at death
    PT_COLOUR_RGB,   // random red, green, blue in per-channel ranges
    PT_COLOUR_HSV,   // random hue, saturation, value in ranges
    PT_COLOUR_MIX,   // a random mix of c1 and c2 at birth
};

// Each range: minimum and maximum at creation, the increase per step and
// the wiggle amplitude. Numbers are stored exactly as given: no setter checks a range, and a
// minimum above its maximum acts as the minimum alone.
struct CParticleType {
    int32_t sprite;   // -1: draw the shape
    bool animate;     // frame follows the age
    bool stretch;     // frames spread over the life
    bool random;      // random start frame
    int32_t shape;    // PT_SHAPE_*
    float sizeMin, sizeMax, sizeIncrease, sizeWiggle;
    float xscale, yscale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncrease, speedWiggle;                 // pixels per step
    float directionMin, directionMax, directionIncrease, directionWiggle; // degrees
    float gravityAmount, gravityDirection;
    float angleMin, angleMax, angleIncrease, angleWiggle; // drawing orientation, degrees
    bool angleRelative;
    int32_t colourMode; // PT_COLOUR_*
    // Mode 0: c1; 1: c1, c2; 2: c1, c2, c3; 3 and 4: min1, max1, min2, max2,
    // min3, max3 of the three channels (0-255); 5: c1, c2.
    uint32_t colour[6];
    float alphaStart, alphaMiddle, alphaEnd;
    bool additive;
};

// A new type with every default set; its index.
int32_t ParticleType_Create();
// Every default back, except the additive flag and the last three colour
// parameters, which keep their values.
void ParticleType_Clear(int32_t type);
// Frees the type; its particles stay in their systems and age out without
// moving, spawning or drawing, unless a new type takes the slot over.
void ParticleType_Destroy(int32_t type);
// Frees every type and the table.
void ParticleType_DestroyAll();
bool ParticleType_Exists(int32_t type);
// The type's record; null when the index names none.
CParticleType* ParticleType_Get(int32_t type);
// Slots in the table, null ones included.
int32_t ParticleType_Count();
// Changes each time ParticleType_DestroyAll runs. Whoever keeps type
// indices of its own (the effects) compares it with the value it saw when
// it made them: a different value means they are gone.
uint32_t ParticleType_Generation();

// Setters, each storing its arguments into the fields named.
// SetShape also sets the sprite to -1.
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetScale(int32_t type, float xscale, float yscale);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increase, float wiggle);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
void ParticleType_SetOrientation(int32_t type, bool relative, float min, float max, float increase, float wiggle);
void ParticleType_SetColour1(int32_t type, uint32_t c1);
void ParticleType_SetColour2(int32_t type, uint32_t c1, uint32_t c2);
void ParticleType_SetColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_SetColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax);
void ParticleType_SetColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax);
void ParticleType_SetColourMix(int32_t type, uint32_t c1, uint32_t c2);
// Start, middle and end all alpha.
void ParticleType_SetAlpha1(int32_t type, float alpha);
// Middle (start + end) x 0.5.
void ParticleType_SetAlpha2(int32_t type, float start, float end);
void ParticleType_SetAlpha3(int32_t type, float start, float middle, float end);
void ParticleType_SetBlend(int32_t type, bool additive);
