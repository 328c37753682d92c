// The camera manager of the newer data format: owns every camera, hands
// out ids, finds cameras by id, knows the camera being drawn through and
// keeps the instance camera scripts run on.
//
// Invariant: the cameras array is in ascending id order and holds no id
// twice. Ids handed out here only grow, and a loaded game moves the next id
// past every loaded id, so searches may stop at the first larger id.
//
// Nine slots cache lookups: slot 0 the default camera, slots 1 to 8 the
// cameras of the current room's views. Only RefreshSlots fills them; a
// slot naming a camera no longer bound costs only a longer search, and
// every destroy refreshes them so no slot names a freed camera.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Room/Camera.h"

class CInstance;
class IBuffer;
struct CRoomView;

constexpr int32_t kCameraSlotCount = 9;

// Cameras read from a saved game, held until the whole save proved sound.
struct SStagedCameras {
    CCamera** cameras = nullptr;  // memory-manager block of count entries
    int32_t count = 0;
};

class CCameraManager {
public:
    CCameraManager() = default;
    ~CCameraManager();
    CCameraManager(const CCameraManager&) = delete;
    CCameraManager& operator=(const CCameraManager&) = delete;

    // A camera with default settings and the next id, appended. Null only
    // when memory runs out.
    CCamera* CreateCamera();
    // Takes a camera made elsewhere: id -1 gives it the next id, any other
    // id is kept, the camera goes to its place in id order and the next id
    // moves past it. False (the camera not taken) when that id is held
    // already or memory runs out.
    bool AddCamera(CCamera* camera, int32_t id);
    // Null for -1 and for an id no camera has.
    CCamera* GetCamera(int32_t id);
    // The array index of the camera with the id, -1 when none.
    int32_t FindIndex(int32_t id);
    CCamera* GetActiveCamera() { return m_active; }
    // An id that names no camera, or -1, clears the active camera.
    void SetActiveCamera(int32_t id) { SetActive(GetCamera(id)); }
    // Frees the camera, clearing the active camera if it was that one;
    // nothing for an id no camera has.
    void DestroyCamera(int32_t id);
    void RefreshSlots();
    // Frees every camera: next id 0, no active camera, empty slots. The
    // placeholder instance is forgotten, not deleted (the chunk walk that
    // resets runs after the instances are gone).
    void Reset();
    // A camera from a room's view slot, built 2D at the rectangle's centre;
    // null for a null record.
    CCamera* CreateCameraFromRoomView(const CRoomView* view);
    // A copy of the camera under a new id; null when none has the id.
    CCamera* CloneCamera(int32_t id);
    // Room start makes the placeholder instance (once) and refreshes the
    // slots; room end deletes it.
    void OnRoomStart();
    void OnRoomEnd();

    // The cameras' block of a saved game: an s32 entry count, then per
    // entry an s32 presence flag and, when 1, the camera's 448-byte record.
    bool Serialise(IBuffer* buffer);
    // Reads such a block into staged (emptied first) without touching the
    // running cameras. False when a field does not lie inside the buffer,
    // the count does not fit in the bytes left, or two cameras share an id;
    // staged is then freed.
    bool Deserialise(IBuffer* buffer, SStagedCameras* staged);
    // The staged cameras replace every camera, in ascending id order; the
    // active camera is cleared and the next id moves past the loaded ids.
    // Cannot fail: the staged block becomes the array.
    void AdoptStaged(SStagedCameras* staged);
    static void FreeStaged(SStagedCameras* staged);

    int32_t GetCount() const { return m_count; }
    CCamera* GetCameraAt(int32_t index) const { return index >= 0 && index < m_count ? m_cameras[index] : nullptr; }
    int32_t GetNextId() const { return m_nextId; }
    // Ids ascending and unique, counts within capacity, no slot naming a
    // camera that is not in the array.
    bool Validate() const;

private:
    bool Insert(CCamera* camera);
    // Every change of the active camera, so that the drawing module's
    // pointer at the engine manager's active is-2D flag
    // (Texture_ActiveCameraIs2D) stays in step.
    void SetActive(CCamera* camera);
    void FreeAll();

    int32_t m_nextId = 0;
    CCamera* m_active = nullptr;
    CCamera** m_cameras = nullptr;
    CCamera* m_slots[kCameraSlotCount] = {};
    int32_t m_capacity = 0;
    int32_t m_count = 0;
    int32_t m_lastFound = 0;
};

extern CCameraManager CameraManager;
// The camera the room draws through when its views are off, and that draws
// into surfaces; -1 when none.
extern int32_t Camera_DefaultId;
// The instance camera scripts run on while the object model is off; null
// outside a room.
extern CInstance* CameraScriptInstance;

// The manager, the default id and the visible area as at program start,
// the placeholder instance deleted (tests).
void CameraManager_ResetModule();
