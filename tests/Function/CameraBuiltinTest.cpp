// The camera and view built-ins as game code calls them: through the
// built-in table by name, with the cameras read back from the camera
// manager and the views from the running room.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Base/Array.h"
#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_Camera.h"
#include "Room/Room.h"
#include "Run/Run_Room.h"
#include "Support/RunSwitches.h"
#include "../Code/ErrorTestSupport.h"
#include "Room/CameraManager.h"

namespace {

// A one-row array of the given numbers.
ScriptValue ArrayOf(const std::vector<double>& entries)
{
    // With no entries the loop does not run and the value stays as default-constructed, so it is
    // not an array at all.
    ScriptValue value;
    // Filled from the last entry down to the first, so the highest index is written first. The
    // index is signed because the loop ends when it drops below 0.
    for (int32_t i = int32_t(entries.size()) - 1; i >= 0; --i)
        *Array_GetElementForWrite(&value, i) = ScriptValue::FromReal(entries[size_t(i)]);
    return value;
}

// Reads row 0 back as plain numbers. A value that is not an array, a null array or one without
// rows gives an empty vector, so a comparison with an expected matrix fails with a readable
// message and nothing null is followed.
std::vector<double> RowOf(const ScriptValue& value)
{
    std::vector<double> row;
    if (value.Kind() != KIND_ARRAY || value.arr == nullptr || value.arr->rowCount < 1) return row;
    for (int32_t i = 0; i < value.arr->rows[0].length; ++i) row.push_back(value.arr->rows[0].elements[i].real);
    return row;
}

// The pointer must address 16 floats. Widening float to double is exact, so comparing two results
// with EXPECT_EQ compares the matrices element by element without a tolerance.
std::vector<double> MatrixOf(const float* matrix)
{
    return std::vector<double>(matrix, matrix + 16);
}

// Each test starts with a function table that holds just the camera and view built-ins, a reset
// camera manager, no running room and the new data format. The tests share these globals with the
// rest of the program, so what SetUp replaces is kept in members and put back by TearDown.
class CameraBuiltinTest : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        m_newFormat = Run_NewFormat;
        Run_NewFormat = true;
        m_room = Run_CurrentRoom;
        Run_CurrentRoom = nullptr;
        CameraManager_ResetModule();
        m_table = Code_Function_Table;
        // The earlier table is saved before it is blanked. Registration then starts at index 0,
        // which the registration test relies on when it uses its loop counter as the function id.
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        InitCameraFunctions();
    }

    void TearDown() override
    {
        // The table built for this test must be freed while it is still the current one. After the
        // next line the global holds the saved table again, and freeing then would release that
        // one instead.
        Code_Function_Free();
        Code_Function_Table = m_table;
        CameraManager_ResetModule();
        Run_CurrentRoom = m_room;
        Run_NewFormat = m_newFormat;
    }

    // Looks the built-in up by name and calls its function pointer directly, with null for self
    // and other. The count passed is simply the size of args, so a wrong count reaches the
    // built-in's own check. The arguments are taken by value, which gives the built-in an array
    // that lasts until the call returns.
    ScriptValue CallValue(const char* name, std::vector<ScriptValue> args)
    {
        int32_t id = -1;
        // An EXPECT and not an ASSERT, because ASSERT macros cannot be used in a function that
        // returns a value. A name that is not found is reported here, and the null check on the
        // entry below then decides whether there is anything to call.
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        ScriptValue result;
        const SBuiltinFunction* entry = Code_Function_Entry(id);
        if (entry != nullptr)
            entry->function(&result, nullptr, nullptr, int32_t(args.size()), args.empty() ? nullptr : args.data());
        return result;
    }

    // Shorthand for calls whose arguments and result are all numbers. A result of another kind,
    // including one never written, comes back as -999, which cannot be mistaken for the -1 that
    // the camera built-ins answer on refusal.
    double Call(const char* name, const std::vector<double>& args = {})
    {
        std::vector<ScriptValue> values;
        for (double arg : args) values.push_back(ScriptValue::FromReal(arg));
        const ScriptValue result = CallValue(name, std::move(values));
        // Setters write no result.
        return result.Kind() == KIND_NUMBER ? result.real : -999.0;
    }

    // What one call put on the error console.
    std::string ReportOf(const char* name, std::vector<ScriptValue> args, ScriptValue* result = nullptr)
    {
        // The log grows over the whole test, so its length is noted first and the part added after
        // it is returned. Several calls in one test can then be checked one by one.
        const size_t before = m_errors.Logged().size();
        ScriptValue value = CallValue(name, std::move(args));
        if (result != nullptr) *result = value;
        return m_errors.Logged().substr(before);
    }

    // As a member it exists before SetUp runs and outlives TearDown, so its log covers the whole
    // test.
    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
    // The room that was running before the test, kept for TearDown. It is not the room the views
    // test works on.
    CRoom* m_room = nullptr;
    bool m_newFormat = false;
};

