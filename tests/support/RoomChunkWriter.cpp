/*
 * Turns room descriptions into chunk bytes, field by field; the order of the writes is the file
 * layout, so lines cannot be swapped freely. RoomChunk_Write lays down a table of offsets and lets
 * WriteRoom append each room behind it. WriteRoom reserves a word for each of its lists, and
 * WriteList fills that word in when the list's position is known. The same reserve-then-fill step
 * repeats for the records of a list and for the two lists inside a layer of type 3.
 */
#include "support/RoomChunkWriter.h"

namespace {

// Rooms carry the physics fields and the word for the layer list from this format version on.
constexpr int32_t kPhysicsFormatVersion = 6;

// A flag takes a whole 32-bit word.
void Bool(CChunkBytes* body, bool value) { body->U32(value ? 1 : 0); }

void Text(CChunkBytes* body, const std::string& text)
{
    // An empty text is written as offset 0 and asks for no string.
    if (text.empty()) body->U32(0);
    else body->StringRef(text);
}

void WriteBackground(CChunkBytes* body, const SWrittenRoomBackground& b)
{
    Bool(body, b.visible);
    Bool(body, b.foreground);
    body->I32(b.index);
    body->I32(b.x);
    body->I32(b.y);
    Bool(body, b.htiled);
    Bool(body, b.vtiled);
    body->I32(b.hspeed);
    body->I32(b.vspeed);
    Bool(body, b.stretch);
}

void WriteView(CChunkBytes* body, const SWrittenRoomView& v)
{
    Bool(body, v.visible);
    // The order within the braces is the order in the file.
    for (int32_t word : {v.viewX, v.viewY, v.viewW, v.viewH, v.portX, v.portY, v.portW, v.portH, v.hborder,
                         v.vborder, v.hspeed, v.vspeed, v.follow})
        body->I32(word);
}

void WriteInstance(CChunkBytes* body, const SWrittenRoomInstance& i)
{
    body->I32(i.x);
    body->I32(i.y);
    body->I32(i.object);
    body->I32(i.id);
    body->I32(i.creationCode);
    body->F32(i.xscale);
    body->F32(i.yscale);
    body->U32(i.colour);
    body->F32(i.angle);
    body->I32(i.preCreateCode);
}

void WriteTile(CChunkBytes* body, const SWrittenRoomTile& t)
{
    for (int32_t word : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id}) body->I32(word);
    body->F32(t.xscale);
    body->F32(t.yscale);
    body->U32(t.colour);
}

// Laid out like WriteTile's record, with a sprite index where that one has the background.
void WriteLayerTile(CChunkBytes* body, const SWrittenLayerTile& t)
{
    for (int32_t word : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.depth, t.id}) body->I32(word);
    body->F32(t.xscale);
    body->F32(t.yscale);
    body->U32(t.colour);
}

void WriteLayerSprite(CChunkBytes* body, const SWrittenLayerSprite& s)
{
    Text(body, s.name);
    for (int32_t word : {s.sprite, s.x, s.y}) body->I32(word);
    body->F32(s.xscale);
    body->F32(s.yscale);
    body->U32(s.colour);
    body->F32(s.speed);
    body->I32(s.speedType);
    body->F32(s.imageIndex);
    body->F32(s.angle);
}

// Declared ahead because WriteLayer needs it for its nested lists, while WriteLayer itself is
// later passed to it as the record writer.
template <typename T>
void WriteList(CChunkBytes* body, size_t word, const std::vector<T>& records, bool absentWhenEmpty,
               void (*write)(CChunkBytes*, const T&));

