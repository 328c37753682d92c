#include "Room/Room_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Background/Background_Main.h"
#include "Base/Instance.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Batch.h"
#include "Graphics_API/Graphics_Clear.h"
#include "Graphics_API/Graphics_Device.h"
#include "Graphics_API/Graphics_DrawSettings.h"
#include "Graphics_API/Graphics_Matrix.h"
#include "Graphics_API/Graphics_RenderState.h"
#include "Graphics_API/RenderStateManager.h"
#include "Object/Object_Class.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Camera.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Room/Room_Events.h"
#include "Room/Room_Hooks.h"
#include "Room/Room_Layers.h"
#include "Room/Room_Views.h"
#include "Room/Room_State.h"
#include "Support/FrameClock.h"
#include "Sprite/Sprite_Class.h"
#include "Sprite/Sprite_Draw.h"
#include "Sprite/Sprite_Main.h"
#include "Support/ProfileScope.h"
#include "Support/RunSwitches.h"

CInstance* CurrentDrawInstance = nullptr;
int32_t Draw_CurrentView = 0;
int32_t Run_CursorSprite = -1;
float AppSurfaceDrawX = 0.0f;
float AppSurfaceDrawY = 0.0f;

int32_t GUIWidth = -1;
int32_t GUIHeight = -1;
bool GUIMaximise = false;
float GUIScaleX = 1.0f;
float GUIScaleY = 1.0f;
float GUIOffsetX = kGUIOffsetUnset;
float GUIOffsetY = kGUIOffsetUnset;
bool DrawingGUILayer = false;

namespace {

constexpr int32_t kDrawSubtypeDraw = 0;
constexpr int32_t kDrawSubtypeGUI = 64;
constexpr int32_t kDrawSubtypeBegin = 72;
constexpr int32_t kDrawSubtypeEnd = 73;
constexpr int32_t kDrawSubtypeGUIBegin = 74;
constexpr int32_t kDrawSubtypeGUIEnd = 75;
constexpr int32_t kDrawSubtypePre = 76;
constexpr int32_t kDrawSubtypePost = 77;

// Items deeper than this are drawn at it: the backgrounds sit at 12000
// and must stay behind everything the merged pass draws.
constexpr float kMergedDepthLimit = 11000.0f;
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kAfterForegroundDepth = -13000.0f;

// The cursor is drawn in front of everything, at the near end of the
// GUI projection's depth range.
constexpr float kCursorDepth = 16000.0f;

constexpr uint32_t kWhite = 0xFFFFFF;

const char* const kUnbalancedSurfaceStack =
    "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

// The render states the application surface is put into the window
// without: culling, depth test and write, alpha test, blending, fog and
// the stencil test.
constexpr int32_t kPictureStatesOff[] = {8, 1, 21, 13, 12, 5, 25};

// GUI space to window space, and back.
float s_guiMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float s_guiInverse[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// ============================================================ sequences

// The kept answers of AnyObjectHandles for the Draw subtypes; emptied by
// Room_ResetGUI, so a new game (whose generation may start over at an
// equal object count) never reads the last one's.
struct SKnownHandlers {
    bool valid;
    bool any;
    uint32_t generation;
    int32_t objects;
};
SKnownHandlers s_knownDrawHandlers[kDrawSubtypePost + 1] = {};

// Whether some object handles the event, inherited as Event_Find answers.
// When none does, a walk over the room's instances would perform nothing,
// so the passes a game leaves empty cost nothing per instance. Draw events
// keep their answer until the event generation or the object count moves:
// every change to handlers or parents moves the generation.
bool AnyObjectHandles(int32_t type, int32_t subtype)
{
    SKnownHandlers* const known = s_knownDrawHandlers;
    const int32_t objects = Object_Count();
    SKnownHandlers* kept = type == EVENT_DRAW && subtype >= 0 && subtype <= kDrawSubtypePost ? &known[subtype] : nullptr;
    if (kept != nullptr && kept->valid && kept->generation == Object_EventGeneration && kept->objects == objects)
        return kept->any;
    bool any = false;
    for (int32_t index = 0; index < objects && !any; ++index) {
        int32_t holder = -1;
        any = Event_Find(index, type, subtype, &holder) != nullptr;
    }
    if (kept != nullptr) *kept = {true, any, Object_EventGeneration, objects};
    return any;
}

bool DrawsInstance(const CInstance* instance)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CInstance, deactivated) == offsetof(CInstance, marked) + 1,
                  "marked and deactivated are side by side");
#pragma GCC diagnostic pop
    // Both flags in one read: neither is set when the pair is 0.
    uint16_t gone = 0;
    std::memcpy(&gone, &instance->marked, sizeof gone);
    return instance->visible && gone == 0;
}