TEST_F(CameraBuiltinTest, RegistersTheFortySevenInOneBlock)
{
    const std::pair<const char*, int32_t> expected[] = {
        {"camera_create", 0},           {"camera_create_view", 4},       {"camera_destroy", 1},
        {"camera_apply", 1},            {"camera_get_active", 0},        {"camera_get_default", 0},
        {"camera_set_default", 1},      {"camera_set_view_mat", 2},      {"camera_set_proj_mat", 2},
        {"camera_set_update_script", 2}, {"camera_set_begin_script", 2}, {"camera_set_end_script", 2},
        {"camera_set_view_pos", 3},     {"camera_set_view_size", 3},     {"camera_set_view_speed", 3},
        {"camera_set_view_border", 3},  {"camera_set_view_angle", 2},    {"camera_set_view_target", 2},
        {"camera_get_view_mat", 1},     {"camera_get_proj_mat", 1},      {"camera_get_update_script", 1},
        {"camera_get_begin_script", 1}, {"camera_get_end_script", 1},    {"camera_get_view_x", 1},
        {"camera_get_view_y", 1},       {"camera_get_view_width", 1},    {"camera_get_view_height", 1},
        {"camera_get_view_speed_x", 1}, {"camera_get_view_speed_y", 1},  {"camera_get_view_border_x", 1},
        {"camera_get_view_border_y", 1}, {"camera_get_view_angle", 1},   {"camera_get_view_target", 1},
        {"view_get_camera", 1},         {"view_get_visible", 1},         {"view_get_xport", 1},
        {"view_get_yport", 1},          {"view_get_wport", 1},           {"view_get_hport", 1},
        {"view_get_surface_id", 1},     {"view_set_camera", 2},          {"view_set_visible", 2},
        {"view_set_xport", 2},          {"view_set_yport", 2},           {"view_set_wport", 2},
        {"view_set_hport", 2},          {"view_set_surface_id", 2},
    };
    // An ASSERT, since the loop below indexes both the table and the expected list up to 47 and
    // must not run with a different count.
    ASSERT_EQ(Code_Function_Table.count, 47);
    for (int32_t i = 0; i < 47; ++i) {
        const char* name = nullptr;
        // Preset to -1, which matches no expected value, so an output that is left unwritten shows
        // up as a failure.
        int32_t count = -1, flag = -1;
        Code_Function_GetInfo(i, &name, nullptr, &count, &flag);
        EXPECT_STREQ(name, expected[i].first);
        EXPECT_EQ(count, expected[i].second) << name;
        EXPECT_EQ(flag, 1) << name;
    }
}

