// The camera manager: ids, the search, destroying, the placeholder
// instance, and the cameras' block of a saved game (read by Python's
// struct, loaded back, and refused whole when cut short).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Base/Instance.h"
#include "Buffer/Buffer_Main.h"
#include "Buffer/IBuffer.h"
#include "Room/CameraManager.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Run/Run_SaveLoad.h"
#include "support/EngineHarness.h"
#include "support/Oracle.h"

namespace {

// Lists ids by position, so a comparison checks the order of the cameras as well as which ones
// exist.
std::vector<int32_t> Ids()
{
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < CameraManager.GetCount(); ++i) ids.push_back(CameraManager.GetCameraAt(i)->GetID());
    return ids;
}

// The manager's block as written for a save.
std::string Block()
{
    // Starts at 64 bytes, less than one camera record, and relies on the buffer growing. After the
    // write the position is the length of the block, and the string copies those bytes before the
    // buffer goes.
    IBuffer buffer(64, BUFFER_GROW, 1);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so can't
    // be used in a function that returns a string.
    EXPECT_TRUE(CameraManager.Serialise(&buffer));
    return std::string(reinterpret_cast<const char*>(buffer.data), size_t(buffer.position));
}

// Three cameras off every default, one of them turned and one 3D.
void MakeCameras()
{
    // Most values depend on i, so swapped fields or records show up in the comparison. Camera 0
    // gets x -5, width 320 and border y 16; camera 2 gets x 15, width 322 and border y 18.
    for (int32_t i = 0; i < 3; ++i) {
        CCamera* camera = CameraManager.CreateCamera();
        camera->SetViewX(10.0f * float(i) - 5.0f);
        camera->SetViewY(2.5f * float(i));
        camera->SetViewWidth(320.0f + float(i));
        camera->SetViewHeight(240.0f);
        camera->SetSpeedX(float(i) - 1.0f);
        camera->SetSpeedY(4.0f);
        camera->SetBorderX(32.0f);
        camera->SetBorderY(16.0f + float(i));
        camera->SetAngle(i == 1 ? 30.0f : 0.0f);
        camera->SetTarget(100000 + i);
        camera->SetBeginScript(i);
        camera->SetEndScript(-1);
        camera->SetUpdateScript(7);
        if (i == 2)
            camera->Build3DView(100.0f, 100.0f);
        else
            camera->Build2DView(100.0f, 100.0f);
        // Marked after its build, and only for this camera.
        if (i == 0) camera->MarkForRebuild();
    }
}

// Reads the block the way the format table lays it out and prints one
// line per camera.
constexpr const char* kBlockReader = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = int(data[:12].decode())
data = data[12:]
(count,) = struct.unpack_from('<i', data, at); at += 4
print('count', count)
for n in range(count):
    (present,) = struct.unpack_from('<i', data, at); at += 4
    if not present: print('empty'); continue
    rec = data[at:at + 448]; at += 448
    (cid,) = struct.unpack_from('<i', rec, 0)
    m = [struct.unpack_from('<16f', rec, 4 + 64 * k) for k in range(6)]
    rect = struct.unpack_from('<9f', rec, 388)
    ints = struct.unpack_from('<6i', rec, 424)
    print(cid, ' '.join('%g' % v for v in rect), ' '.join(str(v) for v in ints),
          '%g %g' % (m[1][12], m[0][11]))
print('left', len(data) - at)
)";

// Builds from the live cameras the text that kBlockReader prints from the bytes. The two must
// agree in field order, spacing and %g formatting. The reader's closing "left" line isn't
// included, so callers add it or cut it off.
std::string ExpectedLines()
{
    std::string text = "count " + std::to_string(CameraManager.GetCount()) + "\n";
    char line[256];
    for (int32_t i = 0; i < CameraManager.GetCount(); ++i) {
        const CCamera* c = CameraManager.GetCameraAt(i);
        // Two elements stand for the matrices: view[12] is the x translation and projection[11]
        // the perspective term, which is 0 for a flat camera and 1 for a 3D one. The reader finds
        // them in its second and first matrix, so a swapped order fails.
        float view[16], projection[16];
        c->GetViewMat(view);
        c->GetProjMat(projection);
        snprintf(line, sizeof line, "%d %g %g %g %g %g %g %g %g %g %d %d %d %d %d %d %g %g\n", c->GetID(),
                 double(c->GetViewX()), double(c->GetViewY()), double(c->GetViewWidth()), double(c->GetViewHeight()),
                 double(c->GetSpeedX()), double(c->GetSpeedY()), double(c->GetBorderX()), double(c->GetBorderY()),
                 double(c->GetAngle()), c->GetTarget(), c->GetBeginScript(), c->GetEndScript(),
                 c->GetUpdateScript(), int32_t(c->Is2D()), int32_t(c->NeedsRebuild()), double(view[12]),
                 double(projection[11]));
        text += line;
    }
    return text;
}

}  // namespace

