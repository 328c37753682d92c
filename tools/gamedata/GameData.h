// The parts of the game's data file, each built by its own module of the
// builder and assembled into game.ios by main.cpp in a fixed chunk order.
// Every module is deterministic: two builds give the same bytes. A module
// that cannot build its part (a font face missing, an encoder failing)
// answers false with the cause in `error`; main then writes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "support/DataFileWriter.h"

// The general chunk's layout version and major version the game is written in.
constexpr uint8_t kGameFormatVersion = 15;
constexpr int32_t kGameMajorVersion = 1;
constexpr int32_t kGameWidth = 640;
constexpr int32_t kGameHeight = 480;

// Builder parameters the game's balance leans on.
struct SGameParameters {
    int32_t roomSpeed = 60;
    // Horizontal gap between the player and the rhino in the level rooms:
    // the widest that keeps the rhino wholly in view, so that between the
    // two boxes lie 96 pixels, 48 to 96 hits, enough for a new player to
    // live through the first boss's aimed fire.
    int32_t playerRhinoGap = 160;
};

// Sprites, backgrounds and fonts on texture pages: SPRT, BGND, FONT, TPAG,
// TXTR (pages as PNG).
struct SGameArt {
    CChunkBytes sprites;
    CChunkBytes backgrounds;
    CChunkBytes fonts;
    CChunkBytes pageEntries;
    CChunkBytes pages;
};
bool GameArt_Build(SGameArt* art, std::string* error);

// Sounds: SOND (the 16 sound records), AGRP (audio group 0) and AUDO (the
// embedded WAV and Ogg Vorbis data).
struct SGameAudio {
    CChunkBytes sounds;
    CChunkBytes groups;
    CChunkBytes audio;
};
bool GameAudio_Build(SGameAudio* audio, std::string* error);

// The compiled code's entries: CODE (307 named entries, empty bytecode),
// VARI, FUNC, SCPT (73 scripts) and GLOB (none), all from game/'s unit
// table.
struct SGameCode {
    CChunkBytes code;
    CChunkBytes variables;
    CChunkBytes functions;
    CChunkBytes scripts;
    CChunkBytes globalInit;
};
bool GameCode_Build(SGameCode* code, std::string* error);

// The world: GEN8, OPTN, OBJT, ROOM, PATH and SHDR.
struct SGameWorld {
    CChunkBytes general;
    CChunkBytes options;
    CChunkBytes objects;
    CChunkBytes rooms;
    CChunkBytes paths;
    CChunkBytes shaders;
};
bool GameWorld_Build(const SGameParameters& parameters, SGameWorld* world, std::string* error);
