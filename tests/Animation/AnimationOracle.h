// Runs one list of posing commands on a skeleton read by the runtime and on
// the float32 model (oracles/animation_model.py) reading the same JSON, and
// compares what both print: the pose, fired events, the state listener's
// notifications and the tracks (see the model for the lines).
#pragma once

#include <string>
#include <vector>

#include "SkeletonBuild.h"

struct SPoseOp {
    std::string op;
    std::string name{}, other{};  // animation, or from and to, or event and animation
    float a = 0, b = 0, c = 0;    // the command's numbers in the model's order
    int track = 0, loop = 0;

    static SPoseOp Setup() { return {"setup"}; }
    static SPoseOp World() { return {"world"}; }
    static SPoseOp Print() { return {"print"}; }
    static SPoseOp Tracks() { return {"tracks"}; }
    static SPoseOp StateApply() { return {"stateApply"}; }
    static SPoseOp Apply(const std::string& animation, float last, float time, int loop, float alpha)
    {
        return {"apply", animation, "", last, time, alpha, 0, loop};
    }
    static SPoseOp Mix(const std::string& from, const std::string& to, float duration)
    {
        return {"mix", from, to, duration};
    }
    static SPoseOp DefaultMix(float value) { return {"defaultMix", "", "", value}; }
    static SPoseOp Set(int track, const std::string& animation, int loop)
    {
        return {"set", animation, "", 0, 0, 0, track, loop};
    }
    static SPoseOp Add(int track, const std::string& animation, int loop, float delay)
    {
        return {"add", animation, "", delay, 0, 0, track, loop};
    }
    static SPoseOp Clear(int track) { return {"clear", "", "", 0, 0, 0, track}; }
    static SPoseOp Update(float delta) { return {"update", "", "", delta}; }
    static SPoseOp TimeScale(int track, float value) { return {"timeScale", "", "", value, 0, 0, track}; }
    static SPoseOp ReplaceOnEvent(const std::string& event, const std::string& animation)
    {
        return {"replaceOnEvent", event, animation};
    }
};

// The runtime's lines for the commands on the skeleton (from its setup pose).
std::vector<std::string> RunPoseOps(CTestSkeleton& skeleton, const std::vector<SPoseOp>& ops);
// The model's lines for the same commands; the skeleton's update cache
// gives the model its order of steps. Empty (with a test failure) when the
// model does not run.
std::vector<std::string> ModelPoseOps(const SWrittenSkeleton& written, const CTestSkeleton& skeleton,
                                      const std::vector<SPoseOp>& ops);
// Line by line: the same words, numbers within `tolerance`, relative to the
// larger of 1 and their size or, when not `relative`, in units.
void ExpectSameLines(const std::string& label, const std::vector<std::string>& actual,
                     const std::vector<std::string>& expected, double tolerance, bool relative = true);
// Both sides run and compared.
void ExpectPoseOpsMatchModel(const std::string& label, const SWrittenSkeleton& written,
                             const std::vector<SPoseOp>& ops, double tolerance = 1e-5,
                             const std::string& atlasText = "", bool relative = true);
