// Cameras: the built matrices against numpy, the is-2D rule, the visible
// area, the projection sent to the device, following and the scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Code/Code_Main.h"
#include "Code/Event.h"
#include "Code/Script_Main.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Matrix_Invert.h"
#include "Platform/MemoryManager.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Main.h"
#include "Run/Run_Room.h"
#include "support/GLContext.h"
#include "support/Oracle.h"

namespace {

// Nine significant digits are enough to give back the same 32-bit float, so equal texts mean equal
// values. Each number has a leading space, which lets several calls be joined on one line.
std::string Floats(const float* m, int32_t n)
{
    std::string text;
    char number[32];
    for (int32_t i = 0; i < n; ++i) {
        snprintf(number, sizeof number, " %.9g", double(m[i]));
        text += number;
    }
    return text;
}

// Recomputes every matrix of each line in float32 and prints "ok", or the
// first line and matrix that differ.
constexpr const char* kMatrixOracle = R"(
import sys, numpy as np
f32 = np.float32
def unit(v): return v / np.sqrt(np.sum(v * v, dtype=f32))
def look_at(eye, at, up):
    z = unit(at - eye); x = unit(np.cross(unit(up), z)); y = unit(np.cross(z, x))
    m = np.zeros((4, 4), f32)
    for c, a in enumerate((x, y, z)):
        m[0:3, c] = a; m[3, c] = -np.dot(a, eye)
    m[3, 3] = 1; return m
def ortho(w, h, n, fa):
    m = np.zeros((4, 4), f32); m[0, 0] = f32(2) / w; m[1, 1] = f32(2) / h
    m[2, 2] = f32(1) / (fa - n); m[3, 2] = n / (n - fa); m[3, 3] = 1; return m
def perspective(w, h, n, fa):
    m = np.zeros((4, 4), f32); m[0, 0] = 2 * n / w; m[1, 1] = 2 * n / h
    m[2, 2] = fa / (fa - n); m[2, 3] = 1; m[3, 2] = -n * fa / (fa - n); return m
def close(a, b):
    return np.allclose(a, b, rtol=2e-3, atol=2e-4 * max(1.0, float(np.max(np.abs(b)))))
for n, line in enumerate(open(sys.argv[1]).read().split('\n')):
    if not line: continue
    v = [f32(t) for t in line.split()]
    kind, x, y, w, h, ang = v[:6]
    got = [np.array(v[6 + 16 * i: 22 + 16 * i], f32).reshape(4, 4) for i in range(6)]
    cx, cy = x + w * f32(0.5), y + h * f32(0.5)
    a = ang * f32(-0.017453292)
    up = np.array([np.sin(a), np.cos(a), 0], f32)
    if kind == 2:
        view = look_at(np.array([cx, cy, -16000], f32), np.array([cx, cy, 0], f32), up)
        proj = ortho(w, h, f32(1), f32(32000))
    else:
        view = look_at(np.array([cx, cy, -w], f32), np.array([cx, cy, 0], f32), up)
        proj = perspective(f32(1), -(h / w), f32(1), f32(32000))
    vp = view @ proj
    want = [proj, view, vp, np.linalg.inv(proj), np.linalg.inv(view), np.linalg.inv(vp)]
    for i in range(6):
        if not close(got[i], want[i]):
            print('line', n, 'matrix', i, got[i].tolist(), want[i].tolist()); sys.exit(0)
print('ok')
)";

}  // namespace

// ================================================================ building

