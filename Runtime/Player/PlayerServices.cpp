/*
 * Keeps one process-wide table of function pointers through which the player reaches its other
 * subsystems, and lists the entries that are still null. The table comes into being at the first
 * GetPlayerServices call with two scripting entries already filled; subsystems write theirs
 * through the returned reference, and callers test an entry before using it.
 * GetUnsetPlayerServices reads a record without changing it, so its answer holds only for the
 * moment of the call.
 */
#include "Runtime/Player/PlayerServices.h"

#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Startup/UnsetEntries.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// SendMouseEvents.DoSendMouseEvents(1): the managed side turns the mouse state into
// OnMouse messages. Absent until the engine assembly provides the method.
void SendMouseEventsToScripts()
{
    // Looked up on each call instead of kept, so the events begin as soon as the method is there;
    // until then a frame goes without them.
    ScriptingMethodPtr method = GetCommonScriptingClasses().doSendMouseEvents;
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddInt(1);
    invocation.InvokeIgnoringException();
}

PlayerServices MakeDefaultServices()
{
    // Entries not named here stay null, which callers treat as a step to skip. A subsystem may
    // later overwrite these two as well.
    PlayerServices services;
    services.sendMouseEvents = &SendMouseEventsToScripts;
    // Points straight at the runtime's function with no wrapper between, so the two signatures
    // have to match.
    services.collectGarbage = &quarn_gc_collect;
    return services;
}

} // namespace

PlayerServices& GetPlayerServices()
{
    // The scripting bridge is part of every player; the other subsystems install theirs (the
    // runtime's start and end belong to the process entry).
    static PlayerServices s_Services = MakeDefaultServices();
    // The defaults are in place before the first caller gets the reference, so they cannot wipe
    // out an entry that a subsystem installs, whatever the order of registration.
    return s_Services;
}

