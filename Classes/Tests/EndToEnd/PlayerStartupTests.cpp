// The real player's start-up on the sample bundle, looked at once its first frames run:
// what each start-up step left behind, and which services and module hooks nothing filled.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/OrvexAppController.h"
#include "Classes/OrvexShellFlags.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostMemoryPolicy.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Platform/iOS/AssetCatalogFileSystemHandler.h"
#include "Runtime/Platform/iOS/PlayerPrefs.h"
#include "Runtime/Player/PlayerInitEngine.h"
#include "Runtime/Player/PlayerServices.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Counts calls of the hook the test registers. It sits at namespace scope because that lambda
// captures nothing and so could not reach a local of the test.
int s_InitEngineHookRuns = 0;

// Filled by the test's observer while the engine runs and checked after the player has returned,
// when the device and other engine objects can no longer be asked. Text is copied into owned
// strings for that reason. Most defaults are values the checks reject, so a step that wrote
// nothing shows up as a failure.
struct Seen
{
    // Guards the fields whose defaults would pass: unsetHooks is expected to be empty, and an
    // empty prefsFileBeforeQuit does not contain the key either.
    bool probed = false;
    bool memoryPolicyApplied = false;
    std::vector<std::string> unsetServices, unsetHooks;
    bool playingByDefault = false;
    std::string currentDirectory, defaultResources, extraResources;
    bool errorShaderLoaded = false, clearShaderLoaded = false, extraResourcesFound = false;
    bool assetCatalogMounted = false, graphicsInitialised = false, shellToldOfGraphics = false;
    int deviceRenderer = -1;
    // insideFrameAfterLoop starts true because false is the expected answer; without a device it
    // stays true and the check fails.
    bool deviceIsReal = false, insideFrameAfterLoop = true;
    std::string activeScene, prefsFileBeforeQuit;
    int activeSceneBuildIndex = -1;
    std::string spriteMaterial;
    bool lineGeometryHooked = false;
    EngineString walkableArea;
    float jumpCost = -1;
    // With no arena found these stay at -1 and 0, so the comparison of inserted tiles with stored
    // tiles fails instead of passing as 0 == 0.
    int arenaTiles = -1, arenaTilesInserted = 0, arenaHeightMeshes = 0;
    float arenaWallClearance = -1;
    // loadedTiles stays -1 without a navigation manager and becomes 0 when the manager has no
    // mesh.
    int loadedSurfaces = -1, loadedTiles = -1;
    bool arenaIsTheSurface = false;
};

/// The chase arena's baked mesh as level0 loaded it: its tiles inserted into a fresh mesh,
/// and how far the polygon nearest a point inside the wall keeps from it.
void ProbeChaseArena(Seen& seen)
{
    dynamic_array<Object*> found;
    Object::FindObjectsOfType(ClassID(NavMeshData), found, false);
    for (Object* object : found)
    {
        NavMeshData& data = *static_cast<NavMeshData*>(object);
        if (std::string(data.GetName()) != "Chase Arena NavMesh")
            continue;
        seen.arenaTiles = int(data.GetNavMeshTiles().size());
        if (const NavMeshManager* manager = GetNavMeshManager())
        {
            seen.loadedSurfaces = manager->GetSurfaceCount();
            seen.loadedTiles = manager->GetNavMesh() ? manager->GetNavMesh()->tileCount() : 0;
            // Together with a surface count of 1, this shows that the manager's single surface is
            // this very asset, not another one with as many tiles.
            seen.arenaIsTheSurface = manager->GetSurfaceDataInstanceID(0) == data.GetInstanceID();
        }
        seen.arenaHeightMeshes = int(data.GetHeightMeshes().size());
        // A mesh of the probe's own, so that inserting the tiles and searching them leaves the
        // manager's mesh as the level loaded it.
        nav::dtNavMesh* mesh = nav::CreateNavMesh();
        std::vector<std::vector<unsigned char>> blocks;
        if (mesh->init(data.GetNavMeshParams()) == nav::kNavSuccess)
            for (const NavMeshTileData& tile : data.GetNavMeshTiles())
            {
                // Each tile gets its own writable copy. When the outer vector grows, the inner
                // vectors are moved and their heap blocks stay put, so the pointers given to
                // insertTile remain valid. The copies also outlive the mesh, which is destroyed
                // before this scope ends.
                blocks.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
                if (mesh->insertTile(blocks.back().data(), blocks.back().size(), 0, 1, nullptr) == nav::kNavSuccess)
                    seen.arenaTilesInserted++;
            }
        const float insideWall[3] = {-60, 0, 0}, extents[3] = {3, 2, 3};
        float nearest[3];
        // The distance is taken in x and z only, so a height difference does not count as
        // clearance. A nearest point at (-59.2, 0.1, 0) gives hypot(0.8, 0) = 0.8, which passes
        // the 0.7 limit. If no polygon is found the value stays -1 and fails.
        if (mesh->findNearestPoly(insideWall, extents, nearest))
            seen.arenaWallClearance = std::hypot(nearest[0] - insideWall[0], nearest[2] - insideWall[2]);
        nav::DestroyNavMesh(mesh);
    }
}

