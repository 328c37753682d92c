// Touch gestures: every pointer device 0 to 9 whose button 1 is held is a
// finger (device 0 the mouse, 1 to 9 touch-screen fingers). Once per frame
// the mouse stage's gesture step (HandleGestures) samples the fingers,
// advances the recognisers, performs the gesture events (type 13) they
// queued, drops finished recognisers and starts new ones.
//
// Distances are inches (pixels over the screen's dots per inch), times
// microseconds of the engine clock; every threshold is a setting of
// Gesture_Settings, which the gesture_* built-ins set and read.
//
// Each queued event owns its payload map and a copy of its gesture's
// instance list as it was when the event was raised: the gesture may
// replace or grow its list before the events are performed.
//
// Main thread only, inside the frame step.
#pragma once

#include <cstddef>
#include <cstdint>

// ================================================================ kinds

constexpr int32_t kGestureEventType = 13;
// Subtype + kGestureGlobalOffset is the global variant of a kind.
constexpr int32_t kGestureGlobalOffset = 64;

enum EGestureEventKind : int32_t {
    kGestureTap = 0,
    kGestureDoubleTap = 1,
    kGestureDragStart = 2,
    kGestureDragging = 3,
    kGestureDragEnd = 4,
    kGestureFlick = 5,
    kGesturePinchStart = 6,
    kGesturePinchIn = 7,
    kGesturePinchOut = 8,
    kGesturePinchEnd = 9,
    kGestureRotateStart = 10,
    kGestureRotating = 11,
    kGestureRotateEnd = 12,
};
constexpr int32_t kGestureLastKind = kGestureRotateEnd;

// The kind of recogniser a CGesture is.
enum EGestureRecogniser : int32_t {
    kRecogniserUnknown = 0,
    kRecogniserTap = 1,
    kRecogniserDoubleTap = 2,
    kRecogniserDrag = 3,
    kRecogniserPinch = 4,
    kRecogniserRotate = 5,
};

// The subtype of an event kind: the kind, or kind + 64 for the global
// variant; -1 for a kind outside 0-12.
int32_t Gesture_EventSubtype(int32_t kind, bool global);

// ============================================================= settings

// Process-wide; read by the recognisers every frame.
struct SGestureSettings {
    int64_t dragTime;           // microseconds
    float dragDistance;         // inches
    float flickSpeed;           // inches per second
    int64_t doubleTapTime;      // microseconds
    float doubleTapDistance;    // inches
    float pinchDistance;        // inches
    float pinchAngleTowards;    // degrees
    float pinchAngleAway;       // degrees
    int64_t rotateTime;         // microseconds
    float rotateAngle;          // degrees
    bool tapCount;              // count further taps (on) or delay the single tap (off)
};

extern SGestureSettings Gesture_Settings;
constexpr SGestureSettings kGestureDefaultSettings = {160000, 0.1f, 2.0f, 100000, 0.1f, 0.1f, 45.0f, 45.0f,
                                                      160000, 5.0f, true};

// ============================================================== touches

// One sample of a touch: window pixels and the same in inches.
struct SGestureTouchSample {
    int64_t time;
    int32_t x;
    int32_t y;
    float xInches;
    float yInches;
};

// A ring of kGestureTouchSamples slots; head == tail is empty, so it holds
// at most kGestureTouchSamples - 1 samples and drops the oldest when full.
constexpr int32_t kGestureTouchSamples = 64;

// One pressed device, from its press until one frame after its release.
struct SGestureTouch {
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    int32_t device = 0;
    int32_t id = 0;
    SGestureTouchSample start = {};
    SGestureTouchSample samples[kGestureTouchSamples] = {};
    int32_t head = 0;
    int32_t tail = 0;
    bool released = false;
    int64_t releaseTime = -1;
    SGestureTouch* next = nullptr;

    int32_t SampleCount() const { return (head - tail + kGestureTouchSamples) % kGestureTouchSamples; }
    // The newest sample and the one before it; null when there are none.
    const SGestureTouchSample* Latest() const;
    const SGestureTouchSample* BeforeLatest() const;
};

// Writes {time, x, y, x / dpi x, y / dpi y} at the head.
void Gesture_AddTouchSample(SGestureTouch* touch, int64_t time, int32_t x, int32_t y);