// Every count text word for word, the preset -1 kept, and no camera
// changed by the refused call.
TEST_F(CameraBuiltinTest, WrongCountsReportTheirTextsAndChangeNothing)
{
    // The manager was reset in SetUp, so the first camera gets id 0.
    const int32_t camera = int32_t(Call("camera_create_view", {0, 0, 640, 480}));
    ASSERT_EQ(camera, 0);
    // The counts miss on both sides: camera_set_view_pos takes 3 and is given 2,
    // camera_set_view_size takes 3 and is given 4. For camera_create_view only too few is wrong,
    // as it accepts more than its 4 required arguments.
    const struct {
        const char* name;
        int32_t given;
        const char* text;
    } cases[] = {
        {"camera_create", 1, "camera_create() - doesn't take any arguments"},
        {"camera_create_view", 3, "camera_create_view() - must have at least 4 arguments"},
        {"camera_destroy", 2, "camera_destroy() - wrong number of arguments"},
        {"camera_apply", 0, "camera_apply() - wrong number of arguments"},
        {"camera_set_view_mat", 1, "camera_set_view_mat() - wrong number of arguments"},
        {"camera_set_proj_mat", 3, "camera_set_proj_mat() - wrong number of arguments"},
        {"camera_set_update_script", 1, "camera_set_update_script() - wrong number of arguments"},
        {"camera_set_begin_script", 3, "camera_set_begin_script() - wrong number of arguments"},
        {"camera_set_end_script", 1, "camera_set_end_script() - wrong number of arguments"},
        {"camera_set_view_pos", 2, "camera_set_view_pos() - wrong number of arguments"},
        {"camera_set_view_size", 4, "camera_set_view_size() - wrong number of arguments"},
        {"camera_set_view_speed", 2, "camera_set_view_speed() - wrong number of arguments"},
        {"camera_set_view_border", 2, "camera_set_view_border() - wrong number of arguments"},
        {"camera_set_view_angle", 3, "camera_set_view_angle() - wrong number of arguments"},
        {"camera_set_view_target", 1, "camera_set_view_target() - wrong number of arguments"},
        {"camera_get_view_mat", 2, "camera_get_view_mat() - wrong number of arguments"},
        {"camera_get_proj_mat", 0, "camera_get_proj_mat() - wrong number of arguments"},
        {"camera_get_update_script", 2, "camera_get_update_script() - wrong number of arguments"},
        {"camera_get_begin_script", 0, "camera_get_begin_script() - wrong number of arguments"},
        {"camera_get_end_script", 2, "camera_get_end_script() - wrong number of arguments"},
        {"camera_get_view_x", 2, "camera_get_view_x() - wrong number of arguments"},
        {"camera_get_view_y", 0, "camera_get_view_y() - wrong number of arguments"},
        {"camera_get_view_width", 2, "camera_get_view_width() - wrong number of arguments"},
        {"camera_get_view_height", 2, "camera_get_view_height() - wrong number of arguments"},
        {"camera_get_view_speed_x", 2, "camera_get_view_speed_x() - wrong number of arguments"},
        {"camera_get_view_speed_y", 2, "camera_get_view_speed_y() - wrong number of arguments"},
        {"camera_get_view_border_x", 2, "camera_get_view_border_x() - wrong number of arguments"},
        {"camera_get_view_border_y", 2, "camera_get_view_border_y() - wrong number of arguments"},
        {"camera_get_view_angle", 2, "camera_get_view_angle() - wrong number of arguments"},
        {"camera_get_view_target", 2, "camera_get_view_target() - wrong number of arguments"},
    };
    // Kept to check afterwards that the same camera object is still registered, and to read its
    // fields without going through the built-ins under test.
    CCamera* made = CameraManager.GetCamera(camera);
    float before[16];
    made->GetViewMat(before);
    for (const auto& c : cases) {
        // Argument 0 names the camera, the rest are values a call would set.
        std::vector<ScriptValue> args(size_t(c.given), ScriptValue::FromReal(7.0));
        // Naming the real camera makes a missed count check visible. If camera_set_view_angle went
        // ahead with its 3 arguments, the angle would become 7, where the checks after the loop
        // expect 0.
        if (c.given > 0) args[0] = ScriptValue::FromReal(camera);
        ScriptValue result;
        // The whole report is compared, with prefix and line end, so a second message from the
        // same call would fail as well.
        EXPECT_EQ(ReportOf(c.name, std::move(args), &result), std::string("ERROR!!! :: ") + c.text + "\n");
        EXPECT_EQ(result.Kind(), KIND_NUMBER) << c.name;
        EXPECT_EQ(result.real, -1.0) << c.name;
    }
    // These two are ASSERTs because the checks that follow dereference the pointer taken before
    // the calls. Had camera_destroy acted despite its extra argument, that pointer would no longer
    // be valid. The count also shows that the short camera_create_view call added nothing.
    ASSERT_EQ(CameraManager.GetCount(), 1);
    ASSERT_EQ(CameraManager.GetCamera(camera), made);
    EXPECT_EQ(made->GetViewX(), 0.0f);
    EXPECT_EQ(made->GetViewWidth(), 640.0f);
    EXPECT_EQ(made->GetSpeedX(), -1.0f);
    EXPECT_EQ(made->GetBorderX(), 0.0f);
    EXPECT_EQ(made->GetAngle(), 0.0f);
    EXPECT_EQ(made->GetTarget(), -1);
    EXPECT_EQ(made->GetUpdateScript(), -1);
    // The matrix comparison below could not reveal a stored position, size or angle, because those
    // setters leave the matrix alone until a rebuild. The rebuild mark does reveal it.
    EXPECT_FALSE(made->NeedsRebuild());
    float after[16];
    made->GetViewMat(after);
    EXPECT_EQ(MatrixOf(after), MatrixOf(before));
}

