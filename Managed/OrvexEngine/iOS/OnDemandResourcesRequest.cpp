/*
 * Registers the request class with the runtime under AsyncOperation, declaring no fields or
 * methods of its own.
 */
#include "Managed/OrvexEngine/iOS/OnDemandResourcesRequest.h"

namespace OrvexEngine::iOS
{
void DeclareOnDemandResourcesRequest(QuarnImage* image)
{
    QuarnDeclareClass<OnDemandResourcesRequest>(image, "OrvexEngine.iOS", "OnDemandResourcesRequest")
        .Parent(QuarnClassOf<::OrvexEngine::AsyncOperation>);
}
} // namespace OrvexEngine::iOS