// The live visible instances from the end of the active list towards its
// head, largest depth first. An instance's Draw event may create
// instances or destroy some (which only marks them), so the next one is
// looked up after each draw.
class CInstanceSequence final : public IRoomDepthSequence {
public:
    explicit CInstanceSequence(CRoom* room) : m_at(room->activeInstances.last) { Skip(); }
    bool Peek(float* depth) override
    {
        if (m_at == nullptr) return false;
        *depth = m_at->depth;
        return true;
    }
    void DrawAndAdvance() override
    {
        CInstance* drawn = m_at;
        Room_DrawInstance(drawn);
        m_at = drawn->listPrev;
        Skip();
    }

private:
    void Skip()
    {
        while (m_at != nullptr && !DrawsInstance(m_at)) m_at = m_at->listPrev;
    }
    CInstance* m_at;
};

// The automatically drawn particle systems, one depth at a time (through
// their element kind's depth walk).
class CParticleSequence final : public IRoomDepthSequence {
public:
    CParticleSequence() : m_kind(Layer_ElementKind(kLayerElementParticleSystem)), m_depth(m_kind.maxDepth()) {}
    bool Peek(float* depth) override
    {
        if (m_depth <= kLayerDepthNone) return false;
        *depth = m_depth;
        return true;
    }
    void DrawAndAdvance() override
    {
        m_kind.drawAtDepth(m_depth);
        m_depth = m_kind.nextDepthBelow(m_depth);
    }

private:
    const SLayerElementKind& m_kind;
    float m_depth;
};

bool TileOverlaps(const SRoomTile& tile, const int32_t bounds[4])
{
    const SRoomTileBox box = RoomTile_Box(tile);
    return box.left <= float(bounds[2]) && box.top <= float(bounds[3]) && box.right >= float(bounds[0]) &&
           box.bottom >= float(bounds[1]);
}

// The visible legacy tiles in array order (sorted by descending depth).
// The array is read by index on every step: a Draw event may add or delete
// tiles, moving it.
class CTileSequence final : public IRoomDepthSequence {
public:
    CTileSequence(CRoomTiles* tiles, const int32_t bounds[4]) : m_tiles(tiles), m_bounds(bounds) { Skip(); }
    bool Peek(float* depth) override
    {
        const SRoomTile* tile = m_tiles->Get(m_index);
        if (tile == nullptr) return false;
        *depth = tile->depth;
        return true;
    }
    void DrawAndAdvance() override
    {
        const SRoomTile* tile = m_tiles->Get(m_index);
        CBackground* background = tile != nullptr ? Background_Get(tile->background) : nullptr;
        if (background != nullptr && TileOverlaps(*tile, m_bounds))
            background->DrawPart(float(tile->left), float(tile->top), float(tile->width), float(tile->height),
                                 tile->x, tile->y, tile->xscale, tile->yscale, tile->blend, tile->alpha);
        ++m_index;
        Skip();
    }

private:
    void Skip()
    {
        for (const SRoomTile* tile = m_tiles->Get(m_index); tile != nullptr && !tile->visible;
             tile = m_tiles->Get(m_index))
            ++m_index;
    }
    CRoomTiles* m_tiles;
    const int32_t* m_bounds;
    int32_t m_index = 0;
};

// ============================================================ older pass

void DrawBackgroundSlots(CRoom* room, bool foregrounds)
{
    for (const CRoomBackground& slot : room->backgrounds) {
        if (!slot.visible || slot.foreground != foregrounds) continue;
        CBackground* background = Background_Get(slot.index);
        if (background == nullptr) continue;
        background->DrawTiled(slot.htiled, slot.vtiled, slot.x, slot.y, slot.xscale, slot.yscale, slot.blend,
                              slot.alpha);
    }
}

void DrawDepthMerged(CRoom* room, const int32_t bounds[4])
{
    if (room->tiles.Count() > 0) {
        Room_DrawTilesInstancesParticles(bounds);
    } else if (room->activeInstances.first != nullptr) {
        if (Layer_ElementKind(kLayerElementParticleSystem).maxDepth() > kLayerDepthNone)
            Room_DrawInstancesParticles(bounds);
        else
            Room_DrawInstances(bounds);
    } else {
        Room_DrawTilesInstancesParticles(bounds);
    }
}

// Rooms without layers: backgrounds, the depth-merged items and
// foregrounds.
void DrawOlderPass(CRoom* room, const int32_t bounds[4])
{
    Graphics_SetDepth(kBackgroundDepth);
    // Tiled backgrounds are cut to an unturned 2D view at whole texels, so
    // they need no clipping that would slow the instances' vertices and
    // share their batch: one draw while everything is on one texture page.
    DrawBackgroundSlots(room, false);
    DrawDepthMerged(room, bounds);
    Graphics_SetDepth(kForegroundDepth);
    DrawBackgroundSlots(room, true);
    Graphics_SetDepth(kAfterForegroundDepth);
}

// ============================================================ frame steps

bool SurfaceLive(int32_t id) { return id >= 0 && Surface_Exists(id); }