TEST_F(CameraBuiltinTest, CreateViewIsCentredOnItsRectangleWithDefaults)
{
    const int32_t id = int32_t(Call("camera_create_view", {0, 0, 640, 480}));
    const CCamera* camera = CameraManager.GetCamera(id);
    ASSERT_NE(camera, nullptr);
    float eye[3];
    camera->GetPosition(eye);
    // The eye is the middle of the rectangle: 0 + 640 / 2 = 320 and 0 + 480 / 2 = 240.
    EXPECT_FLOAT_EQ(eye[0], 320.0f);
    EXPECT_FLOAT_EQ(eye[1], 240.0f);
    EXPECT_TRUE(camera->Is2D());
    EXPECT_TRUE(camera->IsOrthographic());
    // No rebuild is pending, so creation with a rectangle has already built the matrices. The bare
    // camera further down differs in this.
    EXPECT_FALSE(camera->NeedsRebuild());
    const std::pair<const char*, double> reads[] = {
        {"camera_get_view_x", 0},        {"camera_get_view_y", 0},         {"camera_get_view_width", 640},
        {"camera_get_view_height", 480}, {"camera_get_view_speed_x", -1},  {"camera_get_view_speed_y", -1},
        {"camera_get_view_border_x", 0}, {"camera_get_view_border_y", 0},  {"camera_get_view_angle", 0},
        {"camera_get_view_target", -1},  {"camera_get_update_script", -1}, {"camera_get_begin_script", -1},
        {"camera_get_end_script", -1},
    };
    for (const auto& [name, value] : reads) EXPECT_EQ(Call(name, {double(id)}), value) << name;

    // All ten arguments taken; an eleventh is not read.
    const int32_t full = int32_t(Call("camera_create_view", {10, 20, 300, 200, 45, 100003, 4, 5, 6, 7, 99}));
    EXPECT_EQ(full, id + 1);
    // The ten values differ from one another, so two arguments stored in each other's place would
    // be noticed. In call order they are x, y, width, height, angle, target, the two speeds and
    // the two borders.
    const std::pair<const char*, double> fullReads[] = {
        {"camera_get_view_x", 10},       {"camera_get_view_y", 20},        {"camera_get_view_width", 300},
        {"camera_get_view_height", 200}, {"camera_get_view_angle", 45},    {"camera_get_view_target", 100003},
        {"camera_get_view_speed_x", 4},  {"camera_get_view_speed_y", 5},   {"camera_get_view_border_x", 6},
        {"camera_get_view_border_y", 7},
    };
    for (const auto& [name, value] : fullReads) EXPECT_EQ(Call(name, {double(full)}), value) << name;
    // A bare camera keeps its identity matrices until something builds them.
    const int32_t bare = int32_t(Call("camera_create"));
    EXPECT_EQ(bare, full + 1);
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(RowOf(CallValue("camera_get_view_mat", {ScriptValue::FromReal(bare)})), identity);
    EXPECT_EQ(RowOf(CallValue("camera_get_proj_mat", {ScriptValue::FromReal(bare)})), identity);
}

