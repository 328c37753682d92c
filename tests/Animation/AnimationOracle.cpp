/*
 * Runs a list of pose commands through the animation runtime and through a Python model, and fails
 * the test where their printed lines differ. ExpectPoseOpsMatchModel builds the skeleton, has
 * ModelPoseOps send it and the commands to the model as JSON, then has RunPoseOps play the same
 * commands on the runtime. Both sides answer in lines of space-separated words, which
 * ExpectSameLines compares word by word, numbers within a tolerance. The runtime's prints and its
 * listener's log go to one list, so the order of events is compared as well.
 */
#include "AnimationOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

#include "Animation/Runtime/Animation.h"
#include "Animation/Runtime/AnimationState.h"
#include "Animation/Runtime/AnimationStateData.h"
#include "Animation/Runtime/Attachment.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/Event.h"
#include "Animation/Runtime/EventData.h"
#include "Animation/Runtime/IkConstraint.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/PathConstraint.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/Slot.h"
#include "Animation/Runtime/SlotData.h"
#include "Animation/Runtime/TransformConstraint.h"
#include "Animation/Runtime/TransformConstraintData.h"

namespace {

// ------------------------------------------------------------ printing ---

std::string Word(float value)
{
    // Nine significant digits bring any float back exactly: 0.1f prints as 0.100000001.
    char text[32];
    snprintf(text, sizeof text, "%.9g", double(value));
    return text;
}

std::string Word(int value) { return std::to_string(value); }
// Null still prints a word, so the words after it keep their places in the comparison.
std::string Word(const char* text) { return text != nullptr ? text : "-"; }

// One output line: a kind, a name, then a word for each value, its format picked by the value's
// type. CLine("ik", "leg") << 0.5f << 1 gives "ik leg 0.5 1".
class CLine {
public:
    CLine(const std::string& kind, const std::string& name) : m_text(kind + " " + name) {}
    template <typename T>
    CLine& operator<<(T value)
    {
        m_text += " " + Word(value);
        return *this;
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

void PrintPose(const Skeleton* s, bool world, std::vector<std::string>* lines)
{
    for (int32_t i = 0; i < s->bonesCount; ++i) {
        const Bone* b = s->bones[i];
        lines->push_back((CLine("pose", b->data->name) << b->x << b->y << b->rotation << b->scaleX << b->scaleY
                                                        << b->shearX << b->shearY)
                             .Text());
    }
    // RunPoseOps sets the flag at the first world command and leaves it set, so a later print
    // shows the matrices of the last world update, which may be older than the local pose above.
    for (int32_t i = 0; world && i < s->bonesCount; ++i) {
        const Bone* b = s->bones[i];
        lines->push_back((CLine("bone", b->data->name) << b->a << b->b << b->c << b->d << b->worldX << b->worldY).Text());
    }
    for (int32_t i = 0; i < s->slotsCount; ++i) {
        const Slot* slot = s->slots[i];
        const char* shown = slot->attachment != nullptr ? slot->attachment->name : nullptr;
        lines->push_back((CLine("slot", slot->data->name) << slot->r << slot->g << slot->b << slot->a << shown).Text());
        // A slot without deform vertices gets no line at all, so a deform on one side alone also
        // shows as a different line count.
        if (slot->attachmentVerticesCount == 0) continue;
        CLine deform("deform", slot->data->name);
        deform << slot->attachmentVerticesCount;
        for (int32_t v = 0; v < slot->attachmentVerticesCount; ++v) deform << slot->attachmentVertices[v];
        lines->push_back(deform.Text());
    }
    // The "-" fills the name's place. The words are slot indices in drawing order: with three
    // slots and the last one drawn first, "order - 2 0 1".
    CLine order("order", "-");
    for (int32_t i = 0; i < s->slotsCount; ++i) order << s->drawOrder[i]->data->index;
    lines->push_back(order.Text());
    for (int32_t i = 0; i < s->ikConstraintsCount; ++i) {
        const IkConstraint* c = s->ikConstraints[i];
        lines->push_back((CLine("ik", c->data->name) << c->mix << c->bendDirection).Text());
    }
    for (int32_t i = 0; i < s->transformConstraintsCount; ++i) {
        const TransformConstraint* c = s->transformConstraints[i];
        lines->push_back(
            (CLine("transform", c->data->name) << c->rotateMix << c->translateMix << c->scaleMix << c->shearMix).Text());
    }
    for (int32_t i = 0; i < s->pathConstraintsCount; ++i) {
        const PathConstraint* c = s->pathConstraints[i];
        lines->push_back(
            (CLine("path", c->data->name) << c->position << c->spacing << c->rotateMix << c->translateMix).Text());
    }
}

void PrintTracks(const AnimationState* state, std::vector<std::string>* lines)
{
    for (int32_t i = 0; i < state->tracksCount; ++i) {
        const TrackEntry* e = state->tracks[i];
        // An empty track is skipped, but the line carries the track's number, so a gap between
        // tracks stays visible.
        if (e == nullptr) continue;
        const char* previous = e->previous != nullptr ? e->previous->animation->name : nullptr;
        lines->push_back((CLine("track", std::to_string(i)) << e->animation->name << e->time << e->lastTime
                                                             << e->mixTime << e->mixDuration << previous)
                             .Text());
    }
}

// ---------------------------------------------------------------- state ---

// What the state listener needs: where to log and what to replace.
struct SListenerContext {
    // Borrowed from RunPoseOps, so logged events fall between the printed lines at the point where
    // they happen.
    std::vector<std::string>* lines;
    // Event name to the animation that replaces the track when it fires; filled by the
    // replaceOnEvent command.
    std::map<std::string, std::string> replace;
};

// Called by the state while it works. It finds its context through rendererObject, which therefore
// has to be set before the first command runs.
void LogListener(AnimationState* state, int32_t track, int32_t type, Event* event, int32_t count)
{
    SListenerContext* context = static_cast<SListenerContext*>(state->rendererObject);
    const char* name = event != nullptr ? event->data->name : nullptr;
    context->lines->push_back((CLine("log", std::to_string(track)) << type << name << count).Text());
    // The lookup below turns the name into a std::string, which a null pointer cannot become, so
    // notices that may come without an event stop here.
    if (type != ANIMATION_EVENT) return;
    const auto found = context->replace.find(name);
    // Changes the track from inside the state's own callback, so the model has to agree on what
    // happens when an animation is replaced in the middle of reporting events.
    if (found != context->replace.end())
        AnimationState_SetAnimationByName(state, track, found->second.c_str(), 1);
}

// A missing name is recorded as a test failure and null is returned; EXPECT is used because ASSERT
// cannot stand in a function that returns a value.
Animation* Find(const CTestSkeleton& s, const std::string& name)
{
    Animation* animation = SkeletonData_FindAnimation(s.data, name.c_str());
    EXPECT_NE(animation, nullptr) << name;
    return animation;
}

// The state's commands; false for a command that is not one of them.
bool RunStateOp(CTestSkeleton& s, AnimationState* state, SListenerContext* context, const SPoseOp& op)
{
    // The commands share op.a for their number: a mix duration, an add's delay, an update's time
    // delta or a time scale.
    AnimationStateData* data = state->data;
    if (op.op == "mix") AnimationStateData_SetMix(data, Find(s, op.name), Find(s, op.other), op.a);
    else if (op.op == "defaultMix") data->defaultMix = op.a;
    else if (op.op == "set") AnimationState_SetAnimation(state, op.track, Find(s, op.name), op.loop);
    else if (op.op == "add") AnimationState_AddAnimation(state, op.track, Find(s, op.name), op.loop, op.a);
    else if (op.op == "clear") AnimationState_ClearTrack(state, op.track);
    else if (op.op == "update") AnimationState_Update(state, op.a);
    else if (op.op == "stateApply") AnimationState_Apply(state, s.skeleton);
    else if (op.op == "timeScale") AnimationState_GetCurrent(state, op.track)->timeScale = op.a;
    else if (op.op == "replaceOnEvent") context->replace[op.name] = op.other;
    else if (op.op == "tracks") PrintTracks(state, context->lines);
    else return false;
    return true;
}

// Applies an animation straight to the skeleton, without the state or its listener. The numbers a,
// b and c are the last time, the time and the alpha, the names OpJson gives them; fired events
// come back in an array of 256 places.
void ApplyOnce(CTestSkeleton& s, const SPoseOp& op, std::vector<std::string>* lines)
{
    Event* fired[256];
    int32_t count = 0;
    Animation_Mix(Find(s, op.name), s.skeleton, op.a, op.b, op.loop, fired, &count, op.c);
    for (int32_t i = 0; i < count; ++i) {
        const Event* e = fired[i];
        lines->push_back((CLine("fired", e->data->name) << e->time << e->intValue << e->floatValue << e->stringValue)
                             .Text());
    }
}

// ---------------------------------------------------------------- model ---

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The model reads its fields by name, so they must match what RunPoseOps and RunStateOp take from
// the same command. Floats are written with nine digits, as in the printed lines.
std::string OpJson(const SPoseOp& op)
{
    std::ostringstream out;
    out.precision(9);
    out << "{\"op\":" << Quoted(op.op) << ",\"track\":" << op.track << ",\"loop\":" << op.loop;
    if (op.op == "apply") {
        out << ",\"animation\":" << Quoted(op.name) << ",\"last\":" << op.a << ",\"time\":" << op.b
            << ",\"alpha\":" << op.c;
    } else if (op.op == "mix") {
        out << ",\"from\":" << Quoted(op.name) << ",\"to\":" << Quoted(op.other) << ",\"duration\":" << op.a;
    } else if (op.op == "replaceOnEvent") {
        out << ",\"event\":" << Quoted(op.name) << ",\"animation\":" << Quoted(op.other);
    } else {
        // The remaining commands send op.a under three names, and the model picks the one it
        // needs: an update by 0.5 carries value, delta and delay all as 0.5.
        out << ",\"animation\":" << Quoted(op.name) << ",\"value\":" << op.a << ",\"delta\":" << op.a
            << ",\"delay\":" << op.a;
    }
    return out.str() + "}";
}

bool ParseNumber(const std::string& word, double* value)
{
    char* end = nullptr;
    *value = strtod(word.c_str(), &end);
    // The whole word has to be used up, so "1.5x" is text. An empty word needs its own test, since
    // the end pointer then already stands on the terminator. "nan" does count as a number.
    return !word.empty() && *end == 0 && word != "-";
}

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

// Plays the commands in order on one skeleton and one state, so each starts from what the earlier
// ones left. The skeleton is changed in place and not reset at the end.
std::vector<std::string> RunPoseOps(CTestSkeleton& s, const std::vector<SPoseOp>& ops)
{
    std::vector<std::string> lines;
    if (s.skeleton == nullptr) return lines;
    AnimationStateData* data = AnimationStateData_Create(s.data);
    AnimationState* state = AnimationState_Create(data);
    // Lives on this stack frame and is borrowed by the state, which is disposed of before the
    // function returns.
    SListenerContext context = {&lines, {}};
    state->rendererObject = &context;
    state->listener = LogListener;
    bool world = false;
    for (const SPoseOp& op : ops) {
        if (op.op == "setup") {
            Skeleton_SetToSetupPose(s.skeleton);
        } else if (op.op == "apply") {
            ApplyOnce(s, op, &lines);
        } else if (op.op == "world") {
            Skeleton_UpdateWorldTransform(s.skeleton);
            world = true;
        } else if (op.op == "print") {
            PrintPose(s.skeleton, world, &lines);
        } else if (!RunStateOp(s, state, &context, op)) {
            // An unknown command fails the test but the rest still run.
            ADD_FAILURE() << "no command " << op.op;
        }
    }
    // The state goes before the data it was created on and still points to.
    AnimationState_Dispose(state);
    AnimationStateData_Dispose(data);
    return lines;
}

std::vector<std::string> ModelPoseOps(const SWrittenSkeleton& written, const CTestSkeleton& skeleton,
                                      const std::vector<SPoseOp>& ops)
{
    std::string input = "{\"oracles\":\"" TEST_SOURCE_DIR "/Animation/oracles\",\"skeleton\":" +
                        SkeletonJsonText(written) + ",\"cache\":[";
    // Read from the runtime's skeleton, so that has to be built before the model can be asked.
    const std::vector<std::string> steps = UpdateCacheSteps(skeleton.skeleton);
    for (size_t i = 0; i < steps.size(); ++i) input += (i > 0 ? "," : "") + Quoted(steps[i]);
    input += "],\"ops\":[";
    for (size_t i = 0; i < ops.size(); ++i) input += (i > 0 ? "," : "") + OpJson(ops[i]);
    input += "]}";
    std::string output;
    std::vector<std::string> lines;
    // A failed run gives an empty list, which the caller treats as a failure.
    if (!RunAnimationOracle("animation_model.py", input, &output)) return lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void ExpectSameLines(const std::string& label, const std::vector<std::string>& actual,
                     const std::vector<std::string>& expected, double tolerance, bool relative)
{
    // A different count is reported without stopping, so the lines both sides have are still
    // compared and show where they part.
    EXPECT_EQ(actual.size(), expected.size()) << label;
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        const std::vector<std::string> a = Words(actual[i]), e = Words(expected[i]);
        bool same = a.size() == e.size();
        for (size_t w = 0; same && w < a.size(); ++w) {
            double x = 0, y = 0;
            if (ParseNumber(a[w], &x) && ParseNumber(e[w], &y)) {
                // The scale never drops below 1, so small values keep the plain tolerance. With
                // 0.001, 2000 against 2001 passes when relative (2.001 allowed) and fails
                // otherwise.
                const double scale = relative ? std::max({1.0, std::fabs(x), std::fabs(y)}) : 1.0;
                // A difference with NaN is never within the tolerance, so two NaNs are matched
                // separately.
                same = std::fabs(x - y) <= tolerance * scale || (std::isnan(x) && std::isnan(y));
            } else {
                same = a[w] == e[w];
            }
        }
        EXPECT_TRUE(same) << label << " line " << i << "\n  runtime: " << actual[i] << "\n  model:   " << expected[i];
    }
}

void ExpectPoseOpsMatchModel(const std::string& label, const SWrittenSkeleton& written,
                             const std::vector<SPoseOp>& ops, double tolerance, const std::string& atlasText,
                             bool relative)
{
    CTestSkeleton s(written, atlasText);
    ASSERT_NE(s.skeleton, nullptr) << label;
    // The model goes first: its input is read from the skeleton, which RunPoseOps then changes.
    const std::vector<std::string> expected = ModelPoseOps(written, s, ops);
    // Empty output would make two empty lists agree, so the commands must include one that prints
    // or logs something.
    ASSERT_FALSE(expected.empty()) << label;
    ExpectSameLines(label, RunPoseOps(s, ops), expected, tolerance, relative);
}
