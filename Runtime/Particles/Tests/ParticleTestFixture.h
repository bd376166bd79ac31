#pragma once
// Particle effects on real GameObjects: the renderer fixture's registry, scene and recording
// device, plus the particle classes, a delayed-call manager for auto-destruction, and the
// three generators seeded afresh for every test.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticleRenderer.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Renderers/Tests/RendererTestFixture.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/TransferTestSupport.h"

namespace particletest
{
struct Effect
{
    GameObject* gameObject = nullptr;
    EllipsoidParticleEmitter* emitter = nullptr;
    ParticleAnimator* animator = nullptr;
    ParticleRenderer* renderer = nullptr;
};

class ParticleTest : public renderertest::RendererTest
{
protected:
    static void SetUpTestSuite()
    {
        RendererTest::SetUpTestSuite();
        if (Object::GetClassRTTI(ClassID(ParticleRenderer)))
            return;
        RegisterClass_EllipsoidParticleEmitter();
        RegisterClass_ParticleAnimator();
        RegisterClass_ParticleRenderer();
        RegisterClass_DelayedCallManager();
        RegisterClass_TimeManager();
        Object::BuildDerivationTable();
    }
    void SetUp() override
    {
        RendererTest::SetUp();
        ParticleEmitter::ReseedRandom();
        EllipsoidParticleEmitter::ReseedRandom();
        ParticleAnimator::ReseedRandom();
        m_Calls = static_cast<DelayedCallManager*>(
            Object::Produce(ClassID(DelayedCallManager), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kDelayedCallManager, m_Calls);
    }
    void TearDown() override
    {
        RendererTest::TearDown();
        DestroyObjectImmediate(m_Calls);
        EXPECT_EQ(GetParticleStepListSize(), 0u) << "every emitter left the step list";
    }

    /// An emitter (with an animator and a renderer when asked) on a new active GameObject at
    /// the position; emission as given, everything else at its defaults.
    Effect MakeEffect(bool animator, bool renderer, const Vector3f& position = Vector3f(0, 0, 0))
    {
        Effect effect;
        effect.gameObject = &MakeGameObject("Effect");
        effect.gameObject->GetTransform().SetPosition(position);
        effect.emitter = &Add<EllipsoidParticleEmitter>(*effect.gameObject);
        if (animator)
            effect.animator = &Add<ParticleAnimator>(*effect.gameObject);
        if (renderer)
        {
            effect.renderer = &Add<ParticleRenderer>(*effect.gameObject);
            effect.renderer->Reset();
        }
        return effect;
    }

    DelayedCallManager* m_Calls = nullptr;
};

/// A particle at the position with the energy left of its start energy.
inline Particle MakeParticle(const Vector3f& position, float energy, float startEnergy, float size = 1)
{
    Particle p{};
    p.position = position;
    p.size = size;
    p.energy = energy;
    p.startEnergy = startEnergy;
    p.color = ColorRGBA32(255, 255, 255, 255);
    return p;
}

/// The streamed form read back, through the object's own tree and after the remapper gives
/// the same bytes again.
template <class T>
void ExpectRoundTrips(T& written, T& scratch)
{
    const transfertest::Bytes bytes = transfertest::Write(written);
    ASSERT_TRUE(transfertest::Read<StreamedBinaryReader>(bytes, scratch));
    EXPECT_EQ(transfertest::Write(scratch), bytes) << "streamed";
    ASSERT_TRUE(transfertest::SafeRead(transfertest::TreeOf(written, written.GetClassName()), bytes, scratch));
    EXPECT_EQ(transfertest::Write(scratch), bytes) << "tree-driven";
    PPtrRemapper remapper(0, false);
    scratch.Transfer(remapper);
    EXPECT_EQ(transfertest::Write(scratch), bytes) << "remapper";
}

/// The root's fields from the given one on, each as "name type bytes flags" (flags in hex,
/// the align bit 0x4000 included).
inline std::vector<std::string> FieldsFrom(const TypeTree& tree, const char* first)
{
    std::vector<std::string> fields;
    bool started = false;
    for (TypeTreeIterator it = tree.Root().FirstChild(); it; it = it.NextSibling())
    {
        started = started || std::string(it.Name()) == first;
        if (!started)
            continue;
        char line[160];
        std::snprintf(line, sizeof(line), "%s %s %d %x", it.Name(), it.TypeName(), int(it.GetNode().m_ByteSize),
                      unsigned(it.GetNode().m_MetaFlag));
        fields.push_back(line);
    }
    return fields;
}
} // namespace particletest
