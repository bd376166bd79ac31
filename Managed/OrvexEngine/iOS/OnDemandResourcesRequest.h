/*
 * Derives the request from AsyncOperation without adding fields, so the two differ by type and not
 * in layout.
 */
#pragma once
// OrvexEngine.iOS.OnDemandResourcesRequest
#include <cstdint>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::iOS
{
struct OnDemandResourcesRequest : ::OrvexEngine::AsyncOperation
{
};

void DeclareOnDemandResourcesRequest(QuarnImage* image);
} // namespace OrvexEngine::iOS