// Position, size and angle wait for the next apply or update; speeds,
// borders, target and scripts are plain fields.
TEST_F(CameraBuiltinTest, SettersStoreAndMarkOnlyWhatMovesTheView)
{
    const double id = Call("camera_create_view", {0, 0, 640, 480});
    CCamera* camera = CameraManager.GetCamera(int32_t(id));
    const std::vector<double> before = RowOf(CallValue("camera_get_view_mat", {ScriptValue::FromReal(id)}));
    // The last check compares this row with a later one. Without the size check two empty rows,
    // from a getter that gave no array, would count as equal.
    ASSERT_EQ(before.size(), 16u);

    Call("camera_set_view_speed", {id, 3, 4});
    Call("camera_set_view_border", {id, 8, 9});
    Call("camera_set_view_target", {id, 5});
    Call("camera_set_update_script", {id, 11});
    Call("camera_set_begin_script", {id, 12});
    Call("camera_set_end_script", {id, 13});
    // Tested before any of the three moving setters has run, so a mark here could come only from
    // the speed, border, target or script calls.
    EXPECT_FALSE(camera->NeedsRebuild());
    const std::pair<const char*, double> reads[] = {
        {"camera_get_view_speed_x", 3},  {"camera_get_view_speed_y", 4},     {"camera_get_view_border_x", 8},
        {"camera_get_view_border_y", 9}, {"camera_get_view_target", 5},      {"camera_get_update_script", 11},
        {"camera_get_begin_script", 12}, {"camera_get_end_script", 13},
    };
    for (const auto& [name, value] : reads) EXPECT_EQ(Call(name, {id}), value) << name;

    for (const char* name : {"camera_set_view_pos", "camera_set_view_size", "camera_set_view_angle"}) {
        // The rebuild clears the mark, so each of the three setters has to set it on its own and
        // cannot pass on the mark of the one before. The point 320, 240 is the centre the camera
        // was created around, and the angle is still 0 at every rebuild, which is why the view
        // matrix can equal the first one at the end.
        camera->Build2DView(320, 240);
        ASSERT_FALSE(camera->NeedsRebuild());
        // The angle setter takes 2 arguments and the others 3. With a wrong count the call would
        // be refused and the camera left unmarked.
        if (std::string(name) == "camera_set_view_angle")
            Call(name, {id, 30});
        else
            Call(name, {id, 100, 50});
        EXPECT_TRUE(camera->NeedsRebuild()) << name;
    }
    // The x comes from the position call and the height from the size call, both given 100, 50.
    // The getters answer the stored values at once, although the last change has not reached the
    // matrix.
    EXPECT_EQ(Call("camera_get_view_x", {id}), 100.0);
    EXPECT_EQ(Call("camera_get_view_height", {id}), 50.0);
    EXPECT_EQ(Call("camera_get_view_angle", {id}), 30.0);
    // The matrix is still the one built before the moves.
    EXPECT_EQ(RowOf(CallValue("camera_get_view_mat", {ScriptValue::FromReal(id)})), before);
}

TEST_F(CameraBuiltinTest, MatrixArraysRoundTripAndBadArraysAreRefused)
{
    const double id = Call("camera_create_view", {0, 0, 640, 480});
    CCamera* camera = CameraManager.GetCamera(int32_t(id));
    // A perspective projection: element 11 not 0 makes the camera 3D.
    const std::vector<double> perspective = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    EXPECT_EQ(ReportOf("camera_set_proj_mat", {ScriptValue::FromReal(id), ArrayOf(perspective)}), "");
    // Exact equality works here because the entries are small whole numbers, which a float holds
    // without rounding.
    EXPECT_EQ(RowOf(CallValue("camera_get_proj_mat", {ScriptValue::FromReal(id)})), perspective);
    EXPECT_FALSE(camera->Is2D());
    std::vector<double> view(16, 0.0);
    // Steps of 5 hit the diagonal entries 0, 5, 10 and 15, giving an identity matrix. Entry 12
    // then breaks the symmetry: a transposed copy would have the -5 at index 3 and fail the
    // comparison.
    for (int32_t i = 0; i < 16; i += 5) view[size_t(i)] = 1.0;
    view[12] = -5.0;
    ReportOf("camera_set_view_mat", {ScriptValue::FromReal(id), ArrayOf(view)});
    EXPECT_EQ(RowOf(CallValue("camera_get_view_mat", {ScriptValue::FromReal(id)})), view);

    // Both forms report under the view form's name.
    const std::string invalid = "camera_set_view_mat() - array invalid (has it been created properly?)";
    const std::string length = "camera_set_view_mat() - must be 16 entries in array";
    const struct {
        ScriptValue array;
        const std::string* text;
    } bad[] = {
        {ScriptValue::FromReal(3.0), &invalid},
        {ArrayOf(std::vector<double>(15, 1.0)), &length},
        {ArrayOf(std::vector<double>(17, 1.0)), &length},
    };
    // The bad values are a plain number, which is no array, and arrays one entry short of and one
    // entry beyond the required 16. Each goes to both setters.
    for (const char* name : {"camera_set_view_mat", "camera_set_proj_mat"}) {
        for (const auto& c : bad) {
            ScriptValue result;
            const std::string report = ReportOf(name, {ScriptValue::FromReal(id), c.array}, &result);
            EXPECT_NE(report.find(*c.text), std::string::npos) << name << ": " << report;
            EXPECT_EQ(result.real, -1.0);
        }
    }
    // Both matrices still hold the arrays accepted earlier, so a refused array is not copied in
    // part either.
    EXPECT_EQ(RowOf(CallValue("camera_get_proj_mat", {ScriptValue::FromReal(id)})), perspective);
    EXPECT_EQ(RowOf(CallValue("camera_get_view_mat", {ScriptValue::FromReal(id)})), view);
}

