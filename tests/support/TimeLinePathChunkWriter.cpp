#include "support/TimeLinePathChunkWriter.h"

namespace {

// An action record is nine words; its code index is the last one (offset
// 32). The others are not read by the runner.
constexpr int kActionWordsBeforeCode = 8;
constexpr uint32_t kActionFiller = 0xEEEEEEEEu;

// The record: name, moment count, the moments' {step, list offset}; then
// each moment's action list {count 1, offset of the action} and action.
void WriteTimeLine(CChunkBytes* body, const SWrittenTimeLine& timeline)
{
    ChunkBytes_TextRef(body, timeline.name);
    body->U32(uint32_t(timeline.moments.size()));
    std::vector<size_t> lists;
    for (const SWrittenMoment& moment : timeline.moments) {
        body->I32(moment.step);
        lists.push_back(body->ReserveU32());
    }
    for (size_t i = 0; i < timeline.moments.size(); ++i) {
        if (!timeline.moments[i].codeIndex) continue;
        body->SetLocalRef(lists[i], body->Size());
        body->U32(1);
        body->LocalRef(body->Size() + 4);
        for (int w = 0; w < kActionWordsBeforeCode; ++w) body->U32(kActionFiller);
        body->I32(*timeline.moments[i].codeIndex);
    }
}

void WritePath(CChunkBytes* body, const SWrittenPath& path)
{
    ChunkBytes_TextRef(body, path.name);
    body->I32(path.kind);
    body->I32(path.closed);
    body->I32(path.precision);
    body->I32(path.pointCount.value_or(int32_t(path.points.size())));
    for (const SWrittenPathPoint& point : path.points) {
        body->F32(point.x);
        body->F32(point.y);
        body->F32(point.speed);
    }
}

}  // namespace

CChunkBytes TimeLineChunk_Write(const std::vector<std::optional<SWrittenTimeLine>>& timelines)
{
    return ChunkBytes_WriteSlots(timelines, WriteTimeLine);
}

CChunkBytes PathChunk_Write(const std::vector<std::optional<SWrittenPath>>& paths)
{
    return ChunkBytes_WriteSlots(paths, WritePath);
}