TEST(Camera, BuiltMatricesAgreeWithNumpy)
{
    // A fixed seed, so a failing line can be reproduced.
    std::mt19937 random(25);
    std::uniform_real_distribution<float> position(-2000.0f, 2000.0f), size(16.0f, 1600.0f),
        turn(-360.0f, 360.0f);
    std::string input;
    for (int32_t i = 0; i < 60; ++i) {
        CCamera camera;
        camera.SetViewX(position(random));
        camera.SetViewY(position(random));
        camera.SetViewWidth(size(random));
        camera.SetViewHeight(size(random));
        // Every fifth camera is unturned. As even i is flat and odd i is 3D, both kinds get some:
        // 0 and 10 are flat, 5 and 15 are 3D.
        camera.SetAngle(i % 5 == 0 ? 0.0f : turn(random));
        const bool flat = i % 2 == 0;
        // The oracle works out the same centre from x, y, width and height, so the camera must be
        // built at this point for the matrices to match.
        const float cx = camera.GetViewX() + camera.GetViewWidth() * 0.5f;
        const float cy = camera.GetViewY() + camera.GetViewHeight() * 0.5f;
        if (flat)
            camera.Build2DView(cx, cy);
        else
            camera.Build3DView(cx, cy);
        EXPECT_EQ(camera.Is2D(), flat);
        // The six numbers the oracle reads first: the kind (2 flat, 3 perspective), then x, y,
        // width, height and angle.
        const float head[6] = {flat ? 2.0f : 3.0f, camera.GetViewX(), camera.GetViewY(), camera.GetViewWidth(),
                               camera.GetViewHeight(), camera.GetAngle()};
        input += Floats(head, 6);
        float m[16];
        // The order must be that of the oracle's "want" list: projection, view, their product,
        // then the three inverses. With the head this makes 6 + 6 * 16 = 102 numbers a line.
        for (auto get : {&CCamera::GetProjMat, &CCamera::GetViewMat, &CCamera::GetViewProjMat,
                         &CCamera::GetInvProjMat, &CCamera::GetInvViewMat, &CCamera::GetInvViewProjMat}) {
            (camera.*get)(m);
            input += Floats(m, 16);
        }
        input += "\n";
    }
    std::string answer;
    ASSERT_TRUE(Oracle_RunPython(kMatrixOracle, input, &answer)) << answer;
    // The script also exits normally after a mismatch, so a successful run isn't enough and its
    // text has to be checked. Its tolerance grows with the largest element of the wanted matrix,
    // because inverses and translations can be large.
    EXPECT_EQ(answer, "ok\n");
}

TEST(Camera, NewCameraAndSingularMatrices)
{
    CCamera camera;
    float m[16], identity[16];
    Matrix_BuildIdentity(identity);
    camera.GetViewMat(m);
    EXPECT_EQ(Floats(m, 16), Floats(identity, 16));
    // The product isn't worked out for a new camera: it stays all zero until matrices are built or
    // set, although the view is already the identity.
    camera.GetViewProjMat(m);
    EXPECT_EQ(Floats(m, 16), Floats(std::vector<float>(16, 0.0f).data(), 16));
    EXPECT_EQ(camera.GetID(), -1);
    EXPECT_EQ(camera.GetTarget(), -1);
    EXPECT_EQ(camera.GetUpdateScript(), -1);
    EXPECT_TRUE(camera.Is2D());
    EXPECT_FALSE(camera.NeedsRebuild());

    // A singular projection leaves the uninverted copy in the inverse slot.
    float flat[16];
    Matrix_BuildIdentity(flat);
    // Zeroing the z scale makes the determinant 0, so no inverse exists.
    flat[10] = 0.0f;
    camera.SetProjMat(flat);
    camera.GetInvProjMat(m);
    EXPECT_EQ(Floats(m, 16), Floats(flat, 16));
    EXPECT_FALSE(Matrix_Invert(flat));
}

