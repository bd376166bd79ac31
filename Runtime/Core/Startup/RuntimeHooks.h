#pragma once
// The one record of 40 callback lists through which modules hook into engine phases they are
// not linked to. The owner of each index runs its list in registration order; registration
// happens on the main thread. Index 4 runs on the loading thread, index 37 on whatever
// thread logs.
#include <cstddef>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Startup/CallbackArray.h"

class AwakeAfterLoadQueue;
class BaseRenderer;
class Camera;
class GenericSlowGarbageCollector;
struct CullingOutput;
struct RendererCullData;
struct SceneRecord;

typedef CallbackArray<void()> PlainCallbackArray;
typedef CallbackArray<void(int sceneHandle)> SceneHandleCallbackArray;
typedef CallbackArray<void(int sceneHandle, AwakeAfterLoadQueue& loadedObjects, int loadMode)>
    SceneIntegrationCallbackArray;
typedef CallbackArray<void(GenericSlowGarbageCollector& collector)> UnusedAssetCallbackArray;
typedef CallbackArray<void(bool pausedByApplication)> PauseCallbackArray;
typedef CallbackArray<void(Camera& camera)> CameraCallbackArray;
typedef CallbackArray<void(CullingOutput* visibleLists, RendererCullData* rendererLists)> CullingCallbackArray;
typedef CallbackArray<void(BaseRenderer* const* renderers, int count, Camera& camera)>
    RendererTypeCallbackArray;
typedef CallbackArray<void(const char* message, const char* stackTrace, LogType type, bool isMainThread)>
    LogListenerCallbackArray;
typedef CallbackArray<void(SceneRecord* previous, SceneRecord* next)> ActiveSceneCallbackArray;
typedef CallbackArray<void(int eventType)> DeviceEventCallbackArray;

struct RuntimeHooks
{
    static constexpr int kRendererTypeCount = 11;

    PlainCallbackArray levelLoadedBeforeTimeReset;   ///< 0
    PlainCallbackArray assembliesReloaded;           ///< 1 (run by nothing)
    SceneHandleCallbackArray sceneUnloaded;          ///< 2
    PlainCallbackArray previousLevelUnloaded;        ///< 3
    PlainCallbackArray loadingThreadWakeUp;          ///< 4
    SceneIntegrationCallbackArray sceneBeforeAwake;  ///< 5
    SceneIntegrationCallbackArray sceneAfterAwake;   ///< 6
    UnusedAssetCallbackArray markUnusedAssets;       ///< 7
    PlainCallbackArray sceneLoadIntegrated;          ///< 8
    PlainCallbackArray unused9;                      ///< 9
    PlainCallbackArray playerInitEngineNoGraphics;   ///< 10
    PlainCallbackArray beforeGfxDeviceCreated;       ///< 11
    PlainCallbackArray initializeEngineGraphics;     ///< 12
    PlainCallbackArray cleanupAllObjects;            ///< 13
    PlainCallbackArray unused14;                     ///< 14
    PlainCallbackArray unused15;                     ///< 15
    PlainCallbackArray unused16;                     ///< 16
    PlainCallbackArray unused17;                     ///< 17
    PauseCallbackArray playerPauseChanged;           ///< 18
    PlainCallbackArray playerCleanup;                ///< 19
    PlainCallbackArray unused20;                     ///< 20
    PlainCallbackArray unused21;                     ///< 21
    PlainCallbackArray exitPlayMode;                 ///< 22 (run by nothing)
    CameraCallbackArray cameraBeforeRender;          ///< 23
    CameraCallbackArray cameraStandaloneRender;      ///< 24
    CullingCallbackArray rendererSceneCulled;        ///< 25
    RendererTypeCallbackArray rendererTypeCulled[kRendererTypeCount]; ///< 26 + renderer type
    LogListenerCallbackArray logMessage;             ///< 37
    ActiveSceneCallbackArray activeSceneChanged;     ///< 38
    DeviceEventCallbackArray gfxDeviceEvent;         ///< 39 plug-ins' graphics device events
};

// Every list has the same size, so the index of a list is its offset over that size.
static_assert(sizeof(PlainCallbackArray) == sizeof(LogListenerCallbackArray));
static_assert(offsetof(RuntimeHooks, rendererTypeCulled) == 26 * sizeof(PlainCallbackArray));
static_assert(offsetof(RuntimeHooks, logMessage) == 37 * sizeof(PlainCallbackArray));
static_assert(sizeof(RuntimeHooks) == 40 * sizeof(PlainCallbackArray));

/// The process's record; every list is empty before any static constructor runs.
RuntimeHooks& GetRuntimeHooks();
