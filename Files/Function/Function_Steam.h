// The Steam group of the built-in registration (steam_*): Steam starts
// first, then the 82 built-ins are added in their fixed order, each with
// flag 0. Their bodies live with the Steam module (Files/Steam).
#pragma once

void InitSteamFunctions();
