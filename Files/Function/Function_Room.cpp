#include "Function/Function_Room.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Base/ScriptValue.h"
#include "Code/Code_Args.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Game.h"
#include "Platform/Console.h"
#include "Platform/Timing.h"
#include "Room/Room_Main.h"
#include "Run/Run_Command.h"
#include "Run/Run_SaveLoad.h"

namespace {

void SetReal(ScriptValue* result, double value)
{
    *result = ScriptValue::FromReal(value);
}

// ================================================================= rooms

void F_RoomGoto(ScriptValue*, ScriptValue* args)
{
    const int32_t room = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) Command_GotoRoom(room);
}

// The room changes and game requests that take nothing: each sets the
// pending room change (Run/Run_Command.h).
template <void (*Command)()>
void F_Command(ScriptValue*, ScriptValue*)
{
    Command();
}

// The room's neighbour in the room order; -1 for an index that holds no
// room and for the room at that end of the order (End), which has none.
template <int32_t (*End)(), int32_t (*Neighbour)(int32_t)>
void F_RoomNeighbour(ScriptValue* result, ScriptValue* args)
{
    const int32_t room = ZQGetInt32(args, 0);
    SetReal(result, Room_Exists(room) && room != End() ? Neighbour(room) : -1);
}

// ============================================================ save, load

void F_GameSave(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    if (!ZQArgumentsRejected()) Run_SaveGame(file);
}

void F_GameLoad(ScriptValue*, ScriptValue* args)
{
    const char* file = ZQGetString(args, 0);
    if (!ZQArgumentsRejected()) Run_LoadGame(file);
}

// The save goes in at the buffer's position. Unlike a file save, the
// writer itself says nothing when it fails, so the failure is told here.
void F_GameSaveBuffer(ScriptValue*, ScriptValue* args)
{
    const int32_t slot = ZQGetInt32(args, 0);
    if (ZQArgumentsRejected() || Run_WriteSave(slot)) return;
    ErrorConsole->Output("ERROR: game_save_buffer could not write the save into buffer %d\n", slot);
}

void F_GameLoadBuffer(ScriptValue*, ScriptValue* args)
{
    const int32_t slot = ZQGetInt32(args, 0);
    if (!ZQArgumentsRejected()) Run_QueueLoadFromBuffer(slot);
}

// ========================================================= transitions

// Room transitions do not exist in this runner: defining one or asking
// for one answers -1.
void F_TransitionUnsupported(ScriptValue* result, ScriptValue*)
{
    SetReal(result, -1.0);
}

// ================================================================= sleep

// Milliseconds, to the microsecond. The platform wait returns at once for
// none and caps a long one; the conversion only has to keep the sign of a
// value past the 64-bit range (NaN is none).
void F_Sleep(ScriptValue*, ScriptValue* args)
{
    const double microseconds = ZQGetReal(args, 0) * 1000.0;
    if (ZQArgumentsRejected()) return;
    constexpr double kPastInt64 = 9223372036854775808.0;
    if (!(microseconds >= 1.0)) return;
    Platform_SleepMicroseconds(microseconds < kPastInt64 ? int64_t(microseconds) : INT64_MAX);
}

// ============================================================== geometry
// Every coordinate is read in single precision and every test computes in
// it, so that a point on an edge lands on the same side as the game's
// other single-precision geometry puts it.

template <int32_t Count>
struct SFloats {
    float v[Count];
};

template <int32_t Count>
SFloats<Count> ReadFloats(const ScriptValue* args)
{
    SFloats<Count> floats;
    for (int32_t i = 0; i < Count; ++i) floats.v[i] = ZQGetFloat(args, i);
    return floats;
}

float SquaredDistance(float x, float y, float cx, float cy)
{
    const float dx = x - cx, dy = y - cy;
    return dx * dx + dy * dy;
}

// The corners are taken as given: a rectangle from its bottom-right corner
// to its top-left holds no point.
void F_PointInRectangle(ScriptValue* result, ScriptValue* args)
{
    const auto [px, py, x1, y1, x2, y2] = ReadFloats<6>(args).v;
    SetReal(result, px >= x1 && px <= x2 && py >= y1 && py <= y2 ? 1.0 : 0.0);
}

void F_PointInTriangle(ScriptValue* result, ScriptValue* args)
{
    const auto [px, py, x1, y1, x2, y2, x3, y3] = ReadFloats<8>(args).v;
    SetReal(result, Geometry_PointInTriangle(px, py, x1, y1, x2, y2, x3, y3) ? 1.0 : 0.0);
}

void F_PointInCircle(ScriptValue* result, ScriptValue* args)
{
    const auto [px, py, cx, cy, r] = ReadFloats<5>(args).v;
    SetReal(result, std::sqrt(SquaredDistance(px, py, cx, cy)) <= r ? 1.0 : 0.0);
}

// A rectangle with its sides ordered, whichever corners it was given by.
struct SSides {
    float left, top, right, bottom;
};