// Every entry by name, so that a start-up self-check can say which ones nothing filled.
#define ORVEX_SERVICE_ENTRY(name) {#name, services.name != nullptr}
// The parameter must keep its name, because the row macro refers to it.
std::vector<const char*> GetUnsetPlayerServices(const PlayerServices& services)
{
    // Each row pairs an entry's name with whether it is filled, in the order of the record. The
    // size check below expects one pointer per row: with 8-byte pointers, a record of three
    // entries is 24 bytes and needs three rows. For that reason the record may hold nothing but
    // plain function pointers.
    const NamedEntry entries[] = {
    ORVEX_SERVICE_ENTRY(updatePreloading),
    ORVEX_SERVICE_ENTRY(stopPreloading),
    ORVEX_SERVICE_ENTRY(releasePreloadManager),
    ORVEX_SERVICE_ENTRY(updateStreamedDownloads),
    ORVEX_SERVICE_ENTRY(notifyScenesUnloaded),
    ORVEX_SERVICE_ENTRY(garbageCollectRenderTextures),
    ORVEX_SERVICE_ENTRY(releaseTemporaryRenderTextures),
    ORVEX_SERVICE_ENTRY(updateVisibilityHistory),
    ORVEX_SERVICE_ENTRY(clearSceneIntermediateRenderers),
    ORVEX_SERVICE_ENTRY(clearRenderManagerIntermediateRenderers),
    ORVEX_SERVICE_ENTRY(renderOffscreenCameras),
    ORVEX_SERVICE_ENTRY(renderCameras),
    ORVEX_SERVICE_ENTRY(updateAllCameraAspects),
    ORVEX_SERVICE_ENTRY(flushRenderJobs),
    ORVEX_SERVICE_ENTRY(updateAllSkinnedMeshes),
    ORVEX_SERVICE_ENTRY(advanceSkinningFrame),
    ORVEX_SERVICE_ENTRY(shaderPerFrameUpdate),
    ORVEX_SERVICE_ENTRY(clearCurrentProgramCache),
    ORVEX_SERVICE_ENTRY(updateShaderTimeParams),
    ORVEX_SERVICE_ENTRY(initShaderStateOnce),
    ORVEX_SERVICE_ENTRY(loadErrorShader),
    ORVEX_SERVICE_ENTRY(warmupPreloadedShaders),
    ORVEX_SERVICE_ENTRY(cleanupShaders),
    ORVEX_SERVICE_ENTRY(resetMaterialsSharedData),
    ORVEX_SERVICE_ENTRY(createRenderBufferManager),
    ORVEX_SERVICE_ENTRY(destroyRenderBufferManager),
    ORVEX_SERVICE_ENTRY(releaseSkyboxBuffers),
    ORVEX_SERVICE_ENTRY(initializeBuiltinResources),
    ORVEX_SERVICE_ENTRY(cleanupBuiltinResources),
    ORVEX_SERVICE_ENTRY(activateBackBuffer),
    ORVEX_SERVICE_ENTRY(waitForScreenshotWriter),
    ORVEX_SERVICE_ENTRY(updateSubstances),
    ORVEX_SERVICE_ENTRY(processInput),
    ORVEX_SERVICE_ENTRY(getMousePosition),
    ORVEX_SERVICE_ENTRY(getResetInputRequest),
    ORVEX_SERVICE_ENTRY(resetInputFrame),
    ORVEX_SERVICE_ENTRY(resetInput),
    ORVEX_SERVICE_ENTRY(setQuitRequested),
    ORVEX_SERVICE_ENTRY(isQuitRequested),
    ORVEX_SERVICE_ENTRY(updateGuiEventQueue),
    ORVEX_SERVICE_ENTRY(shutdownTouchInput),
    ORVEX_SERVICE_ENTRY(createScreenManager),
    ORVEX_SERVICE_ENTRY(releaseScreenManager),
    ORVEX_SERVICE_ENTRY(getRefreshRate),
    ORVEX_SERVICE_ENTRY(getScreenWidth),
    ORVEX_SERVICE_ENTRY(getScreenHeight),
    ORVEX_SERVICE_ENTRY(setCursorInsideWindow),
    ORVEX_SERVICE_ENTRY(setAllowCursorLock),
    ORVEX_SERVICE_ENTRY(setShowCursor),
    ORVEX_SERVICE_ENTRY(setLockCursor),
    ORVEX_SERVICE_ENTRY(applyPendingResolution),
    ORVEX_SERVICE_ENTRY(setRenderDisplay),
    ORVEX_SERVICE_ENTRY(isStereoscopic),
    ORVEX_SERVICE_ENTRY(getDisplayCount),
    ORVEX_SERVICE_ENTRY(getDisplayRenderingSize),
    ORVEX_SERVICE_ENTRY(shouldRenderDisplay),
    ORVEX_SERVICE_ENTRY(getVSyncCount),
    ORVEX_SERVICE_ENTRY(applyQualitySettings),
    ORVEX_SERVICE_ENTRY(scriptsUseMouseEvents),
    ORVEX_SERVICE_ENTRY(getContentVersionCode),
    ORVEX_SERVICE_ENTRY(getFirstLevelName),
    ORVEX_SERVICE_ENTRY(sendMouseEvents),
    ORVEX_SERVICE_ENTRY(cleanupScriptingRuntime),
    ORVEX_SERVICE_ENTRY(runManagedFinalizers),
    ORVEX_SERVICE_ENTRY(collectGarbage),
    ORVEX_SERVICE_ENTRY(processDeferredPlatformEvents),
    ORVEX_SERVICE_ENTRY(processQueuedLogMessages),
    ORVEX_SERVICE_ENTRY(drainGameCenterCallbacks),
    ORVEX_SERVICE_ENTRY(sendHardwareStatistics),
    ORVEX_SERVICE_ENTRY(releaseHardwareStatistics),
    };
    // An entry added to the record and not here breaks the build, not the check.
    static_assert(sizeof(PlayerServices) == sizeof(entries) / sizeof(entries[0]) * sizeof(void (*)()),
                  "GetUnsetPlayerServices lists every entry of PlayerServices");
    // The names are string literals, so the returned pointers outlive the local table.
    return NamesOfUnsetEntries(entries);
}
#undef ORVEX_SERVICE_ENTRY

