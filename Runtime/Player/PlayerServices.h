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
    /// Empty text when the device meets the requirements, else why not.
    const char* (*checkGpuRequirements)() = nullptr;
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

/// The graphics device as the player drives it. Until a real device registers, a null
/// device answers: always valid, presenting at the end of each frame, drawing nothing.
class PlayerGraphicsDevice
{
public:
    virtual ~PlayerGraphicsDevice() = default;
    virtual bool IsValidState() { return true; }
    /// Tries to leave an invalid state; true when the device is usable again.
    virtual bool HandleInvalidState() { return true; }
    virtual bool PresentsAtEndOfFrame() { return true; }
    virtual void ProcessAsyncResourceUploads() {}
    virtual bool IsInsideFrame() { return m_InsideFrame; }
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    virtual void SetInvertProjectionMatrix(bool invert) {}
    virtual void PresentFrame() { ++m_PresentCount; }
    virtual void SetActiveBackBuffer() {}
    virtual void SetActiveDisplay(int display) {}
    virtual void SetDrawBuffer(int buffer) {}
    virtual bool GetSRGBWrite() { return m_SRGBWrite; }
    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; }
    virtual void CompleteGeometryJobs() {}
    virtual void FinishRendering() {}
    virtual void InvalidateState() {}
    virtual void ResetDynamicVertexBuffers(int skinningFrame) {}
    virtual void BeginFrameStats() {}
    /// Around calls into native plug-in code.
    virtual void BeforeExternalCallback() {}
    virtual void AfterExternalCallback() {}
    virtual int GetNativeDeviceType() { return 4; } ///< the null device

    int GetPresentCount() const { return m_PresentCount; }

private:
    bool m_InsideFrame = false;
    bool m_SRGBWrite = false;
    int m_PresentCount = 0;
};

/// The device in use: the registered one, else the null device.
PlayerGraphicsDevice& GetPlayerGraphicsDevice();
/// Null returns to the null device. The caller keeps ownership.
void SetPlayerGraphicsDevice(PlayerGraphicsDevice* device);
/// Whether a real device was registered.
bool HasRealGraphicsDevice();
