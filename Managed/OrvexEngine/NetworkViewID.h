#pragma once
// OrvexEngine.NetworkViewID
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct NetworkViewID
{
    int32_t a;
    int32_t b;
    int32_t c;
};
static_assert(sizeof(NetworkViewID) == 12, "NetworkViewID layout");

void DeclareNetworkViewID(QuarnImage* image);
} // namespace OrvexEngine
