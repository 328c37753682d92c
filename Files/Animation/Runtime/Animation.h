// Animations and their timelines.
//
// An animation is a named set of timelines with a duration. A timeline keys
// one property of one bone, slot or constraint, or the skeleton's draw
// order, or fires events, over frames stored back to back in a flat float
// table (each frame's first entry its time). Applying a timeline at a time
// writes its property blended by alpha with what the skeleton already holds.
//
// Every timeline begins with its kind and its operations; the kinds with
// eased intervals go on with a curve table of kCurveEntries floats a frame
// interval: entry 0 the interval's CurveKind, then nine (x, y) points of its
// bezier sampled at load time, so easing costs a short scan.
#pragma once

#include <cstdint>

struct Attachment;
struct Event;
struct Skeleton;
struct VertexAttachment;

enum TimelineType : int32_t {
    TIMELINE_SCALE = 0,
    TIMELINE_ROTATE = 1,
    TIMELINE_TRANSLATE = 2,
    TIMELINE_SHEAR = 3,
    TIMELINE_COLOR = 4,
    TIMELINE_ATTACHMENT = 5,
    TIMELINE_EVENT = 6,
    TIMELINE_DRAW_ORDER = 7,
    TIMELINE_DEFORM = 8,
    TIMELINE_IK_CONSTRAINT = 9,
    TIMELINE_TRANSFORM_CONSTRAINT = 10,
    TIMELINE_PATH_CONSTRAINT_POSITION = 11,
    TIMELINE_PATH_CONSTRAINT_SPACING = 12,
    TIMELINE_PATH_CONSTRAINT_MIX = 13,
};

enum CurveKind : int32_t { CURVE_LINEAR = 0, CURVE_STEPPED = 1, CURVE_BEZIER = 2 };

// Floats a frame interval takes in a curve table.
constexpr int32_t kCurveEntries = 19;

// Entries a frame takes in the flat frame tables.
constexpr int32_t kRotateEntries = 2;     // time, angle
constexpr int32_t kTranslateEntries = 3;  // time, x, y (also scale and shear)
constexpr int32_t kColorEntries = 5;      // time, r, g, b, a
constexpr int32_t kIkEntries = 3;         // time, mix, bend direction
constexpr int32_t kTransformEntries = 5;  // time, rotate, translate, scale, shear mix
constexpr int32_t kPathPositionEntries = 2;  // time, position (also spacing)
constexpr int32_t kPathMixEntries = 3;       // time, rotate mix, translate mix

struct Timeline;

// Applies the timeline at `time`, having been applied last at `lastTime`.
// Fired events are appended to `firedEvents` (none: nothing fires), which
// must hold every event frame of the timeline beyond *eventsCount.
using TimelineApplyOperation = void (*)(const Timeline* self, Skeleton* skeleton, float lastTime, float time,
                                        Event** firedEvents, int32_t* eventsCount, float alpha);
using TimelineDisposeOperation = void (*)(Timeline* self);

struct TimelineOperations {
    TimelineApplyOperation apply;
    TimelineDisposeOperation dispose;  // frees the whole record
};

struct Timeline {
    int32_t type;  // TimelineType
    const TimelineOperations* operations;
};

struct CurveTimeline : Timeline {
    float* curves;  // kCurveEntries a frame interval, all linear at creation
};

// The bone, slot and constraint timelines: every kind but attachment, event,
// draw order and deform. The index names an entry of the skeleton's table
// of the kind's target.
struct BaseTimeline : CurveTimeline {
    int32_t framesCount;  // floats in frames: frame count x entries a frame
    float* frames;
    union {
        int32_t boneIndex;
        int32_t slotIndex;
        int32_t ikConstraintIndex;
        int32_t transformConstraintIndex;
        int32_t pathConstraintIndex;
    };
};

using RotateTimeline = BaseTimeline;
using TranslateTimeline = BaseTimeline;
using ScaleTimeline = BaseTimeline;
using ShearTimeline = BaseTimeline;
using ColorTimeline = BaseTimeline;
using IkConstraintTimeline = BaseTimeline;
using TransformConstraintTimeline = BaseTimeline;
using PathConstraintPositionTimeline = BaseTimeline;
using PathConstraintSpacingTimeline = BaseTimeline;
using PathConstraintMixTimeline = BaseTimeline;

struct AttachmentTimeline : Timeline {
    int32_t framesCount;  // frame count
    float* frames;        // one time a frame
    int32_t slotIndex;
    char** attachmentNames;  // per frame an owned name, or none for nothing
};

struct EventTimeline : Timeline {
    int32_t framesCount;
    float* frames;
    Event** events;  // per frame, owned
};

struct DrawOrderTimeline : Timeline {
    int32_t framesCount;
    float* frames;
    int32_t** drawOrders;  // per frame an owned table of slotsCount slot indices, or none for the setup order
    int32_t slotsCount;
};

struct DeformTimeline : CurveTimeline {
    int32_t framesCount;  // frame count
    float* frames;
    int32_t frameVerticesCount;
    float** frameVertices;  // per frame an owned table of frameVerticesCount floats, or none
    int32_t slotIndex;
    VertexAttachment* attachment;  // the attachment deformed; borrowed
};

