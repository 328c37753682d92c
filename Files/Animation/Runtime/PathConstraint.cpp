#include "Animation/Runtime/PathConstraint.h"

#include <cmath>

#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/PathAttachment.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/extension.h"

namespace {

constexpr const char* kSkeletalModule = "Files/Animation/Runtime/PathConstraint";
constexpr float kPi = 3.1415927f, kTwoPi = 6.2831855f;

// prevCurve values for the straight extensions beyond an open path's ends.
constexpr int32_t kNoCurve = -1, kBeforeStart = -2, kAfterEnd = -3;

float WrapRadians(float r)
{
    if (r > kPi) return r - kTwoPi;
    if (r < -kPi) return r + kTwoPi;
    return r;
}

// The work buffer holding exactly `count` floats: kept while its count is
// the same, else replaced by a new one whose contents are not kept.
float* WorkBuffer(float** buffer, int32_t* bufferCount, int32_t count)
{
    if (*buffer != nullptr && *bufferCount == count) return *buffer;
    Skeletal_Free(*buffer);
    *buffer = static_cast<float*>(Skeletal_Malloc(sizeof(float) * size_t(count > 0 ? count : 1), kSkeletalModule,
                                                  __LINE__));
    *bufferCount = *buffer != nullptr ? count : 0;
    return *buffer;
}

// A path holds at least one curve: an open one two vertices with their
// handles (6 vertices), a closed one a vertex whose curve returns to it (3);
// its lengths, when it does not measure itself, cover every curve.
bool PathIsUsable(const PathAttachment* path)
{
    const int32_t length = path->worldVerticesLength;
    if (path->vertices == nullptr || length < (path->closed ? 6 : 12)) return false;
    const int32_t lastCurve = length / 6 - (path->closed ? 1 : 2);
    return path->constantSpeed || (path->lengths != nullptr && path->lengthsLength > lastCurve);
}

void ComputeRange(PathAttachment* path, Slot* slot, int32_t start, int32_t count, float* out, int32_t offset)
{
    PathAttachment_ComputeWorldVerticesRange(path, slot, start, count, out, offset);
}

// ------------------------------------------------------ point operations ---

// Before the start: along the first control segment (w[0..3]) backwards.
void AddBeforePosition(float p, const float* w, float* out, int32_t o, bool tangent)
{
    const float r = atan2f(w[3] - w[1], w[2] - w[0]);
    out[o] = w[0] + p * cosf(r);
    out[o + 1] = w[1] + p * sinf(r);
    if (tangent) out[o + 2] = r;
}

// After the end: along the last control segment (w[0..3]) onwards.
void AddAfterPosition(float p, const float* w, float* out, int32_t o, bool tangent)
{
    const float r = atan2f(w[3] - w[1], w[2] - w[0]);
    out[o] = w[2] + p * cosf(r);
    out[o + 1] = w[3] + p * sinf(r);
    if (tangent) out[o + 2] = r;
}

// The cubic bezier c = (x1, y1, cx1, cy1, cx2, cy2, x2, y2) at t, with the
// angle of its tangent.
void AddCurvePosition(float t, const float* c, float* out, int32_t o, bool tangent)
{
    if (t == 0) t = 0.0001f;
    const float tt = t * t, ttt = tt * t, u = 1 - t, uu = u * u, uuu = uu * u;
    const float ut = u * t, ut3 = ut * 3, uut3 = u * ut3, utt3 = ut3 * t;
    const float x = c[0] * uuu + c[2] * uut3 + c[4] * utt3 + c[6] * ttt;
    const float y = c[1] * uuu + c[3] * uut3 + c[5] * utt3 + c[7] * ttt;
    out[o] = x;
    out[o + 1] = y;
    if (tangent)
        out[o + 2] = atan2f(y - (c[1] * uu + c[3] * ut * 2 + c[5] * tt), x - (c[0] * uu + c[2] * ut * 2 + c[4] * tt));
}

// The fraction of the way through entry `index` of a table of cumulative
// lengths at which the distance p lies.
float FractionWithin(const float* lengths, int32_t index, float p)
{
    if (index == 0) return p / lengths[0];
    const float previous = lengths[index - 1];
    return (p - previous) / (lengths[index] - previous);
}

// The distance along a closed path, wrapped into [0, pathLength).
float WrapAlong(float p, float pathLength)
{
    p = std::fmod(p, pathLength);
    return p < 0 ? p + pathLength : p;
}

bool WantsTangent(bool tangents, int32_t i, float space) { return tangents || (i > 0 && space == 0); }

// -------------------------------------------------- by the stored lengths ---

void PositionsByLengths(PathConstraint* self, PathAttachment* path, int32_t spacesCount, bool tangents,
                        bool percentPosition, bool percentSpacing, float* out)
{
    Slot* slot = self->target;
    const bool closed = path->closed != 0;
    const int32_t verticesLength = path->worldVerticesLength;
    const int32_t lastCurve = verticesLength / 6 - (closed ? 1 : 2);
    const float* lengths = path->lengths;
    const float pathLength = lengths[lastCurve];
    float* spaces = self->spaces;
    float position = self->position;
    if (percentPosition) position *= pathLength;
    if (percentSpacing)
        for (int32_t i = 0; i < spacesCount; ++i) spaces[i] *= pathLength;
    float* world = WorkBuffer(&self->world, &self->worldCount, 8);
    if (world == nullptr) return;
    int32_t prevCurve = kNoCurve;
    for (int32_t i = 0, o = 0, curve = 0; i < spacesCount; ++i, o += 3) {
        const float space = spaces[i];
        position += space;
        float p = position;
        const bool tangent = WantsTangent(tangents, i, space);
        if (closed) {
            p = WrapAlong(p, pathLength);
            curve = 0;
        } else if (p < 0) {
            if (prevCurve != kBeforeStart) {
                prevCurve = kBeforeStart;
                ComputeRange(path, slot, 2, 4, world, 0);
            }
            AddBeforePosition(p, world, out, o, tangent);
            continue;
        } else if (p > pathLength) {
            if (prevCurve != kAfterEnd) {
                prevCurve = kAfterEnd;
                ComputeRange(path, slot, verticesLength - 6, 4, world, 0);
            }
            AddAfterPosition(p - pathLength, world, out, o, tangent);
            continue;
        }
        while (curve < lastCurve && p > lengths[curve]) ++curve;
        p = FractionWithin(lengths, curve, p);
        if (curve != prevCurve) {
            prevCurve = curve;
            if (closed && curve == lastCurve) {
                ComputeRange(path, slot, verticesLength - 4, 4, world, 0);
                ComputeRange(path, slot, 0, 4, world, 4);
            } else {
                ComputeRange(path, slot, curve * 6 + 2, 8, world, 0);
            }
        }
        AddCurvePosition(p, world, out, o, tangent);
    }
}

// ------------------------------------------------------- constant speed ---

// The path's length up to the end of each curve, each curve measured in
// four forward-difference steps; the world buffer holds the curves' control
// points, each curve's end starting the next.
float MeasureCurves(const float* world, float* curves, int32_t curveCount)
{
    float pathLength = 0, x1 = world[0], y1 = world[1];
    for (int32_t i = 0, w = 2; i < curveCount; ++i, w += 6) {
        const float cx1 = world[w], cy1 = world[w + 1], cx2 = world[w + 2], cy2 = world[w + 3];
        const float x2 = world[w + 4], y2 = world[w + 5];
        const float tmpx = (x1 - 2 * cx1 + cx2) * 0.1875f, tmpy = (y1 - 2 * cy1 + cy2) * 0.1875f;
        const float rawx = 3 * (cx1 - cx2) - x1 + x2, rawy = 3 * (cy1 - cy2) - y1 + y2;
        const float dddfx = rawx * 0.09375f, dddfy = rawy * 0.09375f;
        float ddfx = 2 * tmpx + dddfx, ddfy = 2 * tmpy + dddfy;
        float dfx = (cx1 - x1) * 0.75f + tmpx + rawx * 0.015625f, dfy = (cy1 - y1) * 0.75f + tmpy + rawy * 0.015625f;
        pathLength += sqrtf(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        ddfx += dddfx;
        ddfy += dddfy;
        pathLength += sqrtf(dfx * dfx + dfy * dfy);
        dfx += ddfx;
        dfy += ddfy;
        pathLength += sqrtf(dfx * dfx + dfy * dfy);
        dfx += ddfx + dddfx;
        dfy += ddfy + dddfy;
        pathLength += sqrtf(dfx * dfx + dfy * dfy);
        curves[i] = pathLength;
        x1 = x2;
        y1 = y2;
    }
    return pathLength;
}

// The cumulative lengths of the curve's ten segments; answers the curve's
// length.
float MeasureSegments(const float* c, float* segments)
{
    const float tmpx = (c[0] - 2 * c[2] + c[4]) * 0.03f, tmpy = (c[1] - 2 * c[3] + c[5]) * 0.03f;
    const float rawx = 3 * (c[2] - c[4]) - c[0] + c[6], rawy = 3 * (c[3] - c[5]) - c[1] + c[7];
    const float dddfx = rawx * 0.006f, dddfy = rawy * 0.006f;
    float ddfx = 2 * tmpx, ddfy = 2 * tmpy;
    float dfx = (c[2] - c[0]) * 0.3f + tmpx + rawx * 0.001f, dfy = (c[3] - c[1]) * 0.3f + tmpy + rawy * 0.001f;
    float length = sqrtf(dfx * dfx + dfy * dfy);
    segments[0] = length;
    for (int32_t k = 1; k < 10; ++k) {
        ddfx += dddfx;
        ddfy += dddfy;
        dfx += ddfx;
        dfy += ddfy;
        length += sqrtf(dfx * dfx + dfy * dfy);
        segments[k] = length;
    }
    return length;
}

// The path's control points in world space, each curve's end starting the
// next (a closed path repeats its first point at the end); answers their
// float count and sets *curveCount.
float* ConstantSpeedWorld(PathConstraint* self, PathAttachment* path, int32_t* verticesLength, int32_t* curveCount)
{
    Slot* slot = self->target;
    int32_t length = path->worldVerticesLength;
    *curveCount = length / 6;
    if (!path->closed) {
        --*curveCount;
        length -= 4;
        float* world = WorkBuffer(&self->world, &self->worldCount, length);
        if (world != nullptr) ComputeRange(path, slot, 2, length, world, 0);
        *verticesLength = length;
        return world;
    }
    length += 2;
    float* world = WorkBuffer(&self->world, &self->worldCount, length);
    if (world == nullptr) return nullptr;
    ComputeRange(path, slot, 2, length - 4, world, 0);
    ComputeRange(path, slot, 0, 2, world, length - 4);
    world[length - 2] = world[0];
    world[length - 1] = world[1];
    *verticesLength = length;
    return world;
}

void PositionsAtConstantSpeed(PathConstraint* self, PathAttachment* path, int32_t spacesCount, bool tangents,
                              bool percentPosition, bool percentSpacing, float* out)
{
    const bool closed = path->closed != 0;
    int32_t verticesLength = 0, curveCount = 0;
    const float* world = ConstantSpeedWorld(self, path, &verticesLength, &curveCount);
    float* curves = world != nullptr ? WorkBuffer(&self->curves, &self->curvesCount, curveCount) : nullptr;
    if (curves == nullptr) return;
    const float pathLength = MeasureCurves(world, curves, curveCount);
    float* spaces = self->spaces;
    float position = self->position;
    if (percentPosition) position *= pathLength;
    if (percentSpacing)
        for (int32_t i = 0; i < spacesCount; ++i) spaces[i] *= pathLength;
    float* segments = self->segments;
    float curveLength = 0;
    int32_t prevCurve = kNoCurve;
    for (int32_t i = 0, o = 0, curve = 0, segment = 0; i < spacesCount; ++i, o += 3) {
        const float space = spaces[i];
        position += space;
        float p = position;
        const bool tangent = WantsTangent(tangents, i, space);
        if (closed) {
            p = WrapAlong(p, pathLength);
            curve = 0;
        } else if (p < 0) {
            AddBeforePosition(p, world, out, o, tangent);
            continue;
        } else if (p > pathLength) {
            AddAfterPosition(p - pathLength, world + verticesLength - 4, out, o, tangent);
            continue;
        }
        while (curve < curveCount - 1 && p > curves[curve]) ++curve;
        p = FractionWithin(curves, curve, p);
        if (curve != prevCurve) {
            prevCurve = curve;
            curveLength = MeasureSegments(world + curve * 6, segments);
            segment = 0;
        }
        p *= curveLength;
        while (segment < 9 && p > segments[segment]) ++segment;
        p = segment == 0 ? p / segments[0] : float(segment) + FractionWithin(segments, segment, p);
        AddCurvePosition(p * 0.1f, world + curve * 6, out, o, tangent);
    }
}

// ----------------------------------------------------------- spreading ---

// The space before each point: bone lengths plus the spacing, or the
// spacing alone. Fills the lengths buffer for chain scale; false when a
// buffer cannot be had.
bool ComputeSpaces(PathConstraint* self, int32_t spacesCount, bool scale, bool lengthSpacing)
{
    float* spaces = WorkBuffer(&self->spaces, &self->spacesCount, spacesCount);
    float* lengths = scale ? WorkBuffer(&self->lengths, &self->lengthsCount, self->bonesCount) : nullptr;
    if (spaces == nullptr || (scale && lengths == nullptr)) return false;
    spaces[0] = 0;
    const float spacing = self->spacing;
    if (!scale && !lengthSpacing) {
        for (int32_t i = 1; i < spacesCount; ++i) spaces[i] = spacing;
        return true;
    }
    for (int32_t i = 0; i < spacesCount - 1; ++i) {
        const Bone* bone = self->bones[i];
        const float boneLength = bone->data->length, x = boneLength * bone->a, y = boneLength * bone->c;
        const float length = sqrtf(x * x + y * y);
        if (scale) lengths[i] = length;
        spaces[i + 1] = lengthSpacing ? fmaxf(0, length + spacing) : spacing;
    }
    return true;
}

bool HasAllBones(const PathConstraint* self)
{
    for (int32_t i = 0; i < self->bonesCount; ++i)
        if (self->bones[i] == nullptr) return false;
    return true;
}

// The bone turned to the angle r (radians, in the path's frame) by the
// rotate mix; in chain scale without an offset its tip is also pulled onto
// the next point, which moves where the next bone starts.
void TurnBone(const PathConstraint* self, Bone* bone, float r, float dx, float dy, bool tip, float* boneX, float* boneY)
{
    const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
    const float rotateMix = self->rotateMix;
    r = r - atan2f(c, a) + self->data->offsetRotation * kBoneDegreesToRadians;
    if (tip) {
        const float cs = cosf(r), sn = sinf(r), length = bone->data->length;
        *boneX += (length * (cs * a - sn * c) - dx) * rotateMix;
        *boneY += (length * (sn * a + cs * c) - dy) * rotateMix;
    }
    r = WrapRadians(r) * rotateMix;
    const float cs = cosf(r), sn = sinf(r);
    bone->a = cs * a - sn * c;
    bone->b = cs * b - sn * d;
    bone->c = sn * a + cs * c;
    bone->d = sn * b + cs * d;
}

}  // namespace

PathConstraint* PathConstraint_Create(PathConstraintData* data, const Skeleton* skeleton)
{
    PathConstraint* self = SKELETAL_NEW(PathConstraint);
    if (self == nullptr) return nullptr;
    self->data = data;
    self->position = data->position;
    self->spacing = data->spacing;
    self->rotateMix = data->rotateMix;
    self->translateMix = data->translateMix;
    self->bones = Skeleton_FindBones(skeleton, data->bones, data->bonesCount);
    if (self->bones != nullptr) self->bonesCount = data->bonesCount;
    if (data->target != nullptr) self->target = Skeleton_FindSlot(skeleton, data->target->name);
    return self;
}

void PathConstraint_Dispose(PathConstraint* self)
{
    if (self == nullptr) return;
    Skeletal_Free(self->bones);
    Skeletal_Free(self->spaces);
    Skeletal_Free(self->positions);
    Skeletal_Free(self->world);
    Skeletal_Free(self->curves);
    Skeletal_Free(self->lengths);
    Skeletal_Free(self);
}

void PathConstraint_Apply(PathConstraint* self)
{
    const bool rotate = self->rotateMix > 0, translate = self->translateMix > 0;
    const Slot* slot = self->target;
    if ((!rotate && !translate) || slot == nullptr || slot->attachment == nullptr) return;
    if (slot->attachment->type != ATTACHMENT_PATH || !HasAllBones(self)) return;
    PathAttachment* path = static_cast<PathAttachment*>(slot->attachment);
    if (!PathIsUsable(path)) return;
    const PathConstraintData* data = self->data;
    const bool tangents = data->rotateMode == ROTATE_MODE_TANGENT, scale = data->rotateMode == ROTATE_MODE_CHAIN_SCALE;
    const int32_t spacesCount = tangents ? self->bonesCount : self->bonesCount + 1;
    if (!ComputeSpaces(self, spacesCount, scale, data->spacingMode == SPACING_MODE_LENGTH)) return;
    const float* positions = PathConstraint_ComputeWorldPositions(
        self, path, spacesCount, tangents, data->positionMode == POSITION_MODE_PERCENT,
        data->spacingMode == SPACING_MODE_PERCENT);
    if (positions == nullptr) return;
    const Skeleton* skeleton = slot->bone->skeleton;
    const float sx = skeleton->x, sy = skeleton->y;
    const bool tip = scale && data->offsetRotation == 0;
    float boneX = positions[0], boneY = positions[1];
    for (int32_t i = 0, p = 3; i < self->bonesCount; ++i, p += 3) {
        Bone* bone = self->bones[i];
        bone->worldX += (boneX - sx - bone->worldX) * self->translateMix;
        bone->worldY += (boneY - sy - bone->worldY) * self->translateMix;
        const float x = positions[p], y = positions[p + 1], dx = x - boneX, dy = y - boneY;
        if (scale && self->lengths[i] != 0) {
            const float s = (sqrtf(dx * dx + dy * dy) / self->lengths[i] - 1) * self->rotateMix + 1;
            bone->a *= s;
            bone->c *= s;
        }
        boneX = x;
        boneY = y;
        if (!rotate) continue;
        // The tangent of the point, or the direction to the next one; a
        // next point at no distance has no direction and takes its tangent.
        const float r = tangents ? positions[p - 1] : (self->spaces[i + 1] == 0 ? positions[p + 2] : atan2f(dy, dx));
        TurnBone(self, bone, r, dx, dy, tip, &boneX, &boneY);
    }
}

float* PathConstraint_ComputeWorldPositions(PathConstraint* self, PathAttachment* path, int32_t spacesCount,
                                            int32_t tangents, int32_t percentPosition, int32_t percentSpacing)
{
    float* out = WorkBuffer(&self->positions, &self->positionsCount, spacesCount * 3 + 2);
    if (out == nullptr || spacesCount > self->spacesCount || !PathIsUsable(path)) return nullptr;
    // Read for the last bone in tangent mode, where no point is computed for
    // them.
    out[spacesCount * 3] = 0;
    out[spacesCount * 3 + 1] = 0;
    if (path->constantSpeed)
        PositionsAtConstantSpeed(self, path, spacesCount, tangents, percentPosition, percentSpacing, out);
    else
        PositionsByLengths(self, path, spacesCount, tangents, percentPosition, percentSpacing, out);
    return out;
}
