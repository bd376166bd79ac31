#pragma once
// OrvexEngine.NetworkPlayer: a player of the legacy network by index; -1 is unassigned.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct NetworkPlayer
{
    int32_t index;
};
static_assert(sizeof(NetworkPlayer) == 4, "NetworkPlayer layout");

/// new NetworkPlayer(address, port): not supported; logs an error and makes index 0.
void NetworkPlayer_ctor(NetworkPlayer* self, QuarnString* ip, int32_t port);
/// The local player's address comes from the local call, never the per-index one.
QuarnString* NetworkPlayer_get_ipAddress(NetworkPlayer* self);
int32_t NetworkPlayer_get_port(NetworkPlayer* self);
QuarnString* NetworkPlayer_get_guid(NetworkPlayer* self);
QuarnString* NetworkPlayer_get_externalIP(NetworkPlayer* self);
int32_t NetworkPlayer_get_externalPort(NetworkPlayer* self);
NetworkPlayer NetworkPlayer_get_unassigned();
bool NetworkPlayer_op_Equality(NetworkPlayer a, NetworkPlayer b);
bool NetworkPlayer_op_Inequality(NetworkPlayer a, NetworkPlayer b);
bool NetworkPlayer_Equals(NetworkPlayer* self, QuarnObject* other);
int32_t NetworkPlayer_GetHashCode(NetworkPlayer* self);
QuarnString* NetworkPlayer_ToString(NetworkPlayer* self);

void DeclareNetworkPlayer(QuarnImage* image);
} // namespace OrvexEngine
