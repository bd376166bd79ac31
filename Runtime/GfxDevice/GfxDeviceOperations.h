#pragma once
// The checked list of GfxDevice operations, as data: number, name and whether the base
// gives a body. The command stream and the device tests walk it.

struct GfxDeviceOperationInfo
{
    int number;
    const char* name;
    bool hasBase;
};

inline constexpr GfxDeviceOperationInfo kGfxDeviceOperations[] = {
#define GFX_DEVICE_OPERATION(number, name, base) {number, #name, base != 0},
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_DEVICE_OPERATION
};

inline constexpr int kGfxDeviceOperationCount = int(sizeof(kGfxDeviceOperations) / sizeof(kGfxDeviceOperations[0]));

constexpr int CountRequiredGfxDeviceOperations()
{
    int n = 0;
    for (const GfxDeviceOperationInfo& op : kGfxDeviceOperations)
        n += op.hasBase ? 0 : 1;
    return n;
}

constexpr bool GfxDeviceOperationsNumbered()
{
    for (int i = 0; i < kGfxDeviceOperationCount; ++i)
        if (kGfxDeviceOperations[i].number != i)
            return false;
    return true;
}

static_assert(kGfxDeviceOperationCount == 199);
static_assert(CountRequiredGfxDeviceOperations() == 64);
static_assert(GfxDeviceOperationsNumbered());
