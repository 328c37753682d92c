// Window points to room points through the views drawn last frame, the
// letterbox of a game that keeps its aspect ratio, and the pointer
// devices' room positions.
#include <gtest/gtest.h>

#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Device.h"
#include "IO/IO_Main.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Room/Room_Draw.h"
#include "Room/Room_WindowMapping.h"
#include "Run/Run_Room.h"
#include "Support/RunSwitches.h"

namespace {

struct SPoint {
    int32_t x;
    int32_t y;
};

class WindowMappingTest : public testing::Test {
protected:
    void SetUp() override
    {
        Window_InitViewRecords();
        KeepAspectRatioFlag = false;
        Run_NewFormat = false;
        m_room.width = 1000;
        m_room.height = 500;
        SetWindow(640, 480, 640, 480);
    }
    void TearDown() override
    {
        Run_CurrentRoom = nullptr;
        Window_InitViewRecords();
    }

    static void SetWindow(int32_t width, int32_t height, int32_t appWidth, int32_t appHeight)
    {
        Graphics_SetRenderSize(width, height);
        ApplicationSurface.width = appWidth;
        ApplicationSurface.height = appHeight;
    }
    // View n shown to the screen (surface -1) or into a surface, in the room
    // and in the records as the room drawing leaves them.
    void ShowView(int32_t n, float portX, float portY, float portW, float portH, float viewX, float viewY, float viewW,
                  float viewH, int32_t surface = -1, float angle = 0.0f)
    {
        m_room.viewsEnabled = true;
        m_room.views[n].visible = true;
        m_room.views[n].surface = surface;
        Window_SetViewRecord(n, surface, -1, portX, portY, portW, portH, viewX, viewY, viewW, viewH, angle);
    }
    SPoint ToRoom(int32_t x, int32_t y)
    {
        SPoint p = {-999, -999};
        Window_PointToRoom(x, y, &p.x, &p.y);
        return p;
    }

    CRoom m_room;
};

} // namespace

TEST_F(WindowMappingTest, TheLetterboxKeepsTheApplicationSurfacesShape)
{
    const struct {
        bool keep;
        int32_t w, h, appW, appH;
        int32_t box[4];
    } cases[] = {
        {true, 1280, 720, 640, 480, {160, 0, 1120, 720}},  // bars either side
        {true, 640, 960, 640, 480, {0, 240, 640, 720}},    // bars above and below
        {true, 640, 480, 640, 480, {0, 0, 640, 480}},
        {false, 1280, 720, 640, 480, {0, 0, 1280, 720}},   // keep aspect off: the whole drawable
    };
    for (const auto& c : cases) {
        KeepAspectRatioFlag = c.keep;
        SetWindow(c.w, c.h, c.appW, c.appH);
        int32_t box[4] = {};
        Window_GetLetterbox(&box[0], &box[1], &box[2], &box[3]);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(box[i], c.box[i]) << c.w << "x" << c.h << " edge " << i;
    }
    // Without the application surface in effect there are no bars.
    KeepAspectRatioFlag = true;
    SetWindow(1280, 720, 640, 480);
    ApplicationSurface.inEffect = false;
    int32_t box[4] = {};
    Window_GetLetterbox(&box[0], &box[1], &box[2], &box[3]);
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[2], 1280);
}

// The room rectangle (100, 50, 320, 240) shown on the whole 640 x 480 port:
// the window's centre is the rectangle's centre.
TEST_F(WindowMappingTest, AWindowPointGoesThroughTheViewUnderIt)
{
    Run_CurrentRoom = &m_room;
    ShowView(0, 0, 0, 640, 480, 100, 50, 320, 240);
    const struct {
        int32_t wx, wy, rx, ry;
    } cases[] = {{320, 240, 260, 170}, {0, 0, 100, 50}, {639, 479, 420, 290}, {1, 1, 100, 50}, {3, 3, 102, 52}};
    for (const auto& c : cases) {
        const SPoint p = ToRoom(c.wx, c.wy);
        EXPECT_EQ(p.x, c.rx) << c.wx << "," << c.wy;
        EXPECT_EQ(p.y, c.ry) << c.wx << "," << c.wy;
    }
    EXPECT_EQ(Window_ViewAtPoint(320, 240), 0);
    // A view turned by 90 degrees about its centre.
    ShowView(0, 0, 0, 640, 480, 100, 50, 320, 320, -1, 90.0f);
    const SPoint turned = ToRoom(0, 240);
    EXPECT_EQ(turned.x, 260);
    EXPECT_EQ(turned.y, 50);
}

