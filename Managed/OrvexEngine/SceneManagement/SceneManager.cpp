/*
 * Turns the script-facing scene loads into one internal call that takes both a name and a build
 * index. Loads by name pass index -1 and loads by index pass a null name, so one of the two is a
 * filler. LoadScene and LoadSceneAsync by name differ just in the last flag, and both return an
 * operation object.
 */
#include "Managed/OrvexEngine/SceneManagement/SceneManager.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine::SceneManagement
{
namespace
{
AsyncOperation* LoadSceneAsyncNameIndexInternal(QuarnString* sceneName, int32_t buildIndex, bool isAdditive,
                                                bool mustCompleteNextFrame)
{
    static InternalCallSlot<AsyncOperation* (*)(QuarnString*, int32_t, bool, bool)> s_Call;
    return s_Call.Get("OrvexEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal")(
        sceneName, buildIndex, isAdditive, mustCompleteNextFrame);
}

// SceneManager_LoadScene and SceneManager_LoadSceneAsync are overloaded, so their bare addresses
// would be ambiguous in the registration; these four wrappers give each overload a name of its
// own.
AsyncOperation* LoadSceneWithMode(QuarnString* sceneName, LoadSceneMode mode)
{
    return SceneManager_LoadScene(sceneName, mode);
}

AsyncOperation* LoadSceneSingle(QuarnString* sceneName)
{
    return SceneManager_LoadScene(sceneName);
}

AsyncOperation* LoadSceneAsyncByName(QuarnString* sceneName, LoadSceneMode mode)
{
    return SceneManager_LoadSceneAsync(sceneName, mode);
}

AsyncOperation* LoadSceneAsyncByIndex(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    return SceneManager_LoadSceneAsync(sceneBuildIndex, mode);
}
} // namespace

Scene SceneManager_GetActiveScene()
{
    static InternalCallSlot<void (*)(Scene*)> s_Call;
    // The native side returns the scene through the pointer; the handle starts at 0 until it is
    // written.
    Scene scene{};
    s_Call.Get("OrvexEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene")(&scene);
    return scene;
}

AsyncOperation* SceneManager_LoadScene(QuarnString* sceneName, LoadSceneMode mode)
{
    // Additive gives (name, -1, true, true) and Single gives (name, -1, false, true); a value
    // other than Additive loads as Single does.
    return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode::Additive, true);
}

AsyncOperation* SceneManager_LoadScene(QuarnString* sceneName)
{
    return SceneManager_LoadScene(sceneName, LoadSceneMode::Single);
}

AsyncOperation* SceneManager_LoadSceneAsync(QuarnString* sceneName, LoadSceneMode mode)
{
    return LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode::Additive, false);
}

AsyncOperation* SceneManager_LoadSceneAsync(int32_t sceneBuildIndex, LoadSceneMode mode)
{
    return LoadSceneAsyncNameIndexInternal(nullptr, sceneBuildIndex, mode == LoadSceneMode::Additive, false);
}

void DeclareLoadSceneMode(QuarnImage* image)
{
    QuarnDeclareEnum<LoadSceneMode>(image, "OrvexEngine.SceneManagement", "LoadSceneMode");
}

void DeclareSceneManager(QuarnImage* image)
{
    QuarnDeclareClass<SceneManager>(image, "OrvexEngine.SceneManagement", "SceneManager")
        .StaticMethod("GetActiveScene", &SceneManager_GetActiveScene)
        .StaticMethod("LoadScene", &LoadSceneWithMode)
        .StaticMethod("LoadScene", &LoadSceneSingle)
        .StaticMethod("LoadSceneAsync", &LoadSceneAsyncByName)
        .StaticMethod("LoadSceneAsync", &LoadSceneAsyncByIndex);
}
} // namespace OrvexEngine::SceneManagement
