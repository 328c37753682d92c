// The gesture module's lists: touches, recognisers and queued events, the
// recogniser base, the event dispatch and the shared map helpers. The
// recognisers themselves are in Gesture_Single.cpp and Gesture_Two.cpp.
#include "IO/Gesture.h"

#include <cstring>

#include "Base/Instance.h"
#include "Base/ScriptValue.h"
#include "IO/IO_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/PlatformLayer.h"
#include "Room/Room_Events.h"
#include "Room/Room_State.h"
#include "Room/Room_WindowMapping.h"
#include "Support/Support_Data_Structures/DS_Map.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "Variable/Variable_BuiltIn.h"

// Turns polled button and pointer state into queued gesture events by way of three singly linked
// lists. Gesture_UpdateTouches samples held devices into the touches' rings, the recognisers'
// Update runs after that, and Raise appends events which carry their own copy of the instance ids.
// Gesture_DispatchEvents performs the queue but neither unlinks nor frees it, so
// Gesture_DeleteEvents has to follow, or the next dispatch would perform the same events again. A
// recogniser that sets its state to -1 stays linked until Gesture_DeleteFinished.
SGestureSettings Gesture_Settings = kGestureDefaultSettings;
SGestureTouch* Gesture_TouchList = nullptr;
CGesture* Gesture_ActiveList = nullptr;
SGestureEvent* Gesture_EventList = nullptr;

namespace {

// Ids count up for the whole run; neither is ever given out twice.
int32_t s_nextTouchId = 0;
int32_t s_nextGestureId = 0;

// Backs the noexcept operator new of touches, recognisers and events. When it returns null, the
// new expression yields null without running the constructor, which is why callers test the
// pointer.
void* AllocCleared(size_t bytes) { return MemoryManager_Alloc(bytes, __FILE__, __LINE__, true); }

// Appends to a singly linked list of T (next links).
template <typename T>
void AppendTo(T** list, T* item)
{
    // Walking the address of each next pointer makes the empty list the same case as the end of a
    // full one.
    T** link = list;
    while (*link != nullptr) link = &(*link)->next;
    *link = item;
}

template <typename T>
int32_t CountOf(const T* list)
{
    int32_t count = 0;
    for (; list != nullptr; list = list->next) ++count;
    return count;
}

template <typename T>
void DeleteAll(T** list)
{
    while (*list != nullptr) {
        // Read before the delete, since the link goes with the item.
        T* next = (*list)->next;
        delete *list;
        *list = next;
    }
}

}  // namespace

int32_t Gesture_EventSubtype(int32_t kind, bool global)
{
    // Kind 7 gives 7, or 71 as the global variant; 13 gives -1 for both.
    if (kind < 0 || kind > kGestureLastKind) return -1;
    return global ? kind + kGestureGlobalOffset : kind;
}

// ============================================================== touches ===

void* SGestureTouch::operator new(size_t bytes) noexcept { return AllocCleared(bytes); }

void SGestureTouch::operator delete(void* block) noexcept { MemoryManager_Free(block); }

const SGestureTouchSample* SGestureTouch::Latest() const
{
    if (head == tail) return nullptr;
    // head is the next slot to write, so the newest sample is one behind it. Adding 64 first keeps
    // the operand positive: with head 0 the slot is 63.
    return &samples[(head + kGestureTouchSamples - 1) % kGestureTouchSamples];
}

const SGestureTouchSample* SGestureTouch::BeforeLatest() const
{
    // With a single sample, the slot two behind head lies outside the live part of the ring.
    if (SampleCount() < 2) return nullptr;
    return &samples[(head + kGestureTouchSamples - 2) % kGestureTouchSamples];
}

void Gesture_AddTouchSample(SGestureTouch* touch, int64_t time, int32_t x, int32_t y)
{
    touch->samples[touch->head] = {time, x, y, Input_PixelsToInchesX(float(x)), float(y) / Input_GetDpiY()};
    touch->head = (touch->head + 1) % kGestureTouchSamples;
    // head meeting tail would read as an empty ring, so the oldest sample is given up. With tail 0
    // and head 63, the write moves head to 0 and tail to 1, and the count stays at 63.
    if (touch->head == touch->tail) touch->tail = (touch->tail + 1) % kGestureTouchSamples;
}

