#pragma once
// Three lists into which other modules hook device-layer events; the render manager and the
// UI canvas register in the third. Nothing in this device layer runs them yet.
#include "Runtime/Core/Startup/CallbackArray.h"

struct GfxDeviceCallbackLists
{
    CallbackArray<void()> lists[3];
};

/// The process's record; every list is empty before any static constructor runs.
GfxDeviceCallbackLists& GetGfxDeviceCallbackLists();
