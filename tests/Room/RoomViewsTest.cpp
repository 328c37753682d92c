// Views before drawing: the legacy follow, the drawn-view records and the
// port scale, the view projection's camera cache and the game area's size,
// on rooms built in memory.
#include "Room/Room_Views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Main.h"
#include "Run/Run_Room.h"
#include "Run/Run_Step.h"
#include "Support/RunSwitches.h"
#include "support/PaintedGame.h"
#include "support/RoomChunkWriter.h"

namespace {

// Checks how a room's views are settled before drawing: a view follows its target, view records
// and the port scale are rebuilt, the projection comes from a camera cache, and the game area gets
// its size. The fixture makes one 640 by 480 room the running room, so the functions under test
// work on it without a loaded game. Views, window, device and cameras are global state, hence the
// resets around each test. The last test boots a painted game instead, because room cameras are
// made on loading and cloned at room start.
class RoomViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_object = CRoomTestGuard::AddObject(0);
        // Instance ids start far above object indexes, so a view's follow value can name either
        // without a clash.
        Room_SetLastInstanceId(100000);
        CameraManager_ResetModule();
        Window_ResetState();
        Room_ResetViews();
        m_room.width = 640;
        m_room.height = 480;
        m_room.viewsEnabled = true;
        Run_CurrentRoom = &m_room;
    }
    void TearDown() override
    {
        m_room.FreeActiveInstances();
        // m_room is a member and dies with the fixture, so the global must not keep pointing at
        // it.
        Run_CurrentRoom = nullptr;
        Run_FrameCount = 0;
        RunSwitches_Reset();
        ApplicationSurface_Reset();
        CameraManager_ResetModule();
        Graphics_ResetDeviceState();
        Window_ResetState();
        Room_ResetViews();
    }

    // View 0 visible with the rectangle, following the object.
    CRoomView& FollowingView(float x, float w, int32_t hborder, int32_t hspeed)
    {
        CRoomView& view = m_room.views[0];
        view = CRoomView{};
        view.visible = true;
        view.viewX = x;
        view.viewW = w;
        view.hborder = hborder;
        view.hspeed = hspeed;
        view.follow = m_object;
        return view;
    }

    // Declared before m_room, so it is built first and destroyed last: the room goes while the
    // guard still stands.
    CRoomTestGuard m_guard;
    CRoom m_room;
    int32_t m_object = -1;
};

// ================================================================ following

TEST_F(RoomViews, LegacyFollowTable)
{
    struct SCase {
        const char* name;
        float viewX, viewW;
        // hspeed is the farthest the view may move in a frame; -1 lifts the limit and 0 holds the
        // view.
        int32_t hborder, hspeed;
        float instanceX;
        float expect[2];  // view x after one frame, after two
    };
    // The view moves just enough to keep the floored position hborder away from its edges: 290 +
    // 32 - 300 = 22 on the right, 210 - 32 = 178 on the left. Borders of 200 cannot both fit in
    // 300, so the view centres, 320 - 150 = 170. The room then limits the result: 10 - 32 = -22
    // becomes 0, and 630 + 32 - 300 = 362 becomes 640 - 300 = 340. The 800 wide view ends at 640 -
    // 800 = -160, so the right limit wins over the left.
    const SCase cases[] = {
        {"past the right border", 0.0f, 300.0f, 32, -1, 290.0f, {22.0f, 22.0f}},
        {"past the left border", 200.0f, 300.0f, 32, -1, 210.5f, {178.0f, 178.0f}},
        {"inside the borders stays", 100.0f, 300.0f, 32, -1, 250.0f, {100.0f, 100.0f}},
        {"border 200 centres at the floor", 0.0f, 300.0f, 200, -1, 320.9f, {170.0f, 170.0f}},
        {"kept at the room's left", 100.0f, 300.0f, 32, -1, 10.0f, {0.0f, 0.0f}},
        {"kept at the room's right", 0.0f, 300.0f, 32, -1, 630.0f, {340.0f, 340.0f}},
        {"800 wide in a 640 room", 0.0f, 800.0f, 32, -1, 320.0f, {-160.0f, -160.0f}},
        {"hspeed 4 moves 4 a frame", 0.0f, 300.0f, 32, 4, 318.0f, {4.0f, 8.0f}},
        {"hspeed 4 to the left", 100.0f, 300.0f, 32, 4, 82.0f, {96.0f, 92.0f}},
        {"hspeed 0 holds still", 0.0f, 300.0f, 32, 0, 318.0f, {0.0f, 0.0f}},
    };
    for (const SCase& c : cases) {
        CInstance* instance = m_room.CreateInstance(m_object, c.instanceX, 100.0f);
        ASSERT_NE(instance, nullptr);
        CRoomView& view = FollowingView(c.viewX, c.viewW, c.hborder, c.hspeed);
        // Two frames tell a jump from a steady move: with no limit the second changes nothing,
        // while hspeed 4 heads for 318 + 32 - 300 = 50 by way of 4 and 8.
        for (float expect : c.expect) {
            Room_UpdateViews();
            EXPECT_EQ(view.viewX, expect) << c.name;
        }
        // An object index follows the first live instance, so one left from this row would be
        // followed in the next.
        m_room.FreeActiveInstances();
        Object_ClearInstanceLists();
    }
}