namespace {

bool ButtonHeld(int32_t device) { return IO_MouseButtonDown(1, device); }

void SampleDevice(SGestureTouch* touch, int64_t now)
{
    Gesture_AddTouchSample(touch, now, IO_GetMouseWindowX(touch->device), IO_GetMouseWindowY(touch->device));
}

void AddTouch(int32_t device, int64_t now)
{
    SGestureTouch* touch = new SGestureTouch();
    // Without memory the press is not lost: the device still has no touch, so the next step tries
    // again while the button is held.
    if (touch == nullptr) return;
    touch->device = device;
    touch->id = s_nextTouchId++;
    SampleDevice(touch, now);
    // Has to follow the first sample, because Latest is null on an empty ring.
    touch->start = *touch->Latest();
    AppendTo(&Gesture_TouchList, touch);
}

// A released touch goes at the step after its release.
void AdvanceTouches(int64_t now)
{
    for (SGestureTouch** link = &Gesture_TouchList; *link != nullptr;) {
        SGestureTouch* touch = *link;
        // Tested before the button, so a touch marked released is removed even if its device is
        // down again; that new press then gets a touch and id of its own.
        if (touch->released) {
            *link = touch->next;
            delete touch;
            continue;
        }
        if (ButtonHeld(touch->device)) {
            SampleDevice(touch, now);
        } else {
            // No sample is taken on release, so Latest remains the last position seen while held.
            touch->released = true;
            touch->releaseTime = now;
        }
        link = &touch->next;
    }
}

}  // namespace

void Gesture_UpdateTouches(int64_t now)
{
    // Advancing first clears released touches before the search below, and keeps a new touch from
    // being sampled twice in its first step.
    AdvanceTouches(now);
    for (int32_t device = 0; device < kIOMouseDevices; ++device)
        if (ButtonHeld(device) && Gesture_FindTouchByDevice(device, -1) == nullptr) AddTouch(device, now);
}

SGestureTouch* Gesture_FindTouchByDevice(int32_t device, int32_t id)
{
    for (SGestureTouch* touch = Gesture_TouchList; touch != nullptr; touch = touch->next)
        if (touch->device == device && (id == -1 || touch->id == id)) return touch;
    return nullptr;
}

SGestureTouch* Gesture_FindTouchById(int32_t id)
{
    for (SGestureTouch* touch = Gesture_TouchList; touch != nullptr; touch = touch->next)
        if (touch->id == id) return touch;
    return nullptr;
}

bool Gesture_TouchIsActive(int32_t device, int32_t id)
{
    const SGestureTouch* touch = Gesture_FindTouchByDevice(device, id);
    // Being in the list is not enough, as a released touch stays there for one more step.
    return touch != nullptr && !touch->released;
}

// =========================================================== recognisers ===

void* CGesture::operator new(size_t bytes) noexcept { return AllocCleared(bytes); }

void CGesture::operator delete(void* block) noexcept { MemoryManager_Free(block); }

CGesture::CGesture(int32_t gestureKind, int64_t now)
    : id(s_nextGestureId++), kind(gestureKind), startTime(now), lastUpdateTime(now)
{
}

CGesture::~CGesture() { MemoryManager_Free(instances); }

void CGesture::CollectInstances(int32_t eventKind, bool keep, float x, float y)
{
    Input_CollectInstancesUnderPoint(kGestureEventType, eventKind, &instances, &instanceCount, keep, x, y);
}

// Takes over the map: the queued event's destructor destroys it later, or this method does when
// there is no event to hold it.
void CGesture::Raise(int32_t eventKind, int32_t map)
{
    SGestureEvent* event = new SGestureEvent();
    if (event == nullptr) {
        if (map >= 0) DS_MapDestroy(map);
        return;
    }
    event->kind = eventKind;
    event->map = map;
    const size_t bytes = size_t(instanceCount) * sizeof(int32_t);
    if (instanceCount > 0) event->instances = static_cast<int32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
    // If the copy can't be allocated, the event is still queued with a count of 0, so only the
    // global variant is performed.
    if (event->instances != nullptr) {
        std::memcpy(event->instances, instances, bytes);
        event->instanceCount = instanceCount;
    }
    AppendTo(&Gesture_EventList, event);
}

void Gesture_Append(CGesture* gesture)
{
    if (gesture != nullptr) AppendTo(&Gesture_ActiveList, gesture);
}

