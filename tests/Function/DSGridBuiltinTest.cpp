// The ds_priority and ds_grid built-ins as game code calls them, by name:
// seeded random runs checked against a small Python model of the grid and
// the priority queue, checked and release-mode cell access, the text
// records against Python's struct, and the missing-structure report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "Base/ScriptValue.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Function/Function_DS_Grid.h"
#include "Function/Services_Runner.h"
#include "Runner/Runner_Startup.h"
#include "Support/Support_Data_Structures/DS_Tables.h"
#include "support/BuiltinCall.h"
#include "support/Oracle.h"
#include "../Code/ErrorTestSupport.h"

namespace {

// Tests look for this text with find instead of comparing the whole log, so whatever is printed
// around it is left open. The out-of-bounds reports, by contrast, are compared in full.
constexpr const char* kMissing = "Data structure with index does not exist.";

ScriptValue Num(double value) { return ScriptValue::FromReal(value); }

// The text is passed on as a C string, so it would end at an embedded zero byte. The tests keep to
// plain letters and hexadecimal digits, which is why records are handed over in hex form.
ScriptValue Str(const std::string& text)
{
    ScriptValue value;
    ScriptValue_CreateString(&value, text.c_str());
    return value;
}

// A result in the model's form: a number as the hexadecimal of its bits
// (exact, whatever the value), a string as s:text, anything else u.
std::string Form(const ScriptValue& value)
{
    // Comparing bits instead of a printed decimal keeps near-equal sums and 0.0 against -0.0
    // apart. For example 1.0 becomes 3ff0000000000000, the same text as the model's
    // struct.pack('>d', v).hex(), lower case included.
    if (value.kind == KIND_NUMBER) {
        uint64_t bits;
        std::memcpy(&bits, &value.real, sizeof bits);
        char text[24];
        snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
        return text;
    }
    if (value.kind == KIND_STRING) return std::string("s:") + ScriptValue_GetText(&value);
    return "u";
}

// A result that is not a number becomes NaN, which compares unequal to everything. An undefined or
// string answer therefore fails an EXPECT_EQ against 0.0 instead of passing for zero.
double Real(const ScriptValue& value) { return value.kind == KIND_NUMBER ? value.real : NAN; }

// Gives each test an empty set of structures and a built-in table of its own. Because the
// structures are reset first, indices start again at 0, and several tests rely on that when they
// name an index directly or expect "Grid 0" or "Grid 1" in a message.
class DSGridBuiltinTest : public testing::Test {
protected:
    void SetUp() override
    {
        Runner_ShowErrors = false;
        // The table in place before the test is set aside and replaced by an empty one, so that
        // DS_InitFunctions fills a table belonging to this test alone.
        m_table = Code_Function_Table;
        Code_Function_Table = SBuiltinTable{nullptr, 0, 0};
        DS_Reset();
        DS_InitFunctions();
    }

    void TearDown() override
    {
        // Passing true turns the index checks on and false turns them off, as the release-mode
        // test shows. Setting it here brings the checks back even when a test stopped at a failed
        // ASSERT before doing so itself.
        Runner_SetReleaseMode(true);
        DS_Reset();
        // Must run while the test's own table is still installed. If m_table were put back first,
        // the call would act on the table that was there before the test.
        Code_Function_Free();
        Code_Function_Table = m_table;
    }

    // What the error console received since the last call.
    std::string TakeLogged()
    {
        // The log is kept whole and m_seen marks how much of it was already handed out. This needs
        // a log that does nothing but grow during a test: if it became shorter than m_seen, substr
        // would throw std::out_of_range.
        const std::string all = m_errors.Logged();
        const std::string fresh = all.substr(m_seen);
        m_seen = all.size();
        return fresh;
    }

    CErrorStateGuard m_errors;
    SBuiltinTable m_table{};
    size_t m_seen = 0;
};

// ====================================================== the model runs ===

// A random value: mostly small numbers, in steps of a half, sometimes one
// of three short strings.
struct CRandomRun {
    // The standard fixes the sequence of mt19937 for a given seed, and the plain remainder in Int
    // avoids the library-dependent results of the standard distributions. A failing seed can
    // therefore be repeated elsewhere. Keep to one draw per statement: two draws in one argument
    // list would have no fixed order.
    std::mt19937 random;
    explicit CRandomRun(uint32_t seed) : random(seed) {}

    // Both ends are included and high must not be below low. Int(-2, 4) has a span of 7, so the
    // remainder runs from 0 to 6 and the result from -2 to 4.
    int32_t Int(int32_t low, int32_t high) { return low + int32_t(random() % uint32_t(high - low + 1)); }
    // Draws a whole number of halves: Half(-1, 3) picks from -2 to 6 and divides by two, giving
    // -1, -0.5 and so on up to 3. Halves are exact in binary, so a cell lying right on a disk's
    // edge is judged alike here and in the model.
    double Half(int32_t low, int32_t high) { return Int(2 * low, 2 * high) / 2.0; }
    std::pair<ScriptValue, std::string> Value()
    {
        // About one draw in ten gives "a", "b" or "c"; the others give a whole number from -5 to
        // 9. The second half of the pair is the model's token, whose s: or n: prefix tells parse
        // which kind to build. Text must hold no space or line break, because the model splits on
        // both.
        if (Int(0, 9) == 0) {
            const std::string text(1, char('a' + Int(0, 2)));
            return {Str(text), "s:" + text};
        }
        const double number = Int(-5, 9);
        char token[32];
        // Seventeen significant digits are enough for Python to read back exactly the same double.
        snprintf(token, sizeof token, "n:%.17g", number);
        return {Num(number), token};
    }
};

// One call, written for the model as "name token..." and made by name.
struct SCall {
    std::string line;
    std::vector<ScriptValue> args;

