#pragma once
// The stored layouts of the AssetBundle class's older versions, as files written before the
// compatibility mark (version 2) and before preload sets (version 1) hold them. Shared by the
// tests and the fuzz seeds.
#include <string>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Resources/AssetBundles/AssetBundle.h"
#include "Runtime/Serialize/SettingsTransfers.h"
#include "Runtime/Serialize/SavedMapTransfer.h"

namespace bundletest
{
/// The stored layout of the oldest class version.
struct StoredVersion1
{
    std::string name;
    SavedMap<AlignedKeyPair<PPtr<Object>>> container;
    PPtr<Object> mainAsset;

    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
    }
};

/// Version 2: the current fields but no compatibility mark.
struct StoredVersion2
{
    std::string name = "two";
    dynamic_array<PPtr<Object>> preloadTable;
    SavedMap<AlignedKeyPair<AssetInfo>> container;
    AssetInfo mainAsset;
    std::string bundleName = "second";

    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(preloadTable, "m_PreloadTable");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        transfer.Transfer(bundleName, "m_AssetBundleName");
        transfer.Align();
    }
};

} // namespace bundletest