void Gesture_UpdateRecognisers(int64_t now)
{
    for (CGesture* gesture = Gesture_ActiveList; gesture != nullptr; gesture = gesture->next) {
        gesture->Update(now);
        // Set after Update, so that Update can still read the time of the previous step and work
        // out the elapsed time.
        gesture->lastUpdateTime = now;
    }
}

void Gesture_DeleteFinished()
{
    for (CGesture** link = &Gesture_ActiveList; *link != nullptr;) {
        CGesture* gesture = *link;
        if (gesture->state != -1) {
            // Only a survivor moves link on. After a removal, link already leads to the successor,
            // which is tested next.
            link = &gesture->next;
            continue;
        }
        *link = gesture->next;
        delete gesture;
    }
}

void Gesture_CreateSingleFingerGestures(int64_t now)
{
    for (int32_t device = 0; device < kIOMouseDevices; ++device) {
        if (!ButtonHeld(device)) continue;
        bool used = false;
        // A finished recogniser still counts as a user while it is linked, so
        // Gesture_DeleteFinished has to run first if its device is to get a new gesture in the
        // same step.
        for (const CGesture* g = Gesture_ActiveList; g != nullptr && !used; g = g->next) used = g->UsesDevice(device);
        if (used) continue;
        // A failed allocation passes null, which Gesture_Append ignores.
        Gesture_Append(new CGestureUnknown(kRecogniserUnknown, now, device, IO_GetMouseWindowX(device),
                                           IO_GetMouseWindowY(device)));
    }
}

void Gesture_DetectTwoFingerGestures(int64_t now)
{
    Gesture_DetectPinches(now);
    Gesture_DetectRotations(now);
}

// =============================================================== events ===

void* SGestureEvent::operator new(size_t bytes) noexcept { return AllocCleared(bytes); }

void SGestureEvent::operator delete(void* block) noexcept { MemoryManager_Free(block); }

// A map that game code destroyed while handling the event is passed over.
SGestureEvent::~SGestureEvent()
{
    if (map >= 0 && DS_FindMap(map) != nullptr) DS_MapDestroy(map);
    MemoryManager_Free(instances);
}

void Gesture_DeleteEvents() { DeleteAll(&Gesture_EventList); }

namespace {

bool Eligible(const CInstance* instance, int64_t serial)
{
    return instance != nullptr && !instance->marked && !instance->deactivated && instance->createdAtSerial <= serial;
}

void Dispatch(const SGestureEvent& event)
{
    // The event keeps the old value and the counter moves on. If it takes 100, the counter becomes
    // 101, and an instance stamped 101 fails the test 101 <= 100 in Eligible.
    const int64_t serial = Run_StageSerial++;
    CEventResolver own(kGestureEventType, event.kind);
    {
        CEventPerformRun run(&own);
        for (int32_t i = 0; i < event.instanceCount; ++i) {
            // Looked up by id for each turn, because an earlier handler may have removed the
            // instance; a null result fails Eligible.
            CInstance* instance = InstanceIdMap.Find(event.instances[i]);
            if (Eligible(instance, serial)) run.PerformOf(instance->object_index, instance, instance);
        }
    }
    CEventResolver global(kGestureEventType, event.kind + kGestureGlobalOffset);
    Run_PerformEventListAt(&global, serial);
}

}  // namespace

void Gesture_DispatchEvents()
{
    for (const SGestureEvent* event = Gesture_EventList; event != nullptr; event = event->next) {
        // Set for one event at a time and put back to -1, so event_data does not keep naming a map
        // that is destroyed with its event.
        Variable_EventDataMap = event->map;
        Dispatch(*event);
        Variable_EventDataMap = -1;
    }
}

// ====================================================== instance query ===