// ==================================================================== ids

TEST(CameraManager, IdsFromZeroAfterAResetAndTheSearch)
{
    // Cameras exist before the reset, so it has to drop them and also start the ids again from 0.
    MakeCameras();
    CameraManager.Reset();
    EXPECT_EQ(CameraManager.GetCount(), 0);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(CameraManager.CreateCamera()->GetID(), i);
    EXPECT_EQ(CameraManager.GetCamera(-1), nullptr);

    CameraManager.Reset();
    for (int32_t i = 0; i < 3; ++i) CameraManager.CreateCamera();
    CameraManager.DestroyCamera(1);
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(CameraManager.GetCamera(1), nullptr);
    // FindIndex gives a position in the list, not an id. With 1 gone, id 2 sits at position 1.
    EXPECT_EQ(CameraManager.FindIndex(1), -1);
    EXPECT_EQ(CameraManager.GetCamera(2)->GetID(), 2);
    EXPECT_EQ(CameraManager.FindIndex(2), 1);
    CameraManager.DestroyCamera(9);  // no such camera: nothing changes
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 2}));
    // The id freed by the destroy isn't handed out again: the list holds 0 and 2, and the new
    // camera gets 3.
    EXPECT_EQ(CameraManager.CreateCamera()->GetID(), 3);

    // A camera taken with a given id goes to its place in id order.
    EXPECT_TRUE(CameraManager.AddCamera(new CCamera(), 1));
    // Id 2 is taken, so the call is refused. The camera passed is the one the manager already
    // holds, so the refusal leaves no stray object behind.
    EXPECT_FALSE(CameraManager.AddCamera(CameraManager.GetCamera(2), 2));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(CameraManager.Validate());
}

TEST(CameraManager, DestroyingTheActiveCameraAndTheSlots)
{
    CRoom room;
    Run_CurrentRoom = &room;
    for (int32_t i = 0; i < 3; ++i) CameraManager.CreateCamera();
    Camera_DefaultId = 0;
    // Camera 2 is named by view 0 and made active below, so destroying it must clear both
    // references. The slots are refreshed after this assignment so that they pick it up.
    room.views[0].camera = 2;
    CameraManager.RefreshSlots();
    CameraManager.SetActiveCamera(2);
    EXPECT_EQ(CameraManager.GetActiveCamera(), CameraManager.GetCamera(2));
    CameraManager.DestroyCamera(2);
    EXPECT_EQ(CameraManager.GetActiveCamera(), nullptr);
    EXPECT_EQ(CameraManager.GetCamera(2), nullptr);  // no slot keeps the freed camera
    EXPECT_TRUE(CameraManager.Validate());
    CameraManager.SetActiveCamera(-1);
    EXPECT_EQ(CameraManager.GetActiveCamera(), nullptr);
    // The room is a local, so the global pointer has to be cleared before it goes out of scope.
    Run_CurrentRoom = nullptr;
}

TEST(CameraManager, OnePlaceholderAfterTwoRoomStarts)
{
    CameraManager.OnRoomStart();
    CInstance* placeholder = CameraScriptInstance;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->id, 0);
    // A second start with no end between must reuse the instance, not make another. Comparing the
    // pointers shows this.
    CameraManager.OnRoomStart();
    EXPECT_EQ(CameraScriptInstance, placeholder);
    CameraManager.OnRoomEnd();
    EXPECT_EQ(CameraScriptInstance, nullptr);
}

