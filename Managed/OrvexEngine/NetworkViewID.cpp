/*
 * Answers questions about a three-integer view ID mostly by asking the native side: whether it is
 * ours, who owns it, its text, whether two are equal, and what the unassigned value is. Each
 * public function passes the address of a local value to an INTERNAL_ wrapper, which calls through
 * the accessor made from its table row. The hash is worked out here from the fields.
 * DeclareNetworkViewID registers both layers, with the INTERNAL_ functions private.
 */
#include "Managed/OrvexEngine/NetworkViewID.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// slot, name, signature
#define ORVEX_NETWORK_VIEW_ID_INTERNAL_CALLS(X)                                                              \
    X(GetUnassigned, "OrvexEngine.NetworkViewID::INTERNAL_get_unassigned(OrvexEngine.NetworkViewID&)",      \
      void (*)(NetworkViewID*))                                                                              \
    X(IsMineCall, "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_IsMine(OrvexEngine.NetworkViewID&)",   \
      bool (*)(NetworkViewID*))                                                                              \
    X(GetOwnerCall,                                                                                          \
      "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_GetOwner(OrvexEngine.NetworkViewID&,"               \
      "OrvexEngine.NetworkPlayer&)",                                                                         \
      void (*)(NetworkViewID*, NetworkPlayer*))                                                              \
    X(GetStringCall, "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_GetString(OrvexEngine.NetworkViewID&)", \
      QuarnString* (*)(NetworkViewID*))                                                                      \
    X(CompareCall,                                                                                           \
      "OrvexEngine.NetworkViewID::INTERNAL_CALL_Internal_Compare(OrvexEngine.NetworkViewID&,"                \
      "OrvexEngine.NetworkViewID&)",                                                                         \
      bool (*)(NetworkViewID*, NetworkViewID*))

// Makes one accessor per table row. IsMineCall() yields the function pointer and the second pair
// of parentheses calls it, so the signature in a row must agree with the parameters in its name.
ORVEX_NETWORK_VIEW_ID_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

void INTERNAL_get_unassigned(NetworkViewID* value) { GetUnassigned()(value); }
// These wrappers are functions of their own because DeclareNetworkViewID registers their addresses
// as private static methods.
bool INTERNAL_CALL_Internal_IsMine(NetworkViewID* value) { return IsMineCall()(value); }
void INTERNAL_CALL_Internal_GetOwner(NetworkViewID* value, NetworkPlayer* player) { GetOwnerCall()(value, player); }
QuarnString* INTERNAL_CALL_Internal_GetString(NetworkViewID* value) { return GetStringCall()(value); }
bool INTERNAL_CALL_Internal_Compare(NetworkViewID* lhs, NetworkViewID* rhs) { return CompareCall()(lhs, rhs); }
} // namespace

NetworkViewID NetworkViewID_get_unassigned()
{
    // Zeroed first, so a field the native call leaves alone reads 0.
    NetworkViewID value{};
    INTERNAL_get_unassigned(&value);
    return value;
}

bool NetworkViewID_get_isMine(NetworkViewID* self)
{
    // The native call gets a mutable pointer; the copy keeps a write through it from reaching the
    // caller's ID.
    NetworkViewID copy = *self;
    return INTERNAL_CALL_Internal_IsMine(&copy);
}

NetworkPlayer NetworkViewID_get_owner(NetworkViewID* self)
{
    NetworkViewID copy = *self;
    NetworkPlayer owner{0};
    INTERNAL_CALL_Internal_GetOwner(&copy, &owner);
    return owner;
}

QuarnString* NetworkViewID_ToString(NetworkViewID* self)
{
    NetworkViewID copy = *self;
    return INTERNAL_CALL_Internal_GetString(&copy);
}

bool NetworkViewID_op_Equality(NetworkViewID lhs, NetworkViewID rhs) { return INTERNAL_CALL_Internal_Compare(&lhs, &rhs); }
bool NetworkViewID_op_Inequality(NetworkViewID lhs, NetworkViewID rhs) { return !NetworkViewID_op_Equality(lhs, rhs); }

bool NetworkViewID_Equals(NetworkViewID* self, QuarnObject* other)
{
    // The null test must come first, as the class is read from the object. The class has to match
    // exactly, which is what makes the unboxing cast below valid.
    if (!other || quarn_object_class(other) != QuarnClassOf<NetworkViewID>)
        return false;
    return NetworkViewID_op_Equality(*self, *static_cast<NetworkViewID*>(quarn_object_unbox(other)));
}

// The order of the fields does not count, and equal fields cancel: 1, 2, 4 gives 1 ^ 2 = 3, then 3
// ^ 4 = 7, and so does 4, 2, 1. Equality is decided natively, so hashed containers rely on IDs
// that compare equal there also giving the same value here.
int32_t NetworkViewID_GetHashCode(NetworkViewID* self) { return self->a ^ self->b ^ self->c; }

void DeclareNetworkViewID(QuarnImage* image)
{
    QuarnDeclareValueType<NetworkViewID>(image, "OrvexEngine", "NetworkViewID")
        .Field("a", &NetworkViewID::a, kQuarnFieldPrivate)
        .Field("b", &NetworkViewID::b, kQuarnFieldPrivate)
        .Field("c", &NetworkViewID::c, kQuarnFieldPrivate)
        .StaticMethod("get_unassigned", &NetworkViewID_get_unassigned)
        .StaticMethod("INTERNAL_get_unassigned", &INTERNAL_get_unassigned, kQuarnMethodPrivate)
        .Method("get_isMine", &NetworkViewID_get_isMine)
        .StaticMethod("INTERNAL_CALL_Internal_IsMine", &INTERNAL_CALL_Internal_IsMine, kQuarnMethodPrivate)
        .Method("get_owner", &NetworkViewID_get_owner)
        .StaticMethod("INTERNAL_CALL_Internal_GetOwner", &INTERNAL_CALL_Internal_GetOwner, kQuarnMethodPrivate)
        .Virtual("ToString", &NetworkViewID_ToString)
        .StaticMethod("INTERNAL_CALL_Internal_GetString", &INTERNAL_CALL_Internal_GetString, kQuarnMethodPrivate)
        .StaticMethod("op_Equality", &NetworkViewID_op_Equality)
        .StaticMethod("op_Inequality", &NetworkViewID_op_Inequality)
        .StaticMethod("INTERNAL_CALL_Internal_Compare", &INTERNAL_CALL_Internal_Compare, kQuarnMethodPrivate)
        .Virtual("Equals", &NetworkViewID_Equals)
        .Virtual("GetHashCode", &NetworkViewID_GetHashCode);
}
} // namespace OrvexEngine