// Turns the names into std::string so that comparing two lists compares their text; vectors of
// const char* would compare addresses.
std::vector<std::string> Strings(const std::vector<const char*>& names)
{
    return std::vector<std::string>(names.begin(), names.end());
}

TEST(PlayerStartup, TheRealPlayerStartsWhatItHas)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    char real[PATH_MAX];
    // The paths the player reports are compared with the resolved bundle path, so symbolic links
    // in the configured one do not matter. The test stops on failure, since the buffer then holds
    // nothing usable.
    ASSERT_NE(realpath(ORVEX_SAMPLE_BUNDLE_DIR, real), nullptr);
    ScratchFolder folder;

    // Registered before the run, because the hook list is run during the player's start-up.
    GetRuntimeHooks().playerInitEngineNoGraphics.Register([] { ++s_InitEngineHookRuns; });
    Seen seen;
    const std::string prefsFile = folder.Path() + "/sandbox/Library/Preferences/PlatformSettings.txt";
    // The scripted memory warning serves as a way to run code inside the live player at a chosen
    // frame. The lambda holds seen and prefsFile by reference, so it must be removed before they
    // go out of scope.
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            seen.probed = true;
            seen.memoryPolicyApplied = IsHostMemoryPolicyApplied();
            seen.unsetServices = Strings(GetUnsetPlayerServices(GetPlayerServices()));
            seen.unsetHooks = Strings(GetUnsetMonoBehaviourModuleHooks());
            seen.playingByDefault = GetMonoBehaviourModuleHooks().isWorldPlaying == &IsPlaying;
            seen.currentDirectory = GetFileSystem().GetCurrentDirectory().c_str();
            seen.defaultResources = GetPersistentManager().RemapPath("library/orvex default resources");
            seen.extraResources = GetPersistentManager().RemapPath("resources/orvex_builtin_extra");
            // The remapped path is relative to the engine's current directory, so the engine makes
            // it absolute before a standard stream opens it.
            seen.extraResourcesFound =
                std::ifstream(GetFileSystem().ToAbsolute(seen.extraResources.c_str()).c_str()).good();
            seen.errorShaderLoaded = Shader::GetErrorShader() && Shader::GetDefaultParsedShader();
            seen.clearShaderLoaded = Shader::GetClearShader() != nullptr;
            // The cast gives null both when no handler is found and when another type of handler
            // answers, so one test covers both.
            seen.assetCatalogMounted =
                dynamic_cast<AssetCatalogFileSystemHandler*>(GetFileSystem().FindHandler("res:anything")) != nullptr;
            seen.graphicsInitialised = IsEngineGraphicsInitialized();
            seen.spriteMaterial = GetDefaultSpriteMaterial() ? GetDefaultSpriteMaterial()->GetName() : "";
            seen.lineGeometryHooked =
                GetRuntimeHooks().rendererTypeCulled[kRendererLine].IsRegistered(&LineRenderer::PrepareGeometry);
            seen.shellToldOfGraphics = g_OrvexShellFlags.graphicsInitialised;
            if (const NavMeshAreas* areas = GetNavMeshAreas())
            {
                seen.walkableArea = areas->GetArea(0).name;
                seen.jumpCost = areas->GetAreaCost(2);
            }
            ProbeChaseArena(seen);
            if (IsGfxDevice())
            {
                seen.deviceRenderer = GetGfxDevice().GetRenderer();
                // Comparing addresses shows that both accessors return the same object; ownership
                // is asked on the thread that delivers the notification.
                seen.deviceIsReal = &GetRealGfxDevice() == &GetGfxDevice() && IsRealGfxDeviceThreadOwner();
                seen.insideFrameAfterLoop = GetGfxDevice().IsInsideFrame();
            }
            PlayerPrefs::SetString("startup@check", "kept");
            // Read straight after the set, to show that setting a value does not write it to the
            // file.
            seen.prefsFileBeforeQuit = ReadWholeFile(prefsFile);
            if (SceneRecord* scene = GetSceneManager().GetActiveScene())
            {
                seen.activeScene = scene->name.c_str();
                seen.activeSceneBuildIndex = scene->buildIndex;
            }
        });

    OrvexAppController controller;
    // The probe runs at 5 and the quit comes at 7; 100 is only the frame cap, should the quit not
    // end the run.
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "5 memory\n7 quit\n", 100);
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(seen.probed);
    EXPECT_FALSE(IsGfxDevice()) << "the engine's clean-up destroys the device";
    EXPECT_TRUE(seen.memoryPolicyApplied) << "the process entry keeps freed heap memory";
    // OrvexInitApplicationNoGraphics and PlayerInitEngineNoGraphics.
    EXPECT_EQ(seen.currentDirectory, std::string(real) + "/Data");
    EXPECT_EQ(seen.defaultResources, std::string(real) + "/Data/orvex default resources");
    EXPECT_EQ(seen.extraResources, "Resources/orvex_builtin_extra");
    EXPECT_TRUE(seen.extraResourcesFound) << "beside the current directory";
    EXPECT_TRUE(seen.errorShaderLoaded) << "from the bundle's built-in resource file";
    EXPECT_TRUE(seen.clearShaderLoaded);
    EXPECT_TRUE(seen.assetCatalogMounted) << "the \"res:\" files";
    EXPECT_EQ(s_InitEngineHookRuns, 1) << "the start-up hook list ran once";
    EXPECT_EQ(seen.walkableArea, "Walkable") << "NavMeshAreas from the global managers";
    EXPECT_EQ(seen.jumpCost, 2.0f);
    EXPECT_GT(seen.arenaTiles, 0) << "level0 holds the chase arena's baked mesh";
    EXPECT_EQ(seen.arenaTilesInserted, seen.arenaTiles);
    EXPECT_EQ(seen.arenaHeightMeshes, 1);
    EXPECT_EQ(seen.loadedSurfaces, 1) << "level0's settings hand the arena to the navigation manager";
    EXPECT_TRUE(seen.arenaIsTheSurface);
    EXPECT_EQ(seen.loadedTiles, seen.arenaTiles);
    EXPECT_GE(seen.arenaWallClearance, 0.7f) << "the wall is kept clear by the agent radius";
    // OrvexInitApplicationGraphics.
    EXPECT_TRUE(seen.graphicsInitialised);
    EXPECT_TRUE(seen.shellToldOfGraphics);
    EXPECT_EQ(seen.spriteMaterial, "Sprites-Default") << "loaded from the built-in resources at the graphics start";
    EXPECT_TRUE(seen.lineGeometryHooked) << "lines get their strips built for each camera";
    EXPECT_EQ(seen.deviceRenderer, kGfxRendererOpenGLES3x) << "the OpenGL ES 3 device, the sample's first API";
    EXPECT_TRUE(seen.deviceIsReal) << "registered as the real device, owned by the main thread";
    EXPECT_FALSE(seen.insideFrameAfterLoop) << "frames end and present";
    // The first level.
    EXPECT_EQ(seen.activeScene, "Sample");
    EXPECT_EQ(seen.activeSceneBuildIndex, 0);

    // PlayerPrefs are kept in memory and written at quit.
    EXPECT_EQ(seen.prefsFileBeforeQuit.find("startup_check"), std::string::npos);
    // The file is read again now that the player has quit. The key set as "startup@check" appears
    // in it as "startup_check", and the newline in the search text makes sure the value is exactly
    // "kept".
    EXPECT_NE(ReadWholeFile(prefsFile).find("startup_check=kept\n"), std::string::npos);

    EXPECT_TRUE(seen.playingByDefault) << "scripts run in play mode";
    // What the player leaves unset: each entry belongs to a subsystem this tree does not
    // have yet. A subsystem that arrives fills its entries and takes them off these lists.
    const std::vector<std::string> unsetServices = {
        // skinning frames, shaders, the render-buffer manager
        "advanceSkinningFrame", "clearCurrentProgramCache",
        "createRenderBufferManager", "destroyRenderBufferManager",
        "updateSubstances", // procedural materials
        "getResetInputRequest", // the input manager keeps no reset-input request
        "processQueuedLogMessages", // the log delivers on every thread at once: no queue
    };
    // Vector equality also compares order, so the names above must stand in the order in which
    // GetUnsetPlayerServices returns them.
    EXPECT_EQ(seen.unsetServices, unsetServices);
    // Every behaviour hook is installed by its module.
    const std::vector<std::string> unsetHooks = {};
    EXPECT_EQ(seen.unsetHooks, unsetHooks);
}
} // namespace
