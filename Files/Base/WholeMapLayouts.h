// The places of the object heap's maps kept whole (ObjectHeap_KeepMapsWholeIn):
// each place names one layout at a time, and the maps objects of that
// layout let go are kept there with their cells for the next object made
// from the same model. Main thread only.
#pragma once

#include <cstdint>

// Every new Array's three keys ("length", the companion's, the element
// store's).
constexpr int32_t kWholeMapPlaceArray = 0;
// The layout of the last object literal whose names were all distinct
// constant names.
constexpr int32_t kWholeMapPlaceLiteral = 1;
constexpr int32_t kWholeMapPlaces = 2;

// Maps kept at most in each place: 16,384 literal maps of 16 slots and 8
// cells are about 7 MiB.
constexpr int32_t kWholeMapLimit = 1 << 14;
