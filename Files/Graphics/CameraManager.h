// Cameras of the newer format: each view of a room looks through one.
//
// So far only what the view boundary events, the room changes and game
// saves call: no camera exists yet. The cameras themselves come with the
// camera manager.
#pragma once

#include <cstdint>

class IBuffer;

class CCamera {
public:
    // Recomputes the matrices; clears needsUpdate.
    void Update() { needsUpdate = false; }
    // The inverse of the view-projection matrix, 16 floats, column-major.
    void GetInvViewProjMat(float* matrix) const;

    // Whether the camera projects orthographically (2D drawing, where tiled
    // images can cover the view). Every camera is, until projections come.
    bool Is2D() const;

    bool needsUpdate = false;
};

class CCameraManager {
public:
    // The camera with the id; null when none exists.
    CCamera* GetCamera(int32_t id);
    // The camera of the view being drawn; null outside view drawing (and
    // always, until views draw through cameras).
    CCamera* GetActiveCamera();
    // Room start and end (newer format): give the manager its own instance
    // and prepare the cameras for the room; delete that instance. Nothing
    // yet.
    void OnRoomStart();
    void OnRoomEnd();
    // The cameras' block of a saved game: an s32 camera count, then the
    // cameras. With no cameras yet the count is 0, and a block holding any
    // is refused on reading (false).
    bool Serialise(IBuffer* buffer);
    bool Deserialise(IBuffer* buffer);
};

extern CCameraManager CameraManager;
