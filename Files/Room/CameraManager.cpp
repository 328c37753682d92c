/*
 * Keeps the cameras in an array of pointers sorted by id, creates and frees them, and replaces
 * them as a whole when a game is loaded. New cameras pass through Insert, which finds their place,
 * and lookups go through the slots and then FindIndex. Freeing a camera also clears whatever still
 * points at it: the active pointer, the is-2D flag pointer and the slots. Loading runs in two
 * steps, Deserialise into a staged block and then AdoptStaged, so a bad save leaves the running
 * cameras alone.
 */
#include "Room/CameraManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Base/Instance.h"
#include "Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"
#include "Room/Room.h"
#include "Room/Room_State.h"
#include "Buffer/SaveFields.h"

CCameraManager CameraManager;
int32_t Camera_DefaultId = -1;
CInstance* CameraScriptInstance = nullptr;

namespace {

// A saved entry is at least its presence flag.
constexpr int32_t kCameraEntryMinBytes = 4;

bool ById(const CCamera* a, const CCamera* b) { return a->GetID() < b->GetID(); }

}  // namespace

// FreeAll keeps the pointer array for reuse, so the array itself is released here.
CCameraManager::~CCameraManager()
{
    FreeAll();
    MemoryManager_Free(m_cameras);
}

// Leaves m_nextId alone, so ids are not reused unless the caller resets it, as Reset does.
void CCameraManager::FreeAll()
{
    for (int32_t i = 0; i < m_count; ++i) delete m_cameras[i];
    m_count = 0;
    m_lastFound = 0;
    // The drawing module's flag pointer leads into a camera just freed, so it is cleared together
    // with m_active.
    SetActive(nullptr);
    std::fill(std::begin(m_slots), std::end(m_slots), nullptr);
}

// ============================================================ the array ===

// At its place in id order, the capacity doubling when full.
bool CCameraManager::Insert(CCamera* camera)
{
    // Capacity runs 1, 2, 4, 8. The members change only once the growth has succeeded, so a
    // failure leaves the manager as it was.
    if (m_count == m_capacity) {
        const int32_t capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        void* grown = MemoryManager_Realloc(m_cameras, uint64_t(capacity) * sizeof(CCamera*), __FILE__, __LINE__);
        if (grown == nullptr) return false;
        m_cameras = static_cast<CCamera**>(grown);
        m_capacity = capacity;
    }
    CCamera** end = m_cameras + m_count;
    // Inserting id 5 into 1, 3, 8 gives position 2, and 8 moves up to make room. A freshly
    // numbered camera is larger than all others and lands at the end. Ids are not checked for
    // duplicates here; the callers see to that.
    CCamera** at = std::upper_bound(m_cameras, end, camera, ById);
    std::move_backward(at, end, end + 1);
    *at = camera;
    ++m_count;
    return true;
}

CCamera* CCameraManager::CreateCamera()
{
    // The class's operator new is noexcept, so running out of memory gives null and no constructor
    // call, and the test below is needed.
    CCamera* camera = new CCamera();
    if (camera == nullptr) return nullptr;
    camera->SetID(m_nextId);
    if (!Insert(camera)) {
        delete camera;
        return nullptr;
    }
    // Advanced only after the insert, so a failed creation uses up no id.
    ++m_nextId;
    return camera;
}

bool CCameraManager::AddCamera(CCamera* camera, int32_t id)
{
    // On false the caller still owns the camera.
    if (camera == nullptr || (id != -1 && FindIndex(id) != -1)) return false;
    camera->SetID(id == -1 ? m_nextId : id);
    if (!Insert(camera)) return false;
    // With next id 5, adding id 9 moves it to 10, while adding id 2 leaves it at 5.
    m_nextId = std::max(m_nextId, camera->GetID() + 1);
    return true;
}

// ============================================================== finding ===

int32_t CCameraManager::FindIndex(int32_t id)
{
    if (id == -1) return -1;
    // The remembered index is only a hint. Inserts and removals shift the array, so both its range
    // and the id found there are checked before it is used.
    if (m_lastFound < m_count && m_cameras[m_lastFound]->GetID() == id) return m_lastFound;
    for (int32_t i = 0; i < m_count; ++i) {
        const int32_t found = m_cameras[i]->GetID();
        if (found == id) {
            m_lastFound = i;
            return i;
        }
        // Ids ascend, so a larger one means the id is absent.
        if (found > id) break;
    }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    // Slots may be out of date in what they cache but still point at live cameras, so a matching
    // id is enough to accept one.
    for (CCamera* slot : m_slots)
        if (slot != nullptr && slot->GetID() == id) return slot;
    const int32_t index = FindIndex(id);
    return index >= 0 ? m_cameras[index] : nullptr;
}

