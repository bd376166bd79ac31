/*
 * Turns an asset request into its results by calling the bundle's load functions with the bundle,
 * name and type stored in the request. Nothing is cached here, so each read of a property makes
 * the load call again.
 */
#include "Managed/OrvexEngine/AssetBundleRequest.h"

namespace OrvexEngine
{
Object* AssetBundleRequest_get_asset(AssetBundleRequest* self)
{
    if (!self->m_AssetBundle)
        quarn_throw_null_reference();
    // LoadAsset tests the stored name and type, so a null or empty name raises here, when the
    // property is read.
    return AssetBundle_LoadAsset(self->m_AssetBundle, self->m_AssetName, self->m_Type);
}

QuarnArray* AssetBundleRequest_get_allAssets(AssetBundleRequest* self)
{
    if (!self->m_AssetBundle)
        quarn_throw_null_reference();
    return AssetBundle_LoadAssetWithSubAssets(self->m_AssetBundle, self->m_AssetName, self->m_Type);
}

void DeclareAssetBundleRequest(QuarnImage* image)
{
    // The three stored fields are registered as private; scripts get at the results through the
    // two getters.
    QuarnDeclareClass<AssetBundleRequest>(image, "OrvexEngine", "AssetBundleRequest")
        .Flags(kQuarnTypeSealed)
        .Parent(QuarnClassOf<AsyncOperation>)
        .Field("m_AssetBundle", &AssetBundleRequest::m_AssetBundle, kQuarnFieldPrivate)
        .Field("m_AssetName", &AssetBundleRequest::m_AssetName, kQuarnFieldPrivate)
        .Field("m_Type", &AssetBundleRequest::m_Type, kQuarnFieldPrivate)
        .Method("get_asset", &AssetBundleRequest_get_asset)
        .Method("get_allAssets", &AssetBundleRequest_get_allAssets);
}
} // namespace OrvexEngine
