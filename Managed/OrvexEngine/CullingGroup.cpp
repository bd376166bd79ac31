#include "Managed/OrvexEngine/CullingGroup.h"

namespace OrvexEngine
{
namespace
{
void CullingGroup_SendEvents(CullingGroup*, QuarnIntPtr, int32_t) {}
} // namespace

void DeclareCullingGroup(QuarnImage* image)
{
    QuarnDeclareClass<CullingGroup>(image, "OrvexEngine", "CullingGroup")
        .Field("m_Ptr", &CullingGroup::m_Ptr, kQuarnFieldPrivate)
        .StaticMethod("SendEvents", &CullingGroup_SendEvents);
}
} // namespace OrvexEngine