void CCameraManager::RefreshSlots()
{
    const int32_t index = FindIndex(Camera_DefaultId);
    m_slots[0] = index >= 0 ? m_cameras[index] : nullptr;
    for (int32_t view = 0; view < kCameraSlotCount - 1; ++view) {
        // A view without a camera holds -1, which FindIndex answers with -1, so its slot becomes
        // null.
        const int32_t at = Run_CurrentRoom != nullptr ? FindIndex(Run_CurrentRoom->views[view].camera) : -1;
        m_slots[view + 1] = at >= 0 ? m_cameras[at] : nullptr;
    }
}

void CCameraManager::SetActive(CCamera* camera)
{
    m_active = camera;
    // Only the engine's manager is the one drawing goes through.
    if (this == &CameraManager) Texture_ActiveCameraIs2D = camera != nullptr ? camera->Is2DFlag() : nullptr;
}

// =========================================================== destroying ===

void CCameraManager::DestroyCamera(int32_t id)
{
    const int32_t index = FindIndex(id);
    if (index < 0) return;
    CCamera* camera = m_cameras[index];
    // Done before the delete, while the comparison still uses a live pointer.
    if (camera == m_active) SetActive(nullptr);
    delete camera;
    // Closes the gap: removing index 1 of 4 moves entries 2 and 3 down to 1 and 2. This has to
    // come before RefreshSlots, which searches the array and must not meet the freed camera.
    std::move(m_cameras + index + 1, m_cameras + m_count, m_cameras + index);
    --m_count;
    m_lastFound = 0;
    // A slot may name the freed camera even when the room's views do not.
    std::fill(std::begin(m_slots), std::end(m_slots), nullptr);
    RefreshSlots();
}

void CCameraManager::Reset()
{
    FreeAll();
    m_nextId = 0;
    CameraScriptInstance = nullptr;
}

// ================================================================ rooms ===

CCamera* CCameraManager::CreateCameraFromRoomView(const CRoomView* view)
{
    if (view == nullptr) return nullptr;
    CCamera* camera = CreateCamera();
    if (camera == nullptr) return nullptr;
    camera->SetViewX(view->viewX);
    camera->SetViewY(view->viewY);
    camera->SetViewWidth(view->viewW);
    camera->SetViewHeight(view->viewH);
    camera->SetSpeedX(float(view->hspeed));
    camera->SetSpeedY(float(view->vspeed));
    camera->SetBorderX(float(view->hborder));
    camera->SetBorderY(float(view->vborder));
    camera->SetAngle(0.0f);
    camera->SetTarget(view->follow);
    // The setters above change no matrix, so the view is built here, at the same centre
    // RebuildAtCentre would use.
    camera->Build2DView(view->viewX + view->viewW * 0.5f, view->viewY + view->viewH * 0.5f);
    return camera;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    // The pointer stays valid through CreateCamera, since growing the array moves only the
    // pointers and not the cameras.
    const CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    CCamera* camera = CreateCamera();
    if (camera == nullptr) return nullptr;
    camera->CopyView(source);
    camera->SetSpeedX(source->GetSpeedX());
    camera->SetSpeedY(source->GetSpeedY());
    camera->SetBorderX(source->GetBorderX());
    camera->SetBorderY(source->GetBorderY());
    camera->SetTarget(source->GetTarget());
    camera->SetBeginScript(source->GetBeginScript());
    camera->SetEndScript(source->GetEndScript());
    camera->SetUpdateScript(source->GetUpdateScript());
    // Setting both matrices again recomputes the is-2D flag, which CopyView does not carry over.
    float matrix[16];
    source->GetViewMat(matrix);
    camera->SetViewMat(matrix);
    source->GetProjMat(matrix);
    camera->SetProjMat(matrix);
    return camera;
}

// The placeholder joins no list and no id map: nothing but camera scripts
// can reach it.
void CCameraManager::OnRoomStart()
{
    // An existing placeholder is kept, so repeated room starts create no second one.
    if (CameraScriptInstance == nullptr) CameraScriptInstance = new CInstance(0, -1, false, 0.0f, 0.0f);
    RefreshSlots();
}

void CCameraManager::OnRoomEnd()
{
    delete CameraScriptInstance;
    // Null makes RunScript return early while the object model is off.
    CameraScriptInstance = nullptr;
}

// =========================================================== saved game ===

