/*
 * Owns the particle systems, their particles and emitters, and keeps each system's element in the
 * room's layers in step with it. Callers name systems by slot index, and a call on a missing
 * system does nothing or gives a neutral result. Particles sit packed at the front of a growing
 * array: creation appends a zeroed record and Particle_InitFromType fills it from the type. Bursts
 * pick points in an emitter's region and go through that same creation. In the newer format a
 * system also has a layer element, dropped at room end and made again at room start from its layer
 * id or depth.
 */
#include "Particle/Particle_System.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Particle/Particle_Internal.h"
#include "Particle/Particle_Table.h"
#include "Particle/Particle_Type.h"
#include "Platform/Console.h"
#include "Room/Room_Layers.h"
#include "Room/Room_State.h"
#include "Support/Colour.h"
#include "Support/Random.h"
#include "Support/RunSwitches.h"

namespace {

// A destroyed system leaves a null slot, so loops up to the count have to test each one.
TParticleTable<CParticleSystem> Systems;

// ======================================================== layer elements

// A depth as the layers take it: truncated, held within the integers.
int32_t LayerDepth(float depth)
{
    // Written as a negated comparison so that NaN ends here too. Converting a float outside the
    // integer range is undefined in C++, hence both checks.
    if (!(depth > -2147483648.0f)) return INT32_MIN;
    if (depth >= 2147483648.0f) return INT32_MAX;
    return int32_t(depth);
}

// Resetting the id to -1 marks the system as having no element, which is what
// ParticleSystem_RoomStart looks for.
void RemoveElement(CParticleSystem* ps)
{
    Layer_RemoveElement(Run_CurrentRoom, ps->elementId, true, 0);
    ps->elementId = -1;
}

CLayerParticleElement* NewElement(int32_t system)
{
    CLayerParticleElement* element = Layer_NewParticleSystemElement();
    // The drawing finds the system through this index.
    if (element != nullptr) element->particleSystem = system;
    return element;
}

// Puts the system on a dynamic layer at its depth in the current room.
void PlaceAtDepth(CParticleSystem* ps, CLayerParticleElement* element)
{
    // The layer gets the truncated depth, 12 for 12.7, while ps->depth keeps its fraction.
    ps->elementId = Layer_AddElementAtDepth(Run_CurrentRoom, LayerDepth(ps->depth), element, true, true);
}

// The layer with that id in the current room when the layer functions
// target it; null otherwise.
CLayer* CurrentTargetLayer(int32_t layerId)
{
    CRoom* target = Layer_GetTargetRoom();
    if (target == nullptr || target != Run_CurrentRoom) return nullptr;
    return Layer_FindById(target, layerId);
}

// Newer format: the element of a new system, on the given layer of the
// target room, or at depth 0 of the current room for layer -1 and for a
// target room that is not the current one. False when the layer cannot be
// had; *depth is then unchanged.
bool PlaceNewSystem(int32_t layerId, CLayerParticleElement** element, int32_t* elementId, float* depth)
{
    CRoom* room = Run_CurrentRoom;
    CLayer* layer = nullptr;
    if (layerId != -1) {
        CRoom* target = Layer_GetTargetRoom();
        CLayer* found = target != nullptr ? Layer_FindById(target, layerId) : nullptr;
        // Checked before the element is made, so this failure leaves nothing to undo.
        if (found == nullptr) return false;
        // A layer found in another room passes the check but cannot take an element now: the
        // system goes to depth 0 here. ParticleSystem_Create still stores the id, so a later room
        // start can find the layer.
        if (target == room) layer = found;
    }
    *element = Layer_NewParticleSystemElement();
    if (layer == nullptr) {
        *elementId = Layer_AddElementAtDepth(room, 0, *element, true, true);
        *depth = 0.0f;
        return true;
    }
    *elementId = Layer_AddElement(room, layer, *element, true);
    // -1 means the layer did not take the element, so it is removed by its own id before giving
    // up.
    if (*elementId == -1) {
        Layer_RemoveElement(room, (*element)->id, true, 0);
        return false;
    }
    *depth = float(layer->depth);
    return true;
}

// ============================================================ particles

void FreeParticles(CParticleSystem* ps)
{
    // Pointer, capacity and count are cleared together; ParticleSystem_Validate checks that they
    // agree.
    MemoryManager_Free(ps->particles);
    ps->particles = nullptr;
    ps->particleCapacity = 0;
    ps->particleCount = 0;
}

void FreeEmitters(CParticleSystem* ps)
{
    MemoryManager_Free(ps->emitters);
    ps->emitters = nullptr;
    ps->emitterCount = 0;
}

// Room for at least `capacity` particles. A stream grows the array by its
// few particles every step, so the array grows by half at least: copying
// it whole each step would cost more than the step itself.
void GrowParticles(CParticleSystem* ps, int32_t capacity)
{
    // Computed in 64 bits, so that the multiplication cannot overflow. With 100 slots and 200
    // asked for the result is 200; with 1000 slots and 1100 asked for it is 1500.
    const int64_t grown = std::max<int64_t>(capacity, int64_t(ps->particleCapacity) * 3 / 2);
    const int32_t slots = int32_t(std::min<int64_t>(grown, INT32_MAX));
    // The array may move, so a CParticle pointer taken before this call must not be used after it.
    MemoryManager_ReallocPtr(reinterpret_cast<void**>(&ps->particles), uint64_t(slots) * sizeof(CParticle), __FILE__,
                             __LINE__);
    ps->particleCapacity = slots;
}

// min + (max - min) x a draw, with no draw for an empty or reversed range.
float RandomLinear(float min, float max)
{
    const float range = max - min;
    // The negated test also catches a NaN range. Skipping the draw matters as well: it leaves the
    // random sequence where it was.
    if (!(range > 0.0f)) return min;
    return float(double(min) + double(range) * Random_NextReal(1.0));
}

// A channel of the random colour modes: the parameters read as unsigned.
uint32_t RandomChannel(uint32_t min, uint32_t max)
{
    // The mask keeps the low byte: 300 for both bounds gives 44. A parameter of -1 reads as
    // 4294967295, is held at INT32_MAX and gives 255.
    return uint32_t(Particle_Truncate(RandomLinear(float(min), float(max)))) & 0xFF;
}

// Colour of a particle at birth (age or lifetime below 1).
void BirthColour(const CParticleType* t, CParticle* p)
{
    const uint32_t* c = t->colour;
    switch (t->colourMode) {
    case PT_COLOUR_ONE:
    case PT_COLOUR_TWO:
    case PT_COLOUR_THREE:
        p->colour = c[0];
        break;
    case PT_COLOUR_RGB:
    case PT_COLOUR_HSV: {
        // Three statements fix the order of the draws: first, second, then third channel. The
        // first one ends up in the lowest byte of the colour.
        const uint32_t a = RandomChannel(c[0], c[1]);
        const uint32_t b = RandomChannel(c[2], c[3]);
        const uint32_t d = RandomChannel(c[4], c[5]);
        p->colour = t->colourMode == PT_COLOUR_RGB ? a | b << 8 | d << 16
                                                   : Colour_HSVToColour(uint8_t(a), uint8_t(b), uint8_t(d));
        break;
    }
    case PT_COLOUR_MIX:
        p->colour = Colour_Merge(c[0], c[1], float(Random_NextReal(1.0)));
        break;
    // An unknown mode leaves the colour alone, which is 0 for a particle fresh from
    // ParticleSystem_CreateParticles.
    default:
        break;
    }
}

// The gaussian draws: x in [-3, 3) accepted with the weight of the normal
// density, so values near 0 are likelier.
double GaussianDraw()
{
    double x;
    double e;
    double r;
    do {
        // Each try takes two draws, x and then the test value, so the number of draws varies. x =
        // 0 has weight 1 and is kept at once; x = 2 has weight 0.135 and is kept about one time in
        // seven.
        x = (Random_NextReal(1.0) - 0.5) * 6.0;
        e = std::exp(-x * x / 2.0);
        r = Random_NextReal(1.0);
    } while (!(e > r));
    return x;
}

// u and v of one emitted particle by the emitter's distribution and shape,
// redrawn until the pair lies in the shape.
void EmitterPoint(const CParticleEmitter* e, float* u, float* v)
{
    for (;;) {
        *u = Particle_RandomInRange(0.0f, 1.0f, e->distribution);
        *v = Particle_RandomInRange(0.0f, 1.0f, e->distribution);
        // Two inverse gaussian values would both favour the ends and crowd the corners. Replacing
        // one of them, chosen at random, with an even draw spreads the particles along the edges.
        if (e->distribution == PS_DISTR_INVGAUSSIAN && e->shape != PS_SHAPE_LINE) {
            const double r1 = Random_NextReal(1.0);
            const float r2 = float(Random_NextReal(1.0));
            *(r1 >= 0.5 ? v : u) = r2;
        }
        const float du = *u - 0.5f;
        const float dv = *v - 0.5f;
        // Measured from the centre: u = v = 0.7 gives 0.4 and stays, u = 0.9 with v = 0.8 gives
        // 0.7 and is drawn again.
        if (e->shape == PS_SHAPE_DIAMOND && std::fabs(du) + std::fabs(dv) > 0.5f) continue;
        // A circle of radius 0.5 in u and v, which the region stretches into an ellipse: u = v =
        // 0.9 gives 0.32 and is drawn again.
        if (e->shape == PS_SHAPE_ELLIPSE && du * du + dv * dv > 0.25f) continue;
        // Equal values put the point on the diagonal from (xmin, ymin) to (xmax, ymax). The draw
        // for v has still been taken.
        if (e->shape == PS_SHAPE_LINE) *v = *u;
        return;
    }
}

CParticleEmitter* EmitterInUse(CParticleSystem* ps, int32_t emitter)
{
    if (ps == nullptr || emitter < 0 || emitter >= ps->emitterCount) return nullptr;
    CParticleEmitter* e = &ps->emitters[emitter];
    // A slot below the count may be free, since destroying an emitter only clears its flag. The
    // pointer is good until the emitter array is next grown or freed.
    return e->inUse ? e : nullptr;
}

// The checks of particle creation, with their debug-console lines.
bool CanCreate(CParticleSystem* ps, int32_t type)
{
    // The system comes first, so a call that lacks both reports only the system.
    if (ps == nullptr) {
        DebugConsole->Output("%s", "part_particles_create :: particle system does not exist!");
        return false;
    }
    if (ParticleType_Get(type) == nullptr) {
        DebugConsole->Output("%s", "part_particles_create :: particle type does not exist!");
        return false;
    }
    return true;
}

} // namespace

