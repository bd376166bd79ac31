/*
 * Brings the engine up in stages and loads the first level. The stages build on each other:
 * registration lists, PlayerInitRuntime, PlayerInitEngineNoGraphics for files, classes and the
 * preloaded managers, PlayerInitEngineGraphics for jobs, shaders and the manager assets, then
 * PlayerLoadFirstLevel. The two engine stages print a reason and return false when a step fails.
 * Two flags record whether runtime and graphics are up; the clean-up code reads them to decide
 * what it has to undo.
 */
#include "Runtime/Player/PlayerInitEngine.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManagerLoading.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"

const char kPlayerEngineVersion[] = "5.3.2f1 (e87ab445ead0)";

namespace
{
// Filled by SetPlayerRegistrationLists, which has to run before InitializeEngineNoGraphics; a null
// classes entry skips that step there.
PlayerRegistrationLists g_Lists;
bool g_RuntimeInitialized = false;
bool g_GraphicsInitialized = false;

// Looks the service up when the hook fires, so it uses whichever one is set then.
void ClearIntermediateRenderersOnExit()
{
    if (GetPlayerServices().clearSceneIntermediateRenderers)
        GetPlayerServices().clearSceneIntermediateRenderers();
}

// Without a loading subsystem the scene manager queues nothing: the level's files are then
// read here at once, its roots joining the scene record as they awake.
void LoadLevelFilesNow(SceneRecord& scene, const char* levelFile, const char* sharedAssetsFile)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (!manager)
        return;
    RuntimeSceneManager& scenes = GetSceneManager();
    scenes.PushSceneBeingIntegrated(scene);
    // Shared assets are loaded ahead of the level that uses them. Their file may be absent, which
    // is not an error.
    if (IsFileCreated(sharedAssetsFile))
        manager->LoadFileCompletelyAndAwake(sharedAssetsFile);
    // A non-zero result means failure.
    if (manager->LoadFileCompletelyAndAwake(levelFile))
        ErrorString(FormatString("Could not load the level file '%s'", levelFile).c_str());
    scenes.PopSceneBeingIntegrated();
    // The level's managers are loaded after its objects, and the scene is marked loaded before it
    // becomes the active one.
    scene.LoadLevelManagers(nullptr);
    scene.loadState = kSceneLoaded;
    scenes.SetActiveScene(scene);
}
} // namespace

void SetPlayerRegistrationLists(const PlayerRegistrationLists& lists)
{
    g_Lists = lists;
    SetModuleRegistrationFunction(lists.modules);
}

bool IsEngineGraphicsInitialized()
{
    return g_GraphicsInitialized;
}

void MarkEngineGraphicsCleanedUp()
{
    g_GraphicsInitialized = false;
}

bool IsPlayerRuntimeInitialized()
{
    return g_RuntimeInitialized;
}

void PlayerInitRuntime()
{
    // The flag is set before the work, so a repeated call returns at once, even one made from an
    // init callback.
    if (g_RuntimeInitialized)
        return;
    g_RuntimeInitialized = true;
    // Whichever thread calls this becomes the main thread. The init callbacks run last, so they
    // find the memory manager attached and the file system created.
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread();
    if (!FileSystemExists())
        CreateFileSystem();
    ExecuteInitCallbacks();
}

void RegisterBuiltinResourceFiles(const std::string& applicationFolder)
{
    PersistentManager& manager = GetPersistentManager();
    manager.SetPathRemap("library/orvex default resources",
                         JoinPath(applicationFolder, "Data/orvex default resources").c_str());
    // Relative: it resolves against the Data folder, the current directory by then.
    std::string extra = "Resources/orvex_builtin_extra";
    std::string lowered = extra;
    // Changes just the ASCII letters A to Z, independent of the locale:
    // "Resources/orvex_builtin_extra" is registered under "resources/orvex_builtin_extra" and maps
    // back to the original spelling.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    manager.SetPathRemap(lowered, extra);
}