// The touches in creation order.
extern SGestureTouch* Gesture_TouchList;

// Step 1 of the gesture step: released touches go, held ones take a sample,
// lifted ones are marked released (they stay one frame); a held device
// without a touch gets a new one.
void Gesture_UpdateTouches(int64_t now);
// Whether a touch of the device (with that id, unless id is -1) is held.
bool Gesture_TouchIsActive(int32_t device, int32_t id);
// The touch of the device (with that id, unless -1), or null.
SGestureTouch* Gesture_FindTouchByDevice(int32_t device, int32_t id);
SGestureTouch* Gesture_FindTouchById(int32_t id);

// ========================================================== recognisers

// A recogniser. Its events go to the instances of its list (32-bit ids,
// a memory-manager block it owns). State -1 means finished: the gesture
// step destroys it after the frame's events were performed.
class CGesture {
public:
    CGesture(int32_t kind, int64_t now);
    virtual ~CGesture();
    CGesture(const CGesture&) = delete;
    CGesture& operator=(const CGesture&) = delete;
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    virtual void Update(int64_t now) = 0;
    virtual bool UsesDevice(int32_t device) const = 0;
    virtual bool UsesTouch(int32_t touchId) const = 0;
    virtual int32_t TouchCount() const = 0;

    // Fills the instance list with the instances under the window point
    // whose objects have the event (13, kind); keep appends to it.
    void CollectInstances(int32_t kind, bool keep, float x, float y);
    // Queues an event of the kind with the map and a copy of the list.
    void Raise(int32_t kind, int32_t map);

    int32_t id;
    int32_t kind;
    int32_t* instances = nullptr;
    int32_t instanceCount = 0;
    int32_t state = 0;
    int64_t startTime;
    int64_t lastUpdateTime;
    CGesture* next = nullptr;
};

// A recogniser following one device.
class CSingleFingerGesture : public CGesture {
public:
    CSingleFingerGesture(int32_t kind, int64_t now, int32_t device, int32_t x, int32_t y);

    bool UsesDevice(int32_t d) const override { return d == device; }
    bool UsesTouch(int32_t) const override { return false; }
    int32_t TouchCount() const override { return 1; }

    // While button 1 is held: previous = current, current = the device's
    // raw position; the view becomes the one under it once.
    void Sample();
    // The payload map (20 keys) of an event at (x, y) whose previous
    // position is (px, py), all raw window pixels; -1 without memory.
    int32_t MakeEventMap(int32_t x, int32_t y, int32_t px, int32_t py);

    bool Held() const;
    // now - start time > drag time, or the last difference longer than
    // the drag distance.
    bool HasMoved(int64_t now) const;

    int32_t device;
    int32_t view = -1;
    int32_t currentX, currentY;
    int32_t previousX, previousY;
    int32_t startX, startY;
    int32_t diffX = 0, diffY = 0;
    int32_t tapCount = 0;
};

// A new touch, not yet a tap or a drag.
class CGestureUnknown : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;
    void Update(int64_t now) override;
};

// A tap; counts further taps, or with tap counting off delays its event
// until no second press can come. Its start time is the start of its
// current state.
class CGestureTap : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;
    void Update(int64_t now) override;

protected:
    // Collects (replacing) the instances under (x, y) for taps and raises
    // a tap there with "tapcount" = count.
    void RaiseTap(int32_t x, int32_t y, int32_t px, int32_t py, int32_t count);

private:
    void UpdateCounting(int64_t now);
    void UpdateDelayed(int64_t now);
};

// The second press of a double tap, up to its release.
class CGestureDoubleTap : public CGestureTap {
public:
    using CGestureTap::CGestureTap;
    void Update(int64_t now) override;
};

class CGestureDrag : public CSingleFingerGesture {
public:
    using CSingleFingerGesture::CSingleFingerGesture;
    void Update(int64_t now) override;

private:
    void End(int64_t now);
};

// Pinch and rotate: two touches looked up by id; a missing or released one
// ends the gesture. centreX/Y is the midpoint or pivot (window pixels), kept
// from the start; first/previous the initial and previous distance
// (inches) or angle (radians).
class CTwoFingerGesture : public CGesture {
public:
    CTwoFingerGesture(int32_t kind, int64_t now, int32_t touchA, int32_t touchB);