// Vertically the same rule, by its own border, speed and the room height.
TEST_F(RoomViews, LegacyFollowVertically)
{
    // Only y lies outside the view: x 10 is within 0 to 100 and there is no border, so viewX stays
    // 0.
    m_room.CreateInstance(m_object, 10.0f, 470.0f);
    CRoomView& view = FollowingView(0.0f, 100.0f, 0, -1);
    view.viewH = 200.0f;
    view.vborder = 20;
    view.vspeed = 50;
    Room_UpdateViews();
    EXPECT_EQ(view.viewY, 50.0f);
    // Five updates in all reach 250, and the sixth stops at the limit instead of going on by 50.
    for (int32_t frame = 0; frame < 5; ++frame) Room_UpdateViews();
    EXPECT_EQ(view.viewY, 280.0f);  // 470 + 20 - 200 = 290, kept within 480 - 200
    EXPECT_EQ(view.viewX, 0.0f);
}

// An object index follows the first live instance of the object or its
// descendants; an id follows that instance while it lives.
TEST_F(RoomViews, LegacyFollowTargets)
{
    const int32_t child = CRoomTestGuard::AddObject(0);
    ASSERT_EQ(Object_Get(child)->SetParent(m_object), OBJECT_PARENT_SET);
    // Created first and placed at 600, so if marked instances counted, the view would go to 600 -
    // 100 = 500 and not 300.
    CInstance* gone = m_room.CreateInstance(child, 600.0f, 100.0f);
    gone->marked = true;
    CInstance* live = m_room.CreateInstance(child, 400.0f, 100.0f);
    CRoomView& view = FollowingView(0.0f, 100.0f, 0, -1);

    Room_UpdateViews();
    EXPECT_EQ(view.viewX, 300.0f) << "the parent's index reaches the child's live instance";

    // An id does not fall back on another instance: with its target gone the view keeps its place.
    view.follow = gone->id;
    Room_UpdateViews();
    EXPECT_EQ(view.viewX, 300.0f) << "a marked instance is not followed";
    view.follow = live->id;
    live->deactivated = true;
    Room_UpdateViews();
    EXPECT_EQ(view.viewX, 300.0f) << "nor a deactivated one";
    live->deactivated = false;
    live->x = 550.0f;
    Room_UpdateViews();
    EXPECT_EQ(view.viewX, 450.0f);

    // -1 names no target. The instance moves to 10 so that any following would pull the view off
    // 450.
    view.follow = -1;
    live->x = 10.0f;
    Room_UpdateViews();
    EXPECT_EQ(view.viewX, 450.0f);
    view.follow = CRoomTestGuard::AddObject(0);
    Room_UpdateViews();
    EXPECT_EQ(view.viewX, 450.0f) << "an object without instances";
}

// The newer format moves views through their cameras, which follow by the
// same rule, and leaves the legacy rectangle alone.
TEST_F(RoomViews, NewerFormatUpdatesTheViewCameras)
{
    Run_NewFormat = true;
    m_room.CreateInstance(m_object, 290.0f, 100.0f);
    CRoomView& view = FollowingView(0.0f, 300.0f, 32, -1);
    CCamera* camera = CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    // The camera repeats the first row of the legacy table, 300 wide with border 32 and no speed
    // limit, so 22 is expected again.
    camera->SetViewWidth(300.0f);
    camera->SetViewHeight(200.0f);
    camera->SetBorderX(32.0f);
    camera->SetSpeedX(-1.0f);
    camera->SetSpeedY(-1.0f);
    camera->SetTarget(m_object);
    view.camera = camera->GetID();
    Draw_CurrentView = 5;

    Room_UpdateViews();
    EXPECT_EQ(camera->GetViewX(), 22.0f);
    EXPECT_EQ(view.viewX, 0.0f);
    EXPECT_EQ(Draw_CurrentView, 0);

    view.camera = 12345;  // names no camera: nothing to update
    Room_UpdateViews();
    // The record takes the id as it stands, though no camera answers to it.
    EXPECT_EQ(Window_GetViewRecord(0)->camera, 12345);
}

