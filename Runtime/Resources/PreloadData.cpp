#include "Runtime/Resources/PreloadData.h"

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
} // namespace

void InitializeClass_PreloadData() { SetPreloadDataAssetListFunction(&ListPreloadAssets); }

void CleanupClass_PreloadData() { SetPreloadDataAssetListFunction(nullptr); }
