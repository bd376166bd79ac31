// The animator: removal by swapping with the last, the colour keys, growth and the largest
// size, frozen simulation, auto-destruction, and its stored form.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Particles/Tests/ParticleTestFixture.h"

namespace particletest
{
namespace
{
// The tests reach the animator by two paths. Some build a particle array and a ParticleSharedInfo
// by hand and call Animate or AnimateParticles, which fixes every input. Others call Step on the
// emitter, which fills both and runs the animator itself.
class ParticleAnimatorTest : public ParticleTest
{
protected:
    // The braces list the particles in slot order, and tests rely on that order when they index
    // the result. The array is built with the kMemParticles label, as the animator's calls take a
    // ParticleArray and not a plain vector.
    ParticleArray Array(std::initializer_list<Particle> particles)
    {
        ParticleArray array(kMemParticles);
        for (const Particle& p : particles)
            array.push_back(p);
        return array;
    }
};

TEST_F(ParticleAnimatorTest, ADyingParticleTakesTheLastOneIntoItsSlotWhichIsAgedInTheSameStep)
{
    // Passing true as the first argument gives the effect an animator. The emitter tests that pass
    // false run without one.
    Effect effect = MakeEffect(true, false);
    ParticleSharedInfo info;
    // The arguments are position, energy and start energy. The first particle has 0.01 s left,
    // less than the 0.02 s step, so it is the one that dies: 0.01 - 0.02 is below 0.
    ParticleArray particles = Array({MakeParticle({1, 0, 0}, 0.01f, 1), MakeParticle({2, 0, 0}, 1, 1),
                                     MakeParticle({3, 0, 0}, 1, 1)});
    // Slot 0 has to be visited again after the swap. If the loop went straight on to slot 1, the
    // particle moved in from the end would miss this step and keep an energy of 1 instead of 0.98.
    effect.animator->Animate(particles, info, 0.02f);
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_EQ(particles[0].position.x, 3.0f) << "the last took the dead one's slot";
    EXPECT_FLOAT_EQ(particles[0].energy, 0.98f) << "and was aged";
    EXPECT_FLOAT_EQ(particles[1].energy, 0.98f);
    // The box runs from 2 to 3 on x, so the dead particle at x = 1 is not part of it.
    EXPECT_EQ(info.bounds.m_Min.x, 2.0f);
    EXPECT_EQ(info.bounds.m_Max.x, 3.0f);

    // Seed 2 is the animation generator's own seed. Two survivors at three draws each make the six
    // draws; the dying particle must take none, or the sequence shifts for the particles after it.
    XorShiftRandom expected(2);
    for (int i = 0; i < 6; ++i)
        expected.Next();
    EXPECT_EQ(ParticleAnimator::GetAnimationRandom().w, expected.w) << "three draws per live particle";
}

TEST_F(ParticleAnimatorTest, ColoursFollowTheKeysOverALife)
{
    Effect effect = MakeEffect(true, false);
    ParticleAnimator& animator = *effect.animator;
    ParticleSharedInfo info;
    // The default keys: white with alpha 10, 180, 255, 180, 10 from birth to death.
    struct Case
    {
        // The fraction of the life still left after the step, from 1 at birth towards 0 at death.
        float lifeLeft;
        int alpha;
    };
    // The last case uses 0.0001 and not 0, because a particle whose energy is not above 0 is
    // removed and would have no colour to check.
    const Case defaults[] = {{1.0f, 10}, {0.75f, 180}, {0.5f, 255}, {0.25f, 180}, {0.0001f, 10}};
    const float dt = 0.0001f;
    for (const Case& c : defaults)
    {
        // Ageing comes before the colour is chosen, so dt is added up front to cancel it. For 0.75
        // the energy starts at 3.0001, drops to 3 and gives 3 / 4 of the life, which is key 1 with
        // alpha 180.
        ParticleArray particles = Array({MakeParticle({0, 0, 0}, c.lifeLeft * 4 + dt, 4)});
        animator.AnimateParticles(particles, info, dt);
        ASSERT_EQ(particles.size(), 1u);
        // The blend may stop one step of 256 short of a key. At birth the alpha is 180 + (10 -
        // 180) * 255 / 256, about 10.7, hence the tolerance of 1.
        EXPECT_NEAR(particles[0].color.a, c.alpha, 1.0) << c.lifeLeft;
        EXPECT_EQ(particles[0].color.r, 255);
    }

    // Half the life exactly: t = 2, b = 0, the colour of key 2 itself.
    const ColorRGBA32 keys[5] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}, {130, 140, 150, 160},
                                 {170, 180, 190, 200}};
    // Every channel of every key now differs, so a wrong key or a swapped channel shows up in the
    // comparisons below.
    std::copy(keys, keys + 5, animator.colorAnimation);
    // 3.0 - 0.5 leaves 2.5 of 5. These values are exact in binary, so the colour can be compared
    // for equality without a tolerance.
    ParticleArray half = Array({MakeParticle({0, 0, 0}, 2.5f + 0.5f, 5.0f)});
    animator.AnimateParticles(half, info, 0.5f);
    EXPECT_EQ(half[0].color, keys[2]);
    // At or past the start energy: 255/256 of the way from key 1 to key 0.
    ParticleArray born = Array({MakeParticle({0, 0, 0}, 9, 1)});
    animator.AnimateParticles(born, info, 0.5f);
    EXPECT_EQ(born[0].color.GetUInt32(), BlendColorWords(keys[1].GetUInt32(), keys[0].GetUInt32(), 255));
    // For red the blend gives 50 + (10 - 50) * 255 / 256, about 10.2.
    EXPECT_NEAR(born[0].color.r, 10, 1);
    // No start energy: the birth colour too.
    ParticleArray unstarted = Array({MakeParticle({0, 0, 0}, 1, 0)});
    animator.AnimateParticles(unstarted, info, 0.5f);
    EXPECT_EQ(unstarted[0].color, born[0].color);
}

