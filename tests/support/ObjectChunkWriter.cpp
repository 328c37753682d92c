/*
 * Writes the object table, then each object as a run of fixed fields, physics fields that depend
 * on formatVersion, and its events. The events nest further offset tables: from event type to
 * event list, to event record, to the action record with the code index. Everything is appended to
 * one body, so each offset is taken just before its record is written.
 */
#include "support/ObjectChunkWriter.h"

#include <algorithm>

namespace {

// An action record's code index sits at its offset 32.
constexpr int32_t kActionWordsBeforeCode = 8;

void Bool(CChunkBytes* body, bool value) { body->U32(value ? 1 : 0); }

void WritePhysics(CChunkBytes* body, const SWrittenObject& object, int32_t formatVersion)
{
    // Below version 6 the event table follows the mask directly.
    if (formatVersion < 6) return;
    Bool(body, object.usesPhysics);
    Bool(body, object.sensor);
    body->I32(object.shape);
    body->F32(object.density);
    body->F32(object.restitution);
    body->I32(object.group);
    body->F32(object.linearDamping);
    body->F32(object.angularDamping);
    // A given pointCount changes only this number; the points written are still those in the list.
    body->I32(object.pointCount.value_or(int32_t(object.points.size())));
    // These three words stand between the count and the points, so from version 9 the points start
    // 12 bytes later.
    if (formatVersion >= 9) {
        body->F32(object.friction);
        Bool(body, object.awake);
        Bool(body, object.kinematic);
    }
    for (const auto& [x, y] : object.points) {
        body->F32(x);
        body->F32(y);
    }
}

void WriteEventRecord(CChunkBytes* body, const SWrittenObjectEvent& event)
{
    body->I32(event.subtype);
    body->U32(event.codeIndex ? 1 : 0);
    // An event without code ends here, as two words with an action count of 0.
    if (!event.codeIndex) return;
    // A table of one action offset, with the action record directly behind it.
    const size_t word = body->ReserveU32();
    body->SetLocalRef(word, body->Size());
    for (int32_t i = 0; i < kActionWordsBeforeCode; ++i) body->U32(0);
    body->I32(*event.codeIndex);
}

void WriteEventList(CChunkBytes* body, const std::vector<const SWrittenObjectEvent*>& events)
{
    body->U32(uint32_t(events.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < events.size(); ++i) words.push_back(body->ReserveU32());
    for (size_t i = 0; i < events.size(); ++i) {
        body->SetLocalRef(words[i], body->Size());
        WriteEventRecord(body, *events[i]);
    }
}

void WriteEventTable(CChunkBytes* body, const SWrittenObject& object)
{
    uint32_t types = object.typeCount;
    // Grows the table to reach the highest type used: a typeCount of 0 with one event of type 3
    // gives four lists. Types must not be negative, as the sum is compared unsigned.
    for (const SWrittenObjectEvent& event : object.events) types = std::max(types, uint32_t(event.type + 1));
    body->U32(types);
    std::vector<size_t> words;
    for (uint32_t t = 0; t < types; ++t) words.push_back(body->ReserveU32());
    for (uint32_t t = 0; t < types; ++t) {
        // Events of one type keep their order from object.events. A type without events still gets
        // a real offset, to a list whose count is 0.
        std::vector<const SWrittenObjectEvent*> ofType;
        for (const SWrittenObjectEvent& event : object.events)
            if (uint32_t(event.type) == t) ofType.push_back(&event);
        body->SetLocalRef(words[t], body->Size());
        WriteEventList(body, ofType);
    }
}

void WriteObject(CChunkBytes* body, const SWrittenObject& object, int32_t formatVersion)
{
    if (object.name.empty()) body->U32(0);
    else body->StringRef(object.name);
    body->U32(object.spriteWord);
    Bool(body, object.visible);
    Bool(body, object.solid);
    body->I32(object.depth);
    Bool(body, object.persistent);
    body->I32(object.parent);
    body->I32(object.mask);
    WritePhysics(body, object, formatVersion);
    WriteEventTable(body, object);
}

}  // namespace

CChunkBytes ObjectChunk_Write(const std::vector<std::optional<SWrittenObject>>& objects, int32_t formatVersion)
{
    CChunkBytes body;
    body.U32(uint32_t(objects.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < objects.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < objects.size(); ++i) {
        // An object without a value leaves its table word unset and adds no record, so the indexes
        // that parent refers to do not shift.
        if (!objects[i]) continue;
        body.SetLocalRef(words[i], body.Size());
        WriteObject(&body, *objects[i], formatVersion);
    }
    return body;
}
