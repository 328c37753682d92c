// Particle systems, their emitters and their particles.
//
// Systems live in one global table of pointers with the same slot rules as
// the types: first null slot, else grow by one; a destroyed slot stays null.
// Every operation on an index that names no system does nothing unless its
// comment says otherwise. Emitters are addressed by (system, emitter); an
// emitter index names one while it is below the system's emitter count and
// the emitter is in use.
#pragma once

#include <cstdint>

struct CParticleType;

// Emitter distributions (ps_distr_*) and region shapes (ps_shape_*).
enum : int32_t {
    PS_DISTR_LINEAR,
    PS_DISTR_GAUSSIAN,
    PS_DISTR_INVGAUSSIAN,
};
enum : int32_t {
    PS_SHAPE_RECTANGLE,
    PS_SHAPE_ELLIPSE,
    PS_SHAPE_DIAMOND,
    PS_SHAPE_LINE,
};

struct CParticle {
    bool alive;
    int32_t type;
    int32_t age;      // steps lived
    int32_t lifetime; // steps to live
    float x, y;
    float xprevious, yprevious;
    float speed, direction;
    float angle;
    uint32_t colour; // 24-bit
    float alpha;
    float size;
    int32_t frameStart; // random start frame
    int32_t seed;       // 0-99999, phase of the wiggles
};

struct CParticleEmitter {
    bool inUse;
    // Particles each step; negative n: one particle with chance 1 in -n.
    int32_t streamNumber;
    float xmin, xmax, ymin, ymax;
    int32_t distribution; // PS_DISTR_*
    int32_t shape;        // PS_SHAPE_*
    int32_t streamType;
};

// Invariants (ParticleSystem_Validate): 0 <= particleCount <=
// particleCapacity; the live particles are the first particleCount records,
// oldest first; emitterCount equals the emitters' capacity.
struct CParticleSystem {
    int32_t particleCapacity;
    CParticle* particles;
    int32_t particleCount;
    int32_t emitterCount;
    CParticleEmitter* emitters;
    bool oldToNew; // draw oldest first
    float depth;
    float x, y; // drawing offset of every particle
    bool automaticUpdate;
    bool automaticDraw;
    int32_t elementId;     // layer element in the current room, -1 none
    int32_t layerId;       // layer put on, -1: placed by depth
    bool destroyAtRoomEnd; // layer-based rooms only
};

// ------------------------------------------------------------ systems ---

// A new system; with the newer format it is put on the layer with that id
// (-1: at depth 0) of the current room; -1 when the layer cannot be found.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
// Frees particles and emitters and restores the defaults; with the newer
// format the system also leaves its layer and becomes persistent.
void ParticleSystem_Clear(int32_t system);
void ParticleSystem_Destroy(int32_t system);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t system);
// The system's record; null when the index names none.
CParticleSystem* ParticleSystem_Get(int32_t system);
// Slots in the table, null ones included.
int32_t ParticleSystem_Count();
// Checks the invariants above; true for an index that names no system.
bool ParticleSystem_Validate(int32_t system);

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t system, bool on);
// Stores the depth; with the newer format the system moves to a dynamic
// layer of that depth in the current room.
void ParticleSystem_SetDepth(int32_t system, float depth);
// Newer format only: the system moves to the layer with that id of the
// target room of layer functions when that is the current room.
void ParticleSystem_SetLayer(int32_t system, int32_t layerId);
// The layer id, -1 for a bad index.
int32_t ParticleSystem_GetLayer(int32_t system);

// Frees every particle; capacity and count 0.
void ParticleSystem_ClearParticles(int32_t system);
// Live particles; 0 for a bad index.
int32_t ParticleSystem_CountParticles(int32_t system);
// Appends number particles of the type at (x, y); a bad system or type is
// named on the debug console and creates nothing.
void ParticleSystem_CreateParticles(int32_t system, int32_t type, int32_t number, float x, float y);
// The same, each new particle then taking the given colour.
void ParticleSystem_CreateParticlesColour(int32_t system, int32_t type, uint32_t colour, int32_t number, float x,
                                          float y);

// ----------------------------------------------------------- emitters ---

// First emitter slot not in use (appending one when all are); -1 for a bad
// system.
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
// Zeroes stream, region, distribution, shape and stream type.
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, int32_t shape, int32_t distribution, float xmin,
                               float xmax, float ymin, float ymax);
// Checks only that the emitter index is below the emitter count, not that
// the emitter is in use; bad indices are named on the debug console.
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t streamType, int32_t number);
// Emits number particles of the type over the emitter's region; negative
// n: one particle with chance 1 in -n.
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);

// ---------------------------------------------------- particle helpers ---

// A float in [min, max) by the distribution (PS_DISTR_*; other values are
// linear); min with no random draw when max - min is not above 0.
float Particle_RandomInRange(float min, float max, int32_t distribution);
// Fills a zero-filled particle from its type at (x, y).
void Particle_InitFromType(const CParticleType* type, int32_t typeIndex, CParticle* particle, float x, float y);
// The birth colour (age or lifetime below 1) or the fade over the life.
void Particle_UpdateColour(const CParticleType* type, CParticle* particle);