// ============================================================= helpers

int32_t Particle_Truncate(float value)
{
    // Only NaN differs from itself, and it gives 0 here. The upper test uses 2147483648 because a
    // float cannot hold INT32_MAX exactly.
    if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
    if (value >= 2147483648.0f) return INT32_MAX;
    return int32_t(value);
}

float Particle_RandomInRange(float min, float max, int32_t distribution)
{
    const float range = max - min;
    if (!(range > 0.0f)) return min;
    // Moves the draw from [-3, 3) to [0, 1): x = 0 lands in the middle, so 100 to 200 gives 150
    // most often.
    if (distribution == PS_DISTR_GAUSSIAN) return min + range * (float(GaussianDraw() + 3.0) * 0.16666667f);
    if (distribution == PS_DISTR_INVGAUSSIAN) {
        const double x = GaussianDraw();
        // Swaps the halves so that likely draws land at the ends: x = 0.6 gives 0.1 of the range,
        // and x = -0.6 becomes 5.4 and gives 0.9.
        return min + range * (float(x < 0.0 ? x + 6.0 : x) * 0.16666667f);
    }
    return RandomLinear(min, max);
}

// The fields are drawn in a fixed order, and a range without width takes no draw. Reordering the
// lines would change what a given random seed produces.
void Particle_InitFromType(const CParticleType* t, int32_t typeIndex, CParticle* p, float x, float y)
{
    p->alive = true;
    p->type = typeIndex;
    p->x = p->xprevious = x;
    p->y = p->yprevious = y;
    p->speed = RandomLinear(t->speedMin, t->speedMax);
    p->direction = RandomLinear(t->directionMin, t->directionMax);
    p->angle = RandomLinear(t->angleMin, t->angleMax);
    // The fraction is dropped: a draw of 14.9 lives 14 steps.
    p->lifetime = Particle_Truncate(RandomLinear(float(t->lifeMin), float(t->lifeMax)));
    p->age = 0;
    // Needs the age set to 0 first, as that is what selects the birth colour.
    Particle_UpdateColour(t, p);
    p->alpha = t->alphaStart;
    p->size = RandomLinear(t->sizeMin, t->sizeMax);
    p->frameStart = t->random ? int32_t(Random_NextIntBelow(10000)) : 0;
    // Shifts the phase of the size and angle wiggle when drawing, so that particles of the same
    // age do not wiggle in step.
    p->seed = int32_t(Random_NextIntBelow(100000));
}

