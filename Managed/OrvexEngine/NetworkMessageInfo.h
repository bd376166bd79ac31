#pragma once
// OrvexEngine.NetworkMessageInfo
#include <cstdint>

#include "Managed/OrvexEngine/NetworkPlayer.h"
#include "Managed/OrvexEngine/NetworkViewID.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct NetworkMessageInfo
{
    double m_TimeStamp;
    NetworkPlayer m_Sender;
    NetworkViewID m_ViewID;
};
static_assert(sizeof(NetworkMessageInfo) == 24, "NetworkMessageInfo layout");

void DeclareNetworkMessageInfo(QuarnImage* image);
} // namespace OrvexEngine