struct Animation {
    char* name;
    float duration;  // seconds
    int32_t timelinesCount;
    Timeline** timelines;  // owned
};

// ------------------------------------------------------------ animations

// A table with room for `timelinesCount` timelines, every entry none until
// one is made; duration 0.
Animation* Animation_Create(const char* name, int32_t timelinesCount);
// Frees every timeline through its operations, the table and the animation.
void Animation_Dispose(Animation* self);
// Animation_Mix at full weight.
void Animation_Apply(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                     Event** firedEvents, int32_t* eventsCount);
// Looping with a duration other than 0 wraps both times into the duration
// first; then every timeline is applied in table order.
void Animation_Mix(const Animation* self, Skeleton* skeleton, float lastTime, float time, int32_t loop,
                   Event** firedEvents, int32_t* eventsCount, float alpha);
// How many events one apply of the animation can fire at most: its event
// frames, each of which fires at most once a call.
int32_t Animation_GetEventFramesCount(const Animation* self);

// ------------------------------------------------------------- timelines

void Timeline_Apply(const Timeline* self, Skeleton* skeleton, float lastTime, float time, Event** firedEvents,
                    int32_t* eventsCount, float alpha);
void Timeline_Dispose(Timeline* self);

void CurveTimeline_SetLinear(CurveTimeline* self, int32_t frameIndex);
void CurveTimeline_SetStepped(CurveTimeline* self, int32_t frameIndex);
// The interval after frame `frameIndex` eased by the bezier with control
// points (cx1, cy1) and (cx2, cy2) between (0, 0) and (1, 1).
void CurveTimeline_SetCurve(CurveTimeline* self, int32_t frameIndex, float cx1, float cy1, float cx2, float cy2);
// The eased percent of the interval after frame `frameIndex` for a linear
// percent, which is clamped to [0, 1] first.
float CurveTimeline_GetCurvePercent(const CurveTimeline* self, int32_t frameIndex, float percent);

// Every create answers none for a frame count below 1 or when memory runs
// out. The index of the target starts at 0.
RotateTimeline* RotateTimeline_Create(int32_t framesCount);
TranslateTimeline* TranslateTimeline_Create(int32_t framesCount);
ScaleTimeline* ScaleTimeline_Create(int32_t framesCount);
ShearTimeline* ShearTimeline_Create(int32_t framesCount);
ColorTimeline* ColorTimeline_Create(int32_t framesCount);
IkConstraintTimeline* IkConstraintTimeline_Create(int32_t framesCount);
TransformConstraintTimeline* TransformConstraintTimeline_Create(int32_t framesCount);
PathConstraintPositionTimeline* PathConstraintPositionTimeline_Create(int32_t framesCount);
PathConstraintSpacingTimeline* PathConstraintSpacingTimeline_Create(int32_t framesCount);
PathConstraintMixTimeline* PathConstraintMixTimeline_Create(int32_t framesCount);
AttachmentTimeline* AttachmentTimeline_Create(int32_t framesCount);
EventTimeline* EventTimeline_Create(int32_t framesCount);
DrawOrderTimeline* DrawOrderTimeline_Create(int32_t framesCount, int32_t slotsCount);
DeformTimeline* DeformTimeline_Create(int32_t framesCount, int32_t frameVerticesCount);

// The frame setters store the time and the values of frame `frameIndex`.
void RotateTimeline_SetFrame(RotateTimeline* self, int32_t frameIndex, float time, float angle);
// Also the scale and shear timelines' setter.
void TranslateTimeline_SetFrame(TranslateTimeline* self, int32_t frameIndex, float time, float x, float y);
void ColorTimeline_SetFrame(ColorTimeline* self, int32_t frameIndex, float time, float r, float g, float b, float a);
void IkConstraintTimeline_SetFrame(IkConstraintTimeline* self, int32_t frameIndex, float time, float mix,
                                   int32_t bendDirection);
void TransformConstraintTimeline_SetFrame(TransformConstraintTimeline* self, int32_t frameIndex, float time,
                                          float rotateMix, float translateMix, float scaleMix, float shearMix);
// Also the spacing timeline's setter.
void PathConstraintPositionTimeline_SetFrame(PathConstraintPositionTimeline* self, int32_t frameIndex, float time,
                                             float value);
void PathConstraintMixTimeline_SetFrame(PathConstraintMixTimeline* self, int32_t frameIndex, float time,
                                        float rotateMix, float translateMix);
// A copy of the name; none shows nothing.
void AttachmentTimeline_SetFrame(AttachmentTimeline* self, int32_t frameIndex, float time,
                                 const char* attachmentName);
// The timeline takes the event over (disposing one stored before) and keys
// the frame at the event's time.
void EventTimeline_SetFrame(EventTimeline* self, int32_t frameIndex, Event* event);
// A copy of slotsCount slot indices; none keys the setup order.
void DrawOrderTimeline_SetFrame(DrawOrderTimeline* self, int32_t frameIndex, float time, const int32_t* drawOrder);
// A copy of frameVerticesCount floats; none keys no vertices.
void DeformTimeline_SetFrame(DeformTimeline* self, int32_t frameIndex, float time, const float* vertices);
