/*
 * Answers a request's asset by passing its stored path and type to Resources_Load, and registers
 * the sealed class under AsyncOperation.
 */
#include "Managed/OrvexEngine/ResourceRequest.h"

#include "Managed/OrvexEngine/Resources.h"

namespace OrvexEngine
{
Object* ResourceRequest_get_asset(ResourceRequest* self)
{
    // The result is not kept in the request, so every read of the asset makes another load call.
    return Resources_Load(self->m_Path, self->m_Type);
}

void DeclareResourceRequest(QuarnImage* image)
{
    QuarnDeclareClass<ResourceRequest>(image, "OrvexEngine", "ResourceRequest")
        .Flags(kQuarnTypeSealed)
        .Parent(QuarnClassOf<AsyncOperation>)
        .Field("m_Path", &ResourceRequest::m_Path, kQuarnFieldPrivate)
        .Field("m_Type", &ResourceRequest::m_Type, kQuarnFieldPrivate)
        .Method("get_asset", &ResourceRequest_get_asset);
}
} // namespace OrvexEngine
