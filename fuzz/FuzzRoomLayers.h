// The written game of the room-layer target: the fuzz targets' small game
// (FuzzGame.h), whose first room's layer list is the fuzzed bytes. The file is padded so that
// those bytes always start at file offset kFuzzLayerBase; offsets inside
// them are file offsets, as in any data file. The corpus generator lays its
// seeds out at the same place.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "FuzzGame.h"

// Where the fuzzed layer list starts in the file.
constexpr uint32_t kFuzzLayerBase = 4096;

namespace fuzz_room_layers {

inline void Put(std::vector<uint8_t>* bytes, size_t at, uint32_t value)
{
    if (bytes->size() < at + 4) bytes->resize(at + 4);
    for (int i = 0; i < 4; ++i) (*bytes)[at + size_t(i)] = uint8_t(value >> (8 * i));
}

inline uint32_t Get(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(bytes[at + size_t(i)]) << (8 * i);
    return value;
}

} // namespace fuzz_room_layers

// The game file with `list` as its room's layer list: field 88 of the room
// record points at kFuzzLayerBase, where a chunk holds the list after a
// padding chunk (both of tags the loader passes over: "DAFL", "HELP").
inline std::vector<uint8_t> FuzzRoomLayers_File(const uint8_t* list, size_t size)
{
    using namespace fuzz_room_layers;
    std::vector<uint8_t> file = FuzzGame_DataFile();
    for (size_t at = 8; at + 8 <= file.size(); at += 8 + Get(file, at + 4)) {
        if (memcmp(file.data() + at, "ROOM", 4) != 0) continue;
        const uint32_t record = Get(file, at + 12);
        Put(&file, record + 88, kFuzzLayerBase);
        break;
    }
    const size_t padding = kFuzzLayerBase - 8 - (file.size() + 8);
    file.insert(file.end(), {'D', 'A', 'F', 'L'});
    Put(&file, file.size(), uint32_t(padding));
    file.resize(file.size() + padding, 0);
    file.insert(file.end(), {'H', 'E', 'L', 'P'});
    Put(&file, file.size(), uint32_t(size));
    file.insert(file.end(), list, list + size);
    Put(&file, 4, uint32_t(file.size() - 8));
    return file;
}

// A seed: four layers, one of each type (a background; two of the room's
// placed instances; a tile and a named sprite; a 3 x 2 tilemap), laid out
// at kFuzzLayerBase. Offsets below are from the base.
inline std::vector<uint8_t> FuzzRoomLayers_Seed()
{
    using fuzz_room_layers::Put;
    std::vector<uint8_t> seed;
    const uint32_t b = kFuzzLayerBase;
    auto words = [&seed](size_t at, std::initializer_list<uint32_t> values) {
        for (uint32_t value : values) {
            Put(&seed, at, value);
            at += 4;
        }
    };
    words(0, {4, b + 20, b + 100, b + 152, b + 200});
    words(20, {b + 300, 5, 1, 100, 0, 0, 0x3F800000, 0, 1, 1, 0, 0, 1, 1, 0, 0x80FFFFFF, 0, 0x3F800000, 1});
    words(100, {0, 3, 2, uint32_t(-100), 0, 0, 0, 0, 1, 2, 100001, 100002});
    words(152, {b + 304, 9, 3, 0, 0, 0, 0, 0, 1, b + 400, b + 460});
    words(200, {b + 308, 1000, 4, 50, 0, 0, 0, 0, 1, 0, 3, 2, 1, 2, 3, 4, 5, 6});
    words(400, {1, b + 408});
    words(408, {7, 8, 0, 0, 0, 16, 16, 0, 0, 0x3F800000, 0x3F800000, 0xFFFFFFFF});
    words(460, {1, b + 468});
    words(468, {b + 312, 0, 20, 30, 0x3F800000, 0x3F800000, 0xFFFFFFFF, 0x3F800000, 1, 0, 0});
    const char* texts[] = {"far", "art", "map", "spr"};
    for (int i = 0; i < 4; ++i) memcpy(seed.data() + 300 + 4 * i, texts[i], 4);
    return seed;
}