TEST_F(ParticleAnimatorTest, GrowthScalesSizesAndTheLargestSizeUnlessShrinking)
{
    struct Case
    {
        float sizeGrow;
        float maxParticleSize;
    };
    // The largest size is maxSize * (1 + sizeGrow) ^ maxEnergy when growing: 0.5 * 2 ^ 3 = 4. When
    // shrinking, a particle is largest at birth, so it stays at 0.5.
    for (const Case& c : {Case{-0.5f, 0.5f}, Case{1.0f, 4.0f}})
    {
        SCOPED_TRACE(c.sizeGrow);
        Effect effect = MakeEffect(true, false);
        ParticleEmitter& emitter = *effect.emitter;
        emitter.minSize = emitter.maxSize = 0.5f;
        // Three seconds of life outlast the two steps of one second. Nothing dies, no slot is
        // refilled by a swap, and slot 0 still holds a particle of the first step.
        emitter.minEnergy = emitter.maxEnergy = 3;
        emitter.minEmission = emitter.maxEmission = 10;
        effect.animator->sizeGrow = c.sizeGrow;
        emitter.Step(1.0f);
        emitter.Step(1.0f);
        EXPECT_FLOAT_EQ(emitter.GetInfo().maxParticleSize, c.maxParticleSize);
        ASSERT_FALSE(emitter.GetParticles().empty());
        // The first ten were born in the first step and have grown twice by a second each.
        const Particle& oldest = emitter.GetParticles()[0];
        // After two seconds the size is 0.5 * 0.5 ^ 2 = 0.125 when shrinking and 0.5 * 2 ^ 2 = 2
        // when growing.
        EXPECT_NEAR(oldest.size, 0.5f * std::pow(1.0f + c.sizeGrow, 2.0f), 1e-5f);
    }
}

