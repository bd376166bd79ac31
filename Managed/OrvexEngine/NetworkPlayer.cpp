/*
 * Answers questions about a network player from nothing but its index. Address, port and GUID
 * first compare that index with the local player's and then take either the local internal call or
 * the one that accepts an index. The external address and port have a single source each,
 * whichever player is asked. Equality, hash and text also rest on the index alone, so they agree
 * with one another.
 */
#include "Managed/OrvexEngine/NetworkPlayer.h"

#include <string>

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// slot, name, signature
#define ORVEX_NETWORK_PLAYER_INTERNAL_CALLS(X)                                                               \
    X(GetPlayerIndex, "OrvexEngine.NetworkPlayer::Internal_GetPlayerIndex()", int32_t (*)())                 \
    X(GetLocalIP, "OrvexEngine.NetworkPlayer::Internal_GetLocalIP()", QuarnString* (*)())                     \
    X(GetIPAddress, "OrvexEngine.NetworkPlayer::Internal_GetIPAddress(System.Int32)", QuarnString* (*)(int32_t)) \
    X(GetLocalPort, "OrvexEngine.NetworkPlayer::Internal_GetLocalPort()", int32_t (*)())                     \
    X(GetPort, "OrvexEngine.NetworkPlayer::Internal_GetPort(System.Int32)", int32_t (*)(int32_t))            \
    X(GetLocalGUID, "OrvexEngine.NetworkPlayer::Internal_GetLocalGUID()", QuarnString* (*)())                 \
    X(GetGUID, "OrvexEngine.NetworkPlayer::Internal_GetGUID(System.Int32)", QuarnString* (*)(int32_t))       \
    X(GetExternalIP, "OrvexEngine.NetworkPlayer::Internal_GetExternalIP()", QuarnString* (*)())               \
    X(GetExternalPort, "OrvexEngine.NetworkPlayer::Internal_GetExternalPort()", int32_t (*)())

// The accessors differ from the functions below only by the Internal_ prefix: GetPort() yields a
// pointer, Internal_GetPort(index) makes the call. The functions exist so that they can also be
// registered as private methods.
ORVEX_NETWORK_PLAYER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

int32_t Internal_GetPlayerIndex() { return GetPlayerIndex()(); }
QuarnString* Internal_GetLocalIP() { return GetLocalIP()(); }
QuarnString* Internal_GetIPAddress(int32_t index) { return GetIPAddress()(index); }
int32_t Internal_GetLocalPort() { return GetLocalPort()(); }
int32_t Internal_GetPort(int32_t index) { return GetPort()(index); }
QuarnString* Internal_GetLocalGUID() { return GetLocalGUID()(); }
QuarnString* Internal_GetGUID(int32_t index) { return GetGUID()(index); }
QuarnString* Internal_GetExternalIP() { return GetExternalIP()(); }
int32_t Internal_GetExternalPort() { return GetExternalPort()(); }

// Asks the engine for the local index each time, so a change of it takes effect at the next query.
// With local index 2, a player of index 2 is local and one of index 5 is not.
bool IsLocal(const NetworkPlayer* player) { return player->index == Internal_GetPlayerIndex(); }
} // namespace

// Address and port are left unnamed because they are not used. The resulting index 0 is not the
// unassigned value, so the new player compares unequal to get_unassigned() and equal to any other
// player of index 0.
void NetworkPlayer_ctor(NetworkPlayer* self, QuarnString*, int32_t)
{
    Debug_LogError(quarn_string_new("A NetworkPlayer cannot be made from an address and a port"));
    self->index = 0;
}