// A destroyed camera, an id never given and -1 all leave every preset.
TEST_F(CameraBuiltinTest, UnknownCamerasAnswerMinusOneAndChangeNothing)
{
    const double kept = Call("camera_create_view", {0, 0, 640, 480});
    // The second camera exists just to be destroyed, so its id was once valid. The first one stays
    // and shows that calls with unknown ids do not fall through to another camera.
    const double gone = Call("camera_create_view", {0, 0, 320, 240});
    Call("camera_destroy", {gone});
    ASSERT_EQ(CameraManager.GetCount(), 1);
    const char* const getters[] = {
        "camera_get_view_x",        "camera_get_view_y",        "camera_get_view_width",
        "camera_get_view_height",   "camera_get_view_speed_x",  "camera_get_view_speed_y",
        "camera_get_view_border_x", "camera_get_view_border_y", "camera_get_view_angle",
        "camera_get_view_target",   "camera_get_update_script", "camera_get_begin_script",
        "camera_get_end_script",    "camera_get_view_mat",      "camera_get_proj_mat",
        "camera_destroy",           "camera_apply",
    };
    for (double id : {gone, 57.0, -1.0}) {
        // For the two matrix getters this also means that the result is the number -1 and not an
        // array, since Call turns other kinds into -999.
        for (const char* name : getters) EXPECT_EQ(Call(name, {id}), -1.0) << name << " " << id;
        Call("camera_set_view_pos", {id, 1, 2});
        // The 0 is not an array, yet no report is expected at the end of the test. The camera must
        // therefore be looked up before the array is examined.
        Call("camera_set_view_mat", {id, 0});
        Call("camera_set_default", {id});
    }
    // Setting an unknown camera as default is ignored: neither the destroyed id nor 57 was stored.
    EXPECT_EQ(Camera_DefaultId, -1);
    EXPECT_EQ(CameraManager.GetCount(), 1);
    EXPECT_EQ(Call("camera_get_view_x", {kept}), 0.0);
    // An unknown camera is answered silently, unlike a wrong argument count, which is reported.
    EXPECT_EQ(m_errors.Logged(), "");
}

TEST_F(CameraBuiltinTest, ActiveAndDefaultCameras)
{
    EXPECT_EQ(Call("camera_get_active"), -1.0);
    EXPECT_EQ(Call("camera_get_default"), -1.0);
    const double a = Call("camera_create"), b = Call("camera_create");
    Call("camera_set_default", {b});
    EXPECT_EQ(Call("camera_get_default"), b);
    // Made active directly through the manager, so the getter is tested apart from camera_apply.
    CameraManager.SetActiveCamera(int32_t(a));
    EXPECT_EQ(Call("camera_get_active"), a);
    Call("camera_destroy", {a});
    // Destroying the active camera leaves no camera active.
    EXPECT_EQ(Call("camera_get_active"), -1.0);
    // The default id outlives its camera, and then names none.
    Call("camera_destroy", {b});
    EXPECT_EQ(Call("camera_get_default"), -1.0);
    // Called without its argument. Unlike the camera setters in the count test, it makes no
    // report, which the next line checks.
    Call("camera_set_default");
    EXPECT_EQ(m_errors.Logged(), "");
}

