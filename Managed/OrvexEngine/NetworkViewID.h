#pragma once
// OrvexEngine.NetworkViewID: the native view identifier, copied whole; compared, owned and
// printed by the native side.
#include <cstdint>

#include "Managed/OrvexEngine/NetworkPlayer.h"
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

NetworkViewID NetworkViewID_get_unassigned();
bool NetworkViewID_get_isMine(NetworkViewID* self);
NetworkPlayer NetworkViewID_get_owner(NetworkViewID* self);
QuarnString* NetworkViewID_ToString(NetworkViewID* self);
bool NetworkViewID_op_Equality(NetworkViewID lhs, NetworkViewID rhs);
bool NetworkViewID_op_Inequality(NetworkViewID lhs, NetworkViewID rhs);
/// False without a native call unless the argument is a boxed NetworkViewID.
bool NetworkViewID_Equals(NetworkViewID* self, QuarnObject* other);
int32_t NetworkViewID_GetHashCode(NetworkViewID* self);

void DeclareNetworkViewID(QuarnImage* image);
} // namespace OrvexEngine
