#pragma once
// The tables native plug-ins reach engine services through, published under 128-bit
// identifiers, and the one table the graphics layer publishes: the active renderer and the
// device-event callbacks (the last list of RuntimeHooks). Main thread only; no lock.
#include <cstdint>

struct OrvexInterfaceGUID
{
    uint64_t high;
    uint64_t low;
};

/// What plug-ins are handed: look a table up, or publish one (the first registration of an
/// identifier stays).
struct IOrvexInterfaces
{
    void* (*GetInterface)(OrvexInterfaceGUID guid);
    void (*RegisterInterface)(OrvexInterfaceGUID guid, void* ptr);
};

/// A device-event callback gets the event code.
typedef void (*OrvexGfxDeviceEventCallback)(int eventType);

/// The graphics table, entries in this order.
struct IOrvexGraphics
{
    int (*GetRenderer)();
    void (*RegisterDeviceEventCallback)(OrvexGfxDeviceEventCallback callback);
    void (*UnregisterDeviceEventCallback)(OrvexGfxDeviceEventCallback callback);
};

constexpr OrvexInterfaceGUID kOrvexGraphicsInterfaceGUID{0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL};

/// Created and torn down by the start-up registry (order -1); null outside that span.
IOrvexInterfaces* GetPluginInterfaceRegistry();
void CreatePluginInterfaceRegistry();
void DestroyPluginInterfaceRegistry();
/// Fills the graphics table and registers it (start-up, order 0).
void RegisterGraphicsInterface();

/// The renderer plug-ins are told: the process's graphics renderer setting, which stays 4.
int GetPluginGraphicsRenderer();
