// The loading side as a module of the player: at engine start-up it routes the scene
// manager's loads through the preload manager and fills the player's loading services.
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Resources/LoadOperation.h"
#include "Runtime/Resources/PreloadManager.h"

namespace
{
void UpdatePreloadingService() { GetPreloadManager().UpdatePreloading(); }

void NotifyScenesUnloaded()
{
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        scenes->UnloadAllLoadedScenes();
}

void CleanupBuiltinResources() { GetBuiltinResourceManager().DestroyAllResources(); }

void InitializeLoadingModule()
{
    RegisterSceneLoadOperations();
    PlayerServices& services = GetPlayerServices();
    services.updatePreloading = &UpdatePreloadingService;
    services.stopPreloading = &StopPreloading;
    services.releasePreloadManager = &ReleasePreloadManager;
    services.notifyScenesUnloaded = &NotifyScenesUnloaded;
    services.initializeBuiltinResources = &InitializeBuiltinResources;
    services.cleanupBuiltinResources = &CleanupBuiltinResources;
}
} // namespace

void RegisterModule_Loading() { GetGlobalCallbacks().moduleInitialize.Register(&InitializeLoadingModule); }