void Particle_UpdateColour(const CParticleType* t, CParticle* p)
{
    // The lifetime test also guards the divisions below.
    if (p->age < 1 || p->lifetime < 1) {
        BirthColour(t, p);
        return;
    }
    const float life = float(p->lifetime);
    if (t->colourMode == PT_COLOUR_TWO) {
        // Age 5 of 20 gives a quarter of the way to the second colour; the limit of 1 holds the
        // end colour if the age passes the lifetime.
        p->colour = Colour_Merge(t->colour[0], t->colour[1], std::fmin(float(p->age) / life, 1.0f));
    } else if (t->colourMode == PT_COLOUR_THREE) {
        // Runs from 0 to 2, one unit per pair of colours: age 15 of 20 gives 1.5, halfway between
        // the second and third.
        const float s = std::fmin(2.0f * float(p->age) / life, 2.0f);
        p->colour = s >= 1.0f ? Colour_Merge(t->colour[1], t->colour[2], s - 1.0f)
                              : Colour_Merge(t->colour[0], t->colour[1], s);
    }
}

// ============================================================= systems

int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    CLayerParticleElement* element = nullptr;
    int32_t elementId = -1;
    float depth = 0.0f;
    // Placement comes before a slot is taken, so a missing layer returns -1 without leaving an
    // empty system behind.
    if (Run_NewFormat && !PlaceNewSystem(layerId, &element, &elementId, &depth)) return -1;
    const int32_t index = Systems.Add();
    CParticleSystem* ps = Systems.slots[index];
    // ParticleSystem_Clear removes the element named here, so the id has to be -1 before that
    // call.
    ps->elementId = -1;
    ps->layerId = -1;
    ParticleSystem_Clear(index);
    if (Run_NewFormat) {
        if (element != nullptr) element->particleSystem = index;
        // Set after ParticleSystem_Clear, which would have removed the new element and reset the
        // layer fields.
        ps->elementId = elementId;
        ps->destroyAtRoomEnd = !persistent;
        if (layerId != -1) {
            ps->layerId = layerId;
            ps->depth = depth;
        }
    }
    return index;
}

