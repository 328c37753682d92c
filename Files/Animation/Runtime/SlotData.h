// The definition of one slot: the bone it hangs on, its setup attachment
// and colour, and how it blends.
#pragma once

#include <cstdint>

struct BoneData;

enum BlendMode : int32_t {
    BLEND_MODE_NORMAL = 0,
    BLEND_MODE_ADDITIVE = 1,
    BLEND_MODE_MULTIPLY = 2,
    BLEND_MODE_SCREEN = 3,
};

struct SlotData {
    int32_t index;  // position in the skeleton data's slot table
    char* name;
    BoneData* boneData;
    char* attachmentName;  // shown in the setup pose; none for nothing
    float r, g, b, a;      // setup colour, 0 to 1
    int32_t blendMode;     // BlendMode
};

// White, normal blending, no setup attachment.
SlotData* SlotData_Create(int32_t index, const char* name, BoneData* boneData);
void SlotData_Dispose(SlotData* self);
// Replaces the setup attachment name with a copy; none clears it.
void SlotData_SetAttachmentName(SlotData* self, const char* attachmentName);
