#pragma once
// OrvexEngine.AssetBundleCreateRequest
#include <cstdint>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AssetBundleCreateRequest : AsyncOperation
{
};

void DeclareAssetBundleCreateRequest(QuarnImage* image);
} // namespace OrvexEngine
