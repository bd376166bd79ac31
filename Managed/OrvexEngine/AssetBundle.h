#pragma once
// OrvexEngine.AssetBundle: an engine object over a loaded bundle; its loads test their
// arguments before the native call.
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct AssetBundle : Object
{
};

/// A null name or type raises ArgumentNullException, an empty name ArgumentException.
Object* AssetBundle_LoadAsset(AssetBundle* self, QuarnString* name, QuarnObject* type);
/// The asset and its sub-assets.
QuarnArray* AssetBundle_LoadAssetWithSubAssets(AssetBundle* self, QuarnString* name, QuarnObject* type);

void DeclareAssetBundle(QuarnImage* image);
} // namespace OrvexEngine
