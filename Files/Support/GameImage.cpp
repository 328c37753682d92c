/*
 * Defines the globals for the loaded and the pending game, each null or zero until a load or
 * request fills it.
 */
#include "Support/GameImage.h"

uint8_t* GameDataImage = nullptr;
uint32_t GameDataImageSize = 0;
char* Runner_GameFilePath = nullptr;
char* Runner_FirstGamePath = nullptr;
char* Runner_OptionsIniPath = nullptr;
IniFile* Runner_OptionsIni = nullptr;
SDebugFile Runner_DebugFile = {};
SGlobalInitList Runner_GlobalInit = {nullptr, 0};

char* Runner_PendingGame = nullptr;
char* Runner_PendingExitGame = nullptr;
char* Runner_PendingSaveFolder = nullptr;
