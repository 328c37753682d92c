/*
 * Writes the two per-entry tables of a debug file and wraps them, with an empty instance table, in
 * the data file container. Both tables reserve one offset word per code entry first, so that a
 * skipped entry keeps its 0 and the later ones keep their index.
 */
#include "support/DebugFileWriter.h"

CChunkBytes DebugLineChunk(const std::vector<SWrittenDebugEntry>& entries)
{
    CChunkBytes body;
    body.U32(uint32_t(entries.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < entries.size(); ++i) words.push_back(body.ReserveU32());
    for (size_t i = 0; i < entries.size(); ++i) {
        const SWrittenDebugEntry& entry = entries[i];
        if (entry.lines.empty() && !entry.wordCountWritten) continue;
        body.SetLocalRef(words[i], body.Size());
        // The count is in words, two for each pair: three lines give 6.
        body.U32(entry.wordCountWritten.value_or(uint32_t(entry.lines.size() * 2)));
        for (const auto& [offset, position] : entry.lines) {
            body.I32(offset);
            body.I32(position);
        }
    }
    return body;
}

CChunkBytes DebugSourceChunk(const std::vector<SWrittenDebugEntry>& entries)
{
    CChunkBytes body;
    body.U32(uint32_t(entries.size()));
    std::vector<size_t> words;
    for (size_t i = 0; i < entries.size(); ++i) words.push_back(body.ReserveU32());
    std::vector<size_t> holders(entries.size(), 0);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].source && !entries[i].textOffsetWritten) continue;
        body.SetLocalRef(words[i], body.Size());
        holders[i] = body.ReserveU32();
        // A damaged offset is written raw and gets no local reference, because Build would patch
        // over it.
        if (entries[i].textOffsetWritten) body.PatchU32(holders[i], *entries[i].textOffsetWritten);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        // The texts follow all the holders, so each holder is linked only here, once its text's
        // position is known.
        if (!entries[i].source || entries[i].textOffsetWritten) continue;
        body.SetLocalRef(holders[i], body.Size());
        body.CString(*entries[i].source);
    }
    return body;
}

std::vector<uint8_t> DebugFile_Build(const std::vector<SWrittenDebugEntry>& entries)
{
    CDataFileWriter writer;
    writer.AddChunk("DBGI", DebugLineChunk(entries));
    writer.AddChunk("SCPT", DebugSourceChunk(entries));
    CChunkBytes instances;
    instances.U32(0);
    writer.AddChunk("INST", instances);
    return writer.Build();
}
