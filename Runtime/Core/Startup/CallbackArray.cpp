/*
 * Logs one fixed message, after which Register returns false to its caller.
 */
#include "Runtime/Core/Startup/CallbackArray.h"

#include "Runtime/Core/Log/LogAssert.h"

void ReportCallbackArrayFull()
{
    LogMessage("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__, kModeInternalError, 0);
}
