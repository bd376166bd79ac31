#pragma once
// Screenshots: a script's request names the file and a super-size factor; the shell's present
// preparation takes it with the frame's back buffer bound for reading. A factor of 2 or more
// renders the frame factor² times with sub-pixel projection offsets and interleaves them
// into one image factor times as wide and high. The PNG is encoded and written on one writer
// thread, reused for every job. Main thread, except the writing.
#include <string>

/// Becomes the one pending screenshot (a later request replaces an earlier one); the factor
/// is clamped to 0..16.
void RequestScreenshot(const std::string& path, int superSize);
bool IsScreenshotPending();
/// Empty when none is pending.
const std::string& GetPendingScreenshotPath();
int GetPendingScreenshotSuperSize();
/// Forgets the request.
void ClearPendingScreenshot();

/// Reads the frame back from the device (super-sized when asked), hands the image to the
/// writer thread and clears the request; "Failed to capture screen shot" when the device
/// gives nothing.
void CaptureScreenshotNow();
/// Joins the writer thread (clean-up).
void WaitForScreenshotWriter();