// Which elements keep a camera 2D: projection 1, 2, 4, 6, 8, 9, 11 and
// view 2, 6 must be zero; rotation about the view axis is allowed.
TEST(Camera, Is2DTable)
{
    struct SCase {
        bool inView;
        int32_t element;
        bool is2D;
    };
    // Each row changes one element of an identity matrix, so the answer depends on that element
    // alone. A scale (projection 0, 5, 10) or a translation (projection 12, 14, view 12) keeps the
    // camera 2D.
    const SCase cases[] = {
        {false, 0, true},  {false, 1, false}, {false, 2, false}, {false, 3, true},  {false, 4, false},
        {false, 5, true},  {false, 6, false}, {false, 7, true},  {false, 8, false}, {false, 9, false},
        {false, 10, true}, {false, 11, false}, {false, 12, true}, {false, 14, true}, {true, 1, true},
        {true, 2, false},  {true, 4, true},   {true, 6, false},  {true, 8, true},   {true, 9, true},
        {true, 12, true},
    };
    for (const SCase& c : cases) {
        // A new camera for each row, so the matrix that isn't set keeps its default and can't
        // affect the answer.
        CCamera camera;
        float m[16];
        Matrix_BuildIdentity(m);
        m[c.element] += 0.5f;
        if (c.inView)
            camera.SetViewMat(m);
        else
            camera.SetProjMat(m);
        EXPECT_EQ(camera.Is2D(), c.is2D) << (c.inView ? "view " : "projection ") << c.element;
    }
    CCamera turned;
    turned.SetViewWidth(320.0f);
    turned.SetViewHeight(240.0f);
    // The up vector is (sin, cos) of the negated angle, so 90 degrees gives (-1, 0, 0). That
    // column is elements 1, 5 and 9 of the view.
    turned.SetAngle(90.0f);
    turned.Build2DView(160.0f, 120.0f);
    float view[16];
    turned.GetViewMat(view);
    // The up vector is the view's second column.
    EXPECT_NEAR(view[1], -1.0f, 1e-6f);
    EXPECT_NEAR(view[5], 0.0f, 1e-6f);
    EXPECT_NEAR(view[9], 0.0f, 1e-6f);
    EXPECT_TRUE(turned.Is2D());
}

// ======================================================== applying matrices

// The area's angle is read off the inverse view-projection, where the
// room's downward y turns it the other way from the camera's: 90 reads 270.
TEST(Camera, VisibleAreaByAngleAndProjection)
{
    // The room's size is the area expected for a perspective camera; with no room the fallback is
    // 0, 0, 1, 1.
    CRoom room;
    room.width = 640;
    room.height = 480;
    struct SCase {
        float angle;
        bool perspective;
        bool withRoom;
        float area[5];
    };
    const SCase cases[] = {
        {0.0f, false, true, {100.0f, 50.0f, 320.0f, 240.0f, 0.0f}},
        {90.0f, false, true, {100.0f, 50.0f, 320.0f, 240.0f, 270.0f}},
        {-30.0f, false, true, {100.0f, 50.0f, 320.0f, 240.0f, 30.0f}},
        {15.0f, true, true, {0.0f, 0.0f, 640.0f, 480.0f, 0.0f}},
        {0.0f, true, false, {0.0f, 0.0f, 1.0f, 1.0f, 0.0f}},
    };
    for (const SCase& c : cases) {
        Run_CurrentRoom = c.withRoom ? &room : nullptr;
        CCamera camera;
        camera.SetViewX(100.0f);
        camera.SetViewY(50.0f);
        camera.SetViewWidth(320.0f);
        camera.SetViewHeight(240.0f);
        camera.SetAngle(c.angle);
        if (c.perspective) camera.Build3DView(0.0f, 0.0f);
        // The flat cases aren't built by hand, so the mark is what makes ApplyMatrices build them
        // from the fields set above. Applying then clears it.
        camera.MarkForRebuild();
        camera.ApplyMatrices();
        EXPECT_FALSE(camera.NeedsRebuild());
        float area[5];
        // Takes no camera: it reports the area left by the last ApplyMatrices, as x, y, width,
        // height and angle.
        Camera_GetViewArea(area);
        // The area comes back through an inverted matrix, so rounding is allowed for.
        for (int32_t i = 0; i < 5; ++i) EXPECT_NEAR(area[i], c.area[i], 2e-3f) << c.angle << " value " << i;
    }
    Run_CurrentRoom = nullptr;

    // Never built: the inverse view-projection is zero, and so is the area,
    // its angle included.
    CCamera unbuilt;
    // Neither built nor marked, so applying builds nothing. The area must still be written, or the
    // values of the last case above would remain.
    unbuilt.ApplyMatrices();
    float area[5];
    Camera_GetViewArea(area);
    for (float value : area) EXPECT_EQ(value, 0.0f);
}

