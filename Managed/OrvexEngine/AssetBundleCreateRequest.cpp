#include "Managed/OrvexEngine/AssetBundleCreateRequest.h"

namespace OrvexEngine
{
void DeclareAssetBundleCreateRequest(QuarnImage* image)
{
    QuarnDeclareClass<AssetBundleCreateRequest>(image, "OrvexEngine", "AssetBundleCreateRequest")
        .Parent(QuarnClassOf<AsyncOperation>);
}
} // namespace OrvexEngine
