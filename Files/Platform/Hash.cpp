/*
 * Names the broken structure on the error console, then aborts.
 */
#include "Platform/Hash.h"

#include <cstdlib>

#include "Platform/Console.h"

void Hash_ReportInvalid(const char* structure)
{
    ErrorConsole->Output("%s failed its consistency check\n", structure);
    abort();
}
