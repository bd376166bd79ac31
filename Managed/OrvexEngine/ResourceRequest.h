#pragma once
// OrvexEngine.ResourceRequest
#include <cstdint>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct ResourceRequest : AsyncOperation
{
};

void DeclareResourceRequest(QuarnImage* image);
} // namespace OrvexEngine