// Returns the system to its defaults under the same index. In the newer format it also loses its
// element and its mark to go with the room; setting a depth or the next room start gives it an
// element again.
void ParticleSystem_Clear(int32_t system)
{
    CParticleSystem* ps = Systems.Get(system);
    if (ps == nullptr) return;
    FreeParticles(ps);
    FreeEmitters(ps);
    ps->oldToNew = true;
    ps->depth = 0.0f;
    ps->x = ps->y = 0.0f;
    ps->automaticUpdate = true;
    ps->automaticDraw = true;
    if (Run_NewFormat) {
        RemoveElement(ps);
        ps->layerId = -1;
        ps->destroyAtRoomEnd = false;
    }
}

void ParticleSystem_Destroy(int32_t system)
{
    if (Systems.Get(system) == nullptr) return;
    // The arrays and the layer element are reached through the record, so they have to go before
    // the slot is freed.
    ParticleSystem_Clear(system);
    Systems.Free(system);
}

void ParticleSystem_DestroyAll()
{
    for (int32_t i = 0; i < Systems.count; ++i) ParticleSystem_Destroy(i);
    Systems.FreeAll();
}

bool ParticleSystem_Exists(int32_t system) { return Systems.Get(system) != nullptr; }

CParticleSystem* ParticleSystem_Get(int32_t system) { return Systems.Get(system); }

int32_t ParticleSystem_Count() { return Systems.count; }

bool ParticleSystem_Validate(int32_t system)
{
    const CParticleSystem* ps = Systems.Get(system);
    // A missing system counts as valid.
    if (ps == nullptr) return true;
    if (ps->particleCount < 0 || ps->particleCount > ps->particleCapacity) return false;
    // An array exists exactly when its size is above zero, for the particles here and the emitters
    // below.
    if ((ps->particleCapacity > 0) != (ps->particles != nullptr)) return false;
    if ((ps->emitterCount > 0) != (ps->emitters != nullptr)) return false;
    for (int32_t i = 0; i < ps->particleCount; ++i)
        if (!ps->particles[i].alive) return false;
    return true;
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew)
{
    if (CParticleSystem* ps = Systems.Get(system)) ps->oldToNew = oldToNew;
}

