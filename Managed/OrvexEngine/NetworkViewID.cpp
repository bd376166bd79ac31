#include "Managed/OrvexEngine/NetworkViewID.h"

namespace OrvexEngine
{
void DeclareNetworkViewID(QuarnImage* image)
{
    QuarnDeclareValueType<NetworkViewID>(image, "OrvexEngine", "NetworkViewID")
        .Field("a", &NetworkViewID::a)
        .Field("b", &NetworkViewID::b)
        .Field("c", &NetworkViewID::c);
}
} // namespace OrvexEngine
