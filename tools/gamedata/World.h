// The world module's chunks, one builder each; GameWorld_Build (GameData.h)
// assembles them. Every builder is a pure function of the parameters.
#pragma once

#include "GameData.h"

CChunkBytes World_General(const SGameParameters& parameters);
CChunkBytes World_Options();
CChunkBytes World_Objects();
CChunkBytes World_Rooms(const SGameParameters& parameters);
CChunkBytes World_Paths();
CChunkBytes World_Shaders();

// Resource counts the rooms and the general chunk agree on.
constexpr int32_t kWorldObjectCount = 51;
constexpr int32_t kWorldRoomCount = 11;
constexpr int32_t kWorldPathCount = 7;
// The highest id a placed instance carries; run-time ids follow it.
constexpr int32_t kWorldLastPlacedId = 100301;
