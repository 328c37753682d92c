#include "Run/Run_Report.h"

const uint8_t* Run_ReportSettings = nullptr;
bool Run_ReportSent = false;

void Run_SendUsageReport() {}