// The older data format has no cameras: nothing is made.
TEST_F(CameraBuiltinTest, OlderFormatMakesNoCameras)
{
    // The built-ins were registered while the switch was on, so they must read it at each call for
    // this to have an effect.
    Run_NewFormat = false;
    EXPECT_EQ(Call("camera_create"), -1.0);
    EXPECT_EQ(Call("camera_create_view", {0, 0, 640, 480}), -1.0);
    EXPECT_EQ(CameraManager.GetCount(), 0);
    Run_NewFormat = true;
    const double id = Call("camera_create");
    Run_NewFormat = false;
    // The camera does exist, as it was made while the switch was on. The getter still answers -1,
    // so the format is checked on reads as well as on creation.
    EXPECT_EQ(Call("camera_get_view_width", {id}), -1.0);
}

TEST_F(CameraBuiltinTest, ViewsReadAndWriteTheRunningRoom)
{
    CRoom room;
    // Views 0 and 3 get different values, so the reads below show which view an index really
    // addressed.
    room.views[0].portX = 17;
    room.views[3].portX = 90;
    Run_CurrentRoom = &room;
    // Outside 0 to 7 addresses view 0.
    EXPECT_EQ(Call("view_get_xport", {9}), 17.0);
    EXPECT_EQ(Call("view_get_xport", {-1}), 17.0);
    EXPECT_EQ(Call("view_get_xport", {3}), 90.0);

    // Values rounded to the nearest integer, halves to even.
    const struct {
        const char* setter;
        const char* getter;
        double value;
        double read;
    } cases[] = {
        {"view_set_xport", "view_get_xport", 10.5, 10},   {"view_set_yport", "view_get_yport", 11.5, 12},
        {"view_set_wport", "view_get_wport", 320.4, 320}, {"view_set_hport", "view_get_hport", -2.5, -2},
        {"view_set_camera", "view_get_camera", 4.6, 5},   {"view_set_surface_id", "view_get_surface_id", 2, 2},
        {"view_set_visible", "view_get_visible", 0.6, 1}, {"view_set_visible", "view_get_visible", 0.4, 0},
    };
    // The two visible cases depend on their order: 0.6 turns the view on first, so the 0 read
    // after 0.4 proves that the setter wrote it.
    for (const auto& c : cases) {
        Call(c.setter, {5, c.value});
        EXPECT_EQ(Call(c.getter, {5}), c.read) << c.setter << " " << c.value;
    }
    // Read from the room itself, since a setter and getter that shared the same wrong field would
    // still agree with each other.
    EXPECT_EQ(room.views[5].portW, 320);
    EXPECT_EQ(room.views[5].camera, 5);
    // Writes follow the same index rule as reads: 12 lies outside 0 to 7, so the value goes to
    // view 0.
    Call("view_set_yport", {12, 44});
    EXPECT_EQ(room.views[0].portY, 44);

    // Too few arguments read nothing and write nothing.
    const CRoomView saved = room.views[0];
    // The result stays undefined, where the camera built-ins would have preset it to -1.
    ScriptValue result = CallValue("view_get_xport", {});
    EXPECT_EQ(result.Kind(), KIND_UNDEFINED);
    // A view index without a value. View 0 keeps the 17 it was given at the start.
    CallValue("view_set_xport", {ScriptValue::FromReal(0)});
    EXPECT_EQ(room.views[0].portX, saved.portX);
    // With no running room a getter answers the number 0 and a setter does nothing. Clearing the
    // pointer here also means it no longer refers to the local room when that goes out of scope.
    Run_CurrentRoom = nullptr;
    EXPECT_EQ(Call("view_get_wport", {0}), 0.0);
    Call("view_set_wport", {0, 99});
    EXPECT_EQ(room.views[0].portW, saved.portW);
}

}  // namespace
