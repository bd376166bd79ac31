/*
 * Connects managed scene calls to the scene manager and lends that manager the build settings'
 * scene list. An asynchronous load resolves a name or index to scene files, starts the native
 * operation and wraps it in a managed object that takes over the caller's reference. The lookups
 * at the end work only through the hooks, so they have no effect until
 * InstallBuildSettingsSceneLookups has run.
 */
#include "Runtime/Resources/SceneManagerBindings.h"

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Managed/OrvexEngine/SceneManagement/Scene.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Resources/AsyncOperation.h"
#include "Runtime/Resources/AsyncOperationBindings.h"

void SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(OrvexEngine::SceneManagement::Scene* result)
{
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    SceneRecord* active = scenes ? scenes->GetActiveScene() : nullptr;
    result->m_Handle = active ? active->handle : 0;
}

ScriptingObjectPtr SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingStringArg sceneName,
                                                                       int32_t buildIndex, bool isAdditive,
                                                                       bool mustCompleteNextFrame)
{
    const std::string name = sceneName.ToUTF8();
    SceneLoadInfo info;
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    if (!scenes || !ResolveSceneLoadInfo(name.c_str(), buildIndex, info))
        return nullptr;
    SceneRecord* record = nullptr;
    void* operation = scenes->LoadSceneAsync(
        info.scenePath.c_str(), info.sceneFile.c_str(), info.sharedAssetsFile.c_str(), info.buildIndex,
        isAdditive ? kLoadSceneAdditive : kLoadSceneSingle, mustCompleteNextFrame, record);
    // An index of -1 means the scene was asked for by name, and its record then carries that name
    // as the caller wrote it.
    if (buildIndex == -1 && record)
        record->name = name.c_str();
    if (!operation)
        return nullptr;
    ScriptingObjectPtr managed = NewScriptingObject(GetCommonScriptingClasses().asyncOperation);
    if (!managed)
    {
        // No managed object exists to take over the caller's reference, so it is given up here.
        // The load itself is not cancelled by this function.
        static_cast<AsyncOperation*>(operation)->Release();
        return nullptr;
    }
    // The load queue keeps its own reference; the caller's goes to the managed object.
    SetNativeAsyncOperation(reinterpret_cast<OrvexEngine::AsyncOperation*>(managed),
                            static_cast<AsyncOperation*>(operation));
    return managed;
}

ScriptingStringPtr Scene_CUSTOM_GetNameInternal(int32_t handle)
{
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    SceneRecord* scene = scenes ? scenes->GetSceneByHandle(handle) : nullptr;
    if (!scene)
        return nullptr;
    return NewScriptingStringFromUTF8Length(scene->name.c_str(), int32_t(scene->name.size()));
}

// ---- the build settings' scene list ----

namespace
{
// Has static storage because SetSceneLoadHooks receives its address, which must not end with the
// installing call.
SceneLoadHooks s_BuildSettingsHooks;

int BuildSceneCount()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings ? int(settings->scenes.size()) : 0;
}

const char* BuildScenePath(int index)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // The negative test has to come before the cast: -1 as a size_t would be the largest value,
    // not a small one.
    if (!settings || index < 0 || size_t(index) >= settings->scenes.size())
        return nullptr;
    return settings->scenes[size_t(index)].c_str();
}

int BuildSceneIndex(const char* name)
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    return settings && name ? settings->FindSceneIndexByName(name) : -1;
}
} // namespace

void InstallBuildSettingsSceneLookups()
{
    // Starting from the hooks now in force keeps the entries not overwritten below; starting from
    // an empty struct would drop them.
    s_BuildSettingsHooks = GetSceneLoadHooks();
    s_BuildSettingsHooks.getBuildSceneCount = &BuildSceneCount;
    s_BuildSettingsHooks.getBuildScenePath = &BuildScenePath;
    s_BuildSettingsHooks.getBuildSceneIndex = &BuildSceneIndex;
    SetSceneLoadHooks(&s_BuildSettingsHooks);
}
