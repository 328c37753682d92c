// Code chunks and binding the compiled code: the compiled game code's link
// record, the first pass over the data file and the binding steps the
// chunk walk calls.
//
// So far only what the load sequence calls: the link record's layout, a
// first pass that reads the general chunk, and the walk's binding steps,
// which accept their chunks and bind nothing yet. The code, string,
// variable and function chunks are read when the code loader arrives.
#pragma once

#include <cstdint>

struct SCompiledFunction;
struct SStackTraceFrame;

// A name the compiled code refers to and the id it reads at run time: a
// variable id, or a call id for a function.
struct SCompiledReference {
    const char* name;
    int32_t id;
};

// Filled by the compiled code (CompiledCode_FillLink) into the record that
// RunnerLoadGame allocates. 56 bytes, in this order.
struct SCompiledCodeLink {
    const uint8_t* dataImage;           // a data file compiled in; null: read from disk
    int32_t dataImageLength;
    int32_t globalVariableCount;
    int32_t instanceVariableCount;
    int32_t functionCount;
    SCompiledReference** variableReferences;  // ended by a null pointer
    SCompiledReference** functionReferences;  // ended by a null pointer
    const SCompiledFunction* functionTable;   // one entry per code index
    SStackTraceFrame** stackTraceHead;
};
static_assert(sizeof(SCompiledCodeLink) == 56, "the compiled code fills 56 bytes");

// The counts of global, instance and local variables: read from the
// variable chunk, or set from the link record.
extern int32_t Code_GlobalVariableCount;
extern int32_t Code_InstanceVariableCount;
extern int32_t Code_LocalVariableCount;

// The first pass over a data image, before the built-ins are registered:
// nothing is read unless the u32 at offset 4 is size - 8 and the image is
// longer than 8 bytes. Hands the general chunk ("GEN7", "GEN8", "GENL") to
// General_LoadFirstPass. False when a chunk runs past the image or the
// general chunk cannot be read.
bool Code_Load(uint8_t* image, uint32_t size);

// The chunk walk's "CODE" and "FUNC" steps (chunk data, size, start of
// file). They accept the chunk and bind nothing yet.
bool Code_PrepareBytecode(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);
bool Code_BindFunctions(const uint8_t* chunk, uint32_t size, const uint8_t* fileStart);

// The walk's binding of the link record: names of the record's variable
// references before the chunks are read, and every reference's id after.
// Nothing is bound yet.
void Code_PrepareLinkVariables(SCompiledCodeLink* link);
void Code_BindLinkReferences(SCompiledCodeLink* link);