    void Add(double number)
    {
        char token[32];
        snprintf(token, sizeof token, " %.17g", number);
        // The token carries its own leading space, so the finished line can be joined straight
        // onto the function name.
        line += token;
        args.push_back(Num(number));
    }
    void Add(const std::pair<ScriptValue, std::string>& value)
    {
        line += " " + value.second;
        args.push_back(value.first);
    }
};

// The model of the grid and priority built-ins, in the Parts' own terms.
const char* const kModel = R"PY(
import math, struct, sys

TOL = 1e-08

def cmp(a, b):
    an, bn = isinstance(a, float), isinstance(b, float)
    if an and bn:
        d = a - b
        if abs(d) > TOL:
            return -1 if d < 0 else 1
        return 0
    if isinstance(a, str) and isinstance(b, str):
        x, y = a.encode(), b.encode()
        return (x > y) - (x < y)
    return -1 if an else 1

def form(v):
    if isinstance(v, float):
        return struct.pack('>d', v).hex()
    if isinstance(v, str):
        return 's:' + v
    return 'u'

def parse(tok):
    if tok.startswith('s:'):
        return tok[2:]
    if tok.startswith('n:'):
        return float(tok[2:])
    return float(tok)

def apply_op(op, cell, value):
    cs, vs = isinstance(cell, str), isinstance(value, str)
    if op == 1:
        return value
    if op == 2:
        if cs and vs:
            return cell + value
        if not cs and not vs:
            return cell + value
        return value
    if op == 3:
        if cs or vs:
            return cell
        return cell * value
    return cell

class Grid:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.c = {(x, y): 0.0 for x in range(w) for y in range(h)}

    def region(self, x1, y1, x2, y2):
        xs, xe = max(min(x1, x2), 0), min(max(x1, x2), self.w - 1)
        ys, ye = max(min(y1, y2), 0), min(max(y1, y2), self.h - 1)
        return [(x, y) for x in range(xs, xe + 1) for y in range(ys, ye + 1)]

    def disk(self, xm, ym, r):
        out = []
        x0, x1 = max(math.floor(xm - r), 0), min(math.ceil(xm + r), self.w - 1)
        y0, y1 = max(math.floor(ym - r), 0), min(math.ceil(ym + r), self.h - 1)
        for x in range(x0, x1 + 1):
            for y in range(y0, y1 + 1):
                if (x - xm) ** 2 + (y - ym) ** 2 <= r * r:
                    out.append((x, y))
        return out

    def grid_region(self, op, src, x1, y1, x2, y2, xpos, ypos):
        xs, xe = max(min(x1, x2), 0), min(max(x1, x2), src.w - 1)
        ys, ye = max(min(y1, y2), 0), min(max(y1, y2), src.h - 1)
        xd, yd = max(xpos, 0), max(ypos, 0)
        if xpos < 0: xs -= xpos
        if ypos < 0: ys -= ypos
        if xd + (xe - xs) >= self.w: xe = self.w - 1 - xd + xs
        if yd + (ye - ys) >= self.h: ye = self.h - 1 - yd + ys
        xr = range(xs, xe + 1) if xd <= xs else range(xe, xs - 1, -1)
        yr = range(ys, ye + 1) if yd <= ys else range(ye, ys - 1, -1)
        for x in xr:
            for y in yr:
                tx, ty = x + xd - xs, y + yd - ys
                if 0 <= x < src.w and 0 <= y < src.h and 0 <= tx < self.w and 0 <= ty < self.h:
                    self.c[(tx, ty)] = apply_op(op, self.c[(tx, ty)], src.c[(x, y)])

    def extreme(self, cells, sign):
        best, mixed = None, False
        for p in cells:
            v = self.c[p]
            if best is None:
                best = v
                continue
            if isinstance(best, str) != isinstance(v, str):
                mixed = True
            if cmp(best, v) * sign < 0:
                best = v
        return form(best) + (' W' if mixed else '')

    def numbers(self, cells, mean):
        s, n = 0.0, 0
        for p in cells:
            v = self.c[p]
            if isinstance(v, float):
                s += v
                n += 1
        return form(s if not mean else (s / n if n else 0.0))

    def find(self, cells, value, what):
        for (x, y) in cells:
            if cmp(self.c[(x, y)], value) == 0:
                return form([1.0, float(x), float(y)][what])
        return form([0.0, -1.0, -1.0][what])

OPS = {'set': 1, 'add': 2, 'multiply': 3}

class Priority:
    def __init__(self):
        self.v, self.p = [], []

    def first(self, value):
        for i, v in enumerate(self.v):
            if cmp(v, value) == 0:
                return i
        return -1

    def best(self, sign):
        if not self.v:
            return -1
        b = 0
        for i in range(1, len(self.v)):
            if cmp(self.p[i], self.p[b]) * sign > 0:
                b = i
        return b

