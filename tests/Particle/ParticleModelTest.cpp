// Particle creation and update against an independent Python model of the
// same rules (numpy float32, its own WELL512a): one seeded script of every
// colour mode, emitter shape and distribution, bursts, streams and spawns,
// compared particle by particle after 1, 10 and 100 steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Code_Error.h"
#include "Particle/Particle_Main.h"
#include "Platform/Console.h"
#include "Support/Random.h"
#include "support/ConsoleGuard.h"
#include "support/Oracle.h"
#include "support/RecordingConsole.h"

namespace {

using TArgs = std::vector<std::string>;

// Using at() makes a script line with too few arguments throw instead of reading past the vector.
// Colours also pass through here as decimal numbers, which fit since they are at most 24 bits
// wide.
int32_t I(const TArgs& a, size_t n) { return int32_t(std::strtoll(a.at(n).c_str(), nullptr, 10)); }
// Through double, as the model reads its numbers.
float F(const TArgs& a, size_t n) { return float(std::strtod(a.at(n).c_str(), nullptr)); }
bool B(const TArgs& a, size_t n) { return I(a, n) != 0; }

std::string FormatFloat(float v)
{
    // Nine significant digits are enough to tell any two different floats apart, so equal text
    // means equal values. This is what lets the comparison of most columns work on strings.
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}

// The engine's side of the model's script language.
class CScriptRunner {
public:
    // Each verb maps one script word to one engine call, with the arguments in script order. The
    // dump and errors entries capture this, so a copied runner would still write into the
    // original; keep the object in place while it is used.
    CScriptRunner()
    {
        Verb("seed", [](const TArgs& a) { Random_SetSeed(I(a, 0)); });
        // The returned index is dropped. Scripts number types, systems and emitters by order of
        // creation, which works only if the engine's tables are empty when the script begins.
        Verb("type", [](const TArgs&) { ParticleType_Create(); });
        Verb("shape", [](const TArgs& a) { ParticleType_SetShape(I(a, 0), I(a, 1)); });
        Verb("sprite", [](const TArgs& a) { ParticleType_SetSprite(I(a, 0), I(a, 1), B(a, 2), B(a, 3), B(a, 4)); });
        Verb("size", [](const TArgs& a) { ParticleType_SetSize(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); });
        Verb("scale", [](const TArgs& a) { ParticleType_SetScale(I(a, 0), F(a, 1), F(a, 2)); });
        Verb("life", [](const TArgs& a) { ParticleType_SetLife(I(a, 0), I(a, 1), I(a, 2)); });
        Verb("step", [](const TArgs& a) { ParticleType_SetStep(I(a, 0), I(a, 1), I(a, 2)); });
        Verb("death", [](const TArgs& a) { ParticleType_SetDeath(I(a, 0), I(a, 1), I(a, 2)); });
        Verb("speed", [](const TArgs& a) { ParticleType_SetSpeed(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); });
        Verb("direction",
             [](const TArgs& a) { ParticleType_SetDirection(I(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); });
        Verb("gravity", [](const TArgs& a) { ParticleType_SetGravity(I(a, 0), F(a, 1), F(a, 2)); });
        Verb("orientation", [](const TArgs& a) {
            ParticleType_SetOrientation(I(a, 0), B(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5));
        });
        Verb("colour1", [](const TArgs& a) { ParticleType_SetColour1(I(a, 0), uint32_t(I(a, 1))); });
        Verb("colour2", [](const TArgs& a) { ParticleType_SetColour2(I(a, 0), uint32_t(I(a, 1)), uint32_t(I(a, 2))); });
        Verb("colour3", [](const TArgs& a) {
            ParticleType_SetColour3(I(a, 0), uint32_t(I(a, 1)), uint32_t(I(a, 2)), uint32_t(I(a, 3)));
        });
        Verb("rgb", [](const TArgs& a) {
            ParticleType_SetColourRGB(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6));
        });
        Verb("hsv", [](const TArgs& a) {
            ParticleType_SetColourHSV(I(a, 0), I(a, 1), I(a, 2), I(a, 3), I(a, 4), I(a, 5), I(a, 6));
        });
        Verb("mix", [](const TArgs& a) { ParticleType_SetColourMix(I(a, 0), uint32_t(I(a, 1)), uint32_t(I(a, 2))); });
        Verb("alpha1", [](const TArgs& a) { ParticleType_SetAlpha1(I(a, 0), F(a, 1)); });
        Verb("alpha2", [](const TArgs& a) { ParticleType_SetAlpha2(I(a, 0), F(a, 1), F(a, 2)); });
        Verb("alpha3", [](const TArgs& a) { ParticleType_SetAlpha3(I(a, 0), F(a, 1), F(a, 2), F(a, 3)); });
        Verb("blend", [](const TArgs& a) { ParticleType_SetBlend(I(a, 0), B(a, 1)); });
        Verb("destroytype", [](const TArgs& a) { ParticleType_Destroy(I(a, 0)); });
        Verb("system", [](const TArgs&) { ParticleSystem_Create(-1, true); });
        Verb("create", [](const TArgs& a) { ParticleSystem_CreateParticles(I(a, 0), I(a, 1), I(a, 2), F(a, 3), F(a, 4)); });
        Verb("createc", [](const TArgs& a) {
            ParticleSystem_CreateParticlesColour(I(a, 0), I(a, 1), uint32_t(I(a, 2)), I(a, 3), F(a, 4), F(a, 5));
        });
        Verb("emitter", [](const TArgs& a) { ParticleEmitter_Create(I(a, 0)); });
        Verb("region", [](const TArgs& a) {
            ParticleEmitter_SetRegion(I(a, 0), I(a, 1), I(a, 2), I(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7));
        });
        Verb("stream", [](const TArgs& a) { ParticleEmitter_SetStream(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); });
        Verb("burst", [](const TArgs& a) { ParticleEmitter_Burst(I(a, 0), I(a, 1), I(a, 2), I(a, 3)); });
        Verb("update", [](const TArgs& a) { ParticleSystem_Update(I(a, 0)); });
        Verb("updateall", [](const TArgs&) { ParticleSystem_UpdateAll(); });
        Verb("dump", [this](const TArgs& a) { Dump(I(a, 0)); });
        // Error text is never cleared, so this prints a running total since the runner was made,
        // not the number since the last dump.
        Verb("errors", [this](const TArgs&) {
            out << "errors " << CountOf(errors.text, "a particle cannot spawn another of the same type") << "\n";
        });
    }