// Step 2 of the frame: the application surface made, resized or freed as
// its flags ask. A surface that could not be made leaves the id negative;
// the frame then draws straight into the window.
void KeepApplicationSurface()
{
    SApplicationSurface& app = ApplicationSurface;
    if (app.enabled) {
        if (!app.inEffect && app.requestedWidth > 0 && app.requestedHeight > 0) {
            app.width = app.requestedWidth;
            app.height = app.requestedHeight;
        }
        // Until a size is asked for, the surface takes the game area's.
        if (app.width <= 0 || app.height <= 0) {
            int32_t width = 0, height = 0;
            Graphics_GetWindowSize(&width, &height);
            app.width = std::max(width, 1);
            app.height = std::max(height, 1);
        }
        if (!SurfaceLive(app.id)) {
            const int32_t width = app.width, height = app.height;
            const int32_t id = Surface_Create(width, height, -1);
            app.id = id >= 0 ? id : kApplicationSurfaceNone;
            app.width = width;
            app.height = height;
            if (id >= 0) Window_SetContentSize(width, height);
        }
        if (app.resizePending) {
            app.resizePending = false;
            if (SurfaceLive(app.id) && Surface_Resize(app.id, app.pendingWidth, app.pendingHeight)) {
                app.width = app.pendingWidth;
                app.height = app.pendingHeight;
            }
        }
    } else {
        app.width = Window_GetWidth();
        app.height = Window_GetHeight();
        if (SurfaceLive(app.id)) Surface_Free(app.id, true);
        app.id = kApplicationSurfaceNone;
    }
    app.inEffect = app.enabled;
}

// The application surface is drawn into only while it exists.
bool ApplicationSurfaceInUse() { return ApplicationSurface.inEffect && SurfaceLive(ApplicationSurface.id); }

void SetWholeArea(float width, float height)
{
    if (Run_NewFormat)
        Room_SetViewProjection(0.0f, 0.0f, width, height, 0.0f);
    else
        Graphics_SetViewArea(0.0f, 0.0f, width, height, 0.0f);
}

int32_t Scaled(int32_t value, float scale)
{
    const float scaled = float(value) * scale;
    return std::isfinite(scaled) && std::fabs(scaled) < 1.0e9f ? int32_t(scaled) : 0;
}

void DrawView(CRoom* room, int32_t n)
{
    const CRoomView& view = room->views[n];
    const bool toSurface = SurfaceLive(view.surface);
    if (toSurface) {
        Batch_Flush();
        Surface_SetTarget(0, view.surface);
        Graphics_SetViewport(0, 0, Surface_GetWidth(view.surface), Surface_GetHeight(view.surface));
    } else {
        const float sx = Window_GetPortScaleX();
        const float sy = Window_GetPortScaleY();
        Graphics_SetViewport(Scaled(view.portX, sx), Scaled(view.portY, sy), std::max(Scaled(view.portW, sx), 0),
                             std::max(Scaled(view.portH, sy), 0));
    }
    if (Run_NewFormat) {
        CameraManager.SetActiveCamera(view.camera);
        if (CCamera* camera = CameraManager.GetActiveCamera()) {
            camera->RunBeginScript();
            camera->ApplyMatrices();
        }
    } else {
        Graphics_SetViewArea(view.viewX, view.viewY, view.viewW, view.viewH, view.angle);
    }
    int32_t bounds[4];
    Graphics_GetViewBounds(bounds);
    DrawTheRoom(bounds);
    if (toSurface) Surface_ResetTarget();
    if (Run_NewFormat) {
        if (CCamera* camera = CameraManager.GetActiveCamera()) camera->RunEndScript();
        CameraManager.SetActiveCamera(-1);
    }
}

// Step 9: every visible view, or the whole room.
void DrawViews(CRoom* room)
{
    if (room->viewsEnabled) {
        if (room->clearViewsWithWindowColour) Graphics_DrawClearAlpha(Window_GetColour(), 1.0f);
        for (int32_t n = 0; n < kRoomViewSlots; ++n) {
            if (!room->views[n].visible) continue;
            Draw_CurrentView = n;
            DrawView(room, n);
        }
        Batch_Flush();
        Draw_CurrentView = 0;
        return;
    }
    Batch_Flush();
    Graphics_SetViewport(0, 0, ApplicationSurface.width, ApplicationSurface.height);
    SetWholeArea(float(room->width), float(room->height));
    int32_t bounds[4];
    Graphics_GetViewBounds(bounds);
    DrawTheRoom(bounds);
}

void DrawCursor(int32_t windowW, int32_t windowH)
{
    CSprite* cursor = Sprite_Get(Run_CursorSprite);
    if (cursor == nullptr) return;
    float view[16];
    Matrix_BuildIdentity(view);
    view[12] = -float(windowW) / 2.0f;
    view[13] = -float(windowH) / 2.0f;
    view[14] = kCursorDepth;
    Graphics_SetMatrix(MATRIX_VIEW, view);
    // The cursor is placed in window pixels, which the view bounds do not
    // describe.
    const bool culling = HandSetProjectionFlag;
    HandSetProjectionFlag = true;
    SpriteDraw(cursor, Run_FrameCount, kWhite, float(Window_MouseX()), float(Window_MouseY()), 1.0f, 1.0f, 0.0f,
               1.0f);
    Batch_Flush();
    HandSetProjectionFlag = culling;
}

