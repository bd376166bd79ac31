/*
 * Turns entries of the global-managers file into live objects and stores them in ManagerContext
 * slots, checking each against the class its slot expects. Both steps read through ReadManager,
 * but they fail differently: the preload stops at the first bad manager, while the later load
 * leaves that slot null and goes on. The later load then needs the PreloadData object, whose
 * listed assets are loaded before the rest of the assets file is woken.
 */
#include "Runtime/Objects/GameManagerLoading.h"

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/PersistentManager.h"

namespace
{
PreloadDataAssetListFunction s_PreloadDataAssetList = nullptr;

// A manager's local ID in the global-managers file is its slot index + 1.
Object* ReadManager(PersistentManager& manager, const std::string& path, int index)
{
    const int instanceID = manager.PathAndLocalIDToInstanceID(path, index + 1);
    Object* object = PPtr<Object>::FromInstanceID(instanceID);
    // An object whose class ID has no type information counts as not read, so callers see null for
    // it.
    return object && Object::GetClassRTTI(object->GetClassID()) ? object : nullptr;
}
} // namespace

std::string PreloadGlobalGameManagers(const std::string& managersPath)
{
    // PlayerSettings, InputManager, BuildSettings, GraphicsSettings, QualitySettings,
    // RuntimeInitializeOnLoadManager.
    static const int kPreloaded[] = {0, 1, 10, 6, 11, 19};
    PersistentManager* manager = GetPersistentManagerPtr();
    for (int i = 0; i < int(sizeof(kPreloaded) / sizeof(kPreloaded[0])); i++)
    {
        const int index = kPreloaded[i];
        Object* object = manager ? ReadManager(*manager, managersPath, index) : nullptr;
        const ClassIDType expected = GetManagerClassIDByIndex(index);
        // Callers cast a slot to its manager class: an object of another class never
        // goes in.
        if (!object || expected == -1 || !object->IsDerivedFrom(expected))
        {
            // Slots filled by earlier rounds stay set. A failure at i=3 reports manager #6,
            // because i is the position in kPreloaded and index the slot.
            SetManagerByIndex(index, nullptr);
            return FormatString("Could..... not preload global game manager #%i   i=%i", index, i).c_str();
        }
        SetManagerByIndex(index, object);
    }
    return "";
}

void SetPreloadDataAssetListFunction(PreloadDataAssetListFunction function)
{
    s_PreloadDataAssetList = function;
}

std::string LoadGameManagerAssets(const std::string& managersPath, const std::string& assetsPath, unsigned mask)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (!manager)
        return "PreloadData is missing. It should always be there.";
    for (int index = 0; index < ManagerContext::kGlobalManagerCount; index++)
    {
        const ClassIDType expected = GetManagerClassIDByIndex(index);
        // Slots left out by the mask keep their present object: mask 0x2 touches slot 1 alone,
        // which is local ID 2.
        if ((mask & (1u << index)) == 0 || expected == -1)
            continue;
        Object* object = ReadManager(*manager, managersPath, index);
        SetManagerByIndex(index, object && object->IsDerivedFrom(expected) ? object : nullptr);
    }

    Object* preloadData = PPtr<Object>::FromInstanceID(manager->PathAndLocalIDToInstanceID(assetsPath, 1));
    if (!preloadData || !preloadData->IsDerivedFrom(ClassID(PreloadData)))
        return "PreloadData is missing. It should always be there.";

    std::vector<int> assets;
    if (s_PreloadDataAssetList)
        s_PreloadDataAssetList(*preloadData, assets);
    LoadProgress progress;
    manager->LoadObjects(assets.data(), int(assets.size()), &progress);

    // A nonzero result means failure.
    if (manager->LoadFileCompletelyAndAwake(assetsPath))
        return "PlayerInitEngineGraphics: Loading game manager assets failed";
    manager->ReserveLowFileInstanceIDs();
    return "";
}
