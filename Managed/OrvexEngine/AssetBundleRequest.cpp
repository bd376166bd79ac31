#include "Managed/OrvexEngine/AssetBundleRequest.h"

namespace OrvexEngine
{
void DeclareAssetBundleRequest(QuarnImage* image)
{
    QuarnDeclareClass<AssetBundleRequest>(image, "OrvexEngine", "AssetBundleRequest")
        .Parent(QuarnClassOf<AsyncOperation>);
}
} // namespace OrvexEngine