    def delete_at(self, i):
        self.v[i], self.p[i] = self.v[-1], self.p[-1]
        self.v.pop()
        self.p.pop()

out = []
g, q = None, Priority()
for line in open(sys.argv[1]).read().splitlines():
    t = line.split(' ')
    name, a = t[0], [parse(x) for x in t[1:]]
    i = [int(x) if isinstance(x, float) else x for x in a]
    verb = name.split('_')[-1] if name.startswith('ds_grid_') else ''
    if name == 'ds_grid_create':
        g = Grid(i[0], i[1])
    elif name == 'ds_grid_set':
        g.c[(i[1], i[2])] = a[3]
    elif name == 'ds_grid_get':
        out.append(form(g.c[(i[1], i[2])]))
    elif name.endswith('_grid_region'):
        g.grid_region(OPS[name.split('_')[2]], g, *i[2:8])
    elif name.endswith('_region'):
        for p in g.region(*i[1:5]):
            g.c[p] = apply_op(OPS[name.split('_')[2]], g.c[p], a[5])
    elif name.endswith('_disk') and not name.startswith('ds_grid_get'):
        for p in g.disk(a[1], a[2], a[3]):
            g.c[p] = apply_op(OPS[name.split('_')[2]], g.c[p], a[4])
    elif name in ('ds_grid_get_max', 'ds_grid_get_min'):
        out.append(g.extreme(g.region(*i[1:5]), 1 if name.endswith('max') else -1))
    elif name in ('ds_grid_get_disk_max', 'ds_grid_get_disk_min'):
        out.append(g.extreme(g.disk(*a[1:4]), 1 if name.endswith('max') else -1))
    elif name == 'ds_grid_get_mean':
        out.append(g.numbers(g.region(*i[1:5]), True))
    elif name in ('ds_grid_get_disk_sum', 'ds_grid_get_disk_mean'):
        out.append(g.numbers(g.disk(*a[1:4]), name.endswith('mean')))
    elif name.startswith('ds_grid_value_disk_'):
        out.append(g.find(g.disk(*a[1:4]), a[4], ['exists', 'x', 'y'].index(verb)))
    elif name.startswith('ds_grid_value_'):
        out.append(g.find(g.region(*i[1:5]), a[5], ['exists', 'x', 'y'].index(verb)))
    elif name == 'ds_priority_add':
        q.v.append(a[1]); q.p.append(a[2])
    elif name == 'ds_priority_change_priority':
        k = q.first(a[1])
        if k >= 0: q.p[k] = a[2]
    elif name == 'ds_priority_find_priority':
        k = q.first(a[1])
        out.append(form(q.p[k]) if k >= 0 else 'u')
    elif name == 'ds_priority_delete_value':
        k = q.first(a[1])
        if k >= 0: q.delete_at(k)
    elif name in ('ds_priority_find_min', 'ds_priority_find_max'):
        k = q.best(-1 if name.endswith('min') else 1)
        out.append(form(q.v[k]) if k >= 0 else 'u')
    elif name in ('ds_priority_delete_min', 'ds_priority_delete_max'):
        k = q.best(-1 if name.endswith('min') else 1)
        out.append(form(q.v[k]) if k >= 0 else form(0.0))
        if k >= 0: q.delete_at(k)
    elif name == 'ds_priority_size':
        out.append(form(float(len(q.v))))
    elif name == 'ds_priority_empty':
        out.append(form(1.0 if not q.v else 0.0))
print('\n'.join(out))
)PY";

// Calls every line of the run by name, collecting the answers of the calls
// that answer (with " W" where a mixed-kind warning was printed), and
// checks them against the model's.
class CModelRun {
public:
    // Every call goes into the script, but only those with answers set add a line to m_answers.
    // The flag must agree with the model's branch for that name: if one side adds a line and the
    // other does not, all later answers are paired wrongly.
    void Call(const char* name, SCall call, bool answers)
    {
        m_script += name + call.line + "\n";
        const ScriptValue result = Builtin_Call(name, call.args);
        if (!answers) return;
        std::string line = Form(result);
        if (m_logged != nullptr) {
            // Log text from calls that do not answer is still waiting here. A mixed-kind warning
            // printed by a writing call would thus show up as a W on the next answer, where the
            // model expects one only if that query itself met both kinds.
            const std::string logged = m_logged();
            if (logged.find("called on grid with mix of strings") != std::string::npos) line += " W";
        }
        // Ends each answer with a line break, matching the model, which joins its answers with
        // line breaks and prints one more at the end. A run with no answers at all would not
        // match, since the model would still print an empty line.
        m_answers += line + "\n";
    }

    void Check()
    {
        std::string expected;
        // On failure, expected is printed as the message. The ASSERT leaves only Check, not the
        // test that called it, so the caller goes on to its next seed. A mismatch prints the whole
        // script, enough to replay the run.
        ASSERT_TRUE(Oracle_RunPython(kModel, m_script, &expected)) << expected;
        EXPECT_EQ(m_answers, expected) << m_script;
    }

    // Left empty by the priority run, which then skips the search for warnings. The grid run sets
    // it to the fixture's TakeLogged.
    std::function<std::string()> m_logged;

private:
    std::string m_script;
    std::string m_answers;
};

}  // namespace

