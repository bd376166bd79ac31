#pragma once
// The data a device-side callback of GfxDevice::ExecuteAsync works on: reference-counted so
// the caller can drop its reference once the work is handed over.
#include "Runtime/Core/Threads/ThreadSharedObject.h"

namespace GfxDeviceAsyncCommand
{
class Arg : public ThreadSharedObject
{
public:
    ~Arg() override = default;
};
} // namespace GfxDeviceAsyncCommand
