#pragma once
// OrvexEngine.AssetBundleCreateRequest: an asynchronous bundle load.
#include <cstdint>

#include "Managed/OrvexEngine/AssetBundle.h"
#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AssetBundleCreateRequest : AsyncOperation
{
};

/// Null until the load is done.
AssetBundle* AssetBundleCreateRequest_get_assetBundle(AssetBundleCreateRequest* self);
void AssetBundleCreateRequest_DisableCompatibilityChecks(AssetBundleCreateRequest* self);

void DeclareAssetBundleCreateRequest(QuarnImage* image);
} // namespace OrvexEngine
