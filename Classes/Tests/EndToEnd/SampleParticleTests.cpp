// The real player on the sample bundle: the particle module wired in at start-up (the loop's
// particle hook, the scene-load step, the reseeding) and level0's fountain emitting, ageing
// and queuing its renderer while the level is up.
#include <gtest/gtest.h>

#include <string>

#include "Classes/OrvexAppController.h"
#include "Classes/Tests/EndToEnd/SamplePlayerRun.h"
#include "Platform/Host/HostNotificationCenter.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Player/PlayerLoop.h"

namespace
{
// Checks from inside a running player that the particle code is hooked up and that level0's
// emitter is at work. The script's memory entry triggers an observer, which calls Look once the
// level has had some frames to emit. Look reads the hook registrations first, then the first
// emitter found and the renderer on the same game object. The results are kept as plain values,
// because the expectations run after the player has returned.
struct Seen
{
    bool looked = false;
    bool loopHook = false, sceneLoadStep = false, reseeding = false;
    std::string name;
    size_t emitters = 0, particles = 0;
    bool inStepList = false, hadEmitted = false, aged = false, rendererQueuedOrShown = false;
    int frames = 0;
};

// Sets looked before anything else, so a notification that never came can be told apart from a
// level without emitters. In the second case the hook results are still filled in and emitters
// stays 0.
void Look(Seen& seen)
{
    seen.looked = true;
    seen.loopHook = GetPlayerLoopHooks().particlesUpdate == &ParticleModule::StepHook;
    seen.sceneLoadStep = GetRuntimeHooks().sceneLoadIntegrated.IsRegistered(&ParticleModule::SceneLoadedStep);
    const PlainCallbackArray& reseed = GetRuntimeHooks().levelLoadedBeforeTimeReset;
    // True only when all three callbacks are registered; one missing is enough to fail the check.
    seen.reseeding = reseed.IsRegistered(&ParticleEmitter::ReseedRandom) &&
                     reseed.IsRegistered(&EllipsoidParticleEmitter::ReseedRandom) &&
                     reseed.IsRegistered(&ParticleAnimator::ReseedRandom);
    dynamic_array<Object*> emitters;
    Object::FindObjectsOfType(ClassID(EllipsoidParticleEmitter), emitters, true);
    seen.emitters = emitters.size();
    if (emitters.empty())
        return;
    auto& emitter = *static_cast<EllipsoidParticleEmitter*>(emitters[0]);
    seen.name = emitter.GetGameObject().GetName();
    seen.inStepList = emitter.IsInStepList();
    seen.hadEmitted = emitter.GetInfo().hadEverEmitted;
    seen.particles = emitter.GetParticles().size();
    // One particle below its starting energy is enough, as one emitted just before the look may
    // still have all of it.
    for (const Particle& p : emitter.GetParticles())
        seen.aged = seen.aged || p.energy < p.startEnergy;
    auto* renderer = static_cast<ParticleRenderer*>(emitter.GetGameObject().FindComponentDerivedFrom(ClassID(ParticleRenderer)));
    // Either state counts, since the look may fall before or after a queued renderer joins the
    // scene. Without a renderer the result is false.
    seen.rendererQueuedOrShown = renderer && (renderer->IsPendingUpdate() || renderer->IsInScene());
}

TEST(SampleParticles, TheModuleIsWiredInAndLevelZerosFountainEmitsAndAges)
{
    if (const std::string why = SampleBundleIncomplete(); !why.empty())
        GTEST_SKIP() << why;
    ScratchFolder folder;
    Seen seen;
    const HostObserverID probe = GetHostNotificationCenter().AddObserver(
        kHostApplicationDidReceiveMemoryWarningNotification, nullptr, [&](const HostNotification&) { Look(seen); });
    OrvexAppController controller;
    const int exitCode = RunSamplePlayer(controller, folder.Path(), "5 memory\n7 quit\n", 100);
    GetHostNotificationCenter().RemoveObserver(probe);

    EXPECT_EQ(exitCode, 0);
    ASSERT_TRUE(seen.looked);
    EXPECT_TRUE(seen.loopHook) << "the module's start-up set the player loop's particle hook";
    EXPECT_TRUE(seen.sceneLoadStep);
    EXPECT_TRUE(seen.reseeding) << "the class start-up callbacks registered the three reseeds";
    // With exactly one emitter, the first one found is the fountain whatever order the search
    // returns.
    ASSERT_EQ(seen.emitters, 1u);
    EXPECT_EQ(seen.name, "Fountain");
    EXPECT_TRUE(seen.inStepList);
    EXPECT_TRUE(seen.hadEmitted);
    EXPECT_GT(seen.particles, 0u);
    // 20 a second over a life of one second makes 20 alive at once, and the bound leaves room for
    // one more.
    EXPECT_LE(seen.particles, 21u) << "20 a second for a second at most";
    EXPECT_TRUE(seen.aged) << "the animator ran in the loop's particle step";
    EXPECT_TRUE(seen.rendererQueuedOrShown);
}
} // namespace
