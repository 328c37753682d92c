// Game controllers.
//
// So far only what the main loop calls when the game restarts; the pads
// themselves come with the input module.
#pragma once

// Announces every connected pad again as discovered.
void GamePadRestart();
