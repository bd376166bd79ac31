// The module's generators, its step list and StepAll, and its registration with the engine:
// the start-up entries, the player loop's hook, the scene-load step and the reseeding.
#include <gtest/gtest.h>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/RuntimeHooks.h"
#include "Runtime/Particles/ParticleModule.h"
#include "Runtime/Particles/Tests/ParticleTestFixture.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace particletest
{
namespace
{
struct SeedCase
{
    uint32_t seed;
    // The four state words straight after seeding, before any draw.
    uint32_t x, y, z, w;
};

TEST(XorShiftRandomTest, SeedsHoldTheirFourWords)
{
    // The three seeds are those of the module's own generators: 5 for emission, 3 for the spawn
    // shape and 2 for animation. The first word is the seed itself.
    const SeedCase cases[] = {{5, 5, 472231674u, 2253902499u, 2262062416u},
                              {3, 3, 1142332464u, 2077314801u, 2976521750u},
                              {2, 2, 3624866507u, 1989020952u, 1186267769u}};
    for (const SeedCase& c : cases)
    {
        XorShiftRandom random(c.seed);
        EXPECT_EQ(random.x, c.x) << c.seed;
        EXPECT_EQ(random.y, c.y) << c.seed;
        EXPECT_EQ(random.z, c.z) << c.seed;
        EXPECT_EQ(random.w, c.w) << c.seed;
    }
}

TEST(XorShiftRandomTest, GetFloatReachesBothEndsAndRangeGivesAAtOne)
{
    // Words whose low 23 bits are all set or all clear, as Next would return them.
    XorShiftRandom random;
    // Shifts and exclusive-ors of zeros give zeros again, so this state never leaves itself and
    // every draw below is 0.
    random.x = random.y = random.z = random.w = 0;
    EXPECT_EQ(random.GetFloat(), 0.0f) << "the all-zero state draws 0 for ever";
    // Range blends as u * a + (1 - u) * b, so the arguments run opposite to what one might expect:
    // 0 gives the second and 1 the first.
    EXPECT_EQ(random.Range(3.0f, 7.0f), 7.0f) << "u = 0 gives b";
    const float one = float(0x7FFFFFu) * 1.1920930e-07f;
    EXPECT_EQ(one, 1.0f) << "the largest 23-bit value scales to exactly 1";
    // A state whose next draw has all low bits set: w' = w ^ (w >> 19) ^ t ^ (t >> 8) with x = 0.
    random.w = 0x7FFFFFu ^ (0x7FFFFFu >> 19);
    random.x = 0;
    EXPECT_EQ(random.Range(3.0f, 7.0f), 3.0f) << "u = 1 gives a";
}

class ParticleModuleTest : public ParticleTest
{
};

TEST_F(ParticleModuleTest, TheSceneLoadStepDrawsFromTheOldStateAndTheReseedingThenRestartsEachGenerator)
{
    // These calls register each class's reseeding, and ParticleModule::Initialize adds the
    // scene-load step. Both hooks invoked below depend on them.
    InitializeClass_ParticleEmitter();
    InitializeClass_EllipsoidParticleEmitter();
    InitializeClass_ParticleAnimator();
    ParticleModule::Initialize();
    // The hook steps with the TimeManager's delta: 0.02 s for a fresh first frame.
    auto* time = static_cast<TimeManager*>(Object::Produce(ClassID(TimeManager), 0, kMemBaseObject, kCreateObjectDefault));
    // The manager must be in its slot before the scene-load hook is invoked, as the step takes its
    // delta from there.
    SetManagerByIndex(ManagerContext::kTimeManager, time);
    time->ResetTime(true);
    Effect effect = MakeEffect(true, false);
    // 100 a second makes 5 particles from the 0.05 s step and 2 from the load's 0.02 s.
    effect.emitter->minEmission = effect.emitter->maxEmission = 100;
    ParticleEmitter::StepAll(0.05f); // draws from all three generators
    // A copy of the state, since the generator itself moves on in the next step.
    const XorShiftRandom emissionBefore = ParticleEmitter::GetEmissionRandom();

    GetRuntimeHooks().sceneLoadIntegrated.Invoke();
    EXPECT_EQ(effect.emitter->GetParticles().size(), 7u) << "5 and then 2 more in the load's 0.02 s step";
    // A step takes a single draw from the emission generator, however many particles it emits.
    XorShiftRandom oneDrawOn = emissionBefore;
    oneDrawOn.Next();
    EXPECT_EQ(ParticleEmitter::GetEmissionRandom().w, oneDrawOn.w)
        << "the load's extra step draws from the state before the reseeding";
    GetRuntimeHooks().levelLoadedBeforeTimeReset.Invoke();
    // Fresh generators with the same seeds must give the same first draw as the reseeded ones.
    XorShiftRandom five(5), three(3), two(2);
    EXPECT_EQ(ParticleEmitter::GetEmissionRandom().Next(), five.Next());
    EXPECT_EQ(EllipsoidParticleEmitter::GetShapeRandom().Next(), three.Next());
    EXPECT_EQ(ParticleAnimator::GetAnimationRandom().Next(), two.Next());

    CleanupClass_ParticleEmitter();
    CleanupClass_EllipsoidParticleEmitter();
    CleanupClass_ParticleAnimator();
    EXPECT_FALSE(GetRuntimeHooks().levelLoadedBeforeTimeReset.IsRegistered(&ParticleEmitter::ReseedRandom));
    EXPECT_FALSE(GetRuntimeHooks().levelLoadedBeforeTimeReset.IsRegistered(&ParticleAnimator::ReseedRandom));
    // The hook lists outlive the test, so the step is taken out by hand; left in, a later test
    // that invokes the hook would step again.
    GetRuntimeHooks().sceneLoadIntegrated.Unregister(&ParticleModule::SceneLoadedStep);
    DestroyObjectImmediate(time);
    // Without this the slot would keep pointing at the destroyed manager.
    SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
}

TEST_F(ParticleModuleTest, RegisterAddsOneEntryToEachOfTheFirstThreeListsAndInitializeSetsBothHooks)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    // The lists are shared by the whole process and may already hold entries, so the test compares
    // growth and not absolute counts.
    const uint32_t before[] = {callbacks.moduleInitialize.GetCount(), callbacks.moduleInitializeGraphics.GetCount(),
                               callbacks.moduleCleanup.GetCount(), callbacks.initializeOnce.GetCount()};
    RegisterModule_Particles();
    EXPECT_EQ(callbacks.moduleInitialize.GetCount(), before[0] + 1);
    EXPECT_EQ(callbacks.moduleInitializeGraphics.GetCount(), before[1] + 1);
    EXPECT_EQ(callbacks.moduleCleanup.GetCount(), before[2] + 1);
    EXPECT_EQ(callbacks.initializeOnce.GetCount(), before[3]);
    EXPECT_TRUE(callbacks.moduleInitialize.IsRegistered(&ParticleModule::Initialize));
    // The three entries are removed again so that later tests find the lists as they were.
    callbacks.moduleInitialize.Unregister(&ParticleModule::Initialize);
    callbacks.moduleInitializeGraphics.Unregister(&ParticleModule::NoOp);
    callbacks.moduleCleanup.Unregister(&ParticleModule::NoOp);

    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Cleared first, so that the check below proves Initialize has set it.
    hooks.particlesUpdate = nullptr;
    ParticleModule::Initialize();
    // A second call must not add another entry, or each scene load would step the particles twice.
    ParticleModule::Initialize();
    EXPECT_EQ(hooks.particlesUpdate, &ParticleModule::StepHook);
    EXPECT_TRUE(GetRuntimeHooks().sceneLoadIntegrated.IsRegistered(&ParticleModule::SceneLoadedStep));
    const uint32_t count = GetRuntimeHooks().sceneLoadIntegrated.GetCount();
    GetRuntimeHooks().sceneLoadIntegrated.Unregister(&ParticleModule::SceneLoadedStep);
    EXPECT_EQ(GetRuntimeHooks().sceneLoadIntegrated.GetCount(), count - 1) << "registered once";
}

TEST_F(ParticleModuleTest, ATinyDeltaStepsNothingAndEmittersStepInTheOrderTheyLastJoined)
{
    Effect a = MakeEffect(true, false);
    Effect b = MakeEffect(true, false);
    for (ParticleEmitter* emitter : {static_cast<ParticleEmitter*>(a.emitter), static_cast<ParticleEmitter*>(b.emitter)})
    {
        emitter->minEmission = emitter->maxEmission = 1000;
        // Lives between 1 and 2 make the start energy depend on the draw, which is how the test
        // can tell who drew first.
        emitter->minEnergy = 1;
        emitter->maxEnergy = 2;
    }
    ParticleEmitter::StepAll(0.00005f);
    EXPECT_TRUE(a.emitter->GetParticles().empty()) << "a frozen frame emits nothing";

    // a leaves and joins again, so b steps first and its first particle takes the first draw
    // of the shape generator: its start energy.
    a.gameObject->Deactivate(kNormalDeactivate);
    a.gameObject->Activate();
    // The copy is taken just before the step, so its first draw is the one the first emitter to
    // step will get.
    XorShiftRandom shape = EllipsoidParticleEmitter::GetShapeRandom();
    // 1000 a second for 0.01 s gives ten particles to each emitter.
    ParticleEmitter::StepAll(0.01f);
    ASSERT_EQ(a.emitter->GetParticles().size(), 10u);
    ASSERT_EQ(b.emitter->GetParticles().size(), 10u);
    EXPECT_EQ(b.emitter->GetParticles()[0].startEnergy, shape.Range(1, 2));
    EXPECT_NE(a.emitter->GetParticles()[0].startEnergy, b.emitter->GetParticles()[0].startEnergy);

    const float frozen = a.emitter->GetParticles()[0].energy;
    ParticleEmitter::StepAll(0.00005f);
    // Exact equality is right here: the step is skipped altogether, so not even a tiny amount is
    // taken off.
    EXPECT_EQ(a.emitter->GetParticles()[0].energy, frozen) << "particles keep their energy";
}
} // namespace
} // namespace particletest