namespace {

// Working state for one walk of the event list. ids may move when the array grows, so the caller's
// pointer and count are written back after the walk.
struct SCollect {
    float x;
    float y;
    int32_t earlier;  // entries of an earlier call (with keep), never repeated
    int32_t* ids;
    int32_t count;
    int32_t capacity;  // entries allocated; grows by half again, not one by one
};

bool ListedEarlier(const SCollect* collect, int32_t id)
{
    // Compares only with entries from before this call; ids added during the current walk are not
    // searched.
    for (int32_t i = 0; i < collect->earlier; ++i)
        if (collect->ids[i] == id) return true;
    return false;
}

void CollectIfUnderPoint(CInstance* instance, void* context)
{
    SCollect* collect = static_cast<SCollect*>(context);
    if (!instance->CollisionPoint(true, collect->x, collect->y)) return;
    if (ListedEarlier(collect, instance->id)) return;
    if (collect->count == collect->capacity) {
        // From empty the capacity runs 16, 24, 36. A kept array of 20 entries grows to 30.
        const int32_t capacity = collect->capacity < 16 ? 16 : collect->capacity + collect->capacity / 2;
        void* grown = MemoryManager_Realloc(collect->ids, uint64_t(capacity) * sizeof(int32_t), __FILE__, __LINE__);
        // Without memory this instance is left out, and the pointer, count and capacity stay as
        // they were.
        if (grown == nullptr) return;
        collect->ids = static_cast<int32_t*>(grown);
        collect->capacity = capacity;
    }
    collect->ids[collect->count++] = instance->id;
}

}  // namespace

void Input_CollectInstancesUnderPoint(int32_t type, int32_t subtype, int32_t** ids, int32_t* count, bool keep, float x, float y)
{
    if (ids == nullptr || count == nullptr) return;
    if (!keep) {
        MemoryManager_Free(*ids);
        *ids = nullptr;
        *count = 0;
    }
    // With keep, an array that does not match its count is taken as empty.
    const int32_t earlier = *ids != nullptr && *count > 0 ? *count : 0;
    int32_t roomX = 0;
    int32_t roomY = 0;
    Window_PointToRoom(Real_TruncateToInt32(x), Real_TruncateToInt32(y), &roomX, &roomY);
    // The array's real capacity is not handed in, so it is taken to equal the count, and the first
    // id added always reallocates.
    SCollect collect = {float(roomX), float(roomY), earlier, *ids, earlier, earlier};
    Run_ForEachEventListInstance(type, subtype, CollectIfUnderPoint, &collect);
    *ids = collect.ids;
    *count = collect.count;
}

// ============================================================= helpers ===

float Input_PixelsToInchesX(float pixels) { return pixels / Platform_GetDpiX(); }

float Input_GetDpiY() { return Platform_GetDpiY(); }

void Input_Velocity(float x1, float y1, float x2, float y2, float t, float* vx, float* vy)
{
    // Samples with equal times would otherwise divide by zero.
    if (t == 0.0f) {
        *vx = 0.0f;
        *vy = 0.0f;
        return;
    }
    // The result is per unit of t: 0.5 inches over a t of 0.25 seconds gives 2 inches per second.
    const float inverse = 1.0f / t;
    *vx = (x2 - x1) * inverse;
    *vy = (y2 - y1) * inverse;
}

void Gesture_PointToRoomAndGUI(int32_t view, float x, float y, int32_t* roomX, int32_t* roomY, float* guiX,
                               float* guiY)
{
    // Only the room conversion uses whole pixels, so 12.9 becomes 12; the GUI conversion below
    // gets the untruncated position.
    const int32_t wx = Real_TruncateToInt32(x);
    const int32_t wy = Real_TruncateToInt32(y);
    *roomX = wx;
    *roomY = wy;
    if (view != -1)
        Window_PointToRoomForView(view, wx, wy, roomX, roomY);
    else
        Window_PointToRoom(wx, wy, roomX, roomY);
    Device_ToGUICoords(x, y, guiX, guiY);
}

// ============================================================ lifecycle ===

int32_t Gesture_TouchCount() { return CountOf(Gesture_TouchList); }

int32_t Gesture_RecogniserCount() { return CountOf(Gesture_ActiveList); }

int32_t Gesture_EventCount() { return CountOf(Gesture_EventList); }

void Gesture_FreeAll()
{
    // Events still queued are freed without being performed. The id counters and settings are left
    // alone.
    DeleteAll(&Gesture_ActiveList);
    Gesture_DeleteEvents();
    DeleteAll(&Gesture_TouchList);
}

void Gesture_Reset()
{
    Gesture_FreeAll();
    // Safe to restart only once the lists are empty, or a new touch could share an id with a live
    // one and Gesture_FindTouchById would return the older.
    s_nextTouchId = 0;
    s_nextGestureId = 0;
    Gesture_Settings = kGestureDefaultSettings;
}