void WriteLayer(CChunkBytes* body, const SWrittenLayer& layer)
{
    Text(body, layer.name);
    body->I32(layer.id);
    body->I32(layer.type);
    body->I32(layer.depth);
    for (float f : {layer.x, layer.y, layer.hspeed, layer.vspeed}) body->F32(f);
    Bool(body, layer.visible);
    // The fields up to here are common to all layers; the type written above tells a reader which
    // body follows.
    switch (layer.type) {
    case 1: {
        const SWrittenLayerBackground& b = layer.background;
        Bool(body, b.visible);
        Bool(body, b.foreground);
        body->I32(b.sprite);
        Bool(body, b.htiled);
        Bool(body, b.vtiled);
        Bool(body, b.stretch);
        body->U32(b.colour);
        body->F32(b.imageIndex);
        body->F32(b.speed);
        body->I32(b.speedType);
        break;
    }
    case 2:
        // The ids follow their count directly, without a table of offsets.
        body->U32(uint32_t(layer.instances.size()));
        for (int32_t id : layer.instances) body->I32(id);
        break;
    case 3: {
        // Both offset words stand before either list, so they are reserved together. Passing false
        // makes an empty list appear as a count of 0, so neither word is left unfilled.
        const size_t tiles = body->ReserveU32();
        const size_t sprites = body->ReserveU32();
        WriteList(body, tiles, layer.tiles, false, WriteLayerTile);
        WriteList(body, sprites, layer.sprites, false, WriteLayerSprite);
        break;
    }
    case 4:
        body->I32(layer.tileset);
        body->I32(layer.mapWidth);
        body->I32(layer.mapHeight);
        // No cell count is written, so the cells must number mapWidth times mapHeight: a 3 x 2 map
        // needs 6.
        for (uint32_t cell : layer.cells) body->U32(cell);
        break;
    // Other types end after the common fields.
    default: break;
    }
}

// A list at the current position, its offset filled into `word`: the count,
// the record offsets, then the records.
template <typename T>
void WriteList(CChunkBytes* body, size_t word, const std::vector<T>& records, bool absentWhenEmpty,
               void (*write)(CChunkBytes*, const T&))
{
    // Leaves the reserved word unfilled, which marks the list as absent rather than empty.
    if (records.empty() && absentWhenEmpty) return;
    body->SetLocalRef(word, body->Size());
    body->U32(uint32_t(records.size()));
    std::vector<size_t> words;
    // The whole table is reserved before the first record. With two records and the count at P,
    // the offsets stand at P + 4 and P + 8 and the first record at P + 12.
    for (size_t i = 0; i < records.size(); ++i) words.push_back(body->ReserveU32());
    for (size_t i = 0; i < records.size(); ++i) {
        // Records can differ in length, as layers do, so each offset is taken just before its
        // record is written.
        body->SetLocalRef(words[i], body->Size());
        write(body, records[i]);
    }
}

void WriteRoom(CChunkBytes* body, const SWrittenRoom& room, int32_t formatVersion)
{
    Text(body, room.name);
    Text(body, room.caption);
    body->I32(room.width);
    body->I32(room.height);
    body->I32(room.speed);
    Bool(body, room.persistent);
    body->U32(room.colour);
    Bool(body, room.showColour);
    body->I32(room.creationCode);
    // A room with layers gets 2 in the upper half of its flags, unless the test has put its own
    // value there: flags 1 become 0x20001, while 0x10001 stays as given.
    const uint32_t layerFormat = room.layers.empty() || (room.flags >> 16) != 0 ? 0 : 2u << 16;
    body->U32(room.flags | layerFormat);
    size_t lists[4];
    for (size_t& word : lists) word = body->ReserveU32();
    if (formatVersion >= kPhysicsFormatVersion) {
        Bool(body, room.physics);
        for (int i = 0; i < 4; ++i) body->U32(0);
        body->F32(room.gravityX);
        body->F32(room.gravityY);
        body->F32(room.pixelsToMetres);
    }
    // This word follows the physics fields. In older formats 0 stands for no such word, which
    // cannot be mistaken for a reserved one because the room's other fields come before it.
    const size_t layerList = formatVersion >= kPhysicsFormatVersion ? body->ReserveU32() : 0;
    // The four lists must use the words in the order they were reserved. For these the room
    // chooses whether an empty list is left out; an empty layer list always is.
    WriteList(body, lists[0], room.backgrounds, room.emptyListsAbsent, WriteBackground);
    WriteList(body, lists[1], room.views, room.emptyListsAbsent, WriteView);
    WriteList(body, lists[2], room.instances, room.emptyListsAbsent, WriteInstance);
    WriteList(body, lists[3], room.tiles, room.emptyListsAbsent, WriteTile);
    if (layerList != 0) WriteList(body, layerList, room.layers, true, WriteLayer);
}

}  // namespace

CChunkBytes RoomChunk_Write(const std::vector<std::optional<SWrittenRoom>>& rooms, int32_t formatVersion)
{
    CChunkBytes body;
    body.U32(uint32_t(rooms.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < rooms.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < rooms.size(); ++i) {
        // The slot's word was reserved above, so the rooms after an empty slot keep their index.
        if (!rooms[i]) continue;
        body.SetLocalRef(words[i], body.Size());
        WriteRoom(&body, *rooms[i], formatVersion);
    }
    return body;
}
