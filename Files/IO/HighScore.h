// The high-score table.
//
// So far only what the start-up sequence and the shutdown call; the table,
// its file and its form come with the input module.
#pragma once

// The file the table is kept in, in the save folder.
constexpr const char* kHighScoreFile = "hiscore.dat";

// The ten default entries.
void HighScore_Init();
// Reads the saved table from the file, when there is one.
void HighScore_Load(const char* file);
// Writes the table to the file when it changed, and frees it.
void HighScore_Save(const char* file);
