// A camera of the newer data format: the view and projection matrices a
// part of the room is drawn with, the room rectangle it shows, how it
// follows an instance, and the scripts run around its view.
//
// Matrices are 16 floats in memory order, element i at row i / 4, column
// i % 4, points multiplied on the left (Graphics_API/Graphics_Matrix.h).
// The dependent matrices (view-projection and the three inverses) and the
// is-2D flag always match the view and projection: every change of either
// recomputes them. A singular matrix leaves its uninverted copy in the
// inverse slot.
//
// Cameras are made and freed only by the camera manager
// (Room/CameraManager.h), which owns them. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class IBuffer;

// Bytes of one camera in a saved game.
constexpr int32_t kCameraRecordBytes = 448;
// Follow targets from here up are instance ids, below it object indices.
constexpr int32_t kCameraTargetInstanceBase = 100000;

class CCamera {
public:
    // Identity view, projection and their inverses; the products zero until
    // the first build or set; everything else 0, target and scripts -1.
    CCamera();
    ~CCamera() = default;
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    // Records come zero-filled from the memory manager.
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* block) noexcept;

    // ------------------------------------------------------------ building

    // All six matrices from the view rectangle and angle, looking at
    // (cx, cy); both clear the rebuild mark. The 2D build is orthographic,
    // the 3D build a perspective from one view width in front of the room.
    void Build2DView(float cx, float cy);
    void Build3DView(float cx, float cy);
    // The build the projection calls for (orthographic: 2D), at the
    // rectangle's centre.
    void RebuildAtCentre();
    // Makes the camera the source of the drawing matrices: rebuilds when
    // marked, sets the visible area for culling, and sends view and
    // projection to the device. While the window is the target the
    // projection goes with clip-space y negated, as every room projection of
    // the device does; a render target is stored bottom row first, so there
    // it goes unchanged.
    void ApplyMatrices();
    // Once a frame for each visible view's camera: the update script, or
    // following the target; a still-marked camera is rebuilt either way.
    void Update();

    void RunBeginScript() const { RunScript(id, beginScript); }
    void RunEndScript() const { RunScript(id, endScript); }
    // Runs the script with the camera id as the event context, for the
    // global object when the object model is on, otherwise for the camera
    // manager's placeholder instance (not at all when there is none).
    static void RunScript(int32_t cameraId, int32_t script);

    // ------------------------------------------------------------ matrices

    // Replace the view or the projection and recompute what depends on it.
    void SetViewMat(const float* matrix);
    void SetProjMat(const float* matrix);
    void GetViewMat(float* out) const;
    void GetProjMat(float* out) const;
    void GetViewProjMat(float* out) const;
    void GetInvViewMat(float* out) const;
    void GetInvProjMat(float* out) const;
    void GetInvViewProjMat(float* out) const;
    // The eye: the inverse view's translation.
    void GetPosition(float out[3]) const;
    // The six matrices, the view rectangle and the angle of the source.
    void CopyView(const CCamera* source);

    // Rotation about the view axis keeps a view 2D; tilt or perspective does
    // not. Sprite and tiled drawing cull against the view only while true.
    bool Is2D() const { return is2D; }
    // Where that flag lives, for as long as the camera does
    // (Texture_ActiveCameraIs2D).
    const bool* Is2DFlag() const { return &is2D; }
    bool IsOrthographic() const { return projection[11] == 0.0f; }
    void MarkForRebuild() { rebuildPending = true; }
    bool NeedsRebuild() const { return rebuildPending; }

    // ----------------------------------------------------------- accessors

    int32_t GetID() const { return id; }
    void SetID(int32_t value) { id = value; }
    float GetViewX() const { return viewX; }
    void SetViewX(float value) { viewX = value; }
    float GetViewY() const { return viewY; }
    void SetViewY(float value) { viewY = value; }
    float GetViewWidth() const { return viewWidth; }
    void SetViewWidth(float value) { viewWidth = value; }
    float GetViewHeight() const { return viewHeight; }
    void SetViewHeight(float value) { viewHeight = value; }
    float GetSpeedX() const { return speedX; }
    void SetSpeedX(float value) { speedX = value; }
    float GetSpeedY() const { return speedY; }
    void SetSpeedY(float value) { speedY = value; }
    float GetBorderX() const { return borderX; }
    void SetBorderX(float value) { borderX = value; }
    float GetBorderY() const { return borderY; }
    void SetBorderY(float value) { borderY = value; }
    float GetAngle() const { return angle; }
    void SetAngle(float value) { angle = value; }
    int32_t GetTarget() const { return target; }
    void SetTarget(int32_t value) { target = value; }
    int32_t GetBeginScript() const { return beginScript; }
    void SetBeginScript(int32_t value) { beginScript = value; }
    int32_t GetEndScript() const { return endScript; }
    void SetEndScript(int32_t value) { endScript = value; }
    int32_t GetUpdateScript() const { return updateScript; }
    void SetUpdateScript(int32_t value) { updateScript = value; }

    // ---------------------------------------------------------- saved game

    // The 448-byte record: id, the six matrices, the rectangle, speeds,
    // borders, angle, target and scripts, then is-2D and the rebuild mark
    // as s32 flags. Serialise is false when a write did not fit,
    // Deserialise when the record does not lie inside the buffer (the
    // camera is then partly filled, and the caller discards it).
    bool Serialise(IBuffer* buffer);
    bool Deserialise(IBuffer* buffer);

private:
    void RecomputeDependents();
    bool FollowTarget();
    template <class Visitor>
    void VisitFields(Visitor& visitor);

    int32_t id;
    float projection[16];
    float view[16];
    float viewProjection[16];
    float invProjection[16];
    float invView[16];
    float invViewProjection[16];
    float viewX, viewY, viewWidth, viewHeight;
    float speedX, speedY;
    float borderX, borderY;
    float angle;
    int32_t target;
    int32_t beginScript;
    int32_t endScript;
    int32_t updateScript;
    bool is2D;
    bool rebuildPending;
};

// The visible room area the last applied camera set for culling: left, top,
// width, height, angle in degrees.
void Camera_GetViewArea(float out[5]);