    void Run(const std::string& script)
    {
        // The guard comes before the globals are changed, and the local recorder is destroyed
        // before the guard. The error recorder is a member instead, because the errors verb
        // searches its text.
        CConsoleStateGuard consoles;
        // Reports go to the console alone, with no dialog to end the game.
        Console_Headless = true;
        CRecordingConsole quiet;
        DebugConsole = &quiet;
        ErrorConsole = &errors;
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string verb;
            // Blank lines are skipped, which the raw-string scripts need because they begin with a
            // line break.
            if (!(words >> verb)) continue;
            TArgs args;
            for (std::string w; words >> w;) args.push_back(w);
            // An unknown verb stops the run here. Without the check, operator[] would insert an
            // empty function under that name and calling it would throw.
            ASSERT_TRUE(m_verbs.count(verb)) << verb;
            m_verbs[verb](args);
        }
    }

    std::ostringstream out;
    CRecordingConsole errors;

private:
    void Verb(const char* name, std::function<void(const TArgs&)> run) { m_verbs[name] = std::move(run); }

    static int32_t CountOf(const std::string& text, const std::string& part)
    {
        int32_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }

    void Dump(int32_t system)
    {
        // Writes one header line and then fifteen columns per particle, in array order. Order is
        // therefore part of the comparison: the model must append and remove particles just as the
        // engine does. The system must exist, as the pointer is used unchecked.
        const CParticleSystem* ps = ParticleSystem_Get(system);
        out << "system " << system << " " << ps->particleCount << "\n";
        for (int32_t i = 0; i < ps->particleCount; ++i) {
            const CParticle& p = ps->particles[i];
            out << p.type << " " << p.age << " " << p.lifetime;
            for (float v : {p.x, p.y, p.xprevious, p.yprevious, p.speed, p.direction, p.angle})
                out << " " << FormatFloat(v);
            out << " " << p.colour << " " << FormatFloat(p.alpha) << " " << FormatFloat(p.size) << " "
                << p.frameStart << " " << p.seed << "\n";
        }
    }

    std::map<std::string, std::function<void(const TArgs&)>> m_verbs;
};

