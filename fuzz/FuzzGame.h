// The small game of the fuzz targets, written with the tests' chunk
// writers: two objects (the second persistent, a child of the first), two
// rooms (the second persistent) with placed instances, a timeline and a
// path, four instance variables and two globals named by a link record.
// The save target boots it and loads saves into it; the corpus generator
// writes it (and the saves it makes) as seeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The game's data file.
std::vector<uint8_t> FuzzGame_DataFile();

// Writes the data file into the folder and boots the runner on it as the
// application shell does (Runner_Start, Runner_StartupStage), with a clock
// that moves only when a frame is stepped. False when the main loop does
// not run afterwards. One game at a time; the folder must outlive it.
bool FuzzGame_Boot(const std::string& folder);

// Gives every instance of the current room and the globals values of each
// kind a save stores: reals, texts, int32, int64, bools and a two-row
// array, different per instance.
void FuzzGame_FillValues();

// One main-loop iteration after moving the clock one frame on.
void FuzzGame_Step();

// Stops the runner and puts back what the boot changed.
void FuzzGame_Stop();