// The frame up to the post-draw event; false when it left the surface
// stack unbalanced, which ends the frame's drawing there.
bool DrawRoomContent(CRoom* room, int32_t windowW, int32_t windowH, float* portScaleX, float* portScaleY)
{
    const int32_t window[4] = {0, 0, windowW, windowH};
    KeepApplicationSurface();
    const bool saved3D = Graphics3DModeFlag;
    if (Run_NewFormat) Graphics3DModeFlag = false;
    Graphics_SetViewport(0, 0, windowW, windowH);
    SetWholeArea(float(windowW), float(windowH));
    Window_SetPortScale(1.0f, 1.0f);
    const bool clearAllowed = room != nullptr && room->clearDisplay && ApplicationSurface.inEffect;
    const bool cleared = Room_PerformDrawEventClearing(window, EVENT_DRAW, kDrawSubtypePre, clearAllowed);
    Graphics3DModeFlag = saved3D;

    const bool toSurface = ApplicationSurfaceInUse();
    if (toSurface) Surface_SetTarget(0, ApplicationSurface.id);
    if (room != nullptr) {
        Room_UpdateViews();
        room->tiles.SortTiles();
        DrawViews(room);
    }
    if (toSurface) Surface_ResetTarget();

    *portScaleX = Window_GetPortScaleX();
    *portScaleY = Window_GetPortScaleY();
    Graphics3DModeFlag = false;
    Graphics_SetViewport(0, 0, windowW, windowH);
    Graphics_SetViewArea(0.0f, 0.0f, float(windowW), float(windowH), 0.0f);
    Window_SetPortScale(1.0f, 1.0f);
    if (clearAllowed && !cleared) Graphics_DrawClearAlpha(Window_GetColour(), 1.0f);
    Room_PerformDrawEvent(window, EVENT_DRAW, kDrawSubtypePost);

    if (Surface_StackDepth() != 0) {
        Error_Show(kUnbalancedSurfaceStack, false);
        return false;
    }
    return true;
}

void DrawFrame()
{
    CRoom* room = Run_CurrentRoom;
    const int32_t windowW = Window_GetWidth();
    const int32_t windowH = Window_GetHeight();
    const bool saved3D = Graphics3DModeFlag;
    float portScaleX = 1.0f, portScaleY = 1.0f;
    // An unbalanced surface stack ends the frame without the picture, the
    // GUI and the cursor; the game's 3D mode stays as it was.
    if (!DrawRoomContent(room, windowW, windowH, &portScaleX, &portScaleY)) {
        Graphics3DModeFlag = saved3D;
        return;
    }

    Window_SetPortScale(portScaleX, portScaleY);
    if (Run_NewFormat) Graphics_SetDepth(0.0f);
    if (ApplicationSurface.drawEnabled && ApplicationSurfaceInUse())
        Room_DrawApplicationSurface(ApplicationSurface.id, 0, 0, windowW, windowH, KeepAspectRatioFlag, true);

    Graphics_Set3DMode(false);
    if (!Run_NewFormat) Graphics_SetDepth(0.0f);
    DrawingGUILayer = true;
    Room_SetGUIProjection();
    int32_t bounds[4];
    Graphics_GetViewBounds(bounds);
    for (const int32_t subtype : {kDrawSubtypeGUIBegin, kDrawSubtypeGUI, kDrawSubtypeGUIEnd})
        Room_PerformDrawEvent(bounds, EVENT_DRAW, subtype);
    DrawingGUILayer = false;

    DrawCursor(windowW, windowH);
    Graphics_Set3DMode(saved3D);
    Draw_CurrentView = 0;
}

void SetIdentity(float* m)
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// The GUI size in force: display_set_gui_size's, else the application
// surface's while it is in effect (as the window's letterbox takes it),
// else the window's.
void GUISize(float* width, float* height)
{
    if (GUIWidth > 0 && GUIHeight > 0) {
        *width = float(GUIWidth);
        *height = float(GUIHeight);
    } else if (ApplicationSurface.inEffect && ApplicationSurface.width > 0 && ApplicationSurface.height > 0) {
        *width = float(ApplicationSurface.width);
        *height = float(ApplicationSurface.height);
    } else {
        *width = float(std::max(Window_GetWidth(), 1));
        *height = float(std::max(Window_GetHeight(), 1));
    }
}

bool UsableScale(float scale) { return std::isfinite(scale) && scale != 0.0f; }

// A window coordinate taken back into GUI space, kept inside what the
// view bounds can hold.
int32_t BoundInGUI(float window, int32_t axis, bool upper)
{
    const float gui = window * s_guiInverse[axis * 5] + s_guiInverse[12 + axis];
    const float rounded = upper ? std::ceil(gui) : std::floor(gui);
    return int32_t(std::clamp(rounded, -1.0e9f, 1.0e9f));
}

