/*
 * Keeps the one global table of particle types and writes their fields; moving and drawing
 * particles is left to users of the records. Creation takes a zero-filled record from the table
 * and then lays the defaults over it. A setter looks its index up again on every call and stores
 * the values as given, mostly through small helpers that take pointers to members, so an index
 * must come from a create call before a setter has any effect. Destroying one type frees its index
 * for reuse, while destroying all of them restarts the indices at 0 and advances a generation
 * number by which stale indices can be recognised.
 */
#include "Particle/Particle_Type.h"

#include "Particle/Particle_Table.h"

namespace {

// The four fields of a range: minimum, maximum, increase and wiggle.
using TRange = float CParticleType::*const[4];
// The order inside each of these tables matters: SetRange writes by position, and as all four
// fields are floats, a swapped entry would still compile.
constexpr TRange kSize = {&CParticleType::sizeMin, &CParticleType::sizeMax, &CParticleType::sizeIncrease,
                          &CParticleType::sizeWiggle};
constexpr TRange kSpeed = {&CParticleType::speedMin, &CParticleType::speedMax, &CParticleType::speedIncrease,
                           &CParticleType::speedWiggle};
constexpr TRange kDirection = {&CParticleType::directionMin, &CParticleType::directionMax,
                               &CParticleType::directionIncrease, &CParticleType::directionWiggle};
constexpr TRange kAngle = {&CParticleType::angleMin, &CParticleType::angleMax, &CParticleType::angleIncrease,
                           &CParticleType::angleWiggle};

void SetRange(CParticleType* t, const TRange& range, float min, float max, float increase, float wiggle)
{
    t->*range[0] = min;
    t->*range[1] = max;
    t->*range[2] = increase;
    t->*range[3] = wiggle;
}

// The slots hold pointers, so growing the table moves the array but not the records: a record's
// address holds until that type is destroyed.
TParticleTable<CParticleType> Types;
uint32_t Generation = 0;

// Every field of a new type but the additive flag and the last three colour
// parameters, which Clear keeps.
void SetDefaults(CParticleType* t)
{
    // A zero-filled record would name sprite 0, so -1 has to be written for the shape to be drawn.
    t->sprite = -1;
    t->animate = true;
    t->stretch = false;
    t->random = false;
    t->shape = PT_SHAPE_PIXEL;
    SetRange(t, kSize, 1.0f, 1.0f, 0.0f, 0.0f);
    t->xscale = t->yscale = 1.0f;
    t->lifeMin = t->lifeMax = 100;
    t->deathType = t->deathNumber = 0;
    t->stepType = t->stepNumber = 0;
    SetRange(t, kSpeed, 0.0f, 0.0f, 0.0f, 0.0f);
    SetRange(t, kDirection, 0.0f, 0.0f, 0.0f, 0.0f);
    t->gravityAmount = 0.0f;
    t->gravityDirection = 270.0f;
    SetRange(t, kAngle, 0.0f, 0.0f, 0.0f, 0.0f);
    t->angleRelative = false;
    t->colourMode = PT_COLOUR_ONE;
    // Entries 3 to 5 are left alone: they are zero in a new type, but after SetColourRGB and a
    // clear they still hold gmax, bmin and bmax.
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    t->alphaStart = t->alphaMiddle = t->alphaEnd = 1.0f;
}

// The two fields of a type that one setter sets together; nothing for an
// index that names no type.
template <typename T>
void SetPair(int32_t type, T CParticleType::*first, T firstValue, T CParticleType::*second, T secondValue)
{
    // T is deduced from both fields and both values, so a pair must share one type: two floats or
    // two int32_t.
    if (CParticleType* t = Types.Get(type)) {
        t->*first = firstValue;
        t->*second = secondValue;
    }
}

} // namespace

int32_t ParticleType_Create()
{
    int32_t index = Types.Add();
    // The array pointer is read only after Add, which may have reallocated it.
    SetDefaults(Types.slots[index]);
    return index;
}

void ParticleType_Clear(int32_t type)
{
    if (CParticleType* t = Types.Get(type)) SetDefaults(t);
}

void ParticleType_Destroy(int32_t type)
{
    // Free indexes the array unchecked, so the lookup must come first; it also makes a second
    // destroy of the same index harmless. With types 0, 1 and 2, destroying 1 makes the next
    // create return 1 again.
    if (Types.Get(type) != nullptr) Types.Free(type);
}

void ParticleType_DestroyAll()
{
    Types.FreeAll();
    // The count is back at 0, so the next type gets index 0 and an old index may name an unrelated
    // type. The number advances even when the table was already empty.
    ++Generation;
}

bool ParticleType_Exists(int32_t type) { return Types.Get(type) != nullptr; }

// Gives the live record, not a copy: writes through it change the type at once, and the pointer
// dangles once the type is destroyed.
CParticleType* ParticleType_Get(int32_t type) { return Types.Get(type); }

int32_t ParticleType_Count() { return Types.count; }

uint32_t ParticleType_Generation() { return Generation; }

// ============================================================ setters

void ParticleType_SetShape(int32_t type, int32_t shape)
{
    if (CParticleType* t = Types.Get(type)) {
        t->shape = shape;
        // The sprite would otherwise still take precedence over the shape. The animate, stretch
        // and random flags keep their values.
        t->sprite = -1;
    }
}