// On the window clip-space y is negated, as every room projection of the
// device is; a render target is stored bottom row first and takes the
// projection as it stands.
TEST(Camera, ProjectionSentFlipsOnTheWindowOnly)
{
    // Sending matrices to the device needs a live context, so this comes before any drawing call.
    CTestGLContext gl(32, 32);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    Test_StartDrawing();
    CCamera camera;
    camera.SetViewWidth(200.0f);
    camera.SetViewHeight(100.0f);
    camera.Build2DView(100.0f, 50.0f);
    float built[16], sent[16], view[16], sentView[16];
    camera.GetProjMat(built);
    camera.GetViewMat(view);
    // 1 is the window and -1 a render target. The camera is built once, so the sign can only come
    // from the orientation.
    for (int32_t orientation : {1, -1}) {
        Graphics_SetTargetOrientation(orientation);
        camera.ApplyMatrices();
        Graphics_GetMatrix(MATRIX_PROJECTION, sent);
        Graphics_GetMatrix(MATRIX_VIEW, sentView);
        for (int32_t i = 0; i < 16; ++i) {
            // Elements 1, 5, 9 and 13 form the column that yields clip-space y. Negating all four
            // flips the picture; the view matrix isn't touched.
            const float sign = orientation == 1 && i % 4 == 1 ? -1.0f : 1.0f;
            // Exact equality is right here, since a change of sign doesn't round.
            EXPECT_EQ(sent[i], sign * built[i]) << orientation << " element " << i;
            EXPECT_EQ(sentView[i], view[i]);
        }
    }
    // Puts back the window orientation, which the next check needs and which would otherwise stay
    // set for later tests.
    Graphics_SetTargetOrientation(1);
    CCamera fresh;
    fresh.ApplyMatrices();
    Graphics_GetMatrix(MATRIX_PROJECTION, sent);
    // A new camera's projection is the identity, so only element 5 changes sign.
    const float flipped[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(sent[i], flipped[i]) << i;
}

// ================================================================ following

class CameraFollow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The guard supplies an object index to create instances from and to use as a follow
        // target.
        m_object = CRoomTestGuard::AddObject(0);
        // Follow targets from 100000 up are instance ids.
        Room_SetLastInstanceId(kCameraTargetInstanceBase);
        m_room.width = 1000;
        m_room.height = 1000;
        Run_CurrentRoom = &m_room;
    }
    void TearDown() override
    {
        // Instances are freed while the room is still the current one.
        m_room.FreeActiveInstances();
        Run_CurrentRoom = nullptr;
    }

    // Declared before the room, so it is built first and destroyed after it.
    CRoomTestGuard m_guard;
    CRoom m_room;
    int32_t m_object = -1;
};

