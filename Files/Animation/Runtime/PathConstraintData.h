// The definition of a path constraint: bones spread along the path
// attachment that a target slot shows.
#pragma once

#include <cstdint>

struct BoneData;
struct SlotData;

enum PositionMode : int32_t { POSITION_MODE_FIXED = 0, POSITION_MODE_PERCENT = 1 };
enum SpacingMode : int32_t { SPACING_MODE_LENGTH = 0, SPACING_MODE_FIXED = 1, SPACING_MODE_PERCENT = 2 };
enum RotateMode : int32_t { ROTATE_MODE_TANGENT = 0, ROTATE_MODE_CHAIN = 1, ROTATE_MODE_CHAIN_SCALE = 2 };

struct PathConstraintData {
    char* name;
    int32_t bonesCount;
    BoneData** bones;  // owned table; the bones belong to the skeleton data
    SlotData* target;
    int32_t positionMode;  // PositionMode
    int32_t spacingMode;   // SpacingMode
    int32_t rotateMode;    // RotateMode
    float offsetRotation, position, spacing, rotateMix, translateMix;
};

// Every number 0: the skeleton reader supplies the defaults.
PathConstraintData* PathConstraintData_Create(const char* name);
void PathConstraintData_Dispose(PathConstraintData* self);
