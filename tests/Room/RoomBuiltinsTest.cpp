// The room, game and geometry built-ins called by name: the room order's
// neighbours, room and game requests, the unsupported transitions, sleep
// on a clock the test drives, saves and loads through files and buffers,
// and the six geometry tests, at their edges and against a float32 model
// of their formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Code/ErrorTestSupport.h"
#include "Function/Function_Game.h"
#include "Option/Options.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Room/RoomTestSupport.h"
#include "Room/Room_Main.h"
#include "Run/Run_Loop.h"
#include "Run/SaveLoadTestSupport.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"

namespace {

// Wraps a C string as a script string, for the built-ins that take a name or a path.
ScriptValue Text(const char* text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text);
    return value;
}

// The result as a number; NaN for anything that is not one.
double Real(const ScriptValue& value)
{
    // A NaN equals nothing, itself included, so a result of the wrong kind fails every EXPECT_EQ
    // on the number instead of passing as 0.
    return value.Kind() == KIND_NUMBER ? value.real : std::nan("");
}

// Rooms 0 to 3 with the room order 2, 0, 1 (room 3 is in no place of it),
// the built-ins of this group registered, and reports kept off any panel.
class RoomBuiltins : public ::testing::Test {
protected:
    // The guards below are members, so they are built before this runs and destroyed after
    // TearDown; the registrations and rooms made here fall within their lifetime.
    void SetUp() override
    {
        Runner_ShowErrors = false;
        Game_RegisterRoomFunctions();
        // The cases name rooms by index, so the setup stops if the new rooms are not numbered 0,
        // 1, 2, 3 in turn.
        for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(Room_Add(), i);
        const int32_t order[] = {2, 0, 1};
        GeneralInfo.roomOrderCount = 3;
        // The room order gets a block of its own from the engine's allocator because the local
        // array ends with this method. Three int32 entries make 12 bytes, and roomOrderCount has
        // to agree with them.
        GeneralInfo.roomOrder =
            static_cast<int32_t*>(MemoryManager_Alloc(sizeof order, __FILE__, __LINE__, false));
        std::memcpy(GeneralInfo.roomOrder, order, sizeof order);
    }

    CRoomTestGuard m_rooms;
    CErrorStateGuard m_errors;
    CBuiltinTableScope m_table;
};

// Neighbours follow the places in the order, not the room indices: with 2, 0, 1 the room after 2
// is 0 and the room before 0 is 2. Both ends answer -1, and so do room 3, which exists but has no
// place, and indices such as 7 or -4 that name no room.
TEST_F(RoomBuiltins, NeighboursInTheRoomOrder)
{
    const struct {
        const char* name;
        double room;
        double expected;
    } cases[] = {
        {"room_next", 2, 0},   {"room_next", 0, 1},   {"room_next", 1, -1},     {"room_next", 3, -1},
        {"room_next", 7, -1},  {"room_next", -1, -1}, {"room_previous", 1, 0},  {"room_previous", 0, 2},
        {"room_previous", 2, -1}, {"room_previous", 3, -1}, {"room_previous", 9, -1}, {"room_previous", -4, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Real(Builtin_Call(c.name, Builtin_Reals({c.room}))), c.expected) << c.name << " " << c.room;
    }
    EXPECT_EQ(Run_PendingRoom, kRoomChangeNone) << "asking changes nothing";
}

