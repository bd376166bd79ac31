#pragma once
// The OpenGL ES device's per-draw state as the API layer sees it: the dirty word that the
// layer's program and index-buffer setters mark. The device publishes its record when it
// starts; until then the setters have no one to tell.
#include <cstdint>

struct DeviceStateGLES
{
    /// Bits 0 to 2: the program, its inputs or the index buffer changed under the device.
    uint32_t dirtyFlags = 0;
};

constexpr uint32_t kGLESDirtyProgramAndInputs = 7;

/// The running device's record; null before an OpenGL ES device publishes one.
DeviceStateGLES* GetPublishedDeviceStateGLES();
void PublishDeviceStateGLES(DeviceStateGLES* state);
