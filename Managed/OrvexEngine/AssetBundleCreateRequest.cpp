/*
 * Gives scripts the bundle produced by an asynchronous load, and a private switch for
 * compatibility checks. Both functions pass the request itself to native code, which holds the
 * answer; the request type adds no fields of its own to AsyncOperation.
 */
#include "Managed/OrvexEngine/AssetBundleCreateRequest.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
AssetBundle* AssetBundleCreateRequest_get_assetBundle(AssetBundleCreateRequest* self)
{
    static InternalCallSlot<AssetBundle* (*)(AssetBundleCreateRequest*)> s_Call;
    return s_Call.Get("OrvexEngine.AssetBundleCreateRequest::get_assetBundle()")(self);
}

// Registered as private, so ordinary script code does not see it as part of the public interface.
void AssetBundleCreateRequest_DisableCompatibilityChecks(AssetBundleCreateRequest* self)
{
    static InternalCallSlot<void (*)(AssetBundleCreateRequest*)> s_Call;
    s_Call.Get("OrvexEngine.AssetBundleCreateRequest::DisableCompatibilityChecks()")(self);
}

void DeclareAssetBundleCreateRequest(QuarnImage* image)
{
    QuarnDeclareClass<AssetBundleCreateRequest>(image, "OrvexEngine", "AssetBundleCreateRequest")
        .Flags(kQuarnTypeSealed)
        .Parent(QuarnClassOf<AsyncOperation>)
        .Method("get_assetBundle", &AssetBundleCreateRequest_get_assetBundle)
        .Method("DisableCompatibilityChecks", &AssetBundleCreateRequest_DisableCompatibilityChecks, kQuarnMethodPrivate);
}
} // namespace OrvexEngine