// Each request is only recorded in Run_PendingRoom; no room is entered here. Going to room 4, or
// past either end of the order, is fatal and leaves the quit request pending. Restarting works
// even for room 3, which is outside the order, since it asks for the current index again.
TEST_F(RoomBuiltins, RequestsSetThePendingRoomChange)
{
    const struct {
        const char* label;
        // The room the relative requests start from; room_goto and the two game requests give the
        // same answer whatever it is in these rows.
        int32_t current;
        const char* name;
        std::vector<double> args;
        int32_t pending;
        bool fatal;
    } cases[] = {
        {"goto", 0, "room_goto", {2}, 2, false},
        {"goto a room that is not there", 0, "room_goto", {4}, kRoomChangeQuit, true},
        {"next", 2, "room_goto_next", {}, 0, false},
        {"next after the last", 1, "room_goto_next", {}, kRoomChangeQuit, true},
        {"previous", 1, "room_goto_previous", {}, 0, false},
        {"previous before the first", 2, "room_goto_previous", {}, kRoomChangeQuit, true},
        {"restart the room", 3, "room_restart", {}, 3, false},
        {"end", 0, "game_end", {}, kRoomChangeEndGame, false},
        {"restart the game", 0, "game_restart", {}, kRoomChangeRestartGame, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both globals outlive a case. Without the reset, the fatal flag raised by the missing
        // room would still be set when the next row expects none.
        Error_Quitting = false;
        Run_PendingRoom = kRoomChangeNone;
        Run_CurrentRoomIndex = c.current;
        std::vector<ScriptValue> args;
        for (double value : c.args) args.push_back(ScriptValue::FromReal(value));
        Builtin_Call(c.name, args);
        EXPECT_EQ(Run_PendingRoom, c.pending);
        EXPECT_EQ(Error_Quitting, c.fatal);
    }
}

// A room argument the getter refuses reports fatally and requests no room:
// the getter's fallback 0 is a room that exists.
TEST_F(RoomBuiltins, RefusedRoomArgumentRequestsNothing)
{
    // The current room is not 0, so a pending 0 could only come from the getter's fallback and not
    // from the room the game is in.
    Run_CurrentRoomIndex = 1;
    Builtin_Call("room_goto", {ScriptValue()});
    EXPECT_TRUE(Error_Quitting);
    // Only the fallback room is ruled out; which value the fatal path leaves pending is not pinned
    // down here.
    EXPECT_NE(Run_PendingRoom, 0);
}

// The count is checked before any argument is used: the call returns undefined, shows a message
// and requests nothing. Unlike a refused room argument, this does not end the game. The two
// geometry rows are one argument short of the 5 and 10 those tests take.
TEST_F(RoomBuiltins, TooFewArgumentsAreRefusedWhole)
{
    const struct {
        const char* name;
        int32_t given;
    } cases[] = {{"room_goto", 0},      {"room_previous", 0},   {"game_save", 0},
                 {"sleep", 0},          {"point_in_circle", 4}, {"rectangle_in_triangle", 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the previous row's report, so the message searched for below belongs to this
        // call.
        Error_ClearLastError();
        Run_PendingRoom = kRoomChangeNone;
        // Every argument given is a plain number, which leaves the count as the only thing to
        // refuse.
        const std::vector<ScriptValue> args(size_t(c.given), ScriptValue::FromReal(1));
        const ScriptValue result = Builtin_Call(c.name, args);
        EXPECT_EQ(result.Kind(), uint32_t(KIND_UNDEFINED));
        const std::string expected = std::string(c.name) + "() - wrong number of arguments";
        EXPECT_NE(m_errors.LastShown().find(expected), std::string::npos) << m_errors.LastShown();
        EXPECT_FALSE(Error_Quitting);
        EXPECT_EQ(Run_PendingRoom, kRoomChangeNone);
    }
}

// All of these calls answer -1 whatever they are given. The call with no arguments also returns -1
// and not undefined, so transition_define does not go through the count check that the built-ins
// above have.
TEST_F(RoomBuiltins, TransitionsAreNotSupported)
{
    EXPECT_EQ(Real(Builtin_Call("transition_exists", Builtin_Reals({0}))), -1.0);
    EXPECT_EQ(Real(Builtin_Call("transition_define", {ScriptValue::FromReal(1), Text("scr_fade")})), -1.0);
    EXPECT_EQ(Real(Builtin_Call("transition_define", {})), -1.0) << "nothing is read";
}

// ------------------------------------------------------------------ sleep

// The engine clock as the test drives it: a sleep moves it on by what was
// asked, and each reading by one microsecond, so the wait's spin ends.
int64_t s_now = 0;
// Counts only the time asked of the sleeper. s_now also moves with each reading, so comparing the
// two tells time slept from time spent polling the clock.
int64_t s_slept = 0;

int64_t DrivenClock()
{
    // Returns the time before the step: two readings in a row differ by 1 even when nothing
    // sleeps, so a loop that polls for a deadline reaches it.
    return s_now++;
}

void DrivenSleep(int64_t microseconds)
{
    s_slept += microseconds;
    s_now += microseconds;
}

// Puts the driven clock and sleeper under the room fixture. s_now is not reset between tests or
// cases, so only differences between readings mean anything.
class SleepBuiltin : public RoomBuiltins {
protected:
    void SetUp() override
    {
        RoomBuiltins::SetUp();
        Timing_SetClock(DrivenClock);
        Timing_SetSleeper(DrivenSleep);
    }
    void TearDown() override
    {
        // The clock and sleeper are global to the process, so they are taken out again before
        // another test can run on them.
        Timing_SetClock(nullptr);
        Timing_SetSleeper(nullptr);
    }
};

// The wait is worked out in microseconds, so fractions of a millisecond count: 2.9 becomes 2900,
// while 0.0004 is 0.4 of a microsecond and becomes 0. NaN and negative values wait for nothing.
// The limit of 3000000 also has to hold for 1e300 and INT64_MAX, whose product with 1000 does not
// fit in 64 bits.
TEST_F(SleepBuiltin, WaitsTheMillisecondsUpToThreeSeconds)
{
    const struct {
        ScriptValue milliseconds;
        int64_t waited;
    } cases[] = {
        {ScriptValue::FromReal(5000), 3000000},
        {ScriptValue::FromReal(1500), 1500000},
        {ScriptValue::FromReal(2.9), 2900},
        {ScriptValue::FromReal(0.0004), 0},
        {ScriptValue::FromReal(std::nan("")), 0},
        {ScriptValue::FromReal(0), 0},
        {ScriptValue::FromReal(-250), 0},
        {ScriptValue::FromReal(1e300), 3000000},
        {ScriptValue::FromReal(-1e300), 0},
        {ScriptValue::FromInt64(INT64_MAX), 3000000},
    };
    // With a margin the sleeper may be asked for less than the whole wait, and polling the clock
    // makes up the rest. Equality between slept and waited is therefore demanded only at margin 0.
    for (const int32_t margin : {0, 10}) {
        Timing_SetSleepMargin(margin);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "margin " << margin << " sleep " << Real(c.milliseconds));
            s_slept = 0;
            // This reading moves the clock as well, which is part of the small surplus allowed
            // below.
            const int64_t start = Timing_Time();
            Builtin_Call("sleep", {c.milliseconds});
            const int64_t waited = Timing_Time() - start;
            // The wait may never end early, not even by one microsecond.
            EXPECT_GE(waited, c.waited);
            // The clock is read a handful of times beyond the wait.
            EXPECT_LE(waited, c.waited + 8);
            // Sleeping past the deadline could not be taken back, so the sleeper is never asked
            // for more than the wait, with or without a margin.
            EXPECT_LE(s_slept, c.waited);
            if (margin == 0) {
                EXPECT_EQ(s_slept, c.waited) << "with no margin the whole wait is slept";
            }
        }
    }
}

