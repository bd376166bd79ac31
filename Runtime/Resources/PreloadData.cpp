#include "Runtime/Resources/PreloadData.h"

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/GameManagerLoading.h"
#include "Runtime/Objects/TransferDirectReference.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(PreloadData, NamedObject)
ORVEX_IMPLEMENT_SERIALIZE_WITH(PreloadData)

namespace
{
void ListPreloadAssets(Object& object, std::vector<int>& instanceIDs)
{
    if (!object.IsDerivedFrom(ClassID(PreloadData)))
        return;
    for (const PPtr<Object>& asset : static_cast<PreloadData&>(object).m_Assets)
        instanceIDs.push_back(asset.GetInstanceID());
}

void InstallAssetList(void*) { SetPreloadDataAssetListFunction(&ListPreloadAssets); }

void ClearAssetList(void*) { SetPreloadDataAssetListFunction(nullptr); }

// Set up with the file's start-up work: the class has no initialisation hooks of its own.
InitCleanupRegistrar s_AssetListRegistrar(&InstallAssetList, &ClearAssetList, 0);
} // namespace