void ApplyGUIView(int32_t windowW, int32_t windowH)
{
    float view[16];
    std::copy(s_guiMatrix, s_guiMatrix + 16, view);
    view[12] -= float(windowW) / 2.0f;
    view[13] -= float(windowH) / 2.0f;
    view[14] = kCursorDepth;
    Graphics_SetMatrix(MATRIX_VIEW, view);
    const int32_t left = BoundInGUI(0.0f, 0, false);
    const int32_t top = BoundInGUI(0.0f, 1, false);
    const int32_t right = BoundInGUI(float(windowW), 0, true);
    const int32_t bottom = BoundInGUI(float(windowH), 1, true);
    Graphics_SetViewBounds(float(left), float(top), float(right - left), float(bottom - top), 0.0f);
}

} // namespace

// ============================================================ the merge

void Room_DrawMerged(IRoomDepthSequence* instances, IRoomDepthSequence* particles, IRoomDepthSequence* tiles)
{
    for (;;) {
        float di = 0.0f, dp = 0.0f, dt = 0.0f;
        const bool hasI = instances != nullptr && instances->Peek(&di);
        const bool hasP = particles != nullptr && particles->Peek(&dp);
        const bool hasT = tiles != nullptr && tiles->Peek(&dt);
        // Each choice is made unless a later kind is strictly deeper, so a
        // depth that is not a number never stalls the walk.
        IRoomDepthSequence* next = nullptr;
        float depth = 0.0f;
        if (hasI && !(hasP && dp > di) && !(hasT && dt > di)) {
            next = instances;
            depth = di;
        } else if (hasP && !(hasT && dt > dp)) {
            next = particles;
            depth = dp;
        } else if (hasT) {
            next = tiles;
            depth = dt;
        } else {
            return;
        }
        Graphics_SetDepth(std::min(depth, kMergedDepthLimit));
        next->DrawAndAdvance();
    }
}

void Room_DrawTilesInstancesParticles(const int32_t bounds[4])
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    CInstanceSequence instances(room);
    CParticleSequence particles;
    CTileSequence tiles(&room->tiles, bounds);
    Room_DrawMerged(&instances, &particles, &tiles);
    Batch_Flush();
}

void Room_DrawInstancesParticles(const int32_t[4])
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    CInstanceSequence instances(room);
    CParticleSequence particles;
    Room_DrawMerged(&instances, &particles, nullptr);
    Batch_Flush();
}

namespace {

// The instances the plain drawing walks met, from the end of the active
// list: the last walk's, and past its end what earlier walks left (or
// null). Drawing thousands of instances is bound by fetching each from
// memory in turn, as the next one's address is known only once the current
// one has arrived: the instance the last walk met kDrawAhead places further
// on is asked for while the current one is drawn. Only a guess, as the
// room's walk order is (Room/Room.h): a stale address costs a wasted
// fetch, nothing is read through it. Each walk writes its places over the
// record without comparing them, which costs less than the comparison.
struct SDrawOrder {
    CInstance** items;  // memory-manager block of capacity + kDrawAhead entries
    int32_t capacity;   // places a walk can record
};
SDrawOrder s_drawOrder = {nullptr, 0};
constexpr int32_t kDrawAhead = 16;
constexpr int32_t kDrawOrderStart = 64;

// Room for place `at`, the entries added null; false without memory.
[[gnu::noinline]] bool GrowDrawOrder(int32_t at)
{
    SDrawOrder& order = s_drawOrder;
    int32_t capacity = std::max(order.capacity, kDrawOrderStart);
    while (capacity <= at) capacity *= 2;
    const int32_t had = order.items != nullptr ? order.capacity + kDrawAhead : 0;
    void* block = MemoryManager_Realloc(order.items, uint64_t(capacity + kDrawAhead) * sizeof(CInstance*), __FILE__,
                                        __LINE__);
    if (block == nullptr) return false;
    order.items = static_cast<CInstance**>(block);
    std::fill(order.items + had, order.items + capacity + kDrawAhead, nullptr);
    order.capacity = capacity;
    return true;
}

// Asks for the lines of what the plain walk reads of an instance: the
// stretch from image_xscale to y (Base/Instance.h), 80 bytes, which on a
// record aligned to 16 bytes lie on two lines, the first byte's and the
// last's. The address may be stale, so it is only computed as a number,
// never used to reach the instance.
[[gnu::always_inline]] inline void FetchDrawn(const CInstance* instance)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr uintptr_t kFirst = offsetof(CInstance, image_xscale);
    constexpr uintptr_t kLast = offsetof(CInstance, y) + sizeof(float) - 1;
    constexpr auto inside = [](size_t offset) { return offset > kFirst && offset < kLast; };
    static_assert(inside(offsetof(CInstance, image_blend)) && inside(offsetof(CInstance, depth)) &&
                      inside(offsetof(CInstance, visible)) && inside(offsetof(CInstance, listPrev)) &&
                      inside(offsetof(CInstance, marked)) && inside(offsetof(CInstance, sprite_index)) &&
                      inside(offsetof(CInstance, image_index)) && inside(offsetof(CInstance, x)),
                  "the drawn fields lie from image_xscale to y");
    static_assert(kFirst % 16 == 0 && kLast - kFirst < 80, "the drawn fields lie on at most two lines");
#pragma GCC diagnostic pop
    const uintptr_t first = reinterpret_cast<uintptr_t>(instance) + kFirst;
    __builtin_prefetch(reinterpret_cast<const void*>(first));
    __builtin_prefetch(reinterpret_cast<const void*>(first + (kLast - kFirst)));
}