std::string RunModel(const std::string& script)
{
    // The model's Python source is read at run time and given the same script text as the engine,
    // so both sides are driven by one input and must print the same line format.
    const std::string model = ReadWholeFile(TEST_SOURCE_DIR "/Particle/oracles/particle_model.py");
    EXPECT_FALSE(model.empty());
    std::string out;
    EXPECT_TRUE(Oracle_RunPython(model, script, &out)) << out;
    return out;
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Columns of a particle line: type age lifetime x y xp yp speed direction
// angle colour alpha size frame seed. Positions go through sine and cosine
// and, with gravity, speed and direction through atan2: those agree within
// 1e-4 relative; every other column exactly.
bool ThroughTrigonometry(size_t column) { return column >= 3 && column <= 8; }

// Walks both outputs in step and stops at the first difference, since one diverging random draw
// would upset nearly everything after it. The failure message shows both lines in full.
void ExpectSameLines(const std::string& engine, const std::string& model)
{
    std::istringstream a(engine);
    std::istringstream b(model);
    std::string la;
    std::string lb;
    int32_t line = 0;
    while (true) {
        // Both streams are read before either result is tested, so an output that ends early fails
        // the comparison instead of ending the loop quietly.
        const bool moreA = bool(std::getline(a, la));
        const bool moreB = bool(std::getline(b, lb));
        ASSERT_EQ(moreA, moreB) << "line " << line << " engine: " << la << " model: " << lb;
        if (!moreA) break;
        ++line;
        const auto wa = Words(la);
        const auto wb = Words(lb);
        ASSERT_EQ(wa.size(), wb.size()) << "line " << line << "\nengine: " << la << "\nmodel:  " << lb;
        for (size_t c = 0; c < wa.size(); ++c) {
            // Header and error lines hold counts and are always compared as text; the column
            // numbers have a meaning only on particle lines.
            if (wa[0] != "system" && wa[0] != "errors" && ThroughTrigonometry(c)) {
                const double x = std::strtod(wa[c].c_str(), nullptr);
                const double y = std::strtod(wb[c].c_str(), nullptr);
                // The tolerance is relative for model values above 1 and absolute below: 0.025 for
                // a value of 250, but 0.0001 for 0.3. Without the lower bound, values near zero
                // would have to match almost exactly.
                ASSERT_LE(std::fabs(x - y), 1e-4 * std::fmax(1.0, std::fabs(y)))
                    << "line " << line << " column " << c << "\nengine: " << la << "\nmodel:  " << lb;
            } else {
                ASSERT_EQ(wa[c], wb[c]) << "line " << line << " column " << c << "\nengine: " << la
                                        << "\nmodel:  " << lb;
            }
        }
    }
}

std::string Steps(int32_t n)
{
    std::string s;
    for (int32_t i = 0; i < n; ++i) s += "updateall\n";
    return s;
}

// Every checkpoint dumps the systems from index 0 and ends with the report total, so refused
// spawns are compared along with the particles.
std::string Dumps(int32_t systems)
{
    std::string s;
    for (int32_t i = 0; i < systems; ++i) s += "dump " + std::to_string(i) + "\n";
    return s + "errors\n";
}

// Types 0-5: the six colour modes, with gravity, increases and wiggles of
// every kind; 6-7: sprite types (animate, stretch, random start); 8-11:
// step and death spawns (8 steps into 9 and dies into 10 one time in
// three, 10 spawns 11 on death, 11 steps into itself and is reported; a
// stream keeps making 11s).
const char* const kSetup = R"(
seed 20240613
system
system
type
colour1 0 3381759
life 0 30 60
speed 0 1 3 -0.02 0.5
direction 0 0 360 1.5 10
gravity 0 0.1 270
orientation 0 1 0 90 2 15
size 0 0.5 1.5 0.01 0.2
alpha3 0 1 0.5 0
type
colour2 1 16711680 65280
life 1 10 20
speed 1 2 4 0.05 1
direction 1 80 100 0 25
gravity 1 0.3 45
alpha2 1 1 0
type
colour3 2 255 65280 16711680
life 2 5 40
speed 2 0.5 0.5 0 0
direction 2 0 90 -3 0
size 2 1.2 0.4 -0.02 0.3
type
rgb 3 10 200 0 255 50 60
life 3 20 20
speed 3 1 2 0 0
direction 3 180 270 0 0
type
hsv 4 0 255 100 200 150 250
life 4 15 35
speed 4 3 1 0 2
gravity 4 0.25 300
alpha1 4 0.7
type
mix 5 255 16776960
life 5 8 12
direction 5 10 350 0 40
speed 5 1 1.5 0 0
type
sprite 6 0 1 1 1
life 6 12 24
speed 6 1 2 0 0
type
sprite 7 0 0 0 1
orientation 7 0 0 360 5 30
life 7 6 9
type
life 8 4 6
speed 8 2 2 0 0
step 8 2 9
death 8 -3 10
colour2 8 0 16777215
type
life 9 2 3
speed 9 1 1 0 0
direction 9 0 360 0 0
type
life 10 1 1
death 10 3 11
type
life 11 3 3
step 11 1 11
emitter 0
region 0 0 0 0 -20 60 10 50
emitter 0
region 0 1 1 1 100 160 0 40
emitter 0
region 0 2 2 2 0 80 100 180
emitter 0
region 0 3 3 0 0 100 0 50
emitter 1
region 1 0 1 2 0 40 0 40
emitter 1
region 1 1 3 2 -10 10 20 -20
emitter 1
region 1 2 0 1 5 25 5 25
emitter 1
region 1 3 2 0 50 90 50 90
burst 0 0 0 20
burst 0 1 1 15
burst 0 2 2 -2
burst 0 3 3 10
burst 1 0 4 12
burst 1 1 5 -1
burst 1 2 6 8
burst 1 3 7 9
create 1 8 4 30 30
createc 0 2 12345 3 5 5
create 0 11 2 70 70
stream 0 0 3 2
stream 0 2 8 -3
stream 1 1 6 1
stream 1 3 0 -2
stream 1 2 5 3
stream 1 0 11 1
)";

