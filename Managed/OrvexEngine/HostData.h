#pragma once
// OrvexEngine.HostData: one master-server host record, with its native form, whose texts are
// UTF-8 C strings and whose addresses are a null-terminated array of them.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct HostData : QuarnObject
{
    int32_t m_Nat;
    int32_t m_ConnectedPlayers;
    int32_t m_PlayerLimit;
    int32_t m_Port;
    int32_t m_PasswordProtected;
    QuarnString* m_GameType;
    QuarnString* m_GameName;
    QuarnArray* m_IP;
    QuarnString* m_Comment;
    QuarnString* m_GUID;
};

/// The native form: the managed fields in declaration order.
struct HostData_marshaled
{
    int32_t m_Nat;
    char* m_GameType;
    char* m_GameName;
    int32_t m_ConnectedPlayers;
    int32_t m_PlayerLimit;
    char** m_IP;
    int32_t m_Port;
    int32_t m_PasswordProtected;
    char* m_Comment;
    char* m_GUID;
};

void HostData_MarshalToNative(const HostData* managed, HostData_marshaled* native);
/// The address list comes back as a one-element array holding the first address only.
void HostData_MarshalFromNative(const HostData_marshaled* native, HostData* managed);
/// Frees every text and the address array, and clears the pointers.
void HostData_MarshalCleanup(HostData_marshaled* native);

void DeclareHostData(QuarnImage* image);
} // namespace OrvexEngine
