#pragma once
// OrvexEngine.ResourceRequest: an asynchronous load of the "Resources" container; the native
// side fills the path and type when it makes the request.
#include <cstdint>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ResourceRequest : AsyncOperation
{
    QuarnString* m_Path;
    QuarnReflectionType* m_Type;
};

/// Resources.Load (path, type).
Object* ResourceRequest_get_asset(ResourceRequest* self);

void DeclareResourceRequest(QuarnImage* image);
} // namespace OrvexEngine
