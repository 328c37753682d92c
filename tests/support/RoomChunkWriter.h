// Writes the room chunk "ROOM" for test data files (layout in
// Files/Room/Room_Load.cpp): the slot table, then each room record followed
// by its background, view, instance and tile lists and their records, and
// its layer list (Files/Room/Layer_Records.h) when it has layers. The
// physics fields are written when the format version has them. References
// are file offsets filled in when the data file is built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/DataFileWriter.h"

struct SWrittenRoomBackground {
    bool visible = true;
    bool foreground = false;
    int32_t index = -1;
    int32_t x = 0;
    int32_t y = 0;
    bool htiled = true;
    bool vtiled = true;
    int32_t hspeed = 0;
    int32_t vspeed = 0;
    bool stretch = false;
};

struct SWrittenRoomView {
    bool visible = true;
    int32_t viewX = 0, viewY = 0, viewW = 640, viewH = 480;
    int32_t portX = 0, portY = 0, portW = 640, portH = 480;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t follow = -1;
};

struct SWrittenRoomInstance {
    int32_t x = 0;
    int32_t y = 0;
    int32_t object = 0;
    int32_t id = 100001;
    int32_t creationCode = -1;
    float xscale = 1.0f;
    float yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float angle = 0.0f;
    int32_t preCreateCode = -1;
};

struct SWrittenRoomTile {
    int32_t x = 0, y = 0;
    int32_t background = 0;
    int32_t left = 0, top = 0, width = 16, height = 16;
    int32_t depth = 0;
    int32_t id = 10000001;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

// A colour word: bits 24-31 alpha x 255 over the 0xBBGGRR blend.
struct SWrittenLayerTile {
    int32_t x = 0, y = 0;
    int32_t sprite = 0;
    int32_t left = 0, top = 0, width = 16, height = 16;
    int32_t depth = 0, id = 0;  // read by nothing
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
};

struct SWrittenLayerSprite {
    std::string name;  // empty: offset 0
    int32_t sprite = 0;
    int32_t x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float speed = 1.0f;
    int32_t speedType = 0;
    float imageIndex = 0.0f;
    float angle = 0.0f;
};

struct SWrittenLayerBackground {
    bool visible = true, foreground = false;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFFu;
    float imageIndex = 0.0f, speed = 1.0f;
    int32_t speedType = 0;
};

// One layer record; the type picks which of the parts below is written
// (1 background, 2 instances, 3 tiles then sprites, 4 tilemap; any other
// type writes the common part alone).
struct SWrittenLayer {
    std::string name;  // empty: offset 0
    int32_t id = 0;
    int32_t type = 2;
    int32_t depth = 0;
    float x = 0.0f, y = 0.0f, hspeed = 0.0f, vspeed = 0.0f;
    bool visible = true;
    SWrittenLayerBackground background;
    std::vector<int32_t> instances;
    std::vector<SWrittenLayerTile> tiles;
    std::vector<SWrittenLayerSprite> sprites;
    int32_t tileset = -1;
    int32_t mapWidth = 0, mapHeight = 0;
    std::vector<uint32_t> cells;  // mapWidth x mapHeight words, row after row
};

struct SWrittenRoom {
    std::string name;     // empty: offset 0
    std::string caption;  // empty: offset 0
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t creationCode = -1;
    uint32_t flags = 0;
    bool physics = false;
    float gravityX = 0.0f;
    float gravityY = 10.0f;
    float pixelsToMetres = 0.1f;
    std::vector<SWrittenRoomBackground> backgrounds;
    std::vector<SWrittenRoomView> views;
    std::vector<SWrittenRoomInstance> instances;
    std::vector<SWrittenRoomTile> tiles;
    // An empty list is written as offset 0 rather than a count of 0.
    bool emptyListsAbsent = false;
    // Written at field 88 (format version 6 and up) with layer format 2 in
    // the flags when not empty; otherwise field 88 is 0.
    std::vector<SWrittenLayer> layers;
};

// A room slot without a value is written as offset 0. formatVersion is the
// general chunk's version the file will carry.
CChunkBytes RoomChunk_Write(const std::vector<std::optional<SWrittenRoom>>& rooms, int32_t formatVersion);
