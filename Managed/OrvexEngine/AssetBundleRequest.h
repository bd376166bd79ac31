#pragma once
// OrvexEngine.AssetBundleRequest
#include <cstdint>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AssetBundleRequest : AsyncOperation
{
};

void DeclareAssetBundleRequest(QuarnImage* image);
} // namespace OrvexEngine
