#pragma once
// What the player's start-up, loop and shut-down call in subsystems that stand apart from
// it (loading, rendering, input, screen, settings, scripting, the shell). Each entry is
// filled by its subsystem when it registers and is skipped while empty, so the player runs
// with whatever subsystems a build contains. Main thread only.
#include <cstdint>
#include <vector>

struct PlayerServices
{
    // ---- loading ----
    void (*updatePreloading)() = nullptr;
    void (*stopPreloading)() = nullptr;
    void (*releasePreloadManager)() = nullptr;
    void (*updateStreamedDownloads)() = nullptr;
    /// After the previous level was destroyed.
    void (*notifyScenesUnloaded)() = nullptr;

    // ---- rendering ----
    void (*garbageCollectRenderTextures)(int frames) = nullptr;
    void (*releaseTemporaryRenderTextures)() = nullptr;
    void (*updateVisibilityHistory)() = nullptr;
    void (*clearSceneIntermediateRenderers)() = nullptr;
    void (*clearRenderManagerIntermediateRenderers)() = nullptr;
    void (*renderOffscreenCameras)() = nullptr;
    void (*renderCameras)(int display) = nullptr;
    /// Re-derives the aspect of every on-screen camera whose aspect follows its viewport.
    void (*updateAllCameraAspects)() = nullptr;
    void (*flushRenderJobs)() = nullptr;
    void (*updateAllSkinnedMeshes)() = nullptr;
    int (*advanceSkinningFrame)() = nullptr;
    void (*shaderPerFrameUpdate)() = nullptr;
    void (*clearCurrentProgramCache)() = nullptr;
    void (*updateShaderTimeParams)() = nullptr;
    void (*initShaderStateOnce)() = nullptr;
    void (*loadErrorShader)() = nullptr;
    void (*warmupPreloadedShaders)() = nullptr;
    void (*cleanupShaders)() = nullptr;
    void (*resetMaterialsSharedData)() = nullptr;
    void (*createRenderBufferManager)() = nullptr;
    void (*destroyRenderBufferManager)() = nullptr;
    void (*releaseSkyboxBuffers)() = nullptr;
    void (*initializeBuiltinResources)() = nullptr;
    void (*cleanupBuiltinResources)() = nullptr;
    /// Makes the back buffer the active render target (the render textures' activation).
    void (*activateBackBuffer)() = nullptr;
    void (*waitForScreenshotWriter)() = nullptr;
    void (*updateSubstances)() = nullptr;

    // ---- input ----
    void (*processInput)() = nullptr;
    void (*getMousePosition)(float& x, float& y) = nullptr;
    bool (*getResetInputRequest)() = nullptr;
    void (*resetInputFrame)() = nullptr;
    void (*resetInput)() = nullptr;
    void (*setQuitRequested)(bool requested) = nullptr;
    bool (*isQuitRequested)() = nullptr;
    void (*updateGuiEventQueue)() = nullptr;
    void (*shutdownTouchInput)() = nullptr;

    // ---- screen and displays ----
    void (*createScreenManager)() = nullptr;
    void (*releaseScreenManager)() = nullptr;
    int (*getRefreshRate)() = nullptr;
    int (*getScreenWidth)() = nullptr;
    int (*getScreenHeight)() = nullptr;
    void (*setCursorInsideWindow)(bool inside) = nullptr;
    void (*setAllowCursorLock)(bool allow) = nullptr;
    void (*setShowCursor)(bool show) = nullptr;
    void (*setLockCursor)(bool lock) = nullptr;
    /// True when a pending resolution was applied.
    bool (*applyPendingResolution)() = nullptr;
    void (*setRenderDisplay)(int display) = nullptr;
    bool (*isStereoscopic)() = nullptr;
    int (*getDisplayCount)() = nullptr;
    /// A display's rendering size from its display record; false for no such display.
    bool (*getDisplayRenderingSize)(int display, int& width, int& height) = nullptr;
    bool (*shouldRenderDisplay)(int display) = nullptr;

    // ---- settings ----
    int (*getVSyncCount)() = nullptr;
    void (*applyQualitySettings)() = nullptr;
    bool (*scriptsUseMouseEvents)() = nullptr;
    /// Version code of the content (see ParseVersionNumber).
    uint32_t (*getContentVersionCode)() = nullptr;
    /// Scene path of the first level; null or empty when the build lists none.
    const char* (*getFirstLevelName)() = nullptr;

    // ---- scripting and platform ----
    void (*sendMouseEvents)() = nullptr;
    void (*cleanupScriptingRuntime)() = nullptr;
    /// Runs the finalisers of collected managed objects. Once per frame on the main thread:
    /// what they release (coroutines, curves, gradients) is main-thread state.
    void (*runManagedFinalizers)() = nullptr;
    void (*collectGarbage)() = nullptr;
    void (*processDeferredPlatformEvents)() = nullptr;
    void (*processQueuedLogMessages)() = nullptr;
    void (*drainGameCenterCallbacks)() = nullptr;
    void (*sendHardwareStatistics)() = nullptr;
    void (*releaseHardwareStatistics)() = nullptr;
};

PlayerServices& GetPlayerServices();
/// The names of the entries that nothing filled, in record order.
std::vector<const char*> GetUnsetPlayerServices(const PlayerServices& services);

/// Calls a service or hook entry when it is set.
template <typename Function, typename... Args>
inline void CallIfSet(Function function, Args... args)
{
    if (function)
        function(args...);
}