// The walk's place `at` holds the instance: recorded for the next walk,
// and the one the last walk met kDrawAhead places on fetched. Without
// memory to grow the record the walk goes on unrecorded.
[[gnu::always_inline]] inline void MeetDrawn(int32_t at, CInstance* instance)
{
    if (at >= s_drawOrder.capacity && !GrowDrawOrder(at)) [[unlikely]]
        return;
    CInstance** const items = s_drawOrder.items;
    items[at] = instance;
    FetchDrawn(items[at + kDrawAhead]);
}

// Scales 1, angle 0 (either sign), alpha 1 and white: the four floats
// are compared as one group of lanes, each as == compares it.
[[gnu::always_inline]] inline bool DefaultImageSettings(const CInstance* instance)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(CInstance, image_yscale) == offsetof(CInstance, image_xscale) + 4 &&
                      offsetof(CInstance, image_angle) == offsetof(CInstance, image_xscale) + 8 &&
                      offsetof(CInstance, image_alpha) == offsetof(CInstance, image_xscale) + 12,
                  "the image scales, angle and alpha are side by side");
#pragma GCC diagnostic pop
#if defined(__SSE2__)
    const __m128 same = _mm_cmpeq_ps(_mm_loadu_ps(&instance->image_xscale), _mm_setr_ps(1.0f, 1.0f, 0.0f, 1.0f));
    return _mm_movemask_ps(same) == 0xF && instance->image_blend == kWhite;
#else
    return instance->image_xscale == 1.0f && instance->image_yscale == 1.0f && instance->image_angle == 0.0f &&
           instance->image_alpha == 1.0f && instance->image_blend == kWhite;
#endif
}

// image_index as a frame number, clamped to +-2e9 first (a NaN gives the
// conversion's out-of-range answer either way).
[[gnu::always_inline]] inline int32_t FrameOf(float index)
{
#if defined(__SSE2__)
    if (std::fabs(index) <= 2.0e9f) [[likely]]
        return _mm_cvttss_si32(_mm_set_ss(index));
#endif
    return int32_t(std::clamp(index, -2.0e9f, 2.0e9f));
}

// An instance's default drawing: its sprite (which exists). The caller has
// made the instance the current drawing instance. A skeleton sprite's
// animation events may run game code.
[[gnu::always_inline]] inline void DrawByDefault(CInstance* instance, CSprite* sprite)
{
    const int32_t frame = FrameOf(instance->image_index);
    if (DefaultImageSettings(instance))
        SpriteDrawSimple(sprite, frame, instance->x, instance->y);
    else
        SpriteDraw(sprite, frame, instance->image_blend, instance->x, instance->y, instance->image_xscale,
                   instance->image_yscale, instance->image_angle, instance->image_alpha);
}

} // namespace

// The instances alone, without the sequence interface: while no object
// has a Draw event and 3D mode is off every instance is drawn by default,
// and both are asked again only after game code may have run (a Draw
// event, or a skeleton sprite's animation events), so the plain walk costs
// one test of a kept flag per instance. Between two runs of game code no
// sprite can be added, replaced or deleted, so the last sprite looked up is
// kept with its index and forgotten whenever game code has run. Each
// default drawing makes its instance the current drawing instance; the
// outer one is put back before a Draw event and at the end. As in the
// merge, the next instance is looked up after each draw.
void Room_DrawInstances(const int32_t[4])
{
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    CInstance* const outer = CurrentDrawInstance;
    bool anyDrawEvent = AnyObjectHandles(EVENT_DRAW, kDrawSubtypeDraw);
    bool depthEach = Graphics3DModeFlag;
    bool slow = anyDrawEvent || depthEach;
    // Sprite_Get(-1) is null whatever the table holds.
    int32_t keptIndex = -1;
    CSprite* kept = nullptr;
    bool keptRunsCode = false;
    int32_t at = 0;
    for (CInstance* instance = room->activeInstances.last; instance != nullptr; instance = instance->listPrev) {
        MeetDrawn(at++, instance);
        if (!DrawsInstance(instance)) continue;
        if (slow) [[unlikely]] {
            if (depthEach) Graphics_SetDepth(std::min(instance->depth, kMergedDepthLimit));
            if (anyDrawEvent && instance->objectDef != nullptr &&
                instance->objectDef->HasEvent(EVENT_DRAW, kDrawSubtypeDraw)) {
                CurrentDrawInstance = outer;
                Event_Perform(instance, instance, EVENT_DRAW, kDrawSubtypeDraw);
                anyDrawEvent = AnyObjectHandles(EVENT_DRAW, kDrawSubtypeDraw);
                depthEach = Graphics3DModeFlag;
                slow = anyDrawEvent || depthEach;
                keptIndex = -1;
                kept = nullptr;
                continue;
            }
        }
        if (instance->sprite_index != keptIndex) [[unlikely]] {
            keptIndex = instance->sprite_index;
            kept = Sprite_Get(keptIndex);
            keptRunsCode = kept != nullptr && kept->kind == kSpriteKindSkeleton;
        }
        if (kept == nullptr) continue;
        CurrentDrawInstance = instance;
        DrawByDefault(instance, kept);
        // The events may have freed the sprite.
        if (keptRunsCode) [[unlikely]] {
            anyDrawEvent = AnyObjectHandles(EVENT_DRAW, kDrawSubtypeDraw);
            depthEach = Graphics3DModeFlag;
            slow = anyDrawEvent || depthEach;
            keptIndex = -1;
            kept = nullptr;
        }
    }
    CurrentDrawInstance = outer;
    Batch_Flush();
}

