// Layer records: the layer list of a room's record in the data file, the
// copy of a room's layers into another room, and the layer records of
// saved games.
//
// Data file (little-endian; offsets are file offsets, 0 none). The room
// record's layer list is a u32 count and that many u32 offsets of layer
// records. A layer record:
//   0x00 name offset (0: none)   0x04 id          0x08 type
//   0x0C depth                   0x10 f32 x       0x14 f32 y
//   0x18 f32 hspeed              0x1C f32 vspeed  0x20 visible
// then by type (any other type: a layer without elements):
//   1 background, one element named after the layer: 0x24 visible,
//     0x28 foreground, 0x2C sprite, 0x30 htiled, 0x34 vtiled, 0x38 stretch,
//     0x3C colour (bits 24-31 alpha x 255), 0x40 f32 image index,
//     0x44 f32 speed, 0x48 speed type;
//   2 instances: 0x24 count n, then n instance ids;
//   3 assets: 0x24 tile list, 0x28 sprite list (each a counted offset
//     table). Tile record, 12 words: x, y, sprite, left, top, width,
//     height, depth and id (both ignored), f32 xscale, f32 yscale, colour.
//     Sprite record, 11 words: name offset, sprite, x, y, f32 xscale,
//     f32 yscale, colour, f32 speed, speed type, f32 image index,
//     f32 angle. Tiles are added before sprites;
//   4 tiles, one tilemap named after the layer: 0x24 tileset, 0x28 width,
//     0x2C height in cells, 0x30 width x height u32 cell words.
// Every offset, count and record is read through the checked image: a bad
// list fails the load naming the room chunk.
//
// Saved game, one record per layer: s32 id, text name (empty: none), s32
// depth, f32 x, y, hspeed, vspeed, s32 flags visible and dynamic, s32 begin
// script, end script, shader, then counted groups of background records
// {visible, foreground, sprite, htiled, vtiled, f32 xscale, f32 yscale,
// stretch, blend, f32 alpha, f32 image index, f32 speed, speed type},
// tilemap records {tileset, text name, f32 x, f32 y, width, height,
// f32 clock, width x height u32 cells, u32 mask}, sprite records {sprite,
// f32 speed, speed type, f32 xscale, f32 yscale, f32 angle, u32 blend,
// f32 alpha, f32 x, f32 y} and tile records {visible, sprite, f32 x, f32 y,
// width, height, f32 xscale, f32 yscale, f32 spare, u32 blend, f32 alpha,
// left, top}. Instance and particle-system elements are not saved. A
// tilemap read back keeps its name only when it is its layer's name.
//
// Main thread only.
#pragma once

#include <cstdint>

class CDataImage;
class CLayer;
class CRoom;
class IBuffer;

// The smallest saved layer record, for checking a count against the bytes
// left.
constexpr int32_t kSavedLayerMinBytes = 61;

// Reads the list at file offset `list` (0: no layers) into a room
// definition. False when any part lies outside the image or is malformed
// (the image records the failure); the room is then partly filled.
bool Layer_LoadRoomLayers(CDataImage& image, CRoom* room, uint32_t list);
// The destination's layers replaced by copies of the source's, in the
// source's layer order. Elements keep their ids and names; between a
// definition and a running room (reverseElements) each layer's element
// order is reversed, otherwise kept.
void Layer_CopyRoomLayers(CRoom* destination, const CRoom* source, bool reverseElements);
// One saved layer into the room, inserted by depth; elements are built when
// the room is the current room. False when the record does not lie inside
// the buffer or a count or tilemap size exceeds the bytes left.
bool Layer_ReadSavedLayer(CRoom* room, IBuffer* buffer);
// False when a write did not fit.
bool Layer_WriteSavedLayer(CLayer* layer, IBuffer* buffer);