bool InitializeEngineNoGraphics()
{
    SetCurrentThreadAsMainThread();
    StartBatchDeleteThread();
    // The player's own class list is called before RegisterAllClasses, so its classes are part of
    // that step.
    if (g_Lists.classes)
        g_Lists.classes();
    RegisterAllClasses();
    CreateAsyncReadManager();
    MessageHandler::Initialize();
    // Comes after RegisterAllClasses, since the manager slots' class IDs refer to registered
    // classes.
    GetManagerContext().InitializeClassIDs();
    PlayerServices& services = GetPlayerServices();
    if (services.createRenderBufferManager)
        services.createRenderBufferManager();
    GetGlobalCallbacks().EnsureInitialized();
    // Modules initialise between the registration of the classes and InitializeAllClasses.
    GetGlobalCallbacks().moduleInitialize.Invoke();
    if (services.createScreenManager)
        services.createScreenManager();
    InitializeAllClasses();
    return true;
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& applicationFolder)
{
    // Comes first because relative names used later, such as "globalgamemanagers", resolve against
    // this folder.
    GetFileSystem().SetCurrentDirectory(dataFolder.c_str());
    // RegisterBuiltinResourceFiles adds its remaps to this manager, so it has to exist before that
    // call.
    CreatePathNamePersistentManager(0, 2);
    RegisterBuiltinResourceFiles(applicationFolder);
    if (!InitializeEngineNoGraphics())
    {
        PrintConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // Mounted before the test below, so that files supplied by the archive count as present.
    MountPlayerDataArchive(dataFolder.c_str(), JoinPath(dataFolder, "data.orvex3d").c_str());
    if (!IsFileCreated(JoinPath(dataFolder, "globalgamemanagers").c_str()))
    {
        PrintConsole("No GlobalGameManagers file was found, quitting player!\n");
        return false;
    }
    // An empty string means success, and any other text is the reason for the failure;
    // LoadGameManagerAssets follows the same convention.
    const std::string error = PreloadGlobalGameManagers("globalgamemanagers");
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetRuntimeHooks().playerInitEngineNoGraphics.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    if (g_GraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", kPlayerEngineVersion);
    // CleanupEngine destroys the job system again, so a queue that already exists is kept and not
    // created twice.
    if (!GetJobQueue())
        CreateJobSystem();
    PlayerServices& services = GetPlayerServices();
    if (services.initShaderStateOnce)
        services.initShaderStateOnce();
    PostInitializeAllClasses();
    GetMessageHandler().ResolveCallbacks();
    if (services.initializeBuiltinResources)
        services.initializeBuiltinResources();
    if (services.loadErrorShader)
        services.loadErrorShader();
    // Needs the GraphicsSettings manager as well as the service, and is skipped without either.
    if (services.warmupPreloadedShaders && IsManagerLoaded(ManagerContext::kGraphicsSettings))
        services.warmupPreloadedShaders();
    // MarkEngineGraphicsCleanedUp lets this function run in full again while the hook may still
    // hold the callback; the test prevents a second registration.
    if (!GetRuntimeHooks().exitPlayMode.IsRegistered(&ClearIntermediateRenderersOnExit))
        GetRuntimeHooks().exitPlayMode.Register(&ClearIntermediateRenderersOnExit);
    // Set before the hook is invoked, so listeners that call IsEngineGraphicsInitialized get true.
    g_GraphicsInitialized = true;
    GetRuntimeHooks().initializeEngineGraphics.Invoke();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    PlayerServices& services = GetPlayerServices();
    // An empty message means the GPU is good enough. The check comes before the manager assets are
    // loaded, so an unsupported device stops early.
    const EngineString problem = GetGpuRequirementsMessage();
    if (!problem.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", problem.c_str());
        return false;
    }
    if (services.sendHardwareStatistics)
        services.sendHardwareStatistics();
    const std::string error = LoadGameManagerAssets("globalgamemanagers", "globalgamemanagers.assets", ~0u);
    if (!error.empty())
    {
        PrintConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    if (services.updateShaderTimeParams)
        services.updateShaderTimeParams();
    return true;
}

void* LoadFirstLevel(bool async)
{
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    if (scenes)
        scenes->GetDontDestroyOnLoadObjects().clear();
    // Done before the scene manager test further down, so time is reset even when there is no
    // level to load.
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime(true);
    PlayerServices& services = GetPlayerServices();
    const char* name = services.getFirstLevelName ? services.getFirstLevelName() : nullptr;
    const char* scenePath = name ? name : "";
    if (!scenes)
        return nullptr;
    // The first-level mode: integrated as a single load, with no unused-asset clean-up
    // queued behind it, since nothing is loaded yet that it could free.
    void* operation = nullptr;
    SceneRecord* scene = nullptr;
    if (async)
        operation = scenes->LoadSceneAsync(scenePath, "level0", "sharedassets0.assets", 0, kLoadSceneFirstLevel,
                                           false, scene);
    else
        scene = scenes->LoadScene(scenePath, "level0", "sharedassets0.assets", 0, kLoadSceneFirstLevel);
    // Loads in place when no operation was queued and the scene is still unloaded; any other load
    // state means the scene manager has already dealt with it.
    if (!operation && scene && scene->loadState == kSceneNotLoaded)
        LoadLevelFilesNow(*scene, "level0", "sharedassets0.assets");
    return operation;
}

// With async false LoadFirstLevel returns null in every case, so dropping its result loses
// nothing.
void PlayerLoadFirstLevel()
{
    LoadFirstLevel(false);
}