TEST(ParticleModel, SeededScriptMatchesTheModelAfterOneTenAndHundredSteps)
{
    // The dump before any update checks creation by itself: bursts, random draws and start values.
    // A difference there cannot come from the update.
    std::string script = kSetup + Dumps(2);
    // These are increments, not totals: 1, then 9 more, then 90 more give the states after 1, 10
    // and 100 updates.
    for (int32_t steps : {1, 9, 90}) script += Steps(steps) + Dumps(2);
    CScriptRunner engine;
    engine.Run(script);
    const std::string model = RunModel(script);
    ExpectSameLines(engine.out.str(), model);
    // The script reaches a few hundred particles and several reports.
    const std::string& text = engine.out.str();
    // Two empty outputs would also match, so these lower limits make sure the script really
    // exercised something. The systems belong to the engine, not the runner, and can still be
    // counted after the run.
    EXPECT_GT(ParticleSystem_CountParticles(0) + ParticleSystem_CountParticles(1), 100);
    // rfind locates the last report total, and adding 7 skips the word "errors" and its space so
    // that atoi starts at the digits.
    EXPECT_GT(std::atoi(text.c_str() + text.rfind("errors ") + 7), 100);
    for (int32_t s : {0, 1}) EXPECT_TRUE(ParticleSystem_Validate(s));
}

// Types that spawn each other every step, and a death chain of one-step
// lives back to its start: every update ends, with the model's counts.
TEST(ParticleModel, MutualSpawningEndsEveryUpdate)
{
    // Types 0 and 1 make each other on every step, the second with chance one in two. Types 2, 3
    // and 4 live one step and leave two of the next on death, so the four starting 2s can double
    // per update: twelve doublings give 4 x 4096 = 16384, which sets the scale of the limit below.
    const char* const setup = R"(
seed 7
system
type
type
life 0 5 5
life 1 5 5
step 0 1 1
step 1 -2 0
type
type
type
life 2 1 1
life 3 1 1
life 4 1 1
death 2 2 3
death 3 2 4
death 4 2 2
death 0 -2 2
create 0 0 3 10 10
create 0 2 4 20 20
)";
    std::string script = std::string(setup) + Dumps(1);
    // A dump follows every single update, so a mismatch points to the exact step at which engine
    // and model part.
    for (int32_t i = 0; i < 12; ++i) script += Steps(1) + Dumps(1);
    CScriptRunner engine;
    engine.Run(script);
    ExpectSameLines(engine.out.str(), RunModel(script));
    // Old particles spawn, newborns only age: the population stays bounded
    // by what the previous step held.
    EXPECT_LT(ParticleSystem_CountParticles(0), 20000);
    EXPECT_GT(ParticleSystem_CountParticles(0), 0);
}

} // namespace