// ================================================ records and port scale

TEST_F(RoomViews, RecordsAndPortScale)
{
    // The ports lie side by side, 0 to 320 and 320 to 640, both 240 high. Their joint extent is
    // 640 by 240, so the scale is 1280 / 640 = 2 across and 480 / 240 = 2 down.
    ApplicationSurface.width = 1280;
    ApplicationSurface.height = 480;
    m_room.views[0] = CRoomView{};
    m_room.views[0].visible = true;
    m_room.views[0].portW = 320;
    m_room.views[0].portH = 240;
    m_room.views[1] = m_room.views[0];
    m_room.views[1].portX = 320;
    m_room.views[1].viewX = 55.0f;
    m_room.views[1].angle = 30.0f;
    m_room.views[1].surface = 3;
    m_room.views[4].visible = false;
    // Record 4 is filled by hand although its view is hidden, so the update has to clear it, not
    // just leave it unwritten.
    Window_SetViewRecord(4, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);

    Room_UpdateViews();
    EXPECT_FLOAT_EQ(Window_GetPortScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(Window_GetPortScaleY(), 2.0f);
    EXPECT_EQ(Window_GetViewRecordCount(), 2);
    const ViewRecord* second = Window_GetViewRecord(1);
    EXPECT_TRUE(second->inUse);
    EXPECT_EQ(second->portX, 320.0f);
    EXPECT_EQ(second->portWidth, 320.0f);
    EXPECT_EQ(second->viewX, 55.0f);
    EXPECT_EQ(second->angle, 30.0f);
    EXPECT_EQ(second->surface, 3);
    EXPECT_FALSE(Window_GetViewRecord(4)->inUse);

    // Views off: the records go and the scale stays.
    m_room.viewsEnabled = false;
    Room_UpdateViews();
    EXPECT_EQ(Window_GetViewRecordCount(), 0);
    EXPECT_FLOAT_EQ(Window_GetPortScaleX(), 2.0f);
}

// Ports whose extent has no positive width or height leave the scale as it
// was, and 1 by 1 at start.
TEST_F(RoomViews, PortScaleKeptWithoutPositiveExtent)
{
    // The hidden 320 by 240 port would give a scale of 2 if it counted, which matches neither
    // start value.
    ApplicationSurface.width = 640;
    ApplicationSurface.height = 480;
    struct SCase {
        const char* name;
        bool visible;
        int32_t portW, portH;
    };
    const SCase cases[] = {
        {"no visible view", false, 320, 240},
        {"zero-width port", true, 0, 240},
        {"zero-height port", true, 320, 0},
        {"negative port", true, -10, -10},
    };
    for (const SCase& c : cases) {
        // Starting at 3 as well as 1 tells a scale that is kept from one that is set back to 1.
        for (float start : {1.0f, 3.0f}) {
            Window_SetPortScale(start, start);
            m_room.views[0] = CRoomView{};
            m_room.views[0].visible = c.visible;
            m_room.views[0].portW = c.portW;
            m_room.views[0].portH = c.portH;
            Room_UpdateViews();
            EXPECT_EQ(Window_GetPortScaleX(), start) << c.name;
            EXPECT_EQ(Window_GetPortScaleY(), start) << c.name;
        }
    }
    Room_ResetViews();
    EXPECT_EQ(Window_GetPortScaleX(), 1.0f);
    EXPECT_EQ(Window_GetPortScaleY(), 1.0f);
}

// ============================================================ projection

void ViewMatrixOf(int32_t cameraId, float out[16]) { CameraManager.GetCamera(cameraId)->GetViewMat(out); }

TEST_F(RoomViews, ProjectionCacheHitsAndReplacesTheOldest)
{
    Room_SetViewProjection(0, 0, 100, 100, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 0) << "no view camera: nothing done";

    Room_InitViewCamera();
    const int32_t id = Room_GetViewCamera();
    ASSERT_NE(CameraManager.GetCamera(id), nullptr);
    EXPECT_EQ(Camera_DefaultId, id);

    Room_SetViewProjection(10, 20, 320, 240, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 0);
    float built[16];
    ViewMatrixOf(id, built);
    // Another region in between overwrites the view camera, so the matrix compared below cannot
    // simply be left over from the first call.
    Room_SetViewProjection(50, 50, 64, 64, 45);
    Room_SetViewProjection(10, 20, 320, 240, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 1);
    float cached[16];
    ViewMatrixOf(id, cached);
    EXPECT_EQ(0, std::memcmp(built, cached, sizeof built)) << "the cached camera's view is the one built";
    // After a hit the active camera is the view camera itself, and its x is back to 10 from the 50
    // of the region between.
    EXPECT_EQ(CameraManager.GetActiveCamera(), CameraManager.GetCamera(id));
    EXPECT_EQ(CameraManager.GetCamera(id)->GetViewX(), 10.0f);

    // Sixteen regions at frames 0 to 15 fill the cache; region 0 is used
    // again, so a seventeenth replaces region 1, the oldest.
    Room_ResetViews();
    // Only x differs between the regions. The frame count dates each use, which gives the entries
    // their order of age.
    for (int32_t i = 0; i < 16; ++i) {
        Run_FrameCount = i;
        Room_SetViewProjection(float(i), 0, 100, 100, 0);
    }
    EXPECT_EQ(Room_ViewCacheHits(), 0);
    Run_FrameCount = 16;
    Room_SetViewProjection(0, 0, 100, 100, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 1);
    Run_FrameCount = 17;
    Room_SetViewProjection(16, 0, 100, 100, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 1);
    // Region 1 is asked for last because a miss replaces an entry itself: asked for first, it
    // would push out region 2, by then the oldest.
    Room_SetViewProjection(0, 0, 100, 100, 0);
    Room_SetViewProjection(2, 0, 100, 100, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 3);
    Room_SetViewProjection(1, 0, 100, 100, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 3) << "region 1 was replaced";
}

// A view camera with a perspective projection gets a perspective from one
// width in front of the region's centre, outside the cache.
TEST_F(RoomViews, PerspectiveViewCamera)
{
    Room_InitViewCamera();
    CCamera* camera = CameraManager.GetCamera(Room_GetViewCamera());
    float perspective[16];
    Matrix_BuildPerspective(perspective, 1.0f, -1.0f, 1.0f, 100.0f);
    camera->SetProjMat(perspective);
    ASSERT_FALSE(camera->Is2D());
    Room_SetViewProjection(100, 40, 200, 100, 0);
    // For a 2D camera the second call would be a hit, so 0 hits shows that this path goes round
    // the cache.
    Room_SetViewProjection(100, 40, 200, 100, 0);
    EXPECT_EQ(Room_ViewCacheHits(), 0);
    float eye[3];
    camera->GetPosition(eye);
    // The centre is 100 + 200 / 2 = 200 and 40 + 100 / 2 = 90; the depth is minus the width, -200.
    EXPECT_NEAR(eye[0], 200.0f, 1e-3);
    EXPECT_NEAR(eye[1], 90.0f, 1e-3);
    EXPECT_NEAR(eye[2], -200.0f, 1e-2);
    float projection[16];
    camera->GetProjMat(projection);
    // Element 11 carries depth into w and is 0 in an orthographic matrix, so a flat projection
    // would fail here.
    EXPECT_NE(projection[11], 0.0f);
    EXPECT_FALSE(camera->Is2D());
}

// ============================================================= game area

TEST_F(RoomViews, WindowSizeFromPortsOrRoom)
{
    struct SCase {
        const char* name;
        bool views;
        int32_t ports[2][4];  // x, y, w, h of views 0 and 1 (w 0: not visible)
        int32_t display[2];
        int32_t expect[2];
    };
    // With views on, the size is the farthest right and bottom edge of the visible ports: 100 +
    // 400 = 500 and 150 + 100 = 250. With views off it is the room's 700 by 520, shrunk by one
    // factor to fit a smaller display: width 600 gives 520 * 600 / 700 = 445.7, rounded to 446,
    // and height 260 gives 700 * 260 / 520 = 350.
    const SCase cases[] = {
        {"largest right and bottom edges", true, {{0, 0, 300, 200}, {100, 150, 400, 100}}, {1024, 768}, {500, 250}},
        {"at least 8 by 8", true, {{0, 0, 2, 3}, {0, 0, 0, 0}}, {1024, 768}, {8, 8}},
        {"no visible view", true, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {1024, 768}, {8, 8}},
        {"views off: the room", false, {{0, 0, 300, 200}, {0, 0, 0, 0}}, {1024, 768}, {700, 520}},
        {"limited to the display in proportion", false, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {600, 500}, {600, 446}},
        {"limited by the display's height", false, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {1000, 260}, {350, 260}},
        {"the display's size itself", false, {{0, 0, 0, 0}, {0, 0, 0, 0}}, {700, 520}, {700, 520}},
    };
    for (const SCase& c : cases) {
        Graphics_ResetDeviceState();
        Graphics_SetDisplaySize(c.display[0], c.display[1]);
        m_room.width = 700;
        m_room.height = 520;
        m_room.viewsEnabled = c.views;
        for (int32_t i = 0; i < 2; ++i) {
            CRoomView& view = m_room.views[i];
            view = CRoomView{};
            view.visible = c.ports[i][2] > 0;
            view.portX = c.ports[i][0];
            view.portY = c.ports[i][1];
            view.portW = c.ports[i][2];
            view.portH = c.ports[i][3];
        }
        Room_UpdateWindowSize();
        int32_t width = 0, height = 0;
        Graphics_GetWindowSize(&width, &height);
        EXPECT_EQ(width, c.expect[0]) << c.name;
        EXPECT_EQ(height, c.expect[1]) << c.name;
    }
    Run_CurrentRoom = nullptr;
    Room_UpdateWindowSize();  // no room: nothing to size
}

}  // namespace

