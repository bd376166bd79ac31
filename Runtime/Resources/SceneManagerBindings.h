#pragma once
// The internal calls of the managed OrvexEngine.SceneManagement.SceneManager and Scene: the
// active scene's handle, asynchronous scene loads by name or build index handed back as a
// managed AsyncOperation, and a scene's name by handle.
#include <cstdint>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingTypes.h"

namespace OrvexEngine::SceneManagement
{
struct Scene;
}

/// Writes 0 while the scene manager knows no active scene and none is being integrated.
void SceneManager_CUSTOM_INTERNAL_CALL_GetActiveScene(OrvexEngine::SceneManagement::Scene* result);
/// Null when the scene cannot be resolved (the scene manager logs why) or nothing loads scenes.
ScriptingObjectPtr SceneManager_CUSTOM_LoadSceneAsyncNameIndexInternal(ScriptingStringArg sceneName,
                                                                       int32_t buildIndex, bool isAdditive,
                                                                       bool mustCompleteNextFrame);
/// Null when no scene has the handle.
ScriptingStringPtr Scene_CUSTOM_GetNameInternal(int32_t handle);

/// Adds the build settings' scene list to the scene manager's load hooks, keeping the
/// entries other areas installed.
void InstallBuildSettingsSceneLookups();