// Each seed creates one grid, fills it, applies 80 random calls to it and to the model, then reads
// back every cell. Queries along the way check the answers, and the final reads catch a wrong cell
// that no query happened to cover.
TEST_F(DSGridBuiltinTest, GridRunsMatchTheModel)
{
    // These words are joined into names such as ds_grid_add_region. The model splits the name at
    // underscores and looks up the third part in OPS, so a word added here needs an entry there as
    // well.
    static const char* const kApply[] = {"set", "add", "multiply"};
    // Each name needs a branch in kModel. A name the model does not know is passed over without an
    // answer, and the comparison then fails by one missing line.
    static const char* const kQueries[] = {"ds_grid_get_max",  "ds_grid_get_min",     "ds_grid_get_mean",
                                           "ds_grid_value_exists", "ds_grid_value_x", "ds_grid_value_y"};
    static const char* const kDiskQueries[] = {
        "ds_grid_get_disk_sum", "ds_grid_get_disk_max",  "ds_grid_get_disk_min",  "ds_grid_get_disk_mean",
        "ds_grid_value_disk_exists", "ds_grid_value_disk_x", "ds_grid_value_disk_y"};
    // The radii are chosen against centres in steps of a half. Radius 0 around (1.5, 2) covers no
    // cell, and around (2, 3) exactly one. Radius 0.5 around (1.5, 2) reaches cells (1, 2) and (2,
    // 2) exactly on its edge, where 0.25 <= 0.25 counts them in.
    static const double kRadii[] = {0, 0.5, 1, 1.5, 2.5};
    for (uint32_t seed : {11u, 22u, 33u, 44u}) {
        CRandomRun r(seed);
        CModelRun run;
        run.m_logged = [this] { return TakeLogged(); };
        const int32_t w = r.Int(1, 7), h = r.Int(1, 7);
        SCall create;
        create.Add(w);
        create.Add(h);
        run.Call("ds_grid_create", create, false);
        // The grid's index is assumed, not read from the create call: it is 0 because no other
        // grid exists after SetUp or after the DS_Reset that ends each seed.
        const double id = 0;
        // Writes every cell on both sides before the random steps, so that strings and numbers are
        // mixed from the start.
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) {
                SCall set;
                set.Add(id);
                set.Add(x);
                set.Add(y);
                set.Add(r.Value());
                run.Call("ds_grid_set", set, false);
            }
        for (int32_t step = 0; step < 80; ++step) {
            SCall call;
            call.Add(id);
            const int32_t kind = r.Int(0, 4);
            std::string name;
            if (kind == 0) {
                name = std::string("ds_grid_") + kApply[r.Int(0, 2)] + "_region";
                // The two corners are drawn independently, so they may come in either order, and
                // they reach two cells past each edge. With both x at -1 or -2 the clamped range
                // runs from 0 to -1, and the region is empty.
                for (int32_t i = 0; i < 2; ++i) {
                    call.Add(r.Int(-2, w + 1));
                    call.Add(r.Int(-2, h + 1));
                }
                // The kind of the value matters as well as its size. In the model, add joins two
                // strings, sums two numbers and otherwise replaces the cell; multiply leaves the
                // cell alone unless both are numbers.
                call.Add(r.Value());
            } else if (kind == 1) {
                name = std::string("ds_grid_") + kApply[r.Int(0, 2)] + "_disk";
                call.Add(r.Half(-1, w + 1));
                call.Add(r.Half(-1, h + 1));
                call.Add(kRadii[r.Int(0, 4)]);
                call.Add(r.Value());
            } else if (kind == 2) {
                name = std::string("ds_grid_") + kApply[r.Int(0, 2)] + "_grid_region";
                // The grid is its own source, so the areas can overlap and the copying order
                // shows. Moving columns 0 to 2 one to the right, the model goes from column 2 down
                // to 0, so that column 1 is read before it is written over.
                call.Add(id);
                // Two corners of the source and then the target position. A negative target cuts
                // cells off the start of the source: with xpos -2 and a source starting at column
                // 0, copying starts at column 2 and lands in column 0.
                for (int32_t i = 0; i < 3; ++i) {
                    call.Add(r.Int(-3, w + 2));
                    call.Add(r.Int(-3, h + 2));
                }
            } else if (kind == 3) {
                // An empty region is a valid query with its own answers: undefined for the maximum
                // and minimum, 0 for the mean and for exists, and -1 for x and y.
                name = kQueries[r.Int(0, 5)];
                for (int32_t i = 0; i < 2; ++i) {
                    call.Add(r.Int(-2, w + 1));
                    call.Add(r.Int(-2, h + 1));
                }
                // Only the value searches take something to look for, as their last argument. The
                // same test on the name serves the disk queries.
                if (name.find("value") != std::string::npos) call.Add(r.Value());
            } else {
                name = kDiskQueries[r.Int(0, 6)];
                call.Add(r.Half(-1, w + 1));
                call.Add(r.Half(-1, h + 1));
                call.Add(kRadii[r.Int(0, 4)]);
                if (name.find("value") != std::string::npos) call.Add(r.Value());
            }
            // Kinds 0 to 2 change cells and have no answer in the model; kinds 3 and 4 are the
            // queries.
            run.Call(name.c_str(), call, kind >= 3);
        }
        for (int32_t x = 0; x < w; ++x)
            for (int32_t y = 0; y < h; ++y) {
                SCall get;
                get.Add(id);
                get.Add(x);
                get.Add(y);
                run.Call("ds_grid_get", get, true);
            }
        run.Check();
        // Frees index 0 for the next seed's grid.
        DS_Reset();
    }
}

