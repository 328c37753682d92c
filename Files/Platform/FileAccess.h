// How the support layer finds the files that game code names. Names are
// looked up in the save area first, then in the game's read-only folder;
// where those lie, and how a name maps into them, belongs to the load/save
// module of the input layer, which installs its lookups here at start-up
// (LoadSave_Init). Until something is installed every name is missing and
// nothing is read.
#pragma once

#include <cstdint>

struct SFileAccess {
    bool (*saveFileExists)(const char* name);
    bool (*bundleFileExists)(const char* name);
    // Whole file in a new memory-manager block that the caller frees, its
    // length in *length; null when it cannot be read.
    uint8_t* (*readSaveFile)(const char* name, int32_t* length);
    uint8_t* (*readBundleFile)(const char* name, int32_t* length);
};

// Installs the lookups (copied); null removes them.
void Support_InstallFileAccess(const SFileAccess* access);

// True when the name exists in the save area or in the read-only folder.
bool Support_GameFileExists(const char* name);

// The named file from the save area when it is there, else from the
// read-only folder; null when neither holds it.
uint8_t* Support_ReadGameFile(const char* name, int32_t* length);
