#include "Function/Function_Interaction.h"

void InitInteractionFunctions() {}