// Runs 120 random calls per seed on one queue. The model starts with an empty queue of its own, so
// the create call is not part of the script; it is only checked to give index 0, which every step
// then uses.
TEST_F(DSGridBuiltinTest, PriorityRunsMatchTheModel)
{
    static const char* const kQueries[] = {"ds_priority_find_min", "ds_priority_find_max", "ds_priority_delete_min",
                                           "ds_priority_delete_max", "ds_priority_size", "ds_priority_empty"};
    for (uint32_t seed : {5u, 6u, 7u}) {
        CRandomRun r(seed);
        CModelRun run;
        ASSERT_EQ(Real(Builtin_Call("ds_priority_create")), 0.0);
        for (int32_t step = 0; step < 120; ++step) {
            SCall call;
            call.Add(0);
            // Of ten equal draws, three add, one changes a priority, one looks a priority up, one
            // deletes by value and four pick from kQueries.
            const int32_t kind = r.Int(0, 9);
            // Few distinct values and priorities, so equal ones meet.
            if (kind <= 3) {
                call.Add(r.Int(0, 6));
                call.Add(r.Int(0, 4));
                run.Call(kind == 3 ? "ds_priority_change_priority" : "ds_priority_add", call, false);
            } else if (kind <= 5) {
                call.Add(r.Int(0, 6));
                // Looking up a value that is not in the queue must answer undefined, and deleting
                // one must change nothing. Where a value is held more than once, the model takes
                // the first entry in storage order.
                run.Call(kind == 4 ? "ds_priority_find_priority" : "ds_priority_delete_value", call, kind == 4);
            } else {
                // Ties go to the earliest entry, and a deletion moves the last entry into the gap,
                // so storage order shows. With values 4, 2, 6 all at priority 1, delete_min
                // answers 4 and moves 6 to the front; the next one answers 6, not 2. On an empty
                // queue the find calls answer undefined but the delete calls answer 0.
                run.Call(kQueries[r.Int(0, 5)], call, true);
            }
        }
        run.Check();
        DS_Reset();
    }
}

// ======================================================== cell access ===

TEST_F(DSGridBuiltinTest, CheckedAccessPrintsTheLinesAndChangesNothing)
{
    // This first grid takes index 0, so the grid under test gets index 1 and the messages must
    // name the real index.
    Builtin_Call("ds_grid_create", Builtin_Reals({5, 5}));
    const double grid = Real(Builtin_Call("ds_grid_create", Builtin_Reals({5, 5})));
    ASSERT_EQ(grid, 1.0);
    struct Case {
        int32_t x, y;
    };
    // Each cell breaks one bound and keeps the other coordinate valid: x equal to the width, y
    // equal to the height, then a negative x and a negative y.
    for (const Case& c : {Case{5, 0}, Case{0, 5}, Case{-1, 3}, Case{2, -7}}) {
        TakeLogged();
        const ScriptValue got = Builtin_Call("ds_grid_get", Builtin_Reals({grid, double(c.x), double(c.y)}));
        EXPECT_EQ(got.Kind(), KIND_UNDEFINED);
        char line[128];
        snprintf(line, sizeof line, "Grid 1, index out of bounds reading [%d,%d] - size is [5,5]\n", c.x, c.y);
        // Comparing the whole text also proves that exactly one line was printed for the call.
        EXPECT_EQ(TakeLogged(), line);
        // The pre and post forms normally answer a value; for a refused write they must answer
        // undefined, not the 9 that was passed in.
        for (const char* name : {"ds_grid_set", "ds_grid_set_pre", "ds_grid_set_post"}) {
            const ScriptValue answer = Builtin_Call(name, {Num(grid), Num(c.x), Num(c.y), Num(9)});
            EXPECT_EQ(answer.Kind(), KIND_UNDEFINED) << name;
            snprintf(line, sizeof line, "Grid 1, index out of bounds writing [%d,%d] - size is [5,5]\n", c.x, c.y);
            EXPECT_EQ(TakeLogged(), line) << name;
        }
    }
    // The corners span the whole 5 by 5 grid. All cells started at 0, so a single 9 that landed in
    // any of them would make the sum differ.
    const ScriptValue sum = Builtin_Call("ds_grid_get_sum", Builtin_Reals({grid, 0, 0, 4, 4}));
    EXPECT_EQ(Real(sum), 0.0);
}

