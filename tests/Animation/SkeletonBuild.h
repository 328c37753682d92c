// Skeletons for the runtime's tests: the test writer's JSON read by the
// runtime's own skeleton reader, region and mesh attachments bound to the
// atlas given, so a Python model reading the same JSON and the runtime
// posing the data see one skeleton.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/SkeletonWriter.h"

struct Atlas;
struct Skeleton;
struct SkeletonData;

// None, with the reader's message in *error, when the reader refuses the
// text (a region or mesh naming no region of the atlas, for one). The atlas
// may be none when the skeleton has neither.
SkeletonData* BuildSkeletonData(const SWrittenSkeleton& written, Atlas* atlas, std::string* error = nullptr);

// Atlas, data and skeleton made together and released together.
class CTestSkeleton {
public:
    CTestSkeleton(const SWrittenSkeleton& written, const std::string& atlasText = "");
    ~CTestSkeleton();
    CTestSkeleton(const CTestSkeleton&) = delete;
    CTestSkeleton& operator=(const CTestSkeleton&) = delete;

    Atlas* atlas = nullptr;
    SkeletonData* data = nullptr;
    Skeleton* skeleton = nullptr;
};

// The update cache as "bone:NAME", "ik:NAME", "path:NAME" and
// "transform:NAME" steps.
std::vector<std::string> UpdateCacheSteps(const Skeleton* skeleton);

// Runs tests/Animation/oracles/<script> over the input; false (with the
// reason added as a test failure) when it does not run.
bool RunAnimationOracle(const std::string& script, const std::string& input, std::string* output);

// Oracle lines keyed by their kind and names (one name for bones, skin,
// slot and key for attachments).
std::map<std::string, std::vector<double>> OracleLines(const std::string& output);

// Each value within 1e-5 of the expected one relative to the larger of 1
// and its size; angles (the positions listed) compared round the circle.
void ExpectValuesNear(const std::string& key, const std::vector<double>& actual, const std::vector<double>& expected,
                      const std::vector<size_t>& angles = {});
