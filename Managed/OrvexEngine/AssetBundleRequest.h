#pragma once
// OrvexEngine.AssetBundleRequest: an asynchronous load from a bundle; the native side fills the
// fields when it makes the request, and the getters load through the bundle.
#include <cstdint>

#include "Managed/OrvexEngine/AssetBundle.h"
#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AssetBundleRequest : AsyncOperation
{
    AssetBundle* m_AssetBundle;
    QuarnString* m_AssetName;
    QuarnReflectionType* m_Type;
};

/// The bundle's LoadAsset (name, type), with its argument tests; a null bundle raises the
/// null-reference exception.
Object* AssetBundleRequest_get_asset(AssetBundleRequest* self);
/// The bundle's load with sub-assets.
QuarnArray* AssetBundleRequest_get_allAssets(AssetBundleRequest* self);

void DeclareAssetBundleRequest(QuarnImage* image);
} // namespace OrvexEngine