SSides Normalised(float x1, float y1, float x2, float y2)
{
    return SSides{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// 1: the source lies inside the destination, sides included; 2: the two
// overlap or touch otherwise; 0: they are apart.
void F_RectangleInRectangle(ScriptValue* result, ScriptValue* args)
{
    const auto [sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2] = ReadFloats<8>(args).v;
    const SSides s = Normalised(sx1, sy1, sx2, sy2), d = Normalised(dx1, dy1, dx2, dy2);
    if (s.left >= d.left && s.right <= d.right && s.top >= d.top && s.bottom <= d.bottom) {
        SetReal(result, 1.0);
        return;
    }
    const bool overlap = s.left <= d.right && s.right >= d.left && s.top <= d.bottom && s.bottom >= d.top;
    SetReal(result, overlap ? 2.0 : 0.0);
}

// 1: every corner inside the triangle; 2: some; 0: none. Only corners are
// tested, so a triangle that crosses the rectangle between its corners
// gives 0.
void F_RectangleInTriangle(ScriptValue* result, ScriptValue* args)
{
    const auto [x1, y1, x2, y2, tx1, ty1, tx2, ty2, tx3, ty3] = ReadFloats<10>(args).v;
    const float corners[4][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    int32_t inside = 0;
    for (const auto& corner : corners)
        inside += Geometry_PointInTriangle(corner[0], corner[1], tx1, ty1, tx2, ty2, tx3, ty3) ? 1 : 0;
    SetReal(result, inside == 4 ? 1.0 : inside > 0 ? 2.0 : 0.0);
}

// 0 when the rectangle's point nearest the centre lies outside the
// circle; 1 when every corner lies within it; 2 otherwise (the circle
// reaches into the rectangle, or lies inside it). The corners are taken
// as given: x1 <= x2 and y1 <= y2.
void F_RectangleInCircle(ScriptValue* result, ScriptValue* args)
{
    const auto [x1, y1, x2, y2, cx, cy, r] = ReadFloats<7>(args).v;
    const float reach = r * r;
    const float nearX = std::min(std::max(x1, cx), x2), nearY = std::min(std::max(y1, cy), y2);
    if (SquaredDistance(nearX, nearY, cx, cy) > reach) {
        SetReal(result, 0.0);
        return;
    }
    const bool all = SquaredDistance(x1, y1, cx, cy) <= reach && SquaredDistance(x2, y1, cx, cy) <= reach &&
                     SquaredDistance(x2, y2, cx, cy) <= reach && SquaredDistance(x1, y2, cx, cy) <= reach;
    SetReal(result, all ? 1.0 : 2.0);
}

// ========================================================== registration

#define ROOM_BUILTIN(name, body, count, flag) {name, ZQBuiltin<body, count>, count, flag}

// In the module's order. The transitions and geometry tests carry flag 1.
const SBuiltinRow kRoomBuiltins[] = {
    ROOM_BUILTIN("room_goto", F_RoomGoto, 1, false),
    ROOM_BUILTIN("room_goto_previous", F_Command<Command_GotoPreviousRoom>, 0, false),
    ROOM_BUILTIN("room_goto_next", F_Command<Command_GotoNextRoom>, 0, false),
    ROOM_BUILTIN("room_previous", (F_RoomNeighbour<Room_First, Room_Previous>), 1, false),
    ROOM_BUILTIN("room_next", (F_RoomNeighbour<Room_Last, Room_Next>), 1, false),
    ROOM_BUILTIN("room_restart", F_Command<Command_RestartRoom>, 0, false),
    ROOM_BUILTIN("game_end", F_Command<Command_EndGame>, 0, false),
    ROOM_BUILTIN("game_restart", F_Command<Command_RestartGame>, 0, false),
    ROOM_BUILTIN("game_load", F_GameLoad, 1, false),
    ROOM_BUILTIN("game_save", F_GameSave, 1, false),
    ROOM_BUILTIN("game_save_buffer", F_GameSaveBuffer, 1, false),
    ROOM_BUILTIN("game_load_buffer", F_GameLoadBuffer, 1, false),
    {"transition_define", ZQBuiltin<F_TransitionUnsupported, 0>, 2, true},
    {"transition_exists", ZQBuiltin<F_TransitionUnsupported, 0>, 1, true},
    ROOM_BUILTIN("sleep", F_Sleep, 1, false),
    ROOM_BUILTIN("point_in_rectangle", F_PointInRectangle, 6, true),
    ROOM_BUILTIN("point_in_triangle", F_PointInTriangle, 8, true),
    ROOM_BUILTIN("point_in_circle", F_PointInCircle, 5, true),
    ROOM_BUILTIN("rectangle_in_rectangle", F_RectangleInRectangle, 8, true),
    ROOM_BUILTIN("rectangle_in_triangle", F_RectangleInTriangle, 10, true),
    ROOM_BUILTIN("rectangle_in_circle", F_RectangleInCircle, 7, true),
};

#undef ROOM_BUILTIN

}  // namespace

// With A = p3 - p1, B = p2 - p1 and C = p - p1, the point is p1 + uA + wB.
// A zero denominator makes both factors NaN or infinite, and no such pair
// passes all three comparisons.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3)
{
    const float ax = x3 - x1, ay = y3 - y1;
    const float bx = x2 - x1, by = y2 - y1;
    const float cx = px - x1, cy = py - y1;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    const float ac = ax * cx + ay * cy, bc = bx * cx + by * cy;
    const float inverse = 1.0f / (aa * bb - ab * ab);
    const float u = (bb * ac - ab * bc) * inverse;
    const float w = (aa * bc - ab * ac) * inverse;
    return u >= 0.0f && w >= 0.0f && u + w < 1.0f;
}

void Game_RegisterRoomFunctions()
{
    Code_Function_AddRows(kRoomBuiltins);
}