TEST_F(CameraFollow, ByTheEdgesCentringRoomAndSpeed)
{
    struct SCase {
        const char* name;
        int32_t roomWidth;
        float viewX, viewW, border, speed, instanceX;
        float expectX;
    };
    // The position is floored before use: 150.7 becomes 150, and a right edge at 100 moves the
    // view to 50. With border 20 the limit is 80, so 95 pushes it by 15. A border of half the
    // width centres: 500 - 50 = 450. In the room narrower than the view, the right-hand limit wins
    // over 0: 300 - 400 = -100. Speed -1 means no limit.
    const SCase cases[] = {
        {"right edge, border 0", 1000, 0.0f, 100.0f, 0.0f, -1.0f, 150.7f, 50.0f},
        {"left edge, border 0", 1000, 200.0f, 100.0f, 0.0f, -1.0f, 180.2f, 180.0f},
        {"inside stays", 1000, 100.0f, 100.0f, 10.0f, -1.0f, 150.0f, 100.0f},
        {"border keeps distance", 1000, 0.0f, 100.0f, 20.0f, -1.0f, 95.0f, 15.0f},
        {"centred, floor of position", 1000, 0.0f, 100.0f, 50.0f, -1.0f, 500.9f, 450.0f},
        {"kept at 0", 1000, 300.0f, 100.0f, 0.0f, -1.0f, -40.0f, 0.0f},
        {"kept inside the right", 1000, 0.0f, 100.0f, 0.0f, -1.0f, 5000.0f, 900.0f},
        {"400 wide in a 300 room", 300, 0.0f, 400.0f, 32.0f, -1.0f, 150.0f, -100.0f},
        {"speed limits a move", 1000, 0.0f, 100.0f, 0.0f, 5.0f, 300.0f, 5.0f},
        {"speed 0 holds still", 1000, 0.0f, 100.0f, 0.0f, 0.0f, 300.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        m_room.width = c.roomWidth;
        CInstance* instance = m_room.CreateInstance(m_object, c.instanceX, 50.0f);
        CCamera camera;
        camera.SetViewX(c.viewX);
        camera.SetViewWidth(c.viewW);
        camera.SetViewHeight(100.0f);
        camera.SetBorderX(c.border);
        camera.SetSpeedX(c.speed);
        camera.SetSpeedY(-1.0f);
        // Following by object index, so the camera has to find the instance itself.
        camera.SetTarget(m_object);
        float stale[16];
        Matrix_BuildIdentity(stale);
        // A view matrix that belongs to no case. If Update skipped the rebuild, the eye would be
        // read from this one, which matters most in the rows where the view doesn't move.
        stale[12] = 7.0f;
        camera.SetViewMat(stale);
        camera.Update();
        EXPECT_EQ(camera.GetViewX(), c.expectX) << c.name;
        // Rebuilt at the new centre whether it moved or not.
        float eye[3];
        camera.GetPosition(eye);
        // For the first row the view ends at 50 and is 100 wide, so the eye must be at 100.
        EXPECT_FLOAT_EQ(eye[0], c.expectX + c.viewW / 2) << c.name;
        m_room.FreeActiveInstances();
        // The next camera targets the same object, so an instance left in its list could be
        // followed instead of the new one, after having been freed.
        Object_ClearInstanceLists();
        (void)instance;
    }
}

TEST_F(CameraFollow, TargetsByObjectAndById)
{
    CInstance* gone = m_room.CreateInstance(m_object, 600.0f, 50.0f);
    // Marked but still present in the room, so the search has to pass over it.
    gone->marked = true;
    CInstance* live = m_room.CreateInstance(m_object, 300.0f, 50.0f);
    // Targets given by id are looked up in this map, so the test enters both instances itself.
    InstanceIdMap.Insert(gone->id, gone);
    InstanceIdMap.Insert(live->id, live);
    CCamera camera;
    camera.SetViewWidth(100.0f);
    camera.SetViewHeight(100.0f);
    camera.SetSpeedX(-1.0f);
    camera.SetTarget(m_object);
    camera.Update();
    // The right edge follows the live instance: 300 - 100 = 200. Following the marked one would
    // give 500.
    EXPECT_EQ(camera.GetViewX(), 200.0f);  // the marked one is passed over

    camera.SetTarget(gone->id);
    camera.Update();
    // A marked instance isn't followed by id either, so the view stays where it was.
    EXPECT_EQ(camera.GetViewX(), 200.0f);
    camera.SetTarget(live->id);
    // Moved first, because at 300 the view would already be in place and the lookup by id would
    // prove nothing.
    live->x = 400.0f;
    camera.Update();
    EXPECT_EQ(camera.GetViewX(), 300.0f);

    // No live instance: nothing moves and nothing is rebuilt.
    camera.SetTarget(CRoomTestGuard::AddObject(0));
    float before[16], after[16];
    camera.GetViewMat(before);
    camera.Update();
    camera.GetViewMat(after);
    EXPECT_EQ(camera.GetViewX(), 300.0f);
    EXPECT_EQ(Floats(before, 16), Floats(after, 16));
    // Taken out of the map before the instances are freed, while their ids can still be read and
    // so that no entry points at a freed one.
    InstanceIdMap.Delete(gone->id);
    InstanceIdMap.Delete(live->id);
    m_room.FreeActiveInstances();
}

// ================================================================== scripts

namespace {

// Global, because the script function has no parameter through which a log could be handed in.
std::vector<std::string> g_scriptRuns;

// Notes the event object's number, whether self is the placeholder, and whether other differs from
// self. A run for camera 2 logs "2 placeholder"; anything else in the text means the call was set
// up differently.
ScriptValue* RecordScript(CInstance* self, CInstance* other, ScriptValue* result, int32_t, ScriptValue**)
{
    g_scriptRuns.push_back(std::to_string(Event_CurrentObject) + (self == CameraScriptInstance ? " placeholder" : " ?") +
                           (other == self ? "" : " other differs"));
    return result;
}

// The cast goes through a plain function pointer type and turns off the compiler's check of the
// signature, so RecordScript must be kept in step with TCompiledCodeFunction by hand.
const SCompiledFunction kScriptUnit = {
    "lcl_Script_camera", reinterpret_cast<TCompiledCodeFunction>(reinterpret_cast<void (*)()>(RecordScript))};

}  // namespace

TEST(CameraScripts, RunWithTheCameraIdAsEventObject)
{
    CRoomTestGuard guard;
    CScript* script = new CScript("scr_camera", 0);
    script->compiled = &kScriptUnit;
    // The script table is filled by hand with a single entry, so script index 0 leads to
    // RecordScript.
    Script_Table.scripts = static_cast<CScript**>(MemoryManager_Alloc(sizeof(CScript*), __FILE__, __LINE__, true));
    Script_Table.names = static_cast<char**>(MemoryManager_Alloc(sizeof(char*), __FILE__, __LINE__, true));
    Script_Table.scripts[0] = script;
    Script_Table.count = 1;
    // The log outlives a single run of the test, so it is emptied first.
    g_scriptRuns.clear();

    CCamera* camera = CameraManager.CreateCamera();
    camera->SetBeginScript(0);
    camera->SetEndScript(0);
    camera->RunBeginScript();
    EXPECT_TRUE(g_scriptRuns.empty());  // no placeholder outside a room

    CameraManager.OnRoomStart();
    // An arbitrary value that must be back after the scripts, since each run puts the camera's id
    // in its place for a while.
    Event_CurrentObject = 7;
    // Created only to use up id 1, so the next camera has id 2 and its log entry can't be mistaken
    // for the first camera's.
    CameraManager.CreateCamera();
    CCamera* third = CameraManager.CreateCamera();
    third->SetEndScript(0);
    camera->RunBeginScript();
    third->RunEndScript();
    camera->SetUpdateScript(0);
    // With no target there is nothing to follow, yet Update must still run the update script.
    camera->SetTarget(-1);
    camera->Update();
    EXPECT_EQ(Event_CurrentObject, 7);
    // In call order: the begin script of camera 0, the end script of camera 2 and the update
    // script of camera 0.
    EXPECT_EQ(g_scriptRuns, (std::vector<std::string>{"0 placeholder", "2 placeholder", "0 placeholder"}));
    // Empties the global table so that later tests don't find this script in it.
    Script_Reset();
}
