#pragma once
// OrvexEngine.NetworkMessageInfo: the record native networking fills for a remote call.
#include <cstdint>

#include "Managed/OrvexEngine/NetworkPlayer.h"
#include "Managed/OrvexEngine/NetworkViewID.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct NetworkView;

struct NetworkMessageInfo
{
    double m_TimeStamp;
    NetworkPlayer m_Sender;
    NetworkViewID m_ViewID;
};
static_assert(sizeof(NetworkMessageInfo) == 24, "NetworkMessageInfo layout");

double NetworkMessageInfo_get_timestamp(NetworkMessageInfo* self);
NetworkPlayer NetworkMessageInfo_get_sender(NetworkMessageInfo* self);
/// The view of the record's ID; for an unassigned ID an error is logged and the native null
/// view answered.
NetworkView* NetworkMessageInfo_get_networkView(NetworkMessageInfo* self);

void DeclareNetworkMessageInfo(QuarnImage* image);
} // namespace OrvexEngine