// ========================================================= room cameras

// A newer-format game: the default camera comes first, every view record of
// the file gets a camera of its own, and the running room works on clones,
// which the next room start destroys with the room it ends.
TEST(RoomCameras, NewerFormatViewsGetCamerasThatRoomStartsClone)
{
    SPaintedGame painted;
    painted.newFormat = true;
    painted.room = [](SWrittenRoom* room) {
        SWrittenRoomView first;
        first.viewX = 10;
        first.viewY = 20;
        first.viewW = 300;
        first.viewH = 200;
        first.hborder = 40;
        SWrittenRoomView second;
        second.visible = false;
        second.viewW = 320;
        second.viewH = 240;
        room->views = {first, second};
        room->flags |= 1u;  // views enabled
    };
    CPaintedGame game(painted);
    ASSERT_TRUE(game.Harness().Booted()) << game.Harness().ErrorOutput();
    EXPECT_EQ(Room_GetViewCamera(), 0);
    // This is the room as loaded, while the running room is a separate copy with camera ids of its
    // own.
    const CRoom* resource = Room_Get(0);
    CRoom* running = Run_CurrentRoom;
    ASSERT_NE(running, nullptr);
    ASSERT_NE(resource, running);
    const CCamera* loaded = CameraManager.GetCamera(resource->views[0].camera);
    const CCamera* clone = CameraManager.GetCamera(running->views[0].camera);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(loaded, clone);
    for (const CCamera* camera : {loaded, clone}) {
        EXPECT_EQ(camera->GetViewX(), 10.0f);
        EXPECT_EQ(camera->GetViewY(), 20.0f);
        EXPECT_EQ(camera->GetViewWidth(), 300.0f);
        EXPECT_EQ(camera->GetViewHeight(), 200.0f);
        EXPECT_EQ(camera->GetBorderX(), 40.0f);
    }
    EXPECT_NE(CameraManager.GetCamera(running->views[1].camera), nullptr) << "an invisible view has one too";
    EXPECT_EQ(running->views[2].camera, -1) << "no record, no camera";
    // Default, two loaded and two cloned.
    EXPECT_EQ(CameraManager.GetCount(), 5);

    // The id is kept and not the pointer, because the camera behind it is expected to be
    // destroyed.
    const int32_t before = running->views[0].camera;
    PaintedGame_Call(PaintedGame_Instance(), "room_restart");
    game.Harness().Step(2);
    // Still 1 + 2 + 2: if the old clones had stayed beside the new ones, the count would be 7.
    EXPECT_EQ(CameraManager.GetCount(), 5) << "the ended room's clones are gone";
    // The new clones do not take over the old id, or this lookup would find one of them.
    EXPECT_EQ(CameraManager.GetCamera(before), nullptr);
    ASSERT_NE(CameraManager.GetCamera(Run_CurrentRoom->views[0].camera), nullptr);
}
