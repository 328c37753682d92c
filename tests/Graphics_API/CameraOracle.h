// Shared by the 3D tests: a small language of camera and world operations
// ("sz 90; at 10 0 0"), run through the renderer here and through numpy in
// Python, where the camera and world-matrix builders are written out from
// their formulas in float64 with row vectors (p' = p @ M) as the renderer
// uses them. A test's script starts with the Python text and adds its own
// part.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Graphics_API/Graphics_3D.h"
#include "Graphics_API/Graphics_Device.h"

// Runs one operation string twice: RunOps sends each operation to the renderer as a call, while
// the Python run_ops folds the same string into world, view and proj matrices for comparison.
// Order matters on the Python side. The "a" operations multiply on the right, so "sz 90; at 10 0
// 0" takes (1, 0, 0) to (0, -1, 0) and then to (10, -1, 0). "ext", "ortho" and "persp" read the
// orientation when they run, so an "o" has to come before them. A new operation must be added to
// both the Python text and kCameraOps.
inline constexpr const char* kCameraOraclePrelude = R"(
import json, math, sys
import numpy as np

DEG = 0.017453292

def ident():
    return np.identity(4)

def translation(x, y, z):
    m = ident()
    m[3, :3] = (x, y, z)
    return m

def scaling(x, y, z):
    return np.diag([x, y, z, 1.0])

def rot_x(deg):
    c, s = math.cos(deg * DEG), math.sin(deg * DEG)
    m = ident()
    m[1, 1], m[1, 2], m[2, 1], m[2, 2] = c, -s, s, c
    return m

def rot_y(deg):
    c, s = math.cos(deg * DEG), math.sin(deg * DEG)
    m = ident()
    m[0, 0], m[0, 2], m[2, 0], m[2, 2] = c, s, -s, c
    return m

def rot_z(deg):
    c, s = math.cos(deg * DEG), math.sin(deg * DEG)
    m = ident()
    m[0, 0], m[0, 1], m[1, 0], m[1, 1] = c, -s, s, c
    return m

# The script's axis rotation by a, written from its own element formulas.
def rot_axis(x, y, z, deg):
    n = math.sqrt(x * x + y * y + z * z)
    x, y, z = x / n, y / n, z / n
    c, s = math.cos(deg * DEG), math.sin(deg * DEG)
    t = 1 - c
    return np.array([[x * x * t + c, x * y * t - z * s, x * z * t + y * s, 0],
                     [x * y * t + z * s, y * y * t + c, y * z * t - x * s, 0],
                     [x * z * t - y * s, y * z * t + x * s, z * z * t + c, 0],
                     [0, 0, 0, 1]])

def unit(v):
    return v / np.linalg.norm(v)

def look_at(eye, at, up):
    eye = np.array(eye, dtype=float)
    z = unit(np.array(at, dtype=float) - eye)
    x = unit(np.cross(unit(np.array(up, dtype=float)), z))
    y = unit(np.cross(z, x))
    m = ident()
    m[:3, 0], m[:3, 1], m[:3, 2] = x, y, z
    m[3, :3] = (-x.dot(eye), -y.dot(eye), -z.dot(eye))
    return m

def perspective(w, h, n, f):
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1], m[2, 2], m[2, 3], m[3, 2] = 2 * n / w, 2 * n / h, f / (f - n), 1, -n * f / (f - n)
    return m

def perspective_fov(fov, a, n, f):
    t = math.tan(fov / 2)
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1], m[2, 2], m[2, 3], m[3, 2] = 1 / t / a, 1 / t, f / (f - n), 1, -n * f / (f - n)
    return m

def ortho(w, h, n, f):
    m = np.zeros((4, 4))
    m[0, 0], m[1, 1], m[2, 2], m[3, 2], m[3, 3] = 2 / w, 2 / h, 1 / (f - n), n / (n - f), 1
    return m

def room_view(x, y, w, h, deg, distance):
    cx, cy, a = x + 0.5 * w, y + 0.5 * h, deg * -DEG
    return look_at((cx, cy, -distance), (cx, cy, 0), (math.sin(a), math.cos(a), 0))

# The renderer's state after a list of operations, each a name and its
# numbers; "o" sets the target orientation (+1 window, -1 render target).
SETTERS = {"st": translation, "ss": scaling, "sx": rot_x, "sy": rot_y, "sz": rot_z, "sa": rot_axis}
ADDERS = {"at": translation, "as": scaling, "ax": rot_x, "ay": rot_y, "az": rot_z, "aa": rot_axis}

