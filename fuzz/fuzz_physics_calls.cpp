// The physics module's calls driven by the input over a small room: fixture
// definitions of every shape with arbitrary floats, bindings to a few
// instances, body, fixture and joint operations and world steps, and the
// physics built-ins themselves (joints and particles among them, all but
// the drawing ones), read as a program of one-byte operations with their
// arguments (floats as raw bits, so not-a-number, infinities and extremes
// all come up). Whatever the
// values, nothing may stop the process (the library's own checks abort),
// no sanitizer may report, and after every step each body must still lie
// at finite coordinates with no contact left on the stack.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <box2d/box2d.h>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Event.h"
#include "Function/Function_Physics.h"
#include "FuzzSupport.h"
#include "Object/Object_Class.h"
#include "Object/Object_Lists.h"
#include "Object/Object_Main.h"
#include "Physics/PhysicsAssert.h"
#include "Physics/PhysicsWorld.h"
#include "Platform/Console.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"

namespace {

// Instances take object i % 3, so the six make two of each object: 0 and 3, 1 and 4, 2 and 5.
// Object 0 therefore has a second instance to collide with.
constexpr int32_t kObjects = 3;
constexpr int32_t kInstances = 6;
constexpr int32_t kDefinitions = 4;
// Frames past this count are skipped, which bounds the time one input can spend in world steps.
constexpr int32_t kMaxFrames = 16;
constexpr int32_t kMaxChainPoints = 40;

// Reads the input front to back and never fails: past the end each byte is 0. An operation cut
// short therefore still runs, with zeros for its remaining arguments, and only the loop in Run
// asks whether bytes are left.
class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_at < m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // Least significant byte first, so 00 00 80 3F gives 1.0. The bits are copied rather than
    // converted, which keeps not-a-number and infinities reachable.
    float Float()
    {
        uint32_t bits = 0;
        for (int32_t i = 0; i < 4; ++i) bits |= uint32_t(Byte()) << (8 * i);
        float value;
        memcpy(&value, &bits, sizeof value);
        return value;
    }
    bool Flag() { return (Byte() & 1) != 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// What one input works on. Instances are deleted by Run or EndScene, and the world is replaced by
// CopyWorld, so pointers to either must not be kept from one operation to the next.
struct SScene {
    CRoom* room = nullptr;
    // A slot emptied by Run stays null for the rest of the input, so users of AnInstance must
    // expect null.
    CInstance* instances[kInstances] = {};
    // Ids, not pointers: a called built-in may delete a definition.
    int32_t definitions[kDefinitions] = {};
    // Ids are only ever added: one whose joint was destroyed, directly or with its world, stays
    // here and can be picked again.
    std::vector<int32_t> joints;
    int32_t frames = 0;
};

CPhysicsWorld* World(SScene& s) { return s.room->physicsWorld; }

CInstance* AnInstance(SScene& s, CInput& in) { return s.instances[in.Byte() % kInstances]; }
// Null for an emptied slot as well as for an instance that has no body.
CPhysicsObject* AnObject(SScene& s, CInput& in)
{
    CInstance* instance = AnInstance(s, in);
    return instance != nullptr ? instance->physicsBody : nullptr;
}
PhysicsJointRecord* AJoint(SScene& s, CInput& in)
{
    // Also keeps the modulo below from dividing by zero. No byte is consumed in this case, so how
    // the following bytes are read depends on whether a joint was ever made.
    if (s.joints.empty()) return nullptr;
    return Physics_FindJoint(s.joints[in.Byte() % s.joints.size()]);
}

// ------------------------------------------------------------ operations ---

void MakeDefinition(SScene& s, CInput& in)
{
    const int32_t slot = in.Byte() % kDefinitions;
    // Zero marks a slot not filled yet. The id of a filled slot may already be gone, since a
    // built-in can delete the definition behind it.
    if (s.definitions[slot] != 0) Physics_DeleteFixture(s.definitions[slot]);
    auto* fixture = new CPhysicsFixture();
    s.definitions[slot] = fixture->id;
    switch (in.Byte() % 5) {
    case 0: fixture->SetCircleShape(in.Float()); break;
    case 1: fixture->SetBoxShape(in.Float(), in.Float()); break;
    case 2: fixture->SetEdgeShape(in.Float(), in.Float(), in.Float(), in.Float()); break;
    case 3: fixture->SetPolygonShape(); break;
    default: fixture->SetChainShape(in.Flag()); break;
    }
    // Between 0 and 39 points, added whatever the shape, so circles and boxes are offered points
    // too and polygons and chains can have too few or too many.
    for (int32_t n = in.Byte() % kMaxChainPoints; n > 0; --n) fixture->AddPoint(in.Float(), in.Float());
    fixture->density = in.Float();
    fixture->friction = in.Float();
    fixture->restitution = in.Float();
    fixture->linearDamping = in.Float();
    fixture->angularDamping = in.Float();
    fixture->sensor = in.Flag();
    fixture->kinematic = in.Flag();
    fixture->awake = in.Flag();
    // Maps the byte to -128 to 127: 0 gives -128, 128 gives 0 and 255 gives 127, so negative, zero
    // and positive groups all come up.
    fixture->group = int16_t(in.Byte()) - 128;
}

// All arguments are read before the null tests, so a bind that does nothing consumes as many bytes
// as one that works. An instance may be bound again while it already has a body.
void Bind(SScene& s, CInput& in)
{
    CPhysicsFixture* fixture = Physics_FindFixture(s.definitions[in.Byte() % kDefinitions]);
    CInstance* instance = AnInstance(s, in);
    const float x = in.Float(), y = in.Float();
    if (fixture != nullptr && instance != nullptr) World(s)->BindFixture(fixture, instance, x, y);
}

void Material(SScene& s, CInput& in)
{
    CPhysicsObject* object = AnObject(s, in);
    // Nothing here checks that the body has a fixture of this id.
    const int32_t id = in.Byte() % 4;
    const float value = in.Float();
    if (object == nullptr) return;
    switch (in.Byte() % 4) {
    case 0: object->SetDensity(id, value); break;
    case 1: object->SetFriction(id, value); break;
    case 2: object->SetRestitution(id, value); break;
    default: object->RemoveFixture(id); break;
    }
}

void Motion(SScene& s, CInput& in)
{
    CPhysicsObject* object = AnObject(s, in);
    const uint8_t kind = in.Byte();
    // Four floats are read for every kind, even those that use one or none. Separate declarators
    // are evaluated in order, so a is always the first.
    const float a = in.Float(), b = in.Float(), c = in.Float(), d = in.Float();
    if (object == nullptr) return;
    switch (kind % 12) {
    case 0: object->SetPosition(a, b); break;
    case 1: object->SetRotation(a); break;
    case 2: object->SetLinearVelocity(a, b); break;
    case 3: object->SetAngularVelocity(a); break;
    case 4: object->ApplyForce(a, b, c, d); break;
    case 5: object->ApplyImpulse(a, b, c, d); break;
    case 6: object->ApplyLocalForce(a, b, c, d); break;
    case 7: object->ApplyLocalImpulse(a, b, c, d); break;
    case 8: object->ApplyTorque(a); break;
    case 9: object->ApplyAngularImpulse(a); break;
    case 10: object->SetMassProperties(a, b, c, d); break;
    // The body found above only gates this case; the two instances tested are picked afresh and
    // may be null or the same one.
    default: World(s)->TestOverlap(AnInstance(s, in), AnInstance(s, in), a, b, c); break;
    }
}

int32_t CreateJoint(SScene& s, CInput& in)
{
    // Braces evaluate left to right, so the bytes are read as a, b, then the flag. Either instance
    // may be null, and both may be the same.
    const SPhysicsJointPair pair{AnInstance(s, in), AnInstance(s, in), in.Flag()};
    const uint8_t kind = in.Byte();
    const bool limit = in.Flag(), motor = in.Flag();
    float f[10];
    // All ten are read whatever the kind; the pulley joint uses the most, f[0] to f[8].
    for (float& value : f) value = in.Float();
    CPhysicsWorld* world = World(s);
    switch (kind % 9) {
    case 0: return world->CreateDistanceJoint(pair, f[0], f[1], f[2], f[3]);
    case 1: return world->CreateRopeJoint(pair, f[0], f[1], f[2], f[3], f[4]);
    case 2: return world->CreateRevoluteJoint(pair, f[0], f[1], limit, f[2], f[3], motor, f[4], f[5]);
    case 3: return world->CreatePrismaticJoint(pair, f[0], f[1], f[2], f[3], limit, f[4], f[5], motor, f[6], f[7]);
    case 4: return world->CreatePulleyJoint(pair, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8]);
    case 5: return world->CreateWheelJoint(pair, f[0], f[1], f[2], f[3], motor, f[4], f[5], f[6], f[7]);
    case 6: return world->CreateWeldJoint(pair, f[0], f[1], f[2], f[3], f[4]);
    case 7: return world->CreateFrictionJoint(pair, f[0], f[1], f[2], f[3]);
    // Either joint may be null, or both the same one, and neither need involve the pair's
    // instances.
    default: return world->CreateGearJoint(pair.a, pair.b, AJoint(s, in), AJoint(s, in), f[0]);
    }
}

void JointValue(SScene& s, CInput& in)
{
    PhysicsJointRecord* record = AJoint(s, in);
    // Runs from -2 to 253, so ids below zero are tried as well.
    const int32_t id = int32_t(in.Byte()) - 2;
    const float value = in.Float();
    const uint8_t what = in.Byte();
    if (record == nullptr) return;
    if (what % 3 == 0) record->SetValue(id, value);
    // Bit 2 is free to act as the switch: 1 and 10 turn the motor off, 4 and 7 turn it on.
    if (what % 3 == 1) record->EnableMotor((what & 4) != 0);
    if (what % 3 == 2) World(s)->DestroyJoint(record->id);
}

// The physics built-ins that draw nothing, by table index.
std::vector<int32_t>& Builtins()
{
    static std::vector<int32_t> indices;
    return indices;
}

// A built-in with its registered number of arguments: small integers (so
// indices, ids and flags hit real entries) or raw floats, on an instance.
void CallBuiltin(SScene& s, CInput& in)
{
    if (Builtins().empty()) return;
    SBuiltinFunction& entry = Code_Function_Table.entries[Builtins()[in.Byte() % Builtins().size()]];
    std::vector<ScriptValue> args;
    // An entry whose count is zero or negative is called with no arguments.
    for (int32_t i = 0; i < entry.argumentCount; ++i) {
        const uint8_t kind = in.Byte();
        // Three quarters of the kinds give an integer from -4 to 11: 20 % 16 - 4 is 0, for
        // example. Kinds from 192 up take four more bytes as a raw float.
        args.push_back(ScriptValue::FromReal(kind < 192 ? double(int32_t(kind % 16) - 4) : double(in.Float())));
    }
    CInstance* self = AnInstance(s, in);
    ScriptValue result;
    // The call is bracketed as a script call would need: the current entry is set for the built-in
    // and put back after it, and scratch memory taken since the mark is released, so neither
    // carries over into the next operation.
    SBuiltinFunction* previous = Code_Function_Current;
    const int32_t mark = Code_Args_ScratchMark();
    Code_Function_Current = &entry;
    entry.function(&result, self, self, int32_t(args.size()), args.data());
    Code_Function_Current = previous;
    Code_Args_ReleaseScratch(mark);
    if (!World(s)->particles.Validate()) Fuzz_Fail("the particle arrays lost their shape");
}

// A frame, then what must hold after it.
void Step(SScene& s, CInput& in)
{
    const int32_t speed = 1 + in.Byte() % 120;
    // The speed byte is already consumed here, so a skipped frame leaves the rest of the program
    // reading the same bytes.
    if (++s.frames > kMaxFrames) return;
    PhysicsWorldUpdate(World(s), speed, false);
    for (const b2Body* body = World(s)->world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (!std::isfinite(body->GetPosition().x) || !std::isfinite(body->GetPosition().y) ||
            !std::isfinite(body->GetAngle()))
            Fuzz_Fail("a body left the finite plane");
    if (World(s)->contacts.Count() != 0 || World(s)->currentContact != nullptr) Fuzz_Fail("contacts left over");
}

// The world replaced by a copy of itself (room instantiation), taking every
// body and joint record with the old one.
void CopyWorld(SScene& s)
{
    // The copy must be made while the old world still exists. Deleting the old one has to clear
    // the body pointer of each instance, which the loop below checks; the joint ids in the scene
    // stay and now name destroyed joints.
    auto* copy = new CPhysicsWorld(*World(s));
    delete s.room->physicsWorld;
    s.room->physicsWorld = copy;
    for (CInstance* instance : s.instances)
        if (instance != nullptr && instance->physicsBody != nullptr) Fuzz_Fail("a body outlived its world");
}

void Run(SScene& s, CInput& in)
{
    // Each pass consumes at least the operation byte, so the loop ends with the input.
    while (in.More()) {
        switch (in.Byte() % 13) {
        case 0: MakeDefinition(s, in); break;
        case 1: Bind(s, in); break;
        case 2: Material(s, in); break;
        case 3: Motion(s, in); break;
        case 4: {
            const int32_t id = CreateJoint(s, in);
            // Only positive ids count as a joint made.
            if (id > 0) s.joints.push_back(id);
            break;
        }
        case 5: JointValue(s, in); break;
        case 6: Step(s, in); break;
        case 7: World(s)->SetGravity(in.Float(), in.Float()); break;
        case 8: World(s)->paused = in.Flag(); break;
        case 9: {
            // A reference, so the slot itself is cleared and later operations see null instead of
            // a deleted instance. The instance may still have a body and joints when it goes.
            CInstance*& instance = s.instances[in.Byte() % kInstances];
            delete instance;
            instance = nullptr;
            break;
        }
        case 10: CopyWorld(s); break;
        case 11: CallBuiltin(s, in); break;
        default: {
            float x, y;
            // The point index is any byte, 0 to 255, and the coordinates are not looked at
            // afterwards.
            World(s)->GetCollisionPoint(AnInstance(s, in), in.Byte(), &x, &y);
            break;
        }
        }
        // An operation may raise a runtime error; clearing the flag lets the next one run as if
        // none had happened.
        Error_Quitting = false;
    }
}

// ----------------------------------------------------------------- scene ---

// Three objects: 0 collides with itself and 1, 2 with 0.
void MakeObjects()
{
    Object_Init();
    for (int32_t i = 0; i < kObjects; ++i) Object_Get(Object_Add())->usesPhysics = true;
    Object_Get(0)->MakeEvent(EVENT_COLLISION, 0);
    Object_Get(0)->MakeEvent(EVENT_COLLISION, 1);
    Object_Get(2)->MakeEvent(EVENT_COLLISION, 0);
    // Built last, once every collision event is in place.
    Object_BuildEventLists();
}

void MakeScene(SScene& s, CInput& in)
{
    MakeObjects();
    s.room = new CRoom();
    const int32_t updateSpeed = 1 + in.Byte() % 120;
    const float scale = in.Float();
    // An arbitrary float is often no usable scale, so a refused one becomes 0.1 and the input
    // still gets a world to work on.
    s.room->physicsWorld = new CPhysicsWorld(updateSpeed, CPhysicsWorld::SettingsValid(updateSpeed, scale) ? scale : 0.1f);
    Run_CurrentRoom = s.room;
    for (int32_t i = 0; i < kInstances; ++i)
        s.instances[i] = new CInstance(100000 + i, i % kObjects, true, in.Float(), in.Float());
}

// Instances go while their world still exists, and the current room is cleared before the room is
// deleted so that it never points at freed memory. The resets that follow keep definitions and
// objects from reaching the next input.
void EndScene(SScene& s)
{
    for (CInstance*& instance : s.instances) {
        delete instance;
        instance = nullptr;
    }
    Run_CurrentRoom = nullptr;
    delete s.room;
    Physics_Reset();
    Object_FreeEventLists();
    Object_FreeAll();
    Error_Quitting = false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz_InitProcess();
    // Failed checks are reported as runtime errors: to the quiet console,
    // never to a dialog.
    Console_Headless = true;
    // Taken before registration, so the entries from here to the new count are exactly those
    // InitPhysicsFunctions added.
    const int32_t first = Code_Function_Table.count;
    InitPhysicsFunctions();
    for (int32_t i = first; i < Code_Function_Table.count; ++i)
        if (std::strstr(Code_Function_Table.entries[i].name, "draw") == nullptr) Builtins().push_back(i);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CInput in(data, size);
    SScene scene;
    // Takes the first 53 bytes: one for the speed, four for the scale and eight for each of six
    // positions. A shorter input gets a scene but runs no operation.
    MakeScene(scene, in);
    Physics_EnableAssertReports();
    Run(scene, in);
    EndScene(scene);
    return 0;
}
