#include "IO/IO_VirtualKeys.h"

#include "Run/Run_SaveLoad.h"

bool IO_SaveVirtualButtons(IBuffer* buffer)
{
    return Run_WriteS32(buffer, kVirtualKeysSaveVersion) && Run_WriteS32(buffer, 0);
}

bool IO_DeserialiseVirtualKeys(IBuffer* buffer)
{
    int32_t version;
    int32_t count;
    return Run_ReadS32(buffer, &version) && version == kVirtualKeysSaveVersion && Run_ReadS32(buffer, &count) &&
           count == 0;
}