// The instance is the current draw instance only while the default drawing
// draws its own sprite: within a Draw event only draw_self makes it so, and
// skeleton animation events of other drawing reach no game code.
void Room_DrawInstance(CInstance* instance)
{
    // The kept answer spares the walk up each instance's parents while no
    // object has a Draw event.
    if (instance->objectDef != nullptr && AnyObjectHandles(EVENT_DRAW, kDrawSubtypeDraw) &&
        instance->objectDef->HasEvent(EVENT_DRAW, kDrawSubtypeDraw))
        Event_Perform(instance, instance, EVENT_DRAW, kDrawSubtypeDraw);
    else if (CSprite* sprite = Sprite_Get(instance->sprite_index)) {
        CInstance* const outer = CurrentDrawInstance;
        CurrentDrawInstance = instance;
        DrawByDefault(instance, sprite);
        CurrentDrawInstance = outer;
    }
}

// ============================================================ the frame

void DrawRoom()
{
    const bool profiling = Profiler_IsActive();
    if (profiling) Profiler_Push(6, 12);
    DrawFrame();
    if (profiling) Profiler_Pop();
}

void DrawTheRoom(const int32_t bounds[4])
{
    const bool profiling = Profiler_IsActive();
    if (profiling) Profiler_Push(6, 13);
    int32_t current[4];
    Graphics_GetViewBounds(current);
    if (!std::equal(current, current + 4, bounds))
        Graphics_SetViewBounds(float(bounds[0]), float(bounds[1]), float(bounds[2] - bounds[0]),
                               float(bounds[3] - bounds[1]), 0.0f);
    if (CRoom* room = Run_CurrentRoom) {
        if (room->showColour)
            Graphics_Clear(0xFF000000u | (room->colour & 0xFFFFFFu), 0, kClearColour | kClearDepthStencil, 1.0f);
        else if (Run_NewFormat || Graphics3DModeFlag)
            Graphics_Clear(0, 0, kClearDepthStencil, 1.0f);
        Room_PerformDrawEvent(bounds, EVENT_DRAW, kDrawSubtypeBegin);
        if (room->layers.count > 0)
            Room_DrawLayers(bounds);
        else
            DrawOlderPass(room, bounds);
        Room_PerformDrawEvent(bounds, EVENT_DRAW, kDrawSubtypeEnd);
    }
    if (profiling) Profiler_Pop();
}

// ============================================================ draw events

namespace {

// The list walk of rooms without layers.
bool PerformInListOrder(CRoom* room, int32_t type, int32_t subtype, bool clear)
{
    if (!AnyObjectHandles(type, subtype)) return false;
    CEventResolver resolver(type, subtype);
    bool cleared = false;
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        int32_t holder = -1;
        if (DrawsInstance(instance) && resolver.Find(instance->object_index, &holder) != nullptr) {
            if (clear && !cleared) {
                Graphics_DrawClearAlpha(Window_GetColour(), 1.0f);
                cleared = true;
            }
            Event_PerformResolved(&resolver, instance, instance);
        }
        instance = instance->listNext;
    }
    return cleared;
}

bool PerformDrawEvent(int32_t type, int32_t subtype, bool clear, bool shortcut)
{
    Graphics_InvalidateViewBounds();
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return false;
    if (room->layers.count > 0) return Layer_PerformDrawEvent(room, type, subtype, clear, shortcut);
    return PerformInListOrder(room, type, subtype, clear);
}

} // namespace

void Room_PerformDrawEvent(const int32_t[4], int32_t type, int32_t subtype)
{
    PerformDrawEvent(type, subtype, false, true);
}

bool Room_PerformDrawEventClearing(const int32_t[4], int32_t type, int32_t subtype, bool clear)
{
    return PerformDrawEvent(type, subtype, clear, false);
}

// ============================================================ the picture

