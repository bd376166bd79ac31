#pragma once
// OrvexEngine.SceneManagement.SceneManager: the active scene and asynchronous scene loads by
// build-settings name or index; every member static.
#include <cstdint>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Managed/OrvexEngine/SceneManagement/Scene.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnTypes.h"

namespace OrvexEngine::SceneManagement
{
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};

struct SceneManager : QuarnObject
{
};

Scene SceneManager_GetActiveScene();
/// Loads the scene by name; the load completes by the next frame. Null when the scene is not in
/// the build settings (the engine logs why).
AsyncOperation* SceneManager_LoadScene(QuarnString* sceneName, LoadSceneMode mode);
/// LoadSceneMode.Single.
AsyncOperation* SceneManager_LoadScene(QuarnString* sceneName);
/// Null when the scene is not in the build settings (the engine logs why).
AsyncOperation* SceneManager_LoadSceneAsync(QuarnString* sceneName, LoadSceneMode mode);
AsyncOperation* SceneManager_LoadSceneAsync(int32_t sceneBuildIndex, LoadSceneMode mode);

void DeclareLoadSceneMode(QuarnImage* image);
void DeclareSceneManager(QuarnImage* image);
} // namespace OrvexEngine::SceneManagement
