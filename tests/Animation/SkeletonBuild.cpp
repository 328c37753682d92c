/*
 * Ties the runtime's skeletons to the tests that check them against a Python model. A written
 * skeleton becomes JSON, the runtime's reader turns that into SkeletonData, and a CTestSkeleton
 * poses a Skeleton over it. The other half runs an oracle script, sorts its printed lines into
 * named lists of numbers and compares such lists with the runtime's. Failures on that side are
 * reported through gtest, so the helpers must be called from within a running test.
 */
#include "SkeletonBuild.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Animation/Runtime/Atlas.h"
#include "Animation/Runtime/Bone.h"
#include "Animation/Runtime/BoneData.h"
#include "Animation/Runtime/IkConstraint.h"
#include "Animation/Runtime/IkConstraintData.h"
#include "Animation/Runtime/PathConstraint.h"
#include "Animation/Runtime/PathConstraintData.h"
#include "Animation/Runtime/Skeleton.h"
#include "Animation/Runtime/SkeletonData.h"
#include "Animation/Runtime/SkeletonJson.h"
#include "Animation/Runtime/TransformConstraint.h"
#include "Animation/Runtime/TransformConstraintData.h"
#include "support/Oracle.h"

namespace {

// The entry holds an untyped pointer, so its kind alone decides the cast. Whatever is not a bone,
// IK or path entry is read as a transform constraint, which means a new kind needs its own case
// here first.
std::string StepName(const UpdateCacheEntry& step)
{
    switch (step.kind) {
    case UPDATE_CACHE_BONE: return std::string("bone:") + static_cast<Bone*>(step.object)->data->name;
    case UPDATE_CACHE_IK_CONSTRAINT: return std::string("ik:") + static_cast<IkConstraint*>(step.object)->data->name;
    case UPDATE_CACHE_PATH_CONSTRAINT:
        return std::string("path:") + static_cast<PathConstraint*>(step.object)->data->name;
    default: return std::string("transform:") + static_cast<TransformConstraint*>(step.object)->data->name;
    }
}

}  // namespace

SkeletonData* BuildSkeletonData(const SWrittenSkeleton& written, Atlas* atlas, std::string* error)
{
    SkeletonJson* reader = SkeletonJson_Create(atlas);
    SkeletonData* data = SkeletonJson_ReadSkeletonData(reader, SkeletonJsonText(written).c_str());
    // The message is copied out before the reader is disposed. On success *error is set to an
    // empty string, so text left from an earlier call does not linger.
    if (error != nullptr) *error = reader->error != nullptr ? reader->error : "";
    SkeletonJson_Dispose(reader);
    return data;
}

CTestSkeleton::CTestSkeleton(const SWrittenSkeleton& written, const std::string& atlasText)
{
    // Without atlas text the atlas stays null and is handed to the reader as such.
    if (!atlasText.empty()) atlas = Atlas_Create(atlasText.c_str(), int32_t(atlasText.size()), "", nullptr);
    data = BuildSkeletonData(written, atlas);
    // When the reader refuses the text, both data and skeleton stay null, and the constructor says
    // nothing about it; a test has to check before using them.
    if (data != nullptr) skeleton = Skeleton_Create(data);
}

CTestSkeleton::~CTestSkeleton()
{
    // Users go before what they use: the skeleton was built over data, and data was read against
    // atlas.
    Skeleton_Dispose(skeleton);
    SkeletonData_Dispose(data);
    Atlas_Dispose(atlas);
}

std::vector<std::string> UpdateCacheSteps(const Skeleton* skeleton)
{
    std::vector<std::string> steps;
    for (int32_t i = 0; i < skeleton->updateCacheCount; ++i) steps.push_back(StepName(skeleton->updateCache[i]));
    return steps;
}

bool RunAnimationOracle(const std::string& script, const std::string& input, std::string* output)
{
    const std::string text = ReadWholeFile(std::string(TEST_SOURCE_DIR "/Animation/oracles/") + script);
    // An empty script text stops here before Python is started; the failure then prints whatever
    // the caller's string already held.
    if (text.empty() || !Oracle_RunPython(text, input, output)) {
        ADD_FAILURE() << "the oracle " << script << " did not run: " << *output;
        return false;
    }
    return true;
}

std::map<std::string, std::vector<double>> OracleLines(const std::string& output)
{
    std::map<std::string, std::vector<double>> lines;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, word;
        words >> key;
        // Bones are named by one word, attachments by skin, slot and key.
        const int names = key == "bone" || key == "local" ? 1 : 3;
        // The names are joined to the key with single spaces: "bone arm 1 2" is stored under "bone
        // arm" with the values 1 and 2. What follows the names must be numeric, as reading stops
        // at the first word that is not a number.
        for (int i = 0; i < names && words >> word; ++i) key += " " + word;
        std::vector<double> values;
        double value = 0;
        while (words >> value) values.push_back(value);
        // A key printed twice keeps its last values only.
        lines[key] = values;
    }
    return lines;
}

void ExpectValuesNear(const std::string& key, const std::vector<double>& actual, const std::vector<double>& expected,
                      const std::vector<size_t>& angles)
{
    // A failed ASSERT leaves this helper but not the calling test. It has to come first, because
    // the loop indexes both lists by the length of actual.
    ASSERT_EQ(actual.size(), expected.size()) << key;
    for (size_t i = 0; i < actual.size(); ++i) {
        double difference = actual[i] - expected[i];
        // The remainder brings the gap into -180 to 180, so 359 against -1, a difference of 360,
        // counts as equal.
        for (size_t angle : angles)
            if (angle == i) difference = std::remainder(difference, 360.0);
        // The floor of 1 keeps the tolerance at 1e-5 for values near zero, while at 1000 it grows
        // to 0.01.
        const double scale = std::max({1.0, std::fabs(actual[i]), std::fabs(expected[i])});
        EXPECT_LE(std::fabs(difference), 1e-5 * scale) << key << " value " << i << ": " << actual[i] << " against "
                                                       << expected[i];
    }
}
