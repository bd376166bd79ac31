#include "Managed/OrvexEngine/ResourceRequest.h"

namespace OrvexEngine
{
void DeclareResourceRequest(QuarnImage* image)
{
    QuarnDeclareClass<ResourceRequest>(image, "OrvexEngine", "ResourceRequest")
        .Parent(QuarnClassOf<AsyncOperation>);
}
} // namespace OrvexEngine