void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random)
{
    if (CParticleType* t = Types.Get(type)) {
        // The shape is kept, so passing sprite -1 later brings the last shape back.
        t->sprite = sprite;
        t->animate = animate;
        t->stretch = stretch;
        t->random = random;
    }
}

void ParticleType_SetSize(int32_t type, float min, float max, float increase, float wiggle)
{
    if (CParticleType* t = Types.Get(type)) SetRange(t, kSize, min, max, increase, wiggle);
}

void ParticleType_SetScale(int32_t type, float xscale, float yscale)
{
    SetPair(type, &CParticleType::xscale, xscale, &CParticleType::yscale, yscale);
}

void ParticleType_SetLife(int32_t type, int32_t min, int32_t max)
{
    SetPair(type, &CParticleType::lifeMin, min, &CParticleType::lifeMax, max);
}

void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType)
{
    // The number comes first in the arguments but second in the record; naming the fields keeps
    // the two int32_t values from being swapped.
    SetPair(type, &CParticleType::stepNumber, number, &CParticleType::stepType, stepType);
}

void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType)
{
    SetPair(type, &CParticleType::deathNumber, number, &CParticleType::deathType, deathType);
}

void ParticleType_SetSpeed(int32_t type, float min, float max, float increase, float wiggle)
{
    if (CParticleType* t = Types.Get(type)) SetRange(t, kSpeed, min, max, increase, wiggle);
}

void ParticleType_SetDirection(int32_t type, float min, float max, float increase, float wiggle)
{
    if (CParticleType* t = Types.Get(type)) SetRange(t, kDirection, min, max, increase, wiggle);
}

void ParticleType_SetGravity(int32_t type, float amount, float direction)
{
    SetPair(type, &CParticleType::gravityAmount, amount, &CParticleType::gravityDirection, direction);
}

void ParticleType_SetOrientation(int32_t type, bool relative, float min, float max, float increase, float wiggle)
{
    if (CParticleType* t = Types.Get(type)) {
        t->angleRelative = relative;
        SetRange(t, kAngle, min, max, increase, wiggle);
    }
}

// Colour mode and its first `n` parameters; the others keep their values.
static void SetColours(int32_t type, int32_t mode, const uint32_t* values, int32_t n)
{
    CParticleType* t = Types.Get(type);
    if (t == nullptr) return;
    t->colourMode = mode;
    // No bound is checked here: n may be at most 6, the size of the colour array, and values must
    // hold n entries. After SetColour3, a SetColour1 call replaces entry 0 and leaves c2 and c3 in
    // entries 1 and 2.
    for (int32_t i = 0; i < n; ++i) t->colour[i] = values[i];
}

void ParticleType_SetColour1(int32_t type, uint32_t c1)
{
    SetColours(type, PT_COLOUR_ONE, &c1, 1);
}

void ParticleType_SetColour2(int32_t type, uint32_t c1, uint32_t c2)
{
    const uint32_t values[] = {c1, c2};
    SetColours(type, PT_COLOUR_TWO, values, 2);
}

void ParticleType_SetColour3(int32_t type, uint32_t c1, uint32_t c2, uint32_t c3)
{
    const uint32_t values[] = {c1, c2, c3};
    SetColours(type, PT_COLOUR_THREE, values, 3);
}

void ParticleType_SetColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin,
                               int32_t bmax)
{
    // Minimum and maximum alternate per channel, the layout the RGB and HSV modes share. The casts
    // are needed because braces reject narrowing from int32_t; a negative bound wraps, so -1 is
    // stored as 4294967295.
    const uint32_t values[] = {uint32_t(rmin), uint32_t(rmax), uint32_t(gmin),
                               uint32_t(gmax), uint32_t(bmin), uint32_t(bmax)};
    SetColours(type, PT_COLOUR_RGB, values, 6);
}

void ParticleType_SetColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin,
                               int32_t vmax)
{
    const uint32_t values[] = {uint32_t(hmin), uint32_t(hmax), uint32_t(smin),
                               uint32_t(smax), uint32_t(vmin), uint32_t(vmax)};
    SetColours(type, PT_COLOUR_HSV, values, 6);
}

void ParticleType_SetColourMix(int32_t type, uint32_t c1, uint32_t c2)
{
    const uint32_t values[] = {c1, c2};
    SetColours(type, PT_COLOUR_MIX, values, 2);
}

void ParticleType_SetAlpha1(int32_t type, float alpha)
{
    ParticleType_SetAlpha3(type, alpha, alpha, alpha);
}

void ParticleType_SetAlpha2(int32_t type, float start, float end)
{
    // The middle lies halfway, so the fade is even: start 1 and end 0 give 0.5.
    ParticleType_SetAlpha3(type, start, (start + end) * 0.5f, end);
}

void ParticleType_SetAlpha3(int32_t type, float start, float middle, float end)
{
    if (CParticleType* t = Types.Get(type)) {
        t->alphaStart = start;
        t->alphaMiddle = middle;
        t->alphaEnd = end;
    }
}

void ParticleType_SetBlend(int32_t type, bool additive)
{
    // Clearing the type does not undo this, but a type newly created in the same slot starts with
    // it off, its record being zero-filled.
    if (CParticleType* t = Types.Get(type)) t->additive = additive;
}
