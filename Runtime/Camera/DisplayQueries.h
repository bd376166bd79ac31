#pragma once
// The displays as the camera code sees them: the shell's display count, display 0's
// rendering size from the screen manager, another display's from its display record, and
// which displays render cameras.

/// The shell's OrvexGetDisplayCount through the player services; 1 when no shell is there.
int GetDisplayCount();
/// False when the index is above 7 or not below the number of connected displays.
bool GetDisplayRenderingSize(int displayIndex, int& width, int& height);
/// Only display 0 renders cameras.
inline bool IsDisplayRenderable(int displayIndex) { return displayIndex == 0; }