QuarnString* NetworkPlayer_get_ipAddress(NetworkPlayer* self)
{
    return IsLocal(self) ? Internal_GetLocalIP() : Internal_GetIPAddress(self->index);
}
// With local index 2, player 2 gets Internal_GetLocalPort() and player 5 gets Internal_GetPort(5).
// An unassigned player's -1 is not filtered out: unless it equals the local index, it is passed on
// as the index.
int32_t NetworkPlayer_get_port(NetworkPlayer* self)
{
    return IsLocal(self) ? Internal_GetLocalPort() : Internal_GetPort(self->index);
}
QuarnString* NetworkPlayer_get_guid(NetworkPlayer* self)
{
    return IsLocal(self) ? Internal_GetLocalGUID() : Internal_GetGUID(self->index);
}
// The player is ignored, so two different players give the same answer here.
QuarnString* NetworkPlayer_get_externalIP(NetworkPlayer*) { return Internal_GetExternalIP(); }
int32_t NetworkPlayer_get_externalPort(NetworkPlayer*) { return Internal_GetExternalPort(); }
NetworkPlayer NetworkPlayer_get_unassigned() { return NetworkPlayer{-1}; }
bool NetworkPlayer_op_Equality(NetworkPlayer a, NetworkPlayer b) { return a.index == b.index; }
// Compares the index itself and does not negate op_Equality, so a change to what makes players
// equal has to be made in both, and in Equals.
bool NetworkPlayer_op_Inequality(NetworkPlayer a, NetworkPlayer b) { return a.index != b.index; }

bool NetworkPlayer_Equals(NetworkPlayer* self, QuarnObject* other)
{
    // Null is ruled out before the class is read, and the class before unboxing, since the cast
    // below would read any other boxed type as a player. The match is exact: a boxed integer 3 is
    // not equal to player 3.
    if (!other || quarn_object_class(other) != QuarnClassOf<NetworkPlayer>)
        return false;
    return static_cast<NetworkPlayer*>(quarn_object_unbox(other))->index == self->index;
}

// Equal players have equal indexes and therefore equal hashes, as hashed collections require;
// unassigned hashes to -1.
int32_t NetworkPlayer_GetHashCode(NetworkPlayer* self) { return self->index; }
// Gives the decimal index, so the unassigned player reads "-1".
QuarnString* NetworkPlayer_ToString(NetworkPlayer* self) { return quarn_string_new(std::to_string(self->index).c_str()); }

void DeclareNetworkPlayer(QuarnImage* image)
{
    // Equals, GetHashCode and ToString are declared as virtuals because they override the members
    // every managed object has.
    QuarnDeclareValueType<NetworkPlayer>(image, "OrvexEngine", "NetworkPlayer")
        .Field("index", &NetworkPlayer::index, kQuarnFieldPrivate)
        .Method(".ctor", &NetworkPlayer_ctor)
        .StaticMethod("Internal_GetPlayerIndex", &Internal_GetPlayerIndex, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetLocalIP", &Internal_GetLocalIP, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetIPAddress", &Internal_GetIPAddress, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetLocalPort", &Internal_GetLocalPort, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetPort", &Internal_GetPort, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetLocalGUID", &Internal_GetLocalGUID, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetGUID", &Internal_GetGUID, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetExternalIP", &Internal_GetExternalIP, kQuarnMethodPrivate)
        .StaticMethod("Internal_GetExternalPort", &Internal_GetExternalPort, kQuarnMethodPrivate)
        .Method("get_ipAddress", &NetworkPlayer_get_ipAddress)
        .Method("get_port", &NetworkPlayer_get_port)
        .Method("get_guid", &NetworkPlayer_get_guid)
        .Method("get_externalIP", &NetworkPlayer_get_externalIP)
        .Method("get_externalPort", &NetworkPlayer_get_externalPort)
        .StaticMethod("get_unassigned", &NetworkPlayer_get_unassigned)
        .StaticMethod("op_Equality", &NetworkPlayer_op_Equality)
        .StaticMethod("op_Inequality", &NetworkPlayer_op_Inequality)
        .Virtual("Equals", &NetworkPlayer_Equals)
        .Virtual("GetHashCode", &NetworkPlayer_GetHashCode)
        .Virtual("ToString", &NetworkPlayer_ToString);
}
} // namespace OrvexEngine