void Room_FitPicture(int32_t surfaceW, int32_t surfaceH, int32_t x, int32_t y, int32_t w, int32_t h,
                     bool keepAspect, float out[4])
{
    out[0] = float(x);
    out[1] = float(y);
    out[2] = float(w);
    out[3] = float(h);
    if (!keepAspect || surfaceW <= 0 || surfaceH <= 0) return;
    const float aspect = float(surfaceW) / float(surfaceH);
    const float fittedH = float(w) / aspect;
    if (fittedH < float(h)) {
        out[1] = float(y) + (float(h) - fittedH) / 2.0f;
        out[3] = fittedH;
    } else if (fittedH > float(h)) {
        const float fittedW = float(h) * aspect;
        out[0] = float(x) + (float(w) - fittedW) / 2.0f;
        out[2] = fittedW;
    }
}

void Room_DrawApplicationSurface(int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, bool keepAspect,
                                 bool resetStates)
{
    Batch_Flush();
    const CSurface* record = Surface_Get(surface);
    if (record == nullptr || record->textureId < 0) return;
    if (resetStates)
        for (const int32_t state : kPictureStatesOff) Graphics_ApplyRenderState(state, 0);
    float rect[4];
    Room_FitPicture(record->width, record->height, x, y, w, h, keepAspect, rect);
    Surface_DrawStretched(surface, kWhite, rect[0], rect[1], rect[2], rect[3], 1.0f);
    Batch_Flush();
    if (resetStates) {
        AppSurfaceDrawX = rect[0];
        AppSurfaceDrawY = 0.0f;
        // Only the states switched off above went behind the manager's
        // back: the picture's texture binding leaves the stages' sampler
        // settings to be applied again when a stage is next bound.
        CRenderStateManager::ResendRenderStates(kPictureStatesOff, int32_t(std::size(kPictureStatesOff)));
    }
}

// ============================================================ GUI space

void Room_ComputeGUITransform()
{
    float width = 0.0f, height = 0.0f;
    GUISize(&width, &height);
    float sx = 1.0f, sy = 1.0f, ox = 0.0f, oy = 0.0f;
    if (GUIMaximise) {
        sx = GUIScaleX;
        sy = GUIScaleY;
        ox = GUIOffsetX == kGUIOffsetUnset ? 0.0f : GUIOffsetX;
        oy = GUIOffsetY == kGUIOffsetUnset ? 0.0f : GUIOffsetY;
    } else {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        Window_GetLetterbox(&left, &top, &right, &bottom);
        sx = float(right - left) / width;
        sy = float(bottom - top) / height;
        ox = float(left);
        oy = float(top);
    }
    SetIdentity(s_guiMatrix);
    s_guiMatrix[0] = sx;
    s_guiMatrix[5] = sy;
    s_guiMatrix[12] = ox;
    s_guiMatrix[13] = oy;
    // A zero or unusable scale maps the whole window onto one GUI line;
    // window points then go back through the offset alone.
    SetIdentity(s_guiInverse);
    s_guiInverse[0] = UsableScale(sx) ? 1.0f / sx : 1.0f;
    s_guiInverse[5] = UsableScale(sy) ? 1.0f / sy : 1.0f;
    s_guiInverse[12] = -ox * s_guiInverse[0];
    s_guiInverse[13] = -oy * s_guiInverse[5];
}

const float* Room_GetGUIMatrix() { return s_guiMatrix; }

const float* Room_GetGUIInverseMatrix() { return s_guiInverse; }

void Room_SetGUIProjection()
{
    const int32_t windowW = Window_GetWidth();
    const int32_t windowH = Window_GetHeight();
    Room_ComputeGUITransform();
    Graphics_SetViewport(0, 0, windowW, windowH);
    float projection[16];
    Matrix_BuildOrtho(projection, float(windowW), -float(Graphics_GetTargetOrientation()) * float(windowH), 1.0f,
                      32000.0f);
    Graphics_SetMatrix(MATRIX_PROJECTION, projection);
    ApplyGUIView(windowW, windowH);
}

void Room_SetGUIViewBounds()
{
    Room_ComputeGUITransform();
    ApplyGUIView(Window_GetWidth(), Window_GetHeight());
}

// ============================================================ resets

void ApplicationSurface_Reset()
{
    ApplicationSurface = SApplicationSurface{kApplicationSurfaceNone, 0, 0, true, true};
    AppSurfaceDrawX = 0.0f;
    AppSurfaceDrawY = 0.0f;
}

void Room_ResetGUI()
{
    GUIWidth = -1;
    GUIHeight = -1;
    GUIMaximise = false;
    GUIScaleX = 1.0f;
    GUIScaleY = 1.0f;
    GUIOffsetX = kGUIOffsetUnset;
    GUIOffsetY = kGUIOffsetUnset;
    DrawingGUILayer = false;
    SetIdentity(s_guiMatrix);
    SetIdentity(s_guiInverse);
    std::fill(std::begin(s_knownDrawHandlers), std::end(s_knownDrawHandlers), SKnownHandlers{});
    MemoryManager_Free(s_drawOrder.items);
    s_drawOrder = {nullptr, 0};
}