TEST_F(ParticleAnimatorTest, ForcesDampingAndTheRotationAxisActOnVelocities)
{
    Effect effect = MakeEffect(true, false);
    ParticleAnimator& animator = *effect.animator;
    animator.force = Vector3f(0, -10, 0);
    animator.damping = 0.25f;
    animator.worldRotationAxis = Vector3f(0, 3.1415927f, 0);
    ParticleSharedInfo info;
    // In world space the force and worldRotationAxis are expected to act as given, with no turn
    // into an emitter frame.
    info.useWorldSpace = true;
    Particle p = MakeParticle({0, 0, 0}, 5, 5);
    p.velocity = Vector3f(1, 0, 0);
    p.angularVelocity = 2;
    ParticleArray particles = Array({p});
    // Damping is the share of velocity kept per second, so half a second keeps 0.25 ^ 0.5 = 0.5.
    // The force adds -10 * 0.5 = -5 after that; added before it, y would end at -2.5.
    animator.AnimateParticles(particles, info, 0.5f);
    const Particle& q = particles[0];
    // v = (0.5, -5, 0) after damping 0.25^0.5 and the force, then v += (W dt) x v.
    const Vector3f damped(0.5f, -5.0f, 0.0f);
    // The axis times dt is (0, 1.571, 0), and its cross product with (0.5, -5, 0) is (0, 0,
    // -0.785). The turn is a single step along the tangent, so the speed grows slightly.
    const Vector3f turned = damped + Cross(Vector3f(0, 3.1415927f * 0.5f, 0), damped);
    EXPECT_NEAR(q.velocity.x, turned.x, 1e-5f);
    EXPECT_NEAR(q.velocity.y, turned.y, 1e-5f);
    EXPECT_NEAR(q.velocity.z, turned.z, 1e-5f);
    // The position moves by the velocity already updated in this step: -5 * 0.5 = -2.5.
    EXPECT_NEAR(q.position.y, turned.y * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(q.rotation, 1.0f);
}

TEST_F(ParticleAnimatorTest, StopSimulationFreezesParticlesAndBoundsWhileAutoDestructArms)
{
    Effect effect = MakeEffect(true, false);
    ParticleAnimator& animator = *effect.animator;
    animator.stopSimulation = true;
    animator.autodestruct = ParticleAnimator::kAutoDestructWaiting;
    ParticleSharedInfo info;
    // The box is deliberately far from the particle at (1, 1, 1). Were the bounds recomputed, the
    // maximum would fall to 1.
    info.bounds.Encapsulate(Vector3f(7, 7, 7));
    Particle p = MakeParticle({1, 1, 1}, 0.5f, 1);
    p.velocity = Vector3f(1, 0, 0);
    ParticleArray particles = Array({p});
    animator.Animate(particles, info, 0.1f);
    EXPECT_EQ(particles[0].position, Vector3f(1, 1, 1));
    EXPECT_EQ(particles[0].energy, 0.5f);
    EXPECT_EQ(info.bounds.m_Max, Vector3f(7, 7, 7));
    // Arming must not depend on the simulation running: the live particle is enough to move the
    // state on from waiting.
    EXPECT_EQ(animator.autodestruct, ParticleAnimator::kAutoDestructArmed);
}

TEST_F(ParticleAnimatorTest, AOneShotWithAutoDestructDestroysItsGameObjectAfterTheBurstAndEmitsNoSecond)
{
    Effect effect = MakeEffect(true, false);
    ParticleEmitter& emitter = *effect.emitter;
    emitter.m_OneShot = true;
    emitter.minEmission = emitter.maxEmission = 5;
    emitter.minEnergy = emitter.maxEnergy = 0.05f;
    effect.animator->autodestruct = ParticleAnimator::kAutoDestructWaiting;
    // The id is taken up front because the pending call is looked up by it. Destruction is queued
    // and not carried out within the step, so the emitter can still be read afterwards.
    const int id = effect.gameObject->GetInstanceID();
    emitter.Step(0.02f);
    EXPECT_EQ(emitter.GetParticles().size(), 5u);
    EXPECT_EQ(effect.animator->autodestruct, ParticleAnimator::kAutoDestructArmed);
    // Six steps add 0.12 s, well past the 0.05 s of life. A one-shot emitter would normally burst
    // again once its array is empty, which is what the empty array rules out here.
    for (int i = 0; i < 6; ++i)
        emitter.Step(0.02f);
    EXPECT_TRUE(emitter.GetParticles().empty()) << "no second burst";
    EXPECT_TRUE(HasDelayedCall(id, &DestroyObjectDelayed, nullptr, nullptr)) << "the GameObject is to go";
}

TEST_F(ParticleAnimatorTest, AWaitingAutoDestructGoesOnceTheEmitterStopsEvenWithoutParticles)
{
    Effect effect = MakeEffect(true, false);
    // With no emission no particle ever exists, so the state cannot be armed by one and has to be
    // resolved from waiting directly.
    effect.emitter->minEmission = effect.emitter->maxEmission = 0;
    effect.animator->autodestruct = ParticleAnimator::kAutoDestructWaiting;
    const int id = effect.gameObject->GetInstanceID();
    // This step runs with m_Emit set, so hadEverEmitted becomes true although nothing was born.
    effect.emitter->Step(0.02f);
    EXPECT_FALSE(HasDelayedCall(id, &DestroyObjectDelayed, nullptr, nullptr)) << "still emitting";
    effect.emitter->SetEmit(false);
    effect.emitter->Step(0.02f);
    EXPECT_TRUE(HasDelayedCall(id, &DestroyObjectDelayed, nullptr, nullptr));
}

/// Stored data with the closing flags as a file may hold them.
struct StoredAnimator
{
    // Above the range of 0 to 1, so that reading has to clamp it.
    float damping = 3;
    // The stored field is a bool, while the animator keeps three states: off, waiting and armed.
    bool autodestruct = true;
    template <class T>
    void Transfer(T& transfer)
    {
        // The names have to match the stored ones exactly, since this data is matched to the
        // animator's fields by name and has only two of them.
        transfer.Transfer(damping, "damping");
        transfer.Transfer(autodestruct, "autodestruct");
    }
};

TEST_F(ParticleAnimatorTest, StoredFormWritesTheStateAsABoolAndClampsDamping)
{
    auto make = [this] {
        return &Track(*static_cast<ParticleAnimator*>(
            Object::Produce(ClassID(ParticleAnimator), 0, kMemBaseObject, kCreateObjectDefault)));
    };
    ParticleAnimator& written = *make();
    ParticleAnimator& scratch = *make();
    // Armed cannot be told from waiting once it is written as a bool, so what a read gives depends
    // on the state the target already has.
    written.autodestruct = ParticleAnimator::kAutoDestructArmed;
    written.colorAnimation[3] = ColorRGBA32(1, 2, 3, 4);
    written.force = Vector3f(0, -1, 0);
    ExpectRoundTrips(written, scratch);
    EXPECT_EQ(scratch.colorAnimation[3], ColorRGBA32(1, 2, 3, 4));
    EXPECT_EQ(scratch.autodestruct, ParticleAnimator::kAutoDestructWaiting) << "true on a fresh animator waits";
    // Reading an animator's own data back into it must not drop it from armed to waiting.
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(transfertest::Write(written), written));
    EXPECT_EQ(written.autodestruct, ParticleAnimator::kAutoDestructArmed) << "true keeps a state of 2";

    // Each entry begins with the field's name, type and size in bytes. The list pins the order
    // too, and autodestruct appears as a one-byte bool.
    const std::vector<std::string> expected = {
        "Does Animate Color? bool 1 4000", "colorAnimation[0] ColorRGBA 4 800", "colorAnimation[1] ColorRGBA 4 800",
        "colorAnimation[2] ColorRGBA 4 800", "colorAnimation[3] ColorRGBA 4 800", "colorAnimation[4] ColorRGBA 4 800",
        "worldRotationAxis Vector3f 12 0", "localRotationAxis Vector3f 12 0", "sizeGrow float 4 800",
        "rndForce Vector3f 12 800", "force Vector3f 12 800", "damping float 4 800", "stopSimulation bool 1 1",
        "autodestruct bool 1 0"};
    EXPECT_EQ(FieldsFrom(transfertest::TreeOf(written, "ParticleAnimator"), "Does Animate Color?"), expected);

    StoredAnimator stored;
    ParticleAnimator& read = *make();
    ASSERT_TRUE(transfertest::SafeReadFrom(stored, "ParticleAnimator", read));
    EXPECT_EQ(read.damping, 1.0f);
    EXPECT_EQ(read.autodestruct, ParticleAnimator::kAutoDestructWaiting);
    // The same object is read again while it waits, which shows that false switches it off
    // whatever it held. The damping of -2 now tests the lower end of the clamp.
    stored.autodestruct = false;
    stored.damping = -2;
    ASSERT_TRUE(transfertest::SafeReadFrom(stored, "ParticleAnimator", read));
    EXPECT_EQ(read.damping, 0.0f);
    EXPECT_EQ(read.autodestruct, ParticleAnimator::kAutoDestructOff);

    read.damping = 5;
    PPtrRemapper remapper(0, false);
    // The remapper goes through the same Transfer without reading stored values, so the clamp must
    // not be tied to reading: 5 still becomes 1.
    read.Transfer(remapper);
    EXPECT_EQ(read.damping, 1.0f) << "clamped after the remap too";
}
} // namespace
} // namespace particletest