// Release mode used to address cells with no test at all, so a bad cell
// read or wrote outside the grid; it is now passed over silently.
TEST_F(DSGridBuiltinTest, ReleaseModeKeepsValidCellsAndTouchesNothingElse)
{
    const double grid = Real(Builtin_Call("ds_grid_create", Builtin_Reals({3, 2})));
    // A second, tiny grid whose one cell is read at the end, to show that the bad writes did not
    // reach a neighbouring structure.
    const double small = Real(Builtin_Call("ds_grid_create", Builtin_Reals({1, 1})));
    // False is the setting that turns the checks off here; true turns them back on further down.
    Runner_SetReleaseMode(false);
    TakeLogged();
    Builtin_Call("ds_grid_set", {Num(grid), Num(2), Num(1), Str("kept")});
    EXPECT_EQ(Form(Builtin_Call("ds_grid_get", Builtin_Reals({grid, 2, 1}))), "s:kept");
    // The coordinates have to be tested separately. An index computed as x + y * width would turn
    // (3, 0) into 3, the slot of the valid cell (0, 1), and a single range test would let it
    // through.
    for (const auto& xy : std::vector<std::pair<double, double>>{{3, 0}, {0, 2}, {-1, 0}, {1e9, 1e9}, {-40, -40}}) {
        Builtin_Call("ds_grid_set", {Num(grid), Num(xy.first), Num(xy.second), Num(77)});
        EXPECT_EQ(Builtin_Call("ds_grid_get", Builtin_Reals({grid, xy.first, xy.second})).Kind(), KIND_UNDEFINED);
    }
    // With checks off a missing grid is passed over just as quietly as a missing cell, without
    // even the missing-structure report.
    Builtin_Call("ds_grid_set", {Num(9), Num(0), Num(0), Num(77)});
    EXPECT_EQ(Builtin_Call("ds_grid_get", Builtin_Reals({9, 0, 0})).Kind(), KIND_UNDEFINED);
    EXPECT_EQ(TakeLogged(), "");
    // The five cells other than (2, 1), which holds "kept", must still have their starting 0.
    for (double x = 0; x < 3; ++x)
        for (double y = 0; y < 2; ++y)
            if (x != 2 || y != 1) {
                EXPECT_EQ(Real(Builtin_Call("ds_grid_get", Builtin_Reals({grid, x, y}))), 0.0);
            }
    EXPECT_EQ(Real(Builtin_Call("ds_grid_get", Builtin_Reals({small, 0, 0}))), 0.0);

    // The direct forms with checks off: nothing written, and a read of a
    // cell that does not exist answers undefined from outside every grid.
    ScriptValue seventy = Num(70);
    DS_GridSetDirect(int32_t(grid), 0, 0, &seventy);
    DS_GridSetDirect(int32_t(grid), 3, 0, &seventy);
    DS_GridSetDirect(42, 0, 0, &seventy);
    EXPECT_EQ(Real(*DS_GridGetDirect(int32_t(grid), 0, 0)), 70.0);
    // With checks off the answer is still a pointer that can be followed, so callers need no null
    // test in this mode.
    ScriptValue* outside = DS_GridGetDirect(int32_t(grid), 0, 2);
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->Kind(), KIND_UNDEFINED);
    *outside = Num(5);
    // The line above wrote 5 through the pointer given for a missing cell. A later bad read must
    // answer undefined all the same, so that value must not linger.
    EXPECT_EQ(DS_GridGetDirect(42, 1, 1)->Kind(), KIND_UNDEFINED);
    EXPECT_EQ(TakeLogged(), "");

    // With checks back on, the direct forms report.
    Runner_SetReleaseMode(true);
    // With checks on a missing grid gives a null pointer, unlike the undefined value given with
    // checks off. Callers of the direct form must be ready for both.
    EXPECT_EQ(DS_GridGetDirect(42, 0, 0), nullptr);
    EXPECT_NE(TakeLogged().find(kMissing), std::string::npos);
    // For a grid that exists, a checked read outside it reports the error and then answers cell
    // (0, 0), which holds the 70 written above.
    EXPECT_EQ(Real(*DS_GridGetDirect(int32_t(grid), 3, 0)), 70.0);
    EXPECT_EQ(TakeLogged(), "Grid 0, index out of bounds reading [3,0] - size is [3,2]\n");
    DS_GridSetDirect(int32_t(grid), 0, -1, &seventy);
    EXPECT_EQ(TakeLogged(), "Grid 0, index out of bounds writing [0,-1] - size is [3,2]\n");
    // An empty grid has no cell (0, 0) to answer.
    const int32_t empty = int32_t(Real(Builtin_Call("ds_grid_create", Builtin_Reals({0, 4}))));
    EXPECT_EQ(DS_GridGetDirect(empty, 0, 0)->Kind(), KIND_UNDEFINED);
}

TEST_F(DSGridBuiltinTest, SetPreAndPostAnswerTheNewAndTheOldValue)
{
    const double grid = Real(Builtin_Call("ds_grid_create", Builtin_Reals({2, 2})));
    Builtin_Call("ds_grid_set", {Num(grid), Num(1), Num(1), Str("old")});
    // The old string has to outlive the overwriting of its cell, since it is answered after the
    // new one is stored.
    EXPECT_EQ(Form(Builtin_Call("ds_grid_set_post", {Num(grid), Num(1), Num(1), Str("new")})), "s:old");
    EXPECT_EQ(Form(Builtin_Call("ds_grid_get", Builtin_Reals({grid, 1, 1}))), "s:new");
    EXPECT_EQ(Real(Builtin_Call("ds_grid_set_pre", Builtin_Reals({grid, 1, 1, 4}))), 4.0);
    EXPECT_EQ(Real(Builtin_Call("ds_grid_get", Builtin_Reals({grid, 1, 1}))), 4.0);
}