// The newer format maps through the view's camera: a 2D camera over the
// same rectangle puts the window's centre at the rectangle's centre.
TEST_F(WindowMappingTest, ANewerFormatViewMapsThroughItsCamera)
{
    Run_CurrentRoom = &m_room;
    Run_NewFormat = true;
    CameraManager.Reset();
    CCamera* camera = CameraManager.CreateCamera();
    ASSERT_NE(camera, nullptr);
    camera->SetViewX(100);
    camera->SetViewY(50);
    camera->SetViewWidth(320);
    camera->SetViewHeight(240);
    camera->Build2DView(260, 170);
    m_room.viewsEnabled = true;
    m_room.views[0].visible = true;
    m_room.views[0].surface = -1;
    Window_SetViewRecord(0, -1, camera->GetID(), 0, 0, 640, 480, 100, 50, 320, 240, 0.0f);
    const SPoint centre = ToRoom(320, 240);
    EXPECT_EQ(centre.x, 260);
    EXPECT_EQ(centre.y, 170);
    // Elsewhere the product through the float inverse is truncated, so a
    // point on a pixel edge may land one pixel short of the rectangle path.
    const SPoint corner = ToRoom(0, 0);
    EXPECT_NEAR(corner.x, 100, 1);
    EXPECT_NEAR(corner.y, 50, 1);
    CameraManager.Reset();
    Run_NewFormat = false;
}

TEST_F(WindowMappingTest, WithViewsOffTheWholeRoomIsScaledToTheWindow)
{
    Run_CurrentRoom = &m_room;
    const SPoint p = ToRoom(320, 240);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 250);
    EXPECT_EQ(Window_ViewAtPoint(320, 240), -1);
    // Without a room only the letterbox comes off.
    Run_CurrentRoom = nullptr;
    KeepAspectRatioFlag = true;
    SetWindow(1280, 720, 640, 480);
    const SPoint bare = ToRoom(320, 240);
    EXPECT_EQ(bare.x, 160);
    EXPECT_EQ(bare.y, 240);
}

// Two views side by side; a point outside both ports goes through view 0;
// a view drawn into a surface never takes the pointer.
TEST_F(WindowMappingTest, TheHighestViewUnderThePointerTakesIt)
{
    Run_CurrentRoom = &m_room;
    ShowView(0, 0, 0, 320, 240, 0, 0, 320, 240);
    ShowView(1, 320, 0, 320, 240, 500, 0, 320, 240);
    ShowView(2, 0, 0, 640, 480, 0, 0, 64, 48, 7);
    EXPECT_EQ(Window_ViewAtPoint(400, 100), 1);
    EXPECT_EQ(Window_ViewAtPoint(100, 100), 0);
    EXPECT_EQ(Window_ViewAtPoint(100, 400), -1);
    const SPoint inOne = ToRoom(400, 100);
    EXPECT_EQ(inOne.x, 580);
    EXPECT_EQ(inOne.y, 100);
    const SPoint outside = ToRoom(100, 400);
    EXPECT_EQ(outside.x, 100);
    EXPECT_EQ(outside.y, 400);
    EXPECT_EQ(Window_GetViewRecordCount(), 3);
}

