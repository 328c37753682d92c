#include "Code/Code_Load.h"

#include "Option/Options.h"
#include "Runner/DataImage.h"

int32_t Code_GlobalVariableCount = 0;
int32_t Code_InstanceVariableCount = 0;
int32_t Code_LocalVariableCount = 0;

bool Code_Load(uint8_t* image, uint32_t size)
{
    CDataImage reader(image, size);
    if (image == nullptr || !DataImage_HasChunks(reader)) return true;
    CChunkWalker walker(&reader);
    SDataChunkHeader chunk;
    while (walker.Next(&chunk)) {
        if (chunk.size == 0) continue;
        const bool general = chunk.tag == DataImage_Tag("GEN7") || chunk.tag == DataImage_Tag("GEN8") ||
                             chunk.tag == DataImage_Tag("GENL");
        if (general && !General_LoadFirstPass(image + chunk.offset, chunk.size, image)) {
            DataImage_ReportChunk(CDataImage(), chunk);
            return false;
        }
    }
    if (!reader.Failed()) return true;
    DataImage_ReportChunk(reader, chunk);
    return false;
}

bool Code_PrepareBytecode(const uint8_t*, uint32_t, const uint8_t*) { return true; }

bool Code_BindFunctions(const uint8_t*, uint32_t, const uint8_t*) { return true; }

void Code_PrepareLinkVariables(SCompiledCodeLink*) {}

void Code_BindLinkReferences(SCompiledCodeLink*) {}
