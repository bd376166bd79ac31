/*
 * Keeps the process's one plug-in list and calls the optional callbacks in its records: for a
 * device event those of the whole list, for audio that of one index.
 */
#include "Runtime/Player/NativePluginRegistry.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Player/PlayerServices.h"

NativePluginRegistry& GetNativePluginRegistry()
{
    // Built on the first call, so callers do not depend on static initialisation order.
    static NativePluginRegistry s_Registry;
    return s_Registry;
}

void InvokePluginDeviceEvents(int eventType)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const NativePluginRegistry& registry = GetNativePluginRegistry();
    for (int i = 0; i < registry.GetPluginCount(); ++i)
    {
        const NativePluginRecord& plugin = registry.GetPlugin(i);
        if (!plugin.deviceEvent)
            continue;
        // Reached after the null test, so a plug-in without the callback causes no
        // external-callback steps.
        device.BeforeExternalCallback();
        plugin.deviceEvent(eventType, device.GetRenderer());
        device.AfterExternalCallback();
    }
}

int GetPluginCount()
{
    return GetNativePluginRegistry().GetPluginCount();
}

int CallPluginAudioCallback(int index, void* argument)
{
    const NativePluginRegistry& registry = GetNativePluginRegistry();
    // GetPlugin does not check its index, so the range is tested here.
    if (index < 0 || index >= registry.GetPluginCount())
        return 0;
    const NativePluginRecord& plugin = registry.GetPlugin(index);
    return plugin.audioEffectDefinitions ? plugin.audioEffectDefinitions(argument) : 0;
}