TEST(CameraManager, RoomViewAndCloneCameras)
{
    CRoomView view;
    view.viewX = 40.0f;
    view.viewY = 30.0f;
    view.viewW = 200.0f;
    view.viewH = 100.0f;
    view.hborder = 12;
    view.vspeed = 3;
    view.follow = 5;
    // A null view gives no camera, not one with default values.
    EXPECT_EQ(CameraManager.CreateCameraFromRoomView(nullptr), nullptr);
    CCamera* camera = CameraManager.CreateCameraFromRoomView(&view);
    EXPECT_EQ(camera->GetBorderX(), 12.0f);
    EXPECT_EQ(camera->GetSpeedY(), 3.0f);
    EXPECT_EQ(camera->GetTarget(), 5);
    float eye[3];
    // The eye sits over the centre of the view: 40 + 200 / 2 = 140 and 30 + 100 / 2 = 80.
    camera->GetPosition(eye);
    EXPECT_FLOAT_EQ(eye[0], 140.0f);
    EXPECT_FLOAT_EQ(eye[1], 80.0f);
    // Set after the camera was made from the view, so the clone can only get it from the camera
    // itself.
    camera->SetEndScript(4);
    CCamera* copy = CameraManager.CloneCamera(camera->GetID());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetID(), camera->GetID() + 1);
    EXPECT_EQ(copy->GetEndScript(), 4);
    float a[16], b[16];
    camera->GetInvViewProjMat(a);
    copy->GetInvViewProjMat(b);
    // Compares bytes, which is stricter than float equality: 0 and -0 would differ here.
    EXPECT_EQ(0, memcmp(a, b, sizeof a));
    EXPECT_EQ(CameraManager.CloneCamera(77), nullptr);
}

// ============================================================ saved game

TEST(CameraManager, BlockReadsBackAndCutOrForgedBlocksFail)
{
    MakeCameras();
    const std::string block = Block();
    // A 4-byte count, then for each camera a 4-byte presence flag and its record. With the
    // reader's 448-byte record that is 4 + 3 * 452 = 1360.
    ASSERT_EQ(block.size(), 4u + 3u * (4u + uint32_t(kCameraRecordBytes)));

    char offset[16];
    // The reader takes the first 12 characters as a decimal offset to the block. Here the block
    // follows at once, so the offset is 0.
    snprintf(offset, sizeof offset, "%012d", 0);
    std::string printed;
    ASSERT_TRUE(Oracle_RunPython(kBlockReader, offset + block, &printed)) << printed;
    EXPECT_EQ(printed, ExpectedLines() + "left 0\n");

    struct SCase {
        const char* name;
        std::string bytes;
    };
    std::string forged = block;
    // Far more cameras than the bytes can hold: even the flags alone would need 4000000 bytes, and
    // 1356 follow the count.
    const int32_t huge = 1000000;
    memcpy(forged.data(), &huge, 4);
    std::string twice = block;
    // The first id is at byte 8, after the count and one flag. The second is one record and one
    // more flag later, at 12 + 448 = 460.
    memcpy(twice.data() + 12 + kCameraRecordBytes, twice.data() + 8, 4);  // second record takes the first id
    // The first cut ends 100 bytes into the second record; the next ends right after the second
    // flag, which promises a record that isn't there.
    const SCase cases[] = {
        {"cut inside a record", block.substr(0, 4 + 4 + kCameraRecordBytes + 4 + 100)},
        {"cut after a flag", block.substr(0, 4 + 4 + kCameraRecordBytes + 4)},
        {"count beyond the bytes", forged},
        {"no count", block.substr(0, 2)},
        {"an id twice", twice},
    };
    for (const SCase& c : cases) {
        IBuffer buffer(int32_t(c.bytes.size()) + 1, BUFFER_FIXED, 1);
        memcpy(buffer.data, c.bytes.data(), c.bytes.size());
        // The size is set to the exact length, so reading has to stop where the bytes were cut.
        buffer.size = int32_t(c.bytes.size());
        SStagedCameras staged;
        EXPECT_FALSE(CameraManager.Deserialise(&buffer, &staged)) << c.name;
        // A refused block must leave nothing staged, even when its first record was whole, and the
        // live cameras must still write the same block.
        EXPECT_EQ(staged.count, 0) << c.name;
        EXPECT_EQ(staged.cameras, nullptr) << c.name;
        EXPECT_EQ(Block(), block) << c.name;
    }

    // A sound block is staged and adopted whole; the next id moves past
    // the loaded ids, and a stored id of -1 takes a new one.
    std::string withFree = block;
    const int32_t none = -1;
    // Byte 8 is the id of the first record, so camera 0 is loaded as one without an id.
    memcpy(withFree.data() + 8, &none, 4);
    CameraManager.Reset();
    IBuffer buffer(int32_t(withFree.size()), BUFFER_FIXED, 1);
    memcpy(buffer.data, withFree.data(), withFree.size());
    SStagedCameras staged;
    ASSERT_TRUE(CameraManager.Deserialise(&buffer, &staged));
    // Deserialise fills only the staging object; the manager's own list changes when AdoptStaged
    // runs.
    EXPECT_EQ(CameraManager.GetCount(), 0);
    CameraManager.AdoptStaged(&staged);
    // The stored ids are now -1, 1 and 2. The next id moves to 3 and goes to the first record,
    // which lands last in id order.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(CameraManager.CreateCamera()->GetID(), 4);
    EXPECT_TRUE(CameraManager.Validate());
}