void ParticleSystem_SetPosition(int32_t system, float x, float y)
{
    if (CParticleSystem* ps = Systems.Get(system)) {
        ps->x = x;
        ps->y = y;
    }
}

void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on)
{
    if (CParticleSystem* ps = Systems.Get(system)) ps->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t system, bool on)
{
    if (CParticleSystem* ps = Systems.Get(system)) ps->automaticDraw = on;
}

void ParticleSystem_SetDepth(int32_t system, float depth)
{
    CParticleSystem* ps = Systems.Get(system);
    if (ps == nullptr) return;
    ps->depth = depth;
    if (!Run_NewFormat) return;
    // The element is replaced, not moved. Forgetting the layer id makes later room starts go by
    // depth as well.
    RemoveElement(ps);
    ps->layerId = -1;
    PlaceAtDepth(ps, NewElement(system));
}

void ParticleSystem_SetLayer(int32_t system, int32_t layerId)
{
    CParticleSystem* ps = Systems.Get(system);
    if (ps == nullptr || !Run_NewFormat) return;
    RemoveElement(ps);
    CLayerParticleElement* element = NewElement(system);
    // Stored before the lookup, so a layer that cannot be had now is tried again at the next room
    // start. ps->depth stays as it was and serves as the fallback.
    ps->layerId = layerId;
    CLayer* layer = CurrentTargetLayer(layerId);
    if (layer == nullptr) return;
    ps->elementId = Layer_AddElement(Run_CurrentRoom, layer, element, true);
    if (ps->elementId == -1) PlaceAtDepth(ps, element);
}

int32_t ParticleSystem_GetLayer(int32_t system)
{
    const CParticleSystem* ps = Systems.Get(system);
    return ps != nullptr ? ps->layerId : -1;
}

void ParticleSystem_RoomEnd()
{
    for (int32_t i = 0; i < Systems.count; ++i) {
        CParticleSystem* ps = Systems.slots[i];
        if (ps == nullptr) continue;
        // Elements belong to the room that is ending. Every remaining system leaves with id -1,
        // ready for ParticleSystem_RoomStart.
        RemoveElement(ps);
        if (ps->destroyAtRoomEnd) ParticleSystem_Destroy(i);
    }
}

void ParticleSystem_RoomStart()
{
    for (int32_t i = 0; i < Systems.count; ++i) {
        CParticleSystem* ps = Systems.slots[i];
        // Systems that already have an element are left where they are.
        if (ps == nullptr || ps->elementId != -1) continue;
        CLayerParticleElement* element = NewElement(i);
        CLayer* layer = ps->layerId != -1 ? Layer_FindById(Run_CurrentRoom, ps->layerId) : nullptr;
        if (layer != nullptr) ps->elementId = Layer_AddElement(Run_CurrentRoom, layer, element, true);
        // Reached with no layer id, with an id this room lacks, and when the layer did not take
        // the element.
        if (ps->elementId == -1) PlaceAtDepth(ps, element);
    }
}

// =========================================================== particles

void ParticleSystem_ClearParticles(int32_t system)
{
    // Frees the array too, so the next particle allocates again; emitters, position and depth
    // stay.
    if (CParticleSystem* ps = Systems.Get(system)) FreeParticles(ps);
}

int32_t ParticleSystem_CountParticles(int32_t system)
{
    const CParticleSystem* ps = Systems.Get(system);
    return ps != nullptr ? ps->particleCount : 0;
}

// Records past the live count are only left-overs: each new particle
// starts from a zero-filled record in slot count.
void ParticleSystem_CreateParticles(int32_t system, int32_t type, int32_t number, float x, float y)
{
    CParticleSystem* ps = Systems.Get(system);
    if (!CanCreate(ps, type)) return;
    const CParticleType* t = ParticleType_Get(type);
    for (int32_t n = 0; n < number; ++n) {
        // Asks for 100 more at a time; beyond 200 slots the growth by half is larger and wins.
        if (ps->particleCount >= ps->particleCapacity) GrowParticles(ps, ps->particleCapacity + 100);
        // Taken after the growth, which may have moved the array.
        CParticle* p = &ps->particles[ps->particleCount++];
        std::memset(p, 0, sizeof *p);
        Particle_InitFromType(t, type, p, x, y);
    }
}

