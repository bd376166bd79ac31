#pragma once
// OrvexEngine.HostData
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

void DeclareHostData(QuarnImage* image);
} // namespace OrvexEngine