TEST_F(DSGridBuiltinTest, SortResizeAndCopy)
{
    const double grid = Real(Builtin_Call("ds_grid_create", Builtin_Reals({2, 4})));
    // The key 3 appears at rows 0 and 2, and column 1 holds each row's starting number, so the
    // result shows both that whole rows move together and how equal keys are ordered.
    const double keys[] = {3, 1, 3, 2};
    for (int32_t y = 0; y < 4; ++y) {
        Builtin_Call("ds_grid_set", Builtin_Reals({grid, 0, double(y), keys[y]}));
        Builtin_Call("ds_grid_set", Builtin_Reals({grid, 1, double(y), double(y)}));
    }
    auto column = [&](double x) {
        std::string text;
        for (double y = 0; y < 4; ++y) text += std::to_string(int(Real(Builtin_Call("ds_grid_get", Builtin_Reals({grid, x, y})))));
        return text;
    };
    Builtin_Call("ds_grid_sort", {Num(grid), Num(0), ScriptValue::FromBool(true)});
    // Sorted upwards, the keys 1, 2, 3, 3 come from rows 1, 3, 0, 2, so the equal keys keep their
    // order.
    EXPECT_EQ(column(0) + "/" + column(1), "1233/1302");
    Builtin_Call("ds_grid_sort", {Num(grid), Num(0), ScriptValue::FromBool(false)});
    // Equal keys keep their order downwards too: row 0 stays before row 2, giving 0231. Merely
    // reversing the ascending result would give 2031.
    EXPECT_EQ(column(0) + "/" + column(1), "3321/0231");

    const double copy = Real(Builtin_Call("ds_grid_create", Builtin_Reals({1, 1})));
    // The target comes first and the source second. The 1 by 1 target must take on the source's
    // size of 2 by 4.
    Builtin_Call("ds_grid_copy", Builtin_Reals({copy, grid}));
    Builtin_Call("ds_grid_resize", Builtin_Reals({copy, 1, 5}));
    EXPECT_EQ(Real(Builtin_Call("ds_grid_width", Builtin_Reals({copy}))), 1.0);
    EXPECT_EQ(Real(Builtin_Call("ds_grid_height", Builtin_Reals({copy}))), 5.0);
    std::string kept;
    for (double y = 0; y < 5; ++y)
        kept += std::to_string(int(Real(Builtin_Call("ds_grid_get", Builtin_Reals({copy, 0, y})))));
    // The resize drops column 1, keeps 3321 from column 0 and fills the added fifth row with 0.
    EXPECT_EQ(kept, "33210");
    EXPECT_EQ(TakeLogged(), "");
}

// ======================================================== text records ===

TEST_F(DSGridBuiltinTest, GridAndPriorityRecordsMatchStruct)
{
    const double grid = Real(Builtin_Call("ds_grid_create", Builtin_Reals({2, 2})));
    // Cells (1, 0) and (0, 1) differ so that the record shows its order: column by column, giving
    // 0, "hi", 2.5, 0.
    Builtin_Call("ds_grid_set", Builtin_Reals({grid, 1, 0, 2.5}));
    Builtin_Call("ds_grid_set", {Num(grid), Num(0), Num(1), Str("hi")});
    const ScriptValue gridText = Builtin_Call("ds_grid_write", Builtin_Reals({grid}));
    const double queue = Real(Builtin_Call("ds_priority_create"));
    Builtin_Call("ds_priority_add", {Num(queue), Str("x"), Num(3)});
    // The value comes before the priority in the call, while the record holds all priorities first
    // and then all values: 3, -1, "x", 7.
    Builtin_Call("ds_priority_add", Builtin_Reals({queue, 7, -1}));
    const ScriptValue queueText = Builtin_Call("ds_priority_write", Builtin_Reals({queue}));

    // The '<' makes Python pack little-endian without padding, so a number is 12 bytes: a kind
    // word of 0 and the double. A string is a kind word of 1, its length and its bytes.
    const std::string script = R"(
import struct
num = lambda d: struct.pack('<id', 0, d)
txt = lambda s: struct.pack('<ii', 1, len(s)) + s
grid = struct.pack('<iii', 602, 2, 2) + num(0) + txt(b'hi') + num(2.5) + num(0)
queue = struct.pack('<ii', 502, 2) + num(3) + num(-1) + txt(b'x') + num(7)
print(grid.hex().upper())
print(queue.hex().upper())
)";
    std::string expected;
    ASSERT_TRUE(Oracle_RunPython(script, "", &expected)) << expected;
    // The script prints one record per line. Each half keeps its line break and gets the s: that
    // Form puts before a string; the hex digits must be upper case.
    EXPECT_EQ(Form(gridText) + "\n" + Form(queueText) + "\n", "s:" + expected.substr(0, expected.find('\n') + 1) +
                                                                  "s:" + expected.substr(expected.find('\n') + 1));

    // Read back into fresh structures.
    const double gridBack = Real(Builtin_Call("ds_grid_create", Builtin_Reals({1, 1})));
    // The receiving grid is 1 by 1, so cells (0, 1) and (1, 0) exist afterwards only if the size
    // was taken from the record.
    Builtin_Call("ds_grid_read", {Num(gridBack), gridText});
    EXPECT_EQ(Form(Builtin_Call("ds_grid_get", Builtin_Reals({gridBack, 0, 1}))), "s:hi");
    EXPECT_EQ(Real(Builtin_Call("ds_grid_get", Builtin_Reals({gridBack, 1, 0}))), 2.5);
    const double queueBack = Real(Builtin_Call("ds_priority_create"));
    Builtin_Call("ds_priority_read", {Num(queueBack), queueText});
    EXPECT_EQ(Real(Builtin_Call("ds_priority_size", Builtin_Reals({queueBack}))), 2.0);
    // The highest priority, 3, belongs to "x" and the lowest, -1, to 7, so these two answers show
    // that priorities and values were paired up again correctly.
    EXPECT_EQ(Form(Builtin_Call("ds_priority_find_max", Builtin_Reals({queueBack}))), "s:x");
    EXPECT_EQ(Real(Builtin_Call("ds_priority_find_min", Builtin_Reals({queueBack}))), 7.0);
    EXPECT_EQ(TakeLogged(), "");
}

