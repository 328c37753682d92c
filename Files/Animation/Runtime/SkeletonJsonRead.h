// What the two halves of the skeleton JSON reader share: the read in
// progress and the member getters that refuse what the format forbids.
// Every getter that fails has set the reader's error; its caller stops and
// answers false.
#pragma once

#include <cstdint>

struct Json;
struct SkeletonData;
struct SkeletonJson;

struct SSkeletonRead {
    SkeletonJson* reader;
    SkeletonData* data;  // owned by the read until it succeeds
    float scale;
};

// Sets the error "<text1><text2>", with " in <owner>" after it when an
// owner is given; answers false.
bool SkeletonRead_Fail(SSkeletonRead* read, const char* text1, const char* text2, const char* owner = nullptr);

// A member that must be there and be a text; fails "Missing member: key".
bool SkeletonRead_RequiredText(SSkeletonRead* read, Json* object, const char* key, const char** text,
                               const char* owner = nullptr);
// A member that may be absent or null (none) or a text; anything else fails
// "Invalid member: key".
bool SkeletonRead_OptionalText(SSkeletonRead* read, Json* object, const char* key, const char** text,
                               const char* owner = nullptr);
// A section whose members are looked at by their keys must be an object
// (none passes); anything else fails "Invalid member: key".
bool SkeletonRead_Object(SSkeletonRead* read, const Json* item, const char* key);
// A member that must be there; fails "Missing member: key".
bool SkeletonRead_Required(SSkeletonRead* read, Json* object, const char* key, Json** item,
                           const char* owner = nullptr);

// Eight hexadecimal digits as red, green, blue and alpha from 0 to 1; a
// text of any other length, or none, gives -1 for all four.
void SkeletonRead_Color(const char* text, float* r, float* g, float* b, float* a);

// The animations of the "animations" object, appended to the data.
bool SkeletonRead_Animations(SSkeletonRead* read, Json* animations);
