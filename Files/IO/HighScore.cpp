#include "IO/HighScore.h"

void HighScore_Init() {}
void HighScore_Load(const char*) {}
void HighScore_Save(const char*) {}
