// The loading side's place in the player: routes the scene manager's loads through the
// preload manager and fills the player's loading services.
#include "Runtime/Resources/LoadingPlayerServices.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Resources/AssetBundles/AssetBundleManager.h"
#include "Runtime/Resources/AsyncOperationCoroutines.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/LoadOperation.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Resources/SceneManagerBindings.h"
#include "Runtime/Resources/UnloadUnusedAssets.h"

namespace
{
void UpdatePreloadingService() { GetPreloadManager().UpdatePreloading(); }

void NotifyScenesUnloaded()
{
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        scenes->UnloadAllLoadedScenes();
}

void CleanupBuiltinResources() { GetBuiltinResourceManager().DestroyAllResources(); }

// The unused-asset collection's view of scripts: wrappers name their engine object, a
// script component keeps its script and whatever its managed instance reaches.
ScriptingClassPtr GetEngineObjectClass()
{
    // Without a running managed runtime no managed reference can keep anything.
    return GetScriptingDomain() ? GetCommonScriptingClasses().object : nullptr;
}

void ScanScriptComponent(Object& object, GenericSlowGarbageCollector& collector)
{
    auto& behaviour = static_cast<MonoBehaviour&>(object);
    collector.MarkInstanceIDReachable(behaviour.GetScriptInstanceID());
    collector.MarkManagedRoot(behaviour.GetInstance());
    // A running coroutine's enumerator holds the script's locals between steps.
    behaviour.GetActiveCoroutines().ForEach([&collector](ListNode<Coroutine>& node) {
        collector.MarkManagedRoot(node.GetData()->m_CoroutineEnumerator);
    });
}

void WillUnloadScript(Object& object) { static_cast<MonoBehaviour&>(object).WillUnloadScriptableObject(); }

const UnusedAssetScriptingHooks s_ScriptingHooks = [] {
    UnusedAssetScriptingHooks hooks;
    hooks.getEngineObjectClass = &GetEngineObjectClass;
    hooks.getInstanceIDOfWrapper = &GetInstanceIDFromScriptingObject;
    hooks.scanScriptComponent = &ScanScriptComponent;
    hooks.willUnloadScript = &WillUnloadScript;
    return hooks;
}();
} // namespace

void InstallLoadingPlayerServices()
{
    SetUnusedAssetScriptingHooks(&s_ScriptingHooks);
    InstallCoroutineAsyncOperationHooks();
    InstallBuildSettingsSceneLookups();
    InstallAssetBundleSceneLookups();
    RegisterSceneLoadOperations();
    PlayerServices& services = GetPlayerServices();
    services.updatePreloading = &UpdatePreloadingService;
    services.stopPreloading = &StopPreloading;
    services.releasePreloadManager = &ReleasePreloadManager;
    services.notifyScenesUnloaded = &NotifyScenesUnloaded;
    services.initializeBuiltinResources = &InitializeBuiltinResources;
    services.cleanupBuiltinResources = &CleanupBuiltinResources;
}