// The older value encoding: every value a kind word, a double and a string.
TEST_F(DSGridBuiltinTest, LegacyFlagReadsTheOlderEncoding)
{
    // Here a number is followed by a length word of 0 and a string is preceded by an unused
    // double. Read in the newer form, the zero length after 4.5 would be taken for the next
    // value's kind word and everything behind it would shift.
    const std::string script = R"(
import struct
old = lambda kind, d, s: struct.pack('<idi', kind, d, len(s)) + s
print((struct.pack('<iii', 602, 1, 2) + old(0, 4.5, b'') + old(1, 0, b'ab')).hex())
print((struct.pack('<ii', 502, 1) + old(0, 2, b'') + old(0, 9, b'')).hex())
)";
    std::string out;
    ASSERT_TRUE(Oracle_RunPython(script, "", &out)) << out;
    const std::string gridText = out.substr(0, out.find('\n'));
    // Takes the second line without its final line break: from the total size it subtracts the
    // first line's length and the two line breaks.
    const std::string queueText = out.substr(out.find('\n') + 1, out.size() - out.find('\n') - 2);
    const double grid = Real(Builtin_Call("ds_grid_create", Builtin_Reals({1, 1})));
    // The flag is given as the number 1 here and as a boolean for the queue below, so both kinds
    // must be accepted. These records also use lower-case hex digits.
    Builtin_Call("ds_grid_read", {Num(grid), Str(gridText), Num(1)});
    EXPECT_EQ(Real(Builtin_Call("ds_grid_get", Builtin_Reals({grid, 0, 0}))), 4.5);
    EXPECT_EQ(Form(Builtin_Call("ds_grid_get", Builtin_Reals({grid, 0, 1}))), "s:ab");
    const double queue = Real(Builtin_Call("ds_priority_create"));
    Builtin_Call("ds_priority_read", {Num(queue), Str(queueText), ScriptValue::FromBool(true)});
    // The record holds priority 2 and then value 9; an answer of 2 would mean the two were read in
    // the wrong order.
    EXPECT_EQ(Real(Builtin_Call("ds_priority_find_min", Builtin_Reals({queue}))), 9.0);
}

// ======================================================== bad indices ===

TEST_F(DSGridBuiltinTest, BadIndicesAreReportedAndAnswerNothing)
{
    // Destroying the queue leaves index 0 naming nothing, which the table of cases below relies on
    // for its priority calls.
    const double queue = Real(Builtin_Call("ds_priority_create"));
    Builtin_Call("ds_priority_destroy", Builtin_Reals({queue}));
    TakeLogged();
    Builtin_Call("ds_priority_destroy", Builtin_Reals({queue}));
    EXPECT_NE(TakeLogged().find(kMissing), std::string::npos);

    struct Case {
        const char* name;
        std::vector<double> args;
        const char* answer;
    };
    // Answers are written as Form gives them: width and height fall back to the number 0, the
    // other calls to undefined. No grid exists yet at this point, so any grid index is missing.
    const Case cases[] = {
        {"ds_grid_width", {3}, "0000000000000000"},
        {"ds_grid_height", {-1}, "0000000000000000"},
        {"ds_grid_get_sum", {3, 0, 0, 1, 1}, "u"},
        {"ds_grid_get_disk_max", {3, 0, 0, 1}, "u"},
        {"ds_priority_size", {0}, "u"},
        {"ds_priority_find_min", {0}, "u"},
        {"ds_grid_get", {3, 0, 0}, "u"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptValue> args;
        for (double a : c.args) args.push_back(Num(a));
        EXPECT_EQ(Form(Builtin_Call(c.name, args)), c.answer) << c.name;
        EXPECT_NE(TakeLogged().find(kMissing), std::string::npos) << c.name;
    }

    // Two structures: the first named is checked first, and a bad second
    // leaves the first alone.
    const double grid = Real(Builtin_Call("ds_grid_create", Builtin_Reals({2, 1})));
    Builtin_Call("ds_grid_set", Builtin_Reals({grid, 1, 0, 6}));
    // The source index 12 must be tested before the target is cleared or resized; otherwise the 6
    // read at the end would be gone.
    Builtin_Call("ds_grid_copy", Builtin_Reals({grid, 12}));
    EXPECT_NE(TakeLogged().find(kMissing), std::string::npos);
    Builtin_Call("ds_grid_add_grid_region", Builtin_Reals({grid, 12, 0, 0, 1, 1, 0, 0}));
    EXPECT_NE(TakeLogged().find(kMissing), std::string::npos);
    EXPECT_EQ(Real(Builtin_Call("ds_grid_get", Builtin_Reals({grid, 1, 0}))), 6.0);
}