// The newer format tests the port in port space. With bars either side the
// letterbox must come off the point there as it does in the conversion, or
// a point over the right view is taken by the left one.
TEST_F(WindowMappingTest, WithBarsTheNewerFormatHitTestTakesOffTheLetterbox)
{
    Run_CurrentRoom = &m_room;
    Run_NewFormat = true;
    KeepAspectRatioFlag = true;
    SetWindow(1280, 480, 640, 480);   // lx = 320
    ShowView(0, 0, 0, 320, 480, 0, 0, 320, 480);
    ShowView(1, 320, 0, 320, 480, 500, 0, 320, 480);
    // Window x 700 is picture x 380: in the right view's port.
    EXPECT_EQ(Window_ViewAtPoint(700, 100), 1);
    EXPECT_EQ(Window_ViewAtPoint(500, 100), 0);
    // No camera: the port-relative point.
    const SPoint p = ToRoom(700, 100);
    EXPECT_EQ(p.x, 60);
    EXPECT_EQ(p.y, 100);
}

// Zero denominators would put infinities into the integer conversions: the
// point then stays as it was.
TEST_F(WindowMappingTest, ADrawableOrPortScaleWithoutSizeLeavesThePoint)
{
    Run_CurrentRoom = &m_room;
    SetWindow(0, 0, 640, 480);
    EXPECT_EQ(ToRoom(320, 240).x, 320);   // views off
    ShowView(0, 0, 0, 640, 480, 100, 50, 320, 240);
    const SPoint p = ToRoom(320, 240);
    EXPECT_EQ(p.x, 320);
    EXPECT_EQ(p.y, 240);
    SetWindow(640, 480, 640, 480);
    Window_SetPortScale(0.0f, 0.0f);
    EXPECT_EQ(ToRoom(320, 240).x, 320);
    int32_t x = -7;
    int32_t y = -7;
    EXPECT_FALSE(Window_PointToRoomForView(0, 320, 240, &x, &y));
    EXPECT_EQ(x, -7);
    Window_SetPortScale(1.0f, 1.0f);
    EXPECT_TRUE(Window_PointToRoomForView(0, 320, 240, &x, &y));
    EXPECT_EQ(x, 260);
}

TEST_F(WindowMappingTest, DevicePositionsAndViewMouse)
{
    IO_RawMouseState.x = 320;
    IO_RawMouseState.y = 240;
    IO_Update();
    // No room: the window position.
    EXPECT_EQ(Window_DeviceMouseRoomX(0), 320);
    Run_CurrentRoom = &m_room;
    ShowView(0, 0, 0, 640, 480, 100, 50, 320, 240);
    EXPECT_EQ(Window_DeviceMouseRoomX(0), 260);
    EXPECT_EQ(Window_DeviceMouseRoomY(0), 170);
    EXPECT_EQ(Window_DeviceMouseRoomX(10), 0);
    EXPECT_EQ(Window_DeviceMouseRoomY(-1), 0);
    EXPECT_EQ(Window_ViewMouseX(0), 260);
    // An unused record answers device 0's window position.
    EXPECT_EQ(Window_ViewMouseX(5), 320);
    EXPECT_EQ(Window_ViewMouseY(40), 240);
    IO_RawMouseState.x = 0;
    IO_RawMouseState.y = 0;
    IO_Update();
}

TEST_F(WindowMappingTest, RoomPointsGoBackToPortSpace)
{
    ShowView(0, 10, 20, 640, 480, 100, 50, 320, 240);
    int32_t x = 0;
    int32_t y = 0;
    Window_RoomToWindowForView(0, 260.0f, 170.0f, &x, &y);
    EXPECT_EQ(x, 330);
    EXPECT_EQ(y, 260);
    Window_RoomToWindowForView(9, 12.5f, 13.5f, &x, &y);   // unused: the point rounded, halves to even
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 14);
}

TEST_F(WindowMappingTest, RecordsOutsideTheTableAreIgnored)
{
    Window_SetViewRecord(32, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    Window_SetViewRecord(-1, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(Window_GetViewRecordCount(), 0);
    Window_SetViewRecord(3, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    Window_SetViewRecord(3, -1, -1, 0, 0, 1, 1, 0, 0, 1, 1, 0);
    EXPECT_EQ(Window_GetViewRecordCount(), 1);
    Window_ClearViewRecord(3);
    Window_ClearViewRecord(3);
    EXPECT_EQ(Window_GetViewRecordCount(), 0);
    EXPECT_EQ(Window_GetViewRecord(32), nullptr);
}