// A booted newer-format game saves its cameras in place, loads them back
// equal, and refuses a save cut inside the camera block without changing
// anything.
TEST(CameraManager, SavedGameRestoresCamerasAndACutSaveFailsWhole)
{
    SHarnessGame game;
    game.objects = {SHarnessObject{"obj_a"}};
    game.rooms = {HarnessRoom("rm_a", {HarnessPlaced(0, 100001, 10, 20)})};
    game.newFormat = true;
    CEngineHarness harness(game);
    ASSERT_TRUE(harness.Booted());
    harness.Step(1);
    MakeCameras();
    const std::string saved = Block();

    const int32_t slot = Buffer_CreateOfType(1024, BUFFER_GROW, 1);
    IBuffer* buffer = Buffer_GetByIndex(slot);
    ASSERT_TRUE(Run_WriteSave(slot));
    const std::string save(reinterpret_cast<const char*>(buffer->data), size_t(buffer->position));
    // Finds the block by its bytes, so the test needs no knowledge of what the save holds before
    // it.
    const size_t at = save.find(saved);
    ASSERT_NE(at, std::string::npos);
    char offset[16];
    snprintf(offset, sizeof offset, "%012zu", at);
    std::string printed;
    ASSERT_TRUE(Oracle_RunPython(kBlockReader, offset + save, &printed)) << printed;
    // More of the save may follow the cameras, so the "left" line with its byte count is cut off
    // before comparing.
    EXPECT_EQ(printed.substr(0, printed.rfind("left")), ExpectedLines());

    // Changes the live cameras, so that "left as they were" and "restored from the save" give
    // different blocks.
    CameraManager.DestroyCamera(1);
    CameraManager.CreateCamera()->SetAngle(45.0f);
    const std::string changed = Block();
    ASSERT_NE(changed, saved);

    // Cut inside the second camera record.
    const int32_t cutSlot = Buffer_CreateOfType(int32_t(save.size()), BUFFER_GROW, 1);
    IBuffer* cut = Buffer_GetByIndex(cutSlot);
    // Ends 50 bytes short of the second record's end, so the count, the first record and most of
    // the second can be read before the load fails.
    const size_t cutLength = at + 4 + 2 * (4 + kCameraRecordBytes) - 50;
    memcpy(cut->data, save.data(), cutLength);
    cut->size = int32_t(cutLength);
    // Queueing a cut save still succeeds; the refusal comes when the load is applied.
    ASSERT_TRUE(Run_QueueLoadFromBuffer(cutSlot));
    EXPECT_FALSE(Run_ApplyQueuedLoad());
    EXPECT_EQ(Block(), changed);
    EXPECT_TRUE(CameraManager.Validate());

    // Writing left the position at the end of the save, so it must be rewound before the load
    // reads it.
    buffer->Seek(BUFFER_SEEK_START, 0);
    ASSERT_TRUE(Run_QueueLoadFromBuffer(slot));
    ASSERT_TRUE(Run_ApplyQueuedLoad());
    EXPECT_EQ(Block(), saved);
    EXPECT_EQ(CameraManager.GetActiveCamera(), nullptr);
    // Past the loaded ids and every id handed out before the load: the
    // view camera made at load (0), the three made here (1 to 3) and the
    // one made after the destroy (4).
    EXPECT_EQ(CameraManager.CreateCamera()->GetID(), 5);
    EXPECT_TRUE(CameraManager.Validate());
    Buffer_Free(slot);
    Buffer_Free(cutSlot);
}
