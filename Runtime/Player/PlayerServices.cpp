#include "Runtime/Player/PlayerServices.h"

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// SendMouseEvents.DoSendMouseEvents(1): the managed side turns the mouse state into
// OnMouse messages. Absent until the engine assembly provides the method.
void SendMouseEventsToScripts()
{
    ScriptingMethodPtr method = GetCommonScriptingClasses().doSendMouseEvents;
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddInt(1);
    invocation.InvokeIgnoringException();
}

PlayerServices MakeDefaultServices()
{
    PlayerServices services;
    services.sendMouseEvents = &SendMouseEventsToScripts;
    services.collectGarbage = &quarn_gc_collect;
    return services;
}

PlayerGraphicsDevice* g_Device = nullptr;

PlayerGraphicsDevice& NullDevice()
{
    static PlayerGraphicsDevice s_Device;
    return s_Device;
}
} // namespace

PlayerServices& GetPlayerServices()
{
    // The scripting bridge is part of every player; the other subsystems install theirs (the
    // runtime's start and end belong to the process entry).
    static PlayerServices s_Services = MakeDefaultServices();
    return s_Services;
}

PlayerGraphicsDevice& GetPlayerGraphicsDevice()
{
    return g_Device ? *g_Device : NullDevice();
}

void SetPlayerGraphicsDevice(PlayerGraphicsDevice* device)
{
    g_Device = device;
}

bool HasRealGraphicsDevice()
{
    return g_Device != nullptr;
}