// --------------------------------------------------------------- geometry

TEST_F(RoomBuiltins, GeometryEdges)
{
    // point_in_rectangle does not sort its corners: with (10, 10) given first, 5 >= 10 fails and
    // the answer is 0. rectangle_in_rectangle does sort them. In a triangle the edges through the
    // first corner count as inside and the opposite one does not: for (5, 5) both weights are 0.5,
    // and their sum must be below 1. A triangle of no area divides by 0, and the comparisons that
    // follow fail.
    const struct {
        const char* label;
        const char* name;
        // In the order the built-in takes them; the length differs by test, from 5 for
        // point_in_circle to 10 for rectangle_in_triangle.
        std::vector<double> args;
        // The point tests answer 0 or 1. For the rectangle tests 1 means the first rectangle lies
        // wholly in the other shape, 2 that they only meet or that the first one holds the other.
        // rectangle_in_triangle is the exception: it counts corners, so a triangle inside the
        // rectangle gives 0. For rectangle_in_circle the nearest point decides: from (15, 5) to
        // (10, 5) is 5, which radius 5 reaches and 4.99 does not.
        double expected;
    } cases[] = {
        {"corners given bottom-right first", "point_in_rectangle", {5, 5, 10, 10, 0, 0}, 0},
        {"inside", "point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1},
        {"on a corner", "point_in_rectangle", {10, 10, 0, 0, 10, 10}, 1},
        {"just past a side", "point_in_rectangle", {10.001, 5, 0, 0, 10, 10}, 0},
        {"on the first corner", "point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"on an edge through the first corner", "point_in_triangle", {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"on the edge opposite the first corner", "point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"on the second corner", "point_in_triangle", {10, 0, 0, 0, 10, 0, 0, 10}, 0},
        {"inside, corners turning the other way", "point_in_triangle", {2, 2, 0, 0, 0, 10, 10, 0}, 1},
        {"outside", "point_in_triangle", {8, 8, 0, 0, 10, 0, 0, 10}, 0},
        {"a triangle of no area", "point_in_triangle", {1, 1, 0, 0, 1, 1, 2, 2}, 0},
        {"a triangle that is a point", "point_in_triangle", {3, 3, 3, 3, 3, 3, 3, 3}, 0},
        {"on the circle", "point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"just outside the circle", "point_in_circle", {3, 4, 0, 0, 4.99}, 0},
        {"the centre of a circle of radius 0", "point_in_circle", {1, 1, 1, 1, 0}, 1},
        {"the centre of a circle of negative radius", "point_in_circle", {1, 1, 1, 1, -1}, 0},
        {"identical rectangles", "rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"touching edges", "rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},
        {"touching corners", "rectangle_in_rectangle", {0, 0, 10, 10, 10, 10, 20, 20}, 2},
        {"destination inside the source", "rectangle_in_rectangle", {0, 0, 10, 10, 2, 2, 5, 5}, 2},
        {"source inside the destination", "rectangle_in_rectangle", {2, 2, 5, 5, 0, 0, 10, 10}, 1},
        {"corners in any order", "rectangle_in_rectangle", {5, 5, 2, 2, 10, 0, 0, 10}, 1},
        {"apart", "rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
        {"apart in y only", "rectangle_in_rectangle", {0, 0, 10, 10, 0, 11, 10, 20}, 0},
        {"every corner in the triangle", "rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"some corners in the triangle", "rectangle_in_triangle", {4, 4, 6, 6, 0, 0, 10, 0, 0, 10}, 2},
        {"a triangle inside the rectangle", "rectangle_in_triangle", {0, 0, 100, 100, 40, 40, 60, 40, 50, 60}, 0},
        {"apart from the triangle", "rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
        {"a circle inside a large rectangle", "rectangle_in_circle", {0, 0, 100, 100, 50, 50, 10}, 2},
        {"every corner in the circle", "rectangle_in_circle", {0, 0, 10, 10, 5, 5, 100}, 1},
        {"corners on the circle", "rectangle_in_circle", {-3, -4, 3, 4, 0, 0, 5}, 1},
        {"a circle reaching one side", "rectangle_in_circle", {0, 0, 10, 10, 15, 5, 5}, 2},
        {"a circle short of a side", "rectangle_in_circle", {0, 0, 10, 10, 15, 5, 4.99}, 0},
        {"apart from the circle", "rectangle_in_circle", {0, 0, 10, 10, 50, 50, 5}, 0},
        {"corners given reversed", "rectangle_in_circle", {10, 10, 0, 0, 5, 5, 1}, 0},
    };
    for (const auto& c : cases) {
        std::vector<ScriptValue> args;
        for (double value : c.args) args.push_back(ScriptValue::FromReal(value));
        EXPECT_EQ(Real(Builtin_Call(c.name, args)), c.expected) << c.name << ": " << c.label;
    }
}

// The six tests, one record per case: ten float32 arguments, each test
// taking the first ones it reads.
constexpr int32_t kGeometryArguments = 10;

// The order must match the tuple at the end of the model's script, since answers are compared
// digit by digit, and the three point tests must stay first because the check on answers seen
// relies on it. The count is how many of a record's ten values are passed.
const struct {
    const char* name;
    int32_t count;
} kGeometryTests[] = {
    {"point_in_rectangle", 6},     {"point_in_triangle", 8},     {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7},
};

// The formulas in numpy float32, every operation rounded to single
// precision as the built-ins compute; prints each case's six results.
constexpr const char* kGeometryModel = R"(
import sys
import numpy as np
np.seterr(all='ignore')
f = np.float32
cases = np.frombuffer(open(sys.argv[1], 'rb').read(), dtype='<f4').reshape(-1, 10)

def sq(x, y, cx, cy):
    dx = x - cx; dy = y - cy
    return dx * dx + dy * dy

def tri(px, py, x1, y1, x2, y2, x3, y3):
    ax = x3 - x1; ay = y3 - y1; bx = x2 - x1; by = y2 - y1; cx = px - x1; cy = py - y1
    aa = ax * ax + ay * ay; ab = ax * bx + ay * by; bb = bx * bx + by * by
    ac = ax * cx + ay * cy; bc = bx * cx + by * cy
    inv = f(1) / (aa * bb - ab * ab)
    u = (bb * ac - ab * bc) * inv; w = (aa * bc - ab * ac) * inv
    return u >= 0 and w >= 0 and u + w < 1

def pr(px, py, x1, y1, x2, y2, *_):
    return 1 if px >= x1 and px <= x2 and py >= y1 and py <= y2 else 0

def pt(*a):
    return 1 if tri(*a[:8]) else 0

def pc(px, py, cx, cy, r, *_):
    return 1 if np.sqrt(sq(px, py, cx, cy)) <= r else 0

def rr(sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2, *_):
    sl, sr, st, sb = min(sx1, sx2), max(sx1, sx2), min(sy1, sy2), max(sy1, sy2)
    dl, dr, dt, db = min(dx1, dx2), max(dx1, dx2), min(dy1, dy2), max(dy1, dy2)
    if sl >= dl and sr <= dr and st >= dt and sb <= db:
        return 1
    return 2 if sl <= dr and sr >= dl and st <= db and sb >= dt else 0

def rt(x1, y1, x2, y2, *t):
    n = sum(tri(x, y, *t) for x, y in ((x1, y1), (x2, y1), (x2, y2), (x1, y2)))
    return 1 if n == 4 else 2 if n > 0 else 0

def rc(x1, y1, x2, y2, cx, cy, r, *_):
    reach = r * r
    nx = min(max(x1, cx), x2); ny = min(max(y1, cy), y2)
    if sq(nx, ny, cx, cy) > reach:
        return 0
    corners = ((x1, y1), (x2, y1), (x2, y2), (x1, y2))
    return 1 if all(sq(x, y, cx, cy) <= reach for x, y in corners) else 2

for c in cases:
    a = [f(v) for v in c]
    print(''.join(str(g(*a)) for g in (pr, pt, pc, rr, rt, rc)))
)";

// Half the cases on a small integer grid, where corners, edges and
// distances coincide exactly; half spread over the plane.
std::vector<float> GeometryCases(int32_t count)
{
    // The seed is fixed, so a failing case comes up again on the next run with the same standard
    // library.
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<int32_t> grid(-6, 6);
    std::uniform_real_distribution<float> plane(-100.0f, 100.0f);
    std::vector<float> values;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t a = 0; a < kGeometryArguments; ++a)
            values.push_back(i % 2 == 0 ? float(grid(random)) : plane(random));
    // A flat list without separators: case i starts at i * 10. Even cases are on the grid and odd
    // ones on the plane.
    return values;
}

// Runs the same records through the Python model and through the built-ins, and compares the
// answers as one text with a line of six digits per case.
TEST_F(RoomBuiltins, GeometryMatchesAFloat32ModelOnTenThousandCases)
{
    constexpr int32_t kCases = 10000;
    const std::vector<float> values = GeometryCases(kCases);
    std::string model;
    // The raw bytes of the floats, 10000 * 10 * 4 = 400000 of them, which the script reads back as
    // little-endian float32. No value passes through decimal text, so both sides start from
    // identical bits.
    const std::string input(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
    // Stops here if the model did not run, as there would be nothing to compare with.
    ASSERT_TRUE(Oracle_RunPython(kGeometryModel, input, &model)) << model;

    std::string ours;
    // Three counters per test, one for each possible answer: answer 2 of rectangle_in_triangle,
    // test 4, is counted at 4 * 3 + 2 = 14.
    std::vector<int32_t> seen(3 * std::size(kGeometryTests), 0);
    for (int32_t i = 0; i < kCases; ++i) {
        const float* record = &values[size_t(i) * kGeometryArguments];
        for (size_t t = 0; t < std::size(kGeometryTests); ++t) {
            std::vector<ScriptValue> args;
            // A float widens to double without loss, so the built-in gets back exactly the value
            // the model read.
            for (int32_t a = 0; a < kGeometryTests[t].count; ++a) args.push_back(ScriptValue::FromReal(record[a]));
            const double result = Real(Builtin_Call(kGeometryTests[t].name, args));
            // The answer has to be 0, 1 or 2: it becomes a single digit here and an index into the
            // counters on the next line.
            ours += char('0' + int32_t(result));
            ++seen[t * 3 + size_t(result)];
        }
        // Matches the newline Python's print adds, so the line where the two texts first differ
        // gives the case number, counting from 0.
        ours += '\n';
    }
    EXPECT_EQ(ours, model);
    // Every answer each test can give came up.
    for (size_t t = 0; t < std::size(kGeometryTests); ++t) {
        // The point tests answer 0 or 1, the rectangle tests 0, 1 or 2.
        const int32_t answers = t < 3 ? 2 : 3;
        // Guards against an empty agreement: if the generator stopped producing, say, rectangles
        // wholly inside a triangle, the texts could still match without that branch being tried.
        for (int32_t answer = 0; answer < answers; ++answer)
            EXPECT_GT(seen[t * 3 + size_t(answer)], 0) << kGeometryTests[t].name << " never gave " << answer;
    }
}

// ------------------------------------------------------------ save, load

// The save tests' game, saved and loaded through the built-ins. Loads are
// queued; the test applies them as the next frame step would.
class GameSaveBuiltins : public SaveLoadGame {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the built-ins under test are added to the table.
        SaveLoadGame::SetUp();
        Game_RegisterRoomFunctions();
    }

    // The saved game gone, with a different one running in its place.
    void ReplaceTheGame()
    {
        // The old game is taken down before anything new is made. The new one differs in score,
        // rooms and instances, so a load that did nothing could not pass for a restored game.
        EndTheGame();
        Run_PendingRoom = kRoomChangeNone;
        Run_Score = 0;
        // The array needs its one place before Run_Rooms[0] is written. The list and
        // Run_CurrentRoom then refer to the same room.
        RoomArray_SetLength(1);
        Run_Rooms[0] = Run_CurrentRoom = new CRoom();
        Run_CurrentRoom->CreateInstance(m_objectB, 1.0f, 1.0f);
    }

    CBuiltinTableScope m_table;
};

// Takes three dumps' worth of evidence from two: the replacement must still stand right after
// game_load, and the saved state must be back once the queued load is applied.
TEST_F(GameSaveBuiltins, FileSaveAndLoadRestoreTheGame)
{
    BuildGame();
    // The temporary path lives until the end of the whole statement, so the pointer stays valid
    // during the call.
    Builtin_Call("game_save", {Text(SavePath("slot.sav").c_str())});
    const std::string saved = StateDump();
    ReplaceTheGame();
    const std::string fresh = StateDump();

    Builtin_Call("game_load", {Text(SavePath("slot.sav").c_str())});
    EXPECT_EQ(StateDump(), fresh) << "the load waits for the next frame step";
    ASSERT_TRUE(Run_ApplyQueuedLoad()) << m_guard.Errors();
    EXPECT_EQ(StateDump(), saved);
}

TEST_F(GameSaveBuiltins, BufferSaveAndLoadRestoreTheGame)
{
    BuildGame();
    // Starts at only 16 bytes and is of the growing kind, so the save is not limited to the size
    // given here.
    const int32_t slot = Buffer_CreateOfType(16, BUFFER_GROW, 1);
    Builtin_Call("game_save_buffer", Builtin_Reals({double(slot)}));
    const std::string saved = StateDump();
    ReplaceTheGame();

    // The test does not rewind the buffer between the save and the load; the two built-ins have to
    // work back to back on the same slot.
    Builtin_Call("game_load_buffer", Builtin_Reals({double(slot)}));
    ASSERT_TRUE(Run_ApplyQueuedLoad()) << m_guard.Errors();
    EXPECT_EQ(StateDump(), saved);
    // A load that succeeds must also be silent, which would show up a complaint that left the
    // state intact.
    EXPECT_EQ(m_guard.Errors(), "");
}

// Failures change nothing and say so on the error console.
TEST_F(GameSaveBuiltins, FailuresAreToldAndQueueNothing)
{
    BuildGame();
    const std::string before = StateDump();
    const struct {
        const char* label;
        const char* name;
        ScriptValue argument;
        // Only a part of the message: for the missing file it leaves out the folder, which depends
        // on where SavePath puts it.
        const char* told;
    } cases[] = {
        {"save into no buffer", "game_save_buffer", ScriptValue::FromReal(42),
         "ERROR: game_save_buffer could not write the save into buffer 42"},
        {"load from no buffer", "game_load_buffer", ScriptValue::FromReal(42), "No buffer available for 42"},
        {"load a missing file", "game_load", Text(SavePath("none.sav").c_str()), "none.sav not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The log keeps growing over the rows, so the search starts where it ended before this
        // call and cannot find an earlier row's message.
        const size_t logged = m_guard.Errors().size();
        Builtin_Call(c.name, {c.argument});
        EXPECT_NE(m_guard.Errors().find(c.told, logged), std::string::npos) << m_guard.Errors();
        // False means no load was waiting, so the failed call left nothing for a later frame step
        // to apply.
        EXPECT_FALSE(Run_ApplyQueuedLoad());
        EXPECT_EQ(StateDump(), before);
    }
}

}  // namespace
