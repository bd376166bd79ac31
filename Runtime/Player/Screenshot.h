#pragma once
// The pending screenshot: the request half. A request names the file and the size factor;
// the capture at the end of the frame takes it. Main thread.
#include <string>

/// Becomes the one pending screenshot (a later request replaces an earlier one); the factor
/// is clamped to 0..16.
void RequestScreenshot(const std::string& path, int superSize);
bool IsScreenshotPending();
/// Empty when none is pending.
const std::string& GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();
/// The capture's step once it has taken the request.
void ClearPendingScreenshot();