def run_ops(ops, state):
    for op in ops.split(";"):
        words = op.split()
        if not words:
            continue
        name, v = words[0], [float(w) for w in words[1:]]
        o = state["o"]
        if name == "o":
            state["o"] = v[0]
        elif name == "id":
            state["world"] = ident()
        elif name in SETTERS:
            state["world"] = SETTERS[name](*v)
        elif name in ADDERS:
            state["world"] = state["world"] @ ADDERS[name](*v)
        elif name == "look":
            state["view"] = look_at(v[0:3], v[3:6], v[6:9])
        elif name == "ext":
            state["view"] = look_at(v[0:3], v[3:6], v[6:9])
            state["proj"] = perspective_fov(v[9] * DEG * o, v[10] * o, v[11], v[12])
        elif name == "ortho":
            state["view"] = room_view(*v, 16000)
            state["proj"] = ortho(v[2], -(o * v[3]), 1, 32000)
        elif name == "persp":
            state["view"] = room_view(*v, v[2])
            state["proj"] = perspective(1, o * v[3] / v[2], 1, 32000)
        else:
            raise SystemExit("unknown operation " + name)
    return state

def start_state():
    return {"o": 1.0, "world": ident(), "view": ident(), "proj": ident()}
)";

// Takes what is left of a stream whose operation name has already been read. Reading ends at the
// first word that is not a number, so "10 x 0" gives one value. An operation without numbers gives
// an empty vector.
inline std::vector<float> Numbers(std::istringstream& in)
{
    std::vector<float> v;
    // Values are held as float here but as float64 in Python, so a number such as 0.1 already
    // differs slightly before any matrix is built; comparisons need a tolerance.
    float f;
    while (in >> f) v.push_back(f);
    return v;
}

// The same operation language the oracle reads, sent to the renderer.
struct SCameraOp {
    const char* name;
    // The exact number of values run reads. RunOps compares it with what was parsed, which keeps
    // the v[i] below in range.
    size_t count;
    // A plain function pointer, so the table's lambdas can't capture anything; v must point to at
    // least count floats.
    void (*run)(const float* v);
};

// Names and argument order have to match the Python tables and branches, since both sides read the
// same text. Angles are passed on in degrees; the Python side converts them itself. "o" is cut to
// an integer here but not in Python, so give it whole values such as 1 or -1.
inline const SCameraOp kCameraOps[] = {
    {"o", 1, [](const float* v) { Graphics_SetTargetOrientation(int32_t(v[0])); }},
    {"id", 0, [](const float*) { Graphics_TransformSetIdentity(); }},
    {"st", 3, [](const float* v) { Graphics_TransformSetTranslation(v[0], v[1], v[2]); }},
    {"ss", 3, [](const float* v) { Graphics_TransformSetScaling(v[0], v[1], v[2]); }},
    {"sx", 1, [](const float* v) { Graphics_TransformSetRotationX(v[0]); }},
    {"sy", 1, [](const float* v) { Graphics_TransformSetRotationY(v[0]); }},
    {"sz", 1, [](const float* v) { Graphics_TransformSetRotationZ(v[0]); }},
    {"sa", 4, [](const float* v) { Graphics_TransformSetRotationAxis(v[0], v[1], v[2], v[3]); }},
    {"at", 3, [](const float* v) { Graphics_TransformAddTranslation(v[0], v[1], v[2]); }},
    {"as", 3, [](const float* v) { Graphics_TransformAddScaling(v[0], v[1], v[2]); }},
    {"ax", 1, [](const float* v) { Graphics_TransformAddRotationX(v[0]); }},
    {"ay", 1, [](const float* v) { Graphics_TransformAddRotationY(v[0]); }},
    {"az", 1, [](const float* v) { Graphics_TransformAddRotationZ(v[0]); }},
    {"aa", 4, [](const float* v) { Graphics_TransformAddRotationAxis(v[0], v[1], v[2], v[3]); }},
    {"look", 9, [](const float* v) { Graphics_SetProjection(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]); }},
    {"ext", 13,
     [](const float* v) {
         // The first nine values are eye, target and up, as for "look"; the oracle reads the other
         // four as field of view in degrees, aspect, near and far.
         Graphics_SetProjectionExt(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
     }},
    {"ortho", 5, [](const float* v) { Graphics_SetProjectionOrtho(v[0], v[1], v[2], v[3], v[4]); }},
    {"persp", 5, [](const float* v) { Graphics_SetProjectionPerspective(v[0], v[1], v[2], v[3], v[4]); }},
};

// Applies the operations from left to right to the renderer's global state, which is not reset
// first, whereas the Python side begins from whatever state it is handed.
inline void RunOps(const std::string& ops)
{
    std::istringstream list(ops);
    std::string op;
    while (std::getline(list, op, ';')) {
        std::istringstream words(op);
        std::string name;
        // Skips blank pieces, so a doubled or trailing ";" is harmless, as in run_ops.
        if (!(words >> name)) continue;
        const std::vector<float> v = Numbers(words);
        const SCameraOp* found = nullptr;
        for (const SCameraOp& candidate : kCameraOps) {
            // Compares text, not pointers, because name is a std::string. The loop runs on after a
            // match, which changes nothing while the table's names are unique.
            if (name == candidate.name) found = &candidate;
        }
        // The null test must come first. "at 10 0" is refused here, with two values against a
        // count of three.
        if (found == nullptr || found->count != v.size()) {
            ADD_FAILURE() << "bad operation: " << op;
            // ADD_FAILURE doesn't end the test, so the caller carries on with the earlier
            // operations applied and the later ones left out.
            return;
        }
        found->run(v.data());
    }
}
