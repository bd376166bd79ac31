#include "Runtime/Player/PlayerServices.h"

namespace
{
PlayerGraphicsDevice* g_Device = nullptr;

PlayerGraphicsDevice& NullDevice()
{
    static PlayerGraphicsDevice s_Device;
    return s_Device;
}
} // namespace

PlayerServices& GetPlayerServices()
{
    static PlayerServices s_Services;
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