void ParticleSystem_CreateParticlesColour(int32_t system, int32_t type, uint32_t colour, int32_t number, float x,
                                          float y)
{
    CParticleSystem* ps = Systems.Get(system);
    // New particles are appended, so those from this index to the new count are the ones to
    // colour.
    const int32_t first = ps != nullptr ? ps->particleCount : 0;
    ParticleSystem_CreateParticles(system, type, number, x, y);
    // Tested only after the creation call, which writes the console line for a missing system.
    if (ps == nullptr) return;
    // Lasts for life unless the type fades between two or three colours: then
    // Particle_UpdateColour replaces it from age 1.
    for (int32_t i = first; i < ps->particleCount; ++i) ps->particles[i].colour = colour;
}

// ============================================================ emitters

int32_t ParticleEmitter_Create(int32_t system)
{
    CParticleSystem* ps = Systems.Get(system);
    if (ps == nullptr) return -1;
    int32_t index = 0;
    while (index < ps->emitterCount && ps->emitters[index].inUse) ++index;
    // No free slot was found, so the array grows by one; otherwise the lowest free index is used
    // again.
    if (index == ps->emitterCount) {
        MemoryManager_ReallocPtr(reinterpret_cast<void**>(&ps->emitters),
                                 uint64_t(index + 1) * sizeof(CParticleEmitter), __FILE__, __LINE__);
        ++ps->emitterCount;
    }
    // Wipes what an earlier emitter, or freshly grown memory, left in the record.
    ps->emitters[index] = CParticleEmitter{};
    ps->emitters[index].inUse = true;
    return index;
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter)
{
    // The slot stays in the array, so the other emitters keep their indices.
    if (CParticleEmitter* e = EmitterInUse(Systems.Get(system), emitter)) e->inUse = false;
}

void ParticleEmitter_DestroyAll(int32_t system)
{
    // Drops the array itself, so new emitters count from 0 again.
    if (CParticleSystem* ps = Systems.Get(system)) FreeEmitters(ps);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter)
{
    return EmitterInUse(Systems.Get(system), emitter) != nullptr;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter)
{
    if (CParticleEmitter* e = EmitterInUse(Systems.Get(system), emitter)) {
        *e = CParticleEmitter{};
        // The reset above wiped the flag, and without it the emitter would count as destroyed.
        e->inUse = true;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, int32_t shape, int32_t distribution, float xmin,
                               float xmax, float ymin, float ymax)
{
    CParticleEmitter* e = EmitterInUse(Systems.Get(system), emitter);
    if (e == nullptr) return;
    e->shape = shape;
    e->distribution = distribution;
    e->xmin = xmin;
    e->xmax = xmax;
    e->ymin = ymin;
    e->ymax = ymax;
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t streamType, int32_t number)
{
    CParticleSystem* ps = Systems.Get(system);
    if (ps == nullptr) {
        DebugConsole->Output("%s", "part_emitter_stream :: particle system does not exist!");
        return;
    }
    if (emitter < 0 || emitter >= ps->emitterCount) {
        DebugConsole->Output("%s", "part_emitter_stream :: specified emitter does not exist");
        return;
    }
    // Only stores the stream; no particle is made here.
    ps->emitters[emitter].streamType = streamType;
    ps->emitters[emitter].streamNumber = number;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number)
{
    CParticleSystem* ps = Systems.Get(system);
    CParticleEmitter* e = EmitterInUse(ps, emitter);
    if (e == nullptr) return;
    // A negative number makes one particle at most: any draw other than 0 ends the call without
    // one.
    if (number < 0) {
        if (Random_NextIntBelow(number) != 0) return;
        number = 1;
    }
    const int64_t needed = int64_t(ps->particleCount) + number;
    // Makes room for the whole burst in one go, so the loop does not grow the array step by step.
    if (number > 0 && ps->particleCapacity <= needed) GrowParticles(ps, int32_t(needed));
    for (int32_t n = 0; n < number; ++n) {
        float u;
        float v;
        EmitterPoint(e, &u, &v);
        // One particle per call, since each has its own point: u = 0.25 between 100 and 300 gives
        // 150.
        ParticleSystem_CreateParticles(system, type, 1, e->xmin + (e->xmax - e->xmin) * u,
                                       e->ymin + (e->ymax - e->ymin) * v);
    }
}
