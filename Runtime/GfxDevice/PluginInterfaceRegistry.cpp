/*
 * Keeps a process-wide map from 128-bit identifiers to raw interface pointers and hands plug-ins a
 * table of functions to query and extend it. The registry must be created before anything is
 * registered, since a registration without one is silently dropped. The graphics table published
 * here forwards device-event callbacks to the runtime hooks.
 */
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include <map>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

namespace
{
struct GUIDLess
{
    bool operator()(const OrvexInterfaceGUID& a, const OrvexInterfaceGUID& b) const
    {
        // The high half decides and the low half breaks ties, so {1, 9} sorts before {2, 0}. Two
        // identifiers are the same key only when both halves match.
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
};
typedef std::map<OrvexInterfaceGUID, void*, GUIDLess,
                 stl_allocator<std::pair<const OrvexInterfaceGUID, void*>, kMemPermanent>>
    InterfaceMap;

struct Registry
{
    IOrvexInterfaces table;
    InterfaceMap map;
};
Registry* g_Registry = nullptr;

void* GetInterface(OrvexInterfaceGUID guid)
{
    if (!g_Registry)
        return nullptr;
    const auto it = g_Registry->map.find(guid);
    return it != g_Registry->map.end() ? it->second : nullptr;
}

void RegisterInterface(OrvexInterfaceGUID guid, void* ptr)
{
    if (g_Registry)
        g_Registry->map.emplace(guid, ptr); // the first registration stays
}

void RegisterDeviceEventCallback(OrvexGfxDeviceEventCallback callback)
{
    GetRuntimeHooks().gfxDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(OrvexGfxDeviceEventCallback callback)
{
    GetRuntimeHooks().gfxDeviceEvent.Unregister(callback);
}

IOrvexGraphics g_GraphicsInterface = {};
} // namespace

IOrvexInterfaces* GetPluginInterfaceRegistry()
{
    // The table is a member of the registry, so a pointer obtained here dangles once the registry
    // is destroyed.
    return g_Registry ? &g_Registry->table : nullptr;
}

void CreatePluginInterfaceRegistry()
{
    if (g_Registry)
        return;
    g_Registry = ORVEX_NEW(Registry, kMemPermanent)();
    g_Registry->table.GetInterface = &GetInterface;
    g_Registry->table.RegisterInterface = &RegisterInterface;
}

void DestroyPluginInterfaceRegistry()
{
    if (!g_Registry)
        return;
    // The map does not own the interfaces it points to, so they are not freed with it.
    ORVEX_DELETE(g_Registry, kMemPermanent);
    g_Registry = nullptr;
}

int GetPluginGraphicsRenderer()
{
    return kGfxRendererNull;
}

void RegisterGraphicsInterface()
{
    g_GraphicsInterface.GetRenderer = &GetPluginGraphicsRenderer;
    g_GraphicsInterface.RegisterDeviceEventCallback = &RegisterDeviceEventCallback;
    g_GraphicsInterface.UnregisterDeviceEventCallback = &UnregisterDeviceEventCallback;
    RegisterInterface(kOrvexGraphicsInterfaceGUID, &g_GraphicsInterface);
}
