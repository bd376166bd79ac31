#include "Runtime/Player/Screenshot.h"

#include <algorithm>

namespace
{
std::string s_PendingPath;
int s_PendingSuperSize = 0;
bool s_Pending = false;
} // namespace

void RequestScreenshot(const std::string& path, int superSize)
{
    s_PendingPath = path;
    s_PendingSuperSize = std::clamp(superSize, 0, 16);
    s_Pending = true;
}

bool IsScreenshotPending()
{
    return s_Pending;
}

const std::string& GetPendingScreenshotPath()
{
    return s_PendingPath;
}

int GetPendingScreenshotSuperSize()
{
    return s_PendingSuperSize;
}

void ClearPendingScreenshot()
{
    s_PendingPath.clear();
    s_PendingSuperSize = 0;
    s_Pending = false;
}
