// Virtual buttons: the 128-slot table, pointer presses on a button raising
// its key or mouse button (pressed, held, released) in every slot, the
// buttons options.ini gives before the table exists, and the key and
// button names its sections use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Code/Code_Constant.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Device.h"
#include "IO/IO_Main.h"
#include "IO/IO_VirtualKeys.h"
#include "Room/Room_Draw.h"
#include "Support/IniFile.h"
#include "support/DrawingCapture.h"
#include "support/GLContext.h"

namespace {

// Key and button names are the built-in constants' names.
class CBuiltinConstants : public ::testing::Test {
protected:
    void SetUp() override
    {
        Code_Constant_Free();
        Code_Constant_Init();
    }
    void TearDown() override { Code_Constant_Free(); }
};

class VirtualButtonTest : public CBuiltinConstants {
protected:
    void SetUp() override
    {
        CBuiltinConstants::SetUp();
        Room_ResetGUI();
        IO_Reset();
        IO_Init();
    }
    void TearDown() override
    {
        IO_Reset();
        CBuiltinConstants::TearDown();
    }

    // Slot n in use over (x, y) to (x + 10, y + 10), raising a key or, with
    // key 0, a mouse button.
    static void Place(int32_t n, int32_t x, int32_t y, int32_t key, int32_t button = 0)
    {
        IO_VirtualButton* b = IO_GetVirtualButton(n);
        ASSERT_NE(b, nullptr);
        b->flags = kIOVirtualButtonInUse;
        b->x = x;
        b->y = y;
        b->w = b->h = 10;
        b->right = x + 10;
        b->bottom = y + 10;
        b->key = key;
        b->button = button;
    }