bool CCameraManager::Serialise(IBuffer* buffer)
{
    bool ok = Run_WriteS32(buffer, m_count);
    // The array holds no gaps, so each presence flag is written as 1; the first failed write ends
    // the loop.
    for (int32_t i = 0; i < m_count && ok; ++i) ok = Run_WriteS32(buffer, 1) && m_cameras[i]->Serialise(buffer);
    return ok;
}

void CCameraManager::FreeStaged(SStagedCameras* staged)
{
    // The count covers only cameras that were created, so a block abandoned halfway is released
    // correctly too.
    for (int32_t i = 0; i < staged->count; ++i) delete staged->cameras[i];
    MemoryManager_Free(staged->cameras);
    *staged = SStagedCameras{};
}

// Every read is checked and the count must fit in the bytes left, so a
// cut or forged block fails here rather than building cameras from bytes
// past the save. Empty entries are passed over.
bool CCameraManager::Deserialise(IBuffer* buffer, SStagedCameras* staged)
{
    FreeStaged(staged);
    int32_t entries;
    if (!Run_ReadCount(buffer, kCameraEntryMinBytes, &entries)) return false;
    if (entries > 0) {
        // Sized for all entries, though staged->count may end up smaller when some are empty.
        const uint64_t bytes = uint64_t(entries) * sizeof(CCamera*);
        staged->cameras = static_cast<CCamera**>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, true));
        if (staged->cameras == nullptr) return false;
    }
    bool ok = true;
    for (int32_t i = 0; i < entries && ok; ++i) {
        bool present;
        ok = Run_ReadFlag(buffer, &present);
        if (!ok || !present) continue;
        CCamera* camera = new CCamera();
        ok = camera != nullptr;
        // Entered before its fields are read, so FreeStaged also releases a camera whose record
        // fails.
        if (ok) staged->cameras[staged->count++] = camera;
        ok = ok && camera->Deserialise(buffer);
    }
    // Ids of -1 are given out on adoption; any other id may appear once.
    std::sort(staged->cameras, staged->cameras + staged->count, ById);
    // After the sort equal ids are neighbours: -1, -1, 3, 3 passes the first pair and fails at the
    // last.
    for (int32_t i = 1; i < staged->count && ok; ++i) {
        const int32_t id = staged->cameras[i]->GetID();
        ok = id == -1 || id != staged->cameras[i - 1]->GetID();
    }
    if (!ok) FreeStaged(staged);
    return ok;
}

void CCameraManager::AdoptStaged(SStagedCameras* staged)
{
    FreeAll();
    MemoryManager_Free(m_cameras);
    m_cameras = staged->cameras;
    // The staged block becomes the array, with capacity set to the cameras in use, so the next
    // insert grows it.
    m_count = m_capacity = staged->count;
    *staged = SStagedCameras{};
    // Sorted, so ids of -1 lead and the largest loaded id is last.
    const int32_t largest = m_count > 0 ? m_cameras[m_count - 1]->GetID() : -1;
    // With next id 7, a largest loaded id of 12 gives 13, while a largest of 3 keeps 7.
    m_nextId = std::max(m_nextId, largest + 1);
    // Loaded ids -1, -1, 4, 12 with next id 13 become 13, 14, 4, 12. The renumbered cameras now
    // lead with the largest ids, so the array is sorted again before RefreshSlots searches it.
    for (int32_t i = 0; i < m_count && m_cameras[i]->GetID() == -1; ++i) m_cameras[i]->SetID(m_nextId++);
    std::sort(m_cameras, m_cameras + m_count, ById);
    RefreshSlots();
}

bool CCameraManager::Validate() const
{
    if (m_count < 0 || m_count > m_capacity) return false;
    for (int32_t i = 0; i < m_count; ++i) {
        // An id at or above m_nextId could later be handed out a second time, so it counts as
        // broken.
        if (m_cameras[i] == nullptr || m_cameras[i]->GetID() < 0 || m_cameras[i]->GetID() >= m_nextId) return false;
        if (i > 0 && m_cameras[i - 1]->GetID() >= m_cameras[i]->GetID()) return false;
    }
    for (const CCamera* slot : m_slots)
        if (slot != nullptr && std::find(m_cameras, m_cameras + m_count, slot) == m_cameras + m_count) return false;
    return m_active == nullptr || std::find(m_cameras, m_cameras + m_count, m_active) != m_cameras + m_count;
}

// ============================================================== module ===

void CameraManager_ResetModule()
{
    // Must come before Reset, which only forgets the placeholder pointer; OnRoomEnd deletes the
    // instance while it is still known.
    CameraManager.OnRoomEnd();
    CameraManager.Reset();
    Camera_DefaultId = -1;
}
