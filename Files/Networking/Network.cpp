#include "Networking/Network.h"

int32_t NetworkEventMap = -1;
int32_t NetworkCurrentEventMap = -1;

void Network_Process() {}

void Network_Shutdown() {}