    // One frame with the pointer in slot `pointer` down at (x, y), or none.
    static void Frame(bool down, int32_t x = 0, int32_t y = 0, int32_t pointer = 0)
    {
        if (down) IO_PointerSlots[pointer] = {kIOPointerHeld, x, y};
        IO_Update();
    }
};

struct SFlags {
    bool held, pressed, released;
    bool operator==(const SFlags&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SFlags& f)
{
    return out << "{held " << f.held << " pressed " << f.pressed << " released " << f.released << "}";
}

SFlags KeyFlags(int32_t key) { return {IO_KeyDown(key), IO_KeyPressed(key), IO_KeyReleased(key)}; }
SFlags ButtonFlags(int32_t button)
{
    return {IO_MouseButtonDown(button, 0), IO_MouseButtonPressed(button, 0), IO_MouseButtonReleased(button, 0)};
}

TEST_F(VirtualButtonTest, TheTableHas128SlotsEachWithItsOwnId)
{
    for (int32_t n : {0, 1, 64, 127}) {
        ASSERT_NE(IO_GetVirtualButton(n), nullptr);
        EXPECT_EQ(IO_GetVirtualButton(n)->id, n);
        EXPECT_EQ(IO_GetVirtualButton(n)->flags, 0);
    }
    EXPECT_EQ(IO_GetVirtualButton(128), nullptr);
    EXPECT_EQ(IO_GetVirtualButton(-1), nullptr);
    EXPECT_EQ(IO_FindFreeVirtualButton(), IO_GetVirtualButton(0));
    IO_GetVirtualButton(0)->flags = kIOVirtualButtonInUse;
    EXPECT_EQ(IO_FindFreeVirtualButton(), IO_GetVirtualButton(1));
    IO_DeleteVirtualButton(-1);
    IO_DeleteVirtualButton(128);
    EXPECT_EQ(IO_GetVirtualButton(0)->flags, kIOVirtualButtonInUse);
    IO_DeleteVirtualButton(0);
    EXPECT_EQ(IO_FindFreeVirtualButton(), IO_GetVirtualButton(0));

    for (int32_t n = 0; n < kIOVirtualButtons; ++n) IO_GetVirtualButton(n)->flags = kIOVirtualButtonShown;
    EXPECT_EQ(IO_FindFreeVirtualButton(), nullptr) << "any set bit takes a slot";
    IO_DeleteAllVirtualButtons();
    EXPECT_EQ(IO_FindFreeVirtualButton(), IO_GetVirtualButton(0));

    IO_Shutdown();
    EXPECT_EQ(IO_GetVirtualButton(0), nullptr);
    EXPECT_EQ(IO_FindFreeVirtualButton(), nullptr);
    IO_DeleteVirtualButton(0);
    Frame(true, 5, 5);
    EXPECT_EQ(IO_PointerSlots[0].state, kIOPointerHeld) << "no table, no consumer";
}

// Every slot fires, the high ones too: pressed on the first frame of a
// touch, held while it lasts, released on the frame after.
TEST_F(VirtualButtonTest, APressOnAnySlotRaisesItsKeyPressedHeldReleased)
{
    for (int32_t slot : {0, 31, 32, 40, 63, 64, 127}) {
        SCOPED_TRACE(slot);
        IO_DeleteAllVirtualButtons();
        Place(slot, 100, 50, 'K');
        Frame(true, 105, 55);
        EXPECT_EQ(KeyFlags('K'), (SFlags{false, true, false}));
        EXPECT_EQ(IO_PointerSlots[0].state, 0) << "the pointer was consumed";
        Frame(true, 109, 59);
        EXPECT_EQ(KeyFlags('K'), (SFlags{true, false, false}));
        Frame(false);
        EXPECT_EQ(KeyFlags('K'), (SFlags{false, false, true}));
        Frame(false);
        EXPECT_EQ(KeyFlags('K'), (SFlags{false, false, false}));
    }
}

TEST_F(VirtualButtonTest, OneFrameTouchIsPressedThenReleasedNeverHeld)
{
    Place(5, 0, 0, 0, 2);
    Frame(true, 0, 0, 77);
    EXPECT_EQ(ButtonFlags(2), (SFlags{false, true, false}));
    Frame(false);
    EXPECT_EQ(ButtonFlags(2), (SFlags{false, false, true}));
}

// The edges are half open; a free slot, a key past 255 and a mouse button
// outside 1-3 raise nothing; two buttons under one pointer both fire.
TEST_F(VirtualButtonTest, HitsFollowTheRectangleAndTheSlotsFields)
{
    Place(0, 10, 10, 'A');
    Place(1, 10, 10, 'B');
    Place(2, 10, 10, 300);
    Place(3, 10, 10, 0, 4);
    Place(4, 10, 10, 'C');
    IO_GetVirtualButton(4)->flags = kIOVirtualButtonShown;
    struct SCase {
        int32_t x, y;
        bool hit;
    };
    for (const SCase& c : {SCase{10, 10, true}, SCase{19, 19, true}, SCase{20, 15, false}, SCase{15, 20, false},
                           SCase{9, 15, false}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Frame(true, c.x, c.y);
        EXPECT_EQ(IO_KeyPressed('A'), c.hit);
        EXPECT_EQ(IO_KeyPressed('B'), c.hit);
        Frame(false);
    }
    Frame(true, 12, 12);
    EXPECT_FALSE(IO_KeyPressed('C')) << "shown but not in use";
    EXPECT_FALSE(IO_KeyPressed(300 & 0xFF));
    for (int32_t button = 1; button <= 3; ++button) EXPECT_FALSE(IO_MouseButtonPressed(button, 0));
}

// A 640 x 480 application surface in a 1280 x 720 window with no GUI size
// set: the GUI is the surface's size spread over the letterbox, and the
// rectangle drawn for a button is the one a pointer hits, inside and out.
TEST_F(VirtualButtonTest, DrawnWhereTheyAreHit)
{
    CTestGLContext gl(32, 32);
    ASSERT_TRUE(gl.Ok()) << gl.Error();
    CTestDrawingDevice device(32, 32);
    ASSERT_TRUE(device.Ok());
    const SApplicationSurface savedSurface = ApplicationSurface;
    const bool savedKeep = KeepAspectRatioFlag;
    Graphics_SetRenderSize(1280, 720);
    ApplicationSurface.inEffect = true;
    ApplicationSurface.width = 640;
    ApplicationSurface.height = 480;
    Place(0, 100, 100, 'A');
    IO_GetVirtualButton(0)->flags |= kIOVirtualButtonShown;
    struct SCase {
        bool keepAspect;
        float x1, y1, x2, y2;  // the drawn rectangle in the window
    };
    for (const SCase& c : {SCase{true, 310, 150, 325, 165}, SCase{false, 200, 150, 220, 165}}) {
        SCOPED_TRACE(c.keepAspect ? "letterboxed" : "stretched");
        KeepAspectRatioFlag = c.keepAspect;
        Batch_Reset();
        Batch_ClearDrawCount();
        IO_DrawVirtualButtons();
        // The overlay's end sent its quad on: one draw, from the start of
        // the batch's storage, which keeps the vertices drawn last.
        ASSERT_EQ(Batch_GetDrawCount(), 1);
        const auto* stored = reinterpret_cast<const STestQuadVertex*>(Batch_GetStorage());
        const std::vector<STestQuadVertex> drawn(stored, stored + 6);
        float x1 = drawn[0].x, y1 = drawn[0].y, x2 = x1, y2 = y1;
        for (const STestQuadVertex& v : drawn) {
            x1 = std::min(x1, v.x), y1 = std::min(y1, v.y);
            x2 = std::max(x2, v.x), y2 = std::max(y2, v.y);
        }
        EXPECT_EQ((std::array<float, 4>{x1, y1, x2, y2}), (std::array<float, 4>{c.x1, c.y1, c.x2, c.y2}));
        const struct {
            float x, y;
            bool hit;
        } points[] = {{x1 + 1, y1 + 1, true},  {x2 - 1, y2 - 1, true}, {x1 - 2, y1 + 1, false},
                      {x2 + 1, y2 - 1, false}, {x1 + 1, y1 - 2, false}, {x2 - 1, y2 + 1, false}};
        for (const auto& p : points) {
            Frame(true, int32_t(p.x), int32_t(p.y));
            EXPECT_EQ(IO_KeyPressed('A'), p.hit) << p.x << "," << p.y;
            Frame(false);
            Frame(false);
        }
    }
    Batch_Reset();
    ApplicationSurface = savedSurface;
    KeepAspectRatioFlag = savedKeep;
    Graphics_SetRenderSize(32, 32);
}

// options.ini is read while the game file loads, before the table is made:
// its buttons wait for the table and then take the first free slots.
TEST_F(VirtualButtonTest, OptionsButtonsTakeTheirSlotsWhenTheTableIsMade)
{
    IO_Reset();
    IniFile* ini = IniFile::FromText("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=3\nTEXTURE=buttons.png\n"
                                     "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=VK_LEFT\n"
                                     "[IO_BUTTON_1]\nX=1\nKEY=MB_LEFT\nBUTTON=MB_RIGHT\n"
                                     "[IO_BUTTON_2]\nKEY=z\n[IPAD_OPTIONS]\nCLICK_ON_TAP=1\n");
    ASSERT_NE(ini, nullptr);
    IO_ReadOptions(ini);
    EXPECT_EQ(IO_GetVirtualButton(0), nullptr);
    IO_Init();
    const IO_VirtualButton* b = IO_GetVirtualButton(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags, kIOVirtualButtonInUse);
    EXPECT_EQ(b->id, 0);
    EXPECT_EQ((std::array<int32_t, 8>{b->x, b->y, b->right, b->bottom, b->w, b->h, b->u, b->v}),
              (std::array<int32_t, 8>{10, 20, 40, 60, 30, 40, 5, 6}));
    EXPECT_EQ(b->key, 37);
    EXPECT_EQ(IO_GetVirtualButton(1)->key, 0);
    EXPECT_EQ(IO_GetVirtualButton(1)->button, 2);
    EXPECT_EQ(IO_GetVirtualButton(2)->key, 'z');
    // A section without its rectangle's fields has them all zero.
    const IO_VirtualButton* bare = IO_GetVirtualButton(2);
    EXPECT_EQ((std::array<int32_t, 8>{bare->x, bare->y, bare->right, bare->bottom, bare->w, bare->h, bare->u, bare->v}),
              (std::array<int32_t, 8>{}));
    EXPECT_EQ(IO_GetVirtualButton(3)->flags, 0);

    // Applied once: a later table starts empty.
    IO_Shutdown();
    IO_Init();
    EXPECT_EQ(IO_GetVirtualButton(0)->flags, 0);

    // No options file gives no buttons, and drops the ones still waiting.
    IO_Shutdown();
    IO_ReadOptions(ini);
    IO_ReadOptions(nullptr);
    IO_Init();
    EXPECT_EQ(IO_FindFreeVirtualButton(), IO_GetVirtualButton(0));

    // With the table made, the sections take free slots at once.
    IO_GetVirtualButton(0)->flags = kIOVirtualButtonInUse;
    IO_ReadOptions(ini);
    EXPECT_EQ(IO_GetVirtualButton(1)->key, 37);
    EXPECT_EQ(IO_GetVirtualButton(3)->key, 'z');
    delete ini;
}

TEST_F(VirtualButtonTest, NumButtonsPastTheTableFillsItAndStops)
{
    IniFile* ini = IniFile::FromText("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2147483647\n");
    IO_ReadOptions(ini);
    EXPECT_EQ(IO_FindFreeVirtualButton(), nullptr);
    EXPECT_EQ(IO_GetVirtualButton(127)->flags, kIOVirtualButtonInUse);
    delete ini;
}

using VirtualButtonNames = CBuiltinConstants;

TEST_F(VirtualButtonNames, KeyAndButtonNames)
{
    struct SCase {
        const char* text;
        int32_t key;
        int32_t button;
    };
    const SCase cases[] = {
        {"VK_SPACE", 32, 0}, {"vk_space", 'v', 0}, {"VK_NOSUCHKEY", 0, 0}, {"VK_ANYKEY", 1, 0},
        {"MB_LEFT", 0, 1},   {"MB_MIDDLE", 0, 3},  {"MB_ANY", 0, 255},     {"MB_NOSUCH", 0, 0},
        {"A", 'A', 0},       {"abc", 'a', 0},      {" A", 0, 0},           {"\t", 0, 0},
        {"", 0, 0},          {"\xE9", 0xE9, 0},    {nullptr, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(IO_ParseKeyName(c.text), c.key);
        EXPECT_EQ(IO_ParseMouseButtonName(c.text), c.button);
    }
}

}  // namespace
