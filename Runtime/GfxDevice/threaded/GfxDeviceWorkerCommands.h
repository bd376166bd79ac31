#pragma once
// The worker's dispatch: one table of handlers made from the command list, each reading its
// record through the record's Transfer and performing it on the real device.
#include <cstdint>

class GfxCommandReader;
class GfxDevice;
class GfxDeviceWorker;

/// False for an id the table leaves unhandled (nothing is read after the id).
bool ExecuteGfxWorkerCommand(GfxDeviceWorker& worker, GfxDevice& device, GfxCommandReader& reader, uint32_t id);
