// The data-structure lock "DsMutex": a recursive lock around every ds_map
// operation and around the collector's scan of the data structures. Taken
// after "HttpMutex" when both are needed.
#pragma once

// Take and release the lock; it is made on first use.
void DS_LockMutex();
void DS_UnlockMutex();
