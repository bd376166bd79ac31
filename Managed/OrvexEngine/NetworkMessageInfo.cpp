#include "Managed/OrvexEngine/NetworkMessageInfo.h"

namespace OrvexEngine
{
void DeclareNetworkMessageInfo(QuarnImage* image)
{
    QuarnDeclareValueType<NetworkMessageInfo>(image, "OrvexEngine", "NetworkMessageInfo")
        .Field("m_TimeStamp", &NetworkMessageInfo::m_TimeStamp)
        .Field("m_Sender", &NetworkMessageInfo::m_Sender)
        .Field("m_ViewID", &NetworkMessageInfo::m_ViewID);
}
} // namespace OrvexEngine
