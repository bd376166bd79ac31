/*
 * Reads the sender, time and network view out of a message record. The first two are plain field
 * reads, while the view is looked up from the stored ID on each request, so the record holds no
 * pointer to it.
 */
#include "Managed/OrvexEngine/NetworkMessageInfo.h"

#include "Managed/OrvexEngine/Debug.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/NetworkView.h"

namespace OrvexEngine
{
namespace
{
NetworkView* NullNetworkView(NetworkMessageInfo* self)
{
    // Static, so one slot serves every call instead of being made anew each time.
    static InternalCallSlot<NetworkView* (*)(NetworkMessageInfo*)> s_Call;
    return s_Call.Get("OrvexEngine.NetworkMessageInfo::NullNetworkView()")(self);
}
} // namespace

double NetworkMessageInfo_get_timestamp(NetworkMessageInfo* self) { return self->m_TimeStamp; }
NetworkPlayer NetworkMessageInfo_get_sender(NetworkMessageInfo* self) { return self->m_Sender; }

NetworkView* NetworkMessageInfo_get_networkView(NetworkMessageInfo* self)
{
    // Tested before the lookup, so NetworkView_Find is called only with an ID that differs from
    // the unassigned one.
    if (NetworkViewID_op_Equality(self->m_ViewID, NetworkViewID_get_unassigned()))
    {
        Debug_LogError(quarn_string_new("This message carries no network view: its view ID is unassigned"));
        return NullNetworkView(self);
    }
    return NetworkView_Find(self->m_ViewID);
}

void DeclareNetworkMessageInfo(QuarnImage* image)
{
    QuarnDeclareValueType<NetworkMessageInfo>(image, "OrvexEngine", "NetworkMessageInfo")
        .Field("m_TimeStamp", &NetworkMessageInfo::m_TimeStamp, kQuarnFieldPrivate)
        .Field("m_Sender", &NetworkMessageInfo::m_Sender, kQuarnFieldPrivate)
        .Field("m_ViewID", &NetworkMessageInfo::m_ViewID, kQuarnFieldPrivate)
        .Method("get_timestamp", &NetworkMessageInfo_get_timestamp)
        .Method("get_sender", &NetworkMessageInfo_get_sender)
        .Method("get_networkView", &NetworkMessageInfo_get_networkView)
        .Method("NullNetworkView", &NullNetworkView, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
