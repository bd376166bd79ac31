#include "Managed/OrvexEngine/HostData.h"

#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine
{
void DeclareHostData(QuarnImage* image)
{
    QuarnDeclareClass<HostData>(image, "OrvexEngine", "HostData")
        .Field("m_Nat", &HostData::m_Nat, kQuarnFieldPrivate)
        .Field("m_GameType", &HostData::m_GameType, kQuarnFieldPrivate)
        .Field("m_GameName", &HostData::m_GameName, kQuarnFieldPrivate)
        .Field("m_ConnectedPlayers", &HostData::m_ConnectedPlayers, kQuarnFieldPrivate)
        .Field("m_PlayerLimit", &HostData::m_PlayerLimit, kQuarnFieldPrivate)
        .Field("m_IP", QUARN_OFFSETOF(HostData, m_IP),
               QuarnTypeRefOfClass(quarn_array_class(quarn_corlib().stringClass, 1)), kQuarnFieldPrivate)
        .Field("m_Port", &HostData::m_Port, kQuarnFieldPrivate)
        .Field("m_PasswordProtected", &HostData::m_PasswordProtected, kQuarnFieldPrivate)
        .Field("m_Comment", &HostData::m_Comment, kQuarnFieldPrivate)
        .Field("m_GUID", &HostData::m_GUID, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
