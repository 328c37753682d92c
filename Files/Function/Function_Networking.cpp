#include "Function/Function_Networking.h"

void Network_RegisterBuiltins() {}
