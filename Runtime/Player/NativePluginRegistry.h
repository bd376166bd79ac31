#pragma once
// Native plug-ins and their optional callbacks. Nothing in this engine adds one, so the
// device-event fan-out and the audio effect loader see an empty list.
#include <cstddef>
#include <vector>

struct NativePluginRecord
{
    void (*deviceEvent)(int eventType, int deviceType) = nullptr;
    int (*audioEffectDefinitions)(void* definitions) = nullptr;
};

class NativePluginRegistry
{
public:
    void Add(const NativePluginRecord& record) { m_Plugins.push_back(record); }
    int GetPluginCount() const { return int(m_Plugins.size()); }
    const NativePluginRecord& GetPlugin(int index) const { return m_Plugins[size_t(index)]; }
    void Clear() { m_Plugins.clear(); }

private:
    std::vector<NativePluginRecord> m_Plugins;
};

NativePluginRegistry& GetNativePluginRegistry();

/// Each plug-in's device-event callback with the event and the device type, bracketed by
/// the device's external-callback steps; nothing without a graphics device.
void InvokePluginDeviceEvents(int eventType);
int GetPluginCount();
/// The plug-in's audio callback; 0 for an invalid index or a plug-in without one.
int CallPluginAudioCallback(int index, void* argument);
