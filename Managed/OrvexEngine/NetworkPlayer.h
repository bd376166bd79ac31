#pragma once
// OrvexEngine.NetworkPlayer
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct NetworkPlayer
{
    int32_t index;
};
static_assert(sizeof(NetworkPlayer) == 4, "NetworkPlayer layout");

void DeclareNetworkPlayer(QuarnImage* image);
} // namespace OrvexEngine
