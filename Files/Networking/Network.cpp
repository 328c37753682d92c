#include "Networking/Network.h"

void Network_Process() {}

void Network_Shutdown() {}
