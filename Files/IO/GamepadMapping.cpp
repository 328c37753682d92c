#include "IO/GamepadMapping.h"

// Placeholder bodies while the database is written.
SGamepadMapping* SGamepadMapping::s_pGPDatabaseEntries = nullptr;
SGamepadMapping* SGamepadMapping::FindFromGUID(const uint8_t*) { return nullptr; }
std::string SGamepadMapping::ToMappingLine() const { return std::string(); }
void Gamepad_LoadMappings() {}
std::string Gamepad_MappingsText() { return std::string(); }
void Gamepad_ResetMappings() {}
