// The real player with its physics modules on the sample bundle: the PhysicsManager of
// "globalgamemanagers" in its slot with the fixed-step hook run once per fixed step, the 2D
// module's settings, world and hooks beside it, and a kit that fails to load, which the player
// reports and runs on without.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <box2d/b2_world.h>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct SeenPhysics
{
    int probes = 0;
    bool managerLoaded = false, sceneExists = false, hooksSet = false;
    double simulatedTime[2] = {-1, -1}, fixedTime[2] = {-2, -2};
    float sceneGravityY = 0;
    // The 2D module: its settings (object 17), its world of one ground body and its hooks.
    bool settings2DLoaded = false, world2DEmpty = false, hooks2DSet = false, mouseRay2DFound = true;
    float world2DGravityY = 0;
};

/// Runs the sample bundle and looks at physics when the scripted memory warning arrives.
int RunAndLook(SeenPhysics& seen)
{
    ScratchFolder folder;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) {
            const int at = std::min(seen.probes++, 1);
            const PhysicsManager* manager = GetPhysicsManagerPtr();
            seen.managerLoaded = manager != nullptr;
            if (manager)
                seen.simulatedTime[at] = manager->GetSimulatedTime();
            seen.fixedTime[at] = GetTimeManager().GetFixedTime();
            if (pkit::Scene* scene = GetDynamicsScene())
            {
                seen.sceneExists = true;
                seen.sceneGravityY = scene->getGravity().y;
            }
            const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
            seen.hooksSet = hooks.physicsSyncTransforms && hooks.physicsSimulate && hooks.physicsInterpolate;
            seen.settings2DLoaded = GetPhysics2DSettingsPtr() != nullptr;
            if (const b2World* world = GetPhysics2DWorld())
                seen.world2DEmpty = GetPhysics2DManager() == GetIPhysics2D() && GetIPhysics2D() &&
                                    GetPhysics2DGroundBody() && world->GetBodyCount() == 1;
            seen.world2DGravityY = GetPhysics2DSettingsPtr() ? GetPhysics2DSettingsPtr()->GetGravity().y : 0;
            seen.hooks2DSet = hooks.physics2DSimulate && hooks.physics2DInterpolate;
            if (IPhysics2D* physics2D = GetIPhysics2D())
                seen.mouseRay2DFound =
                    physics2D->RaycastFirstGameObject(Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), 100, -1) != nullptr;
        });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "8 memory\n11 memory\n12 quit\n", 100);
    GetHostNotificationCenter().RemoveObserver(probe);
    return exitCode;
}

TEST(PlayerPhysics, TheSampleBundleStepsItsPhysicsOncePerFixedStep)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    LogCapture log;
    SeenPhysics seen;
    EXPECT_EQ(RunAndLook(seen), 0);
    ASSERT_EQ(seen.probes, 2);
    EXPECT_TRUE(seen.managerLoaded) << "object 10 of globalgamemanagers";
    EXPECT_TRUE(seen.sceneExists);
    EXPECT_FLOAT_EQ(seen.sceneGravityY, -9.81f);
    EXPECT_TRUE(seen.hooksSet);
    // Between the two looks: as much simulated as the fixed clock advanced, and some.
    const double fixedSpan = seen.fixedTime[1] - seen.fixedTime[0];
    EXPECT_GT(fixedSpan, 0.0);
    EXPECT_NEAR(seen.simulatedTime[1] - seen.simulatedTime[0], fixedSpan, 1e-6) << "one kit step per fixed step";
    EXPECT_FALSE(log.Contains("Couldn't load physics"));
    EXPECT_EQ(GetIPhysics(), nullptr) << "the module object goes at the engine's clean-up";
    EXPECT_EQ(GetIRaycast(), nullptr);
    EXPECT_TRUE(seen.settings2DLoaded) << "object 17 of globalgamemanagers";
    EXPECT_TRUE(seen.world2DEmpty) << "the world holds its ground body only";
    EXPECT_FLOAT_EQ(seen.world2DGravityY, -9.81f);
    EXPECT_TRUE(seen.hooks2DSet);
    EXPECT_FALSE(seen.mouseRay2DFound) << "the 2D mouse ray finds nothing";
    EXPECT_EQ(GetIPhysics2D(), nullptr);
    EXPECT_EQ(GetPhysics2DWorld(), nullptr);
}

TEST(PlayerPhysicsFault, APlayerWhoseKitFailsReportsItAndRunsOn)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    LogCapture log;
    SeenPhysics seen;
    pkit::SetKitFaultForTests(pkit::KitFault::Physics);
    const int exitCode = RunAndLook(seen);
    pkit::SetKitFaultForTests(pkit::KitFault::None);
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(seen.probes, 2);
    EXPECT_TRUE(log.Contains("Couldn't load physics"));
    EXPECT_TRUE(seen.managerLoaded) << "settings load without the kit";
    EXPECT_FALSE(seen.sceneExists);
    EXPECT_TRUE(seen.hooksSet);
    EXPECT_EQ(seen.simulatedTime[1], 0.0) << "no step without the kit";
}
} // namespace