    bool UsesDevice(int32_t device) const override;
    bool UsesTouch(int32_t touchId) const override { return touchId == touch1 || touchId == touch2; }
    int32_t TouchCount() const override { return 2; }

    int32_t touch1, touch2;
    float centreX = 0.0f, centreY = 0.0f;
    float first = 0.0f, previous = 0.0f;
    int32_t view = -1;

protected:
    // Both touches, held; false (ending the gesture) otherwise.
    bool BothHeld(SGestureTouch** a, SGestureTouch** b) const;
    // Starts: the centre, the instances for the kinds (the first replacing)
    // and the view under the centre.
    void Begin(const int32_t (&kinds)[4], int32_t count);
    // The payload map (23 keys): the two touches, the centre under the
    // given names, then the two values.
    int32_t MakeEventMap(const char* const (&names)[8], double value1, double value2) const;
};

class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int64_t now, int32_t touchA, int32_t touchB);
    void Update(int64_t now) override;

private:
    void RaiseScales(int32_t kind, double relative, double absolute);
};

class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int64_t now, int32_t touchA, int32_t touchB);
    void Update(int64_t now) override;

    float total = 0.0f;

private:
    void RaiseAngles(int32_t kind, double relative, double absolute);
};

// The live recognisers in creation order.
extern CGesture* Gesture_ActiveList;
// Appends a recogniser (null is ignored).
void Gesture_Append(CGesture* gesture);
// Updates every recogniser in list order, including those appended during
// the walk; each then takes now as its last update time.
void Gesture_UpdateRecognisers(int64_t now);
// Destroys the recognisers whose state is -1.
void Gesture_DeleteFinished();
// A new unknown gesture for each held device no recogniser uses.
void Gesture_CreateSingleFingerGestures(int64_t now);
void Gesture_DetectPinches(int64_t now);
void Gesture_DetectRotations(int64_t now);
void Gesture_DetectTwoFingerGestures(int64_t now);

// ============================================================== events

// A queued event: its kind, its payload map (-1 for none) and the instance
// list it goes to.
struct SGestureEvent {
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;
    ~SGestureEvent();

    int32_t kind = 0;
    int32_t map = -1;
    int32_t* instances = nullptr;
    int32_t instanceCount = 0;
    SGestureEvent* next = nullptr;
};

extern SGestureEvent* Gesture_EventList;

// For each queued event in order, with event_data its map: the listed
// instances whose objects have the event perform it, then every instance
// with the global variant performs that. Each event takes a stage serial
// of its own, so instances created while it runs are passed over.
void Gesture_DispatchEvents();
// Destroys the queued events and their maps (under the ds lock).
void Gesture_DeleteEvents();

// The room and GUI positions of a window point: the room point through view
// `view`, or with -1 as Window_PointToRoom finds it (whole room pixels); the
// GUI point through the window-to-GUI matrix.
void Gesture_PointToRoomAndGUI(int32_t view, float x, float y, int32_t* roomX, int32_t* roomY, float* guiX,
                               float* guiY);

// Collects into *ids (a memory-manager block of 32-bit ids) and *count the
// eligible instances of the objects of the event list (type, subtype)
// whose shape contains the window point (x, y), converted to the room.
// Without keep the old array is freed first; with keep, ids already in the
// array are not added again. Nothing when either pointer is null.
void Input_CollectInstancesUnderPoint(int32_t type, int32_t subtype, int32_t** ids, int32_t* count, bool keep, float x, float y);

// A distance in pixels as inches of the screen; the screen's vertical
// resolution; the velocity between two points over time t (0, 0 when t is
// 0).
float Input_PixelsToInchesX(float pixels);
float Input_GetDpiY();
void Input_Velocity(float x1, float y1, float x2, float y2, float t, float* vx, float* vy);

// Live touches, recognisers and queued events.
int32_t Gesture_TouchCount();
int32_t Gesture_RecogniserCount();
int32_t Gesture_EventCount();

// Shutdown: every recogniser, event and touch.
void Gesture_FreeAll();
// Gesture_FreeAll, the id counters back to 0 and the settings to their
// defaults (tests).
void Gesture_Reset();
