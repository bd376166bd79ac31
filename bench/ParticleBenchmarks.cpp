// One frame of 10,000 live legacy particles. BM_ParticleStep runs the module's StepAll over
// one ellipsoid emitter (its step refreshes the shared info and hands the particles to its
// animator, which ages, colours, forces, moves, grows and spins them and refreshes the
// bounds). The reference is a plain loop doing the same ageing, colour blend, damping, random
// and constant forces, rotation about an axis, motion, growth, spin and bounds over an array
// of the same records. Both report microseconds per frame and the position hash after one
// frame from the same start, which the two must agree on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleAnimator.h"
#include "Runtime/Particles/ParticleEmitter.h"

namespace
{
constexpr size_t kParticles = 10000;
constexpr float kDeltaTime = 1.0f / 60.0f;

struct Settings
{
    Vector3f force{0, -1, 0}, rndForce{0.5f, 0.5f, 0.5f}, axis{0, 0.5f, 0};
    float damping = 0.9f, sizeGrow = 0.1f;
};

/// Living for good, spread over a cube, so that the count stays at 10,000.
void FillParticles(Particle* particles, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        Particle& p = particles[i];
        p = Particle{};
        p.position = Vector3f(float(i % 100), float(i / 100 % 100), float(i % 7));
        p.velocity = Vector3f(0.1f, 0.2f, 0.3f);
        p.size = 0.1f;
        p.startEnergy = 1e9f;
        p.energy = 1e9f;
        p.angularVelocity = 1;
        p.color = ColorRGBA32(255, 255, 255, 255);
    }
}

double PositionHash(const Particle* particles, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += particles[i].position.x + particles[i].position.y + particles[i].position.z;
    return sum;
}

struct Scene
{
    EllipsoidParticleEmitter* emitter = nullptr;

    Scene()
    {
        InitializeObjectStatics();
        RegisterClass_GameObject();
        RegisterClass_Transform();
        RegisterClass_EllipsoidParticleEmitter();
        RegisterClass_ParticleAnimator();
        Object::BuildDerivationTable();
        MessageHandler::Initialize();
        GetMessageHandler().ResolveCallbacks();
        InitializeClass_GameObject();

        auto* gameObject =
            static_cast<GameObject*>(Object::Produce(ClassID(GameObject), 0, kMemBaseObject, kCreateObjectDefault));
        auto* transform = static_cast<Transform*>(Object::Produce(ClassID(Transform), 0, kMemBaseObject, kCreateObjectDefault));
        emitter = static_cast<EllipsoidParticleEmitter*>(
            Object::Produce(ClassID(EllipsoidParticleEmitter), 0, kMemBaseObject, kCreateObjectDefault));
        auto* animator =
            static_cast<ParticleAnimator*>(Object::Produce(ClassID(ParticleAnimator), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->AddComponentInternal(transform);
        gameObject->AddComponentInternal(emitter);
        gameObject->AddComponentInternal(animator);
        gameObject->AwakeAfterLoad(kInstantiateOrCreate);
        gameObject->Activate();
        const Settings s;
        animator->force = s.force;
        animator->rndForce = s.rndForce;
        animator->worldRotationAxis = s.axis;
        animator->damping = s.damping;
        animator->sizeGrow = s.sizeGrow;
        // The particles are there already: the step emits nothing and the count holds.
        emitter->m_Emit = false;
        emitter->GetParticles().resize_uninitialized(kParticles);
        FillParticles(emitter->GetParticles().data(), kParticles);
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void BM_ParticleStep(benchmark::State& state)
{
    Scene& scene = GetScene();
    ParticleArray& particles = scene.emitter->GetParticles();
    FillParticles(particles.data(), kParticles);
    ParticleAnimator::ReseedRandom();
    ParticleEmitter::StepAll(kDeltaTime);
    state.counters["hash"] = PositionHash(particles.data(), particles.size());
    FillParticles(particles.data(), kParticles);
    for (auto _ : state)
        ParticleEmitter::StepAll(kDeltaTime);
    state.counters["particles"] = double(particles.size());
}
BENCHMARK(BM_ParticleStep)->Unit(benchmark::kMicrosecond);

struct Xorshift
{
    uint32_t x = 2, y = 3624866507u, z = 1989020952u, w = 1186267769u;
    float Float()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return float(w & 0x7FFFFFu) * 1.1920930e-07f;
    }
};

void BM_ParticleStep_Reference(benchmark::State& state)
{
    std::vector<Particle> particles(kParticles);
    FillParticles(particles.data(), kParticles);
    const Settings s;
    const uint32_t keys[5] = {0x0AFFFFFFu, 0xB4FFFFFFu, 0xFFFFFFFFu, 0xB4FFFFFFu, 0x0AFFFFFFu};
    Xorshift state0;
    MinMaxAABB bounds;
    auto frame = [&] {
        const float dt = kDeltaTime;
        Xorshift random = state0; // in registers for the loop
        Particle* data = particles.data();
        const Vector3f axis = s.axis * dt, f = s.force * dt, g = s.rndForce * dt;
        const float damp = std::pow(s.damping, dt), grow = std::pow(1.0f + s.sizeGrow, dt);
        bounds.Init();
        size_t count = particles.size();
        for (size_t i = 0; i < count;)
        {
            Particle& p = data[i];
            p.energy -= dt;
            if (!(p.energy > 0.0f))
            {
                p = data[--count];
                continue;
            }
            const float t = std::fmin(p.energy * 4.0f / p.startEnergy, 3.99999f);
            const uint32_t j = uint32_t(t), b = uint32_t((t - float(j)) * 255.0f + 0.5f);
            p.color = ColorRGBA32::FromUInt32(BlendColorWords(keys[j], keys[j + 1], b));
            const float ux = random.Float(), uy = random.Float(), uz = random.Float();
            p.velocity.x = p.velocity.x * damp + f.x + (g.x * (1.0f - ux) - g.x * ux);
            p.velocity.y = p.velocity.y * damp + f.y + (g.y * (1.0f - uy) - g.y * uy);
            p.velocity.z = p.velocity.z * damp + f.z + (g.z * (1.0f - uz) - g.z * uz);
            p.velocity += Cross(axis, p.velocity);
            p.position += p.velocity * dt;
            p.size *= grow;
            bounds.Encapsulate(p.position);
            p.rotation += p.angularVelocity * dt;
            ++i;
        }
        particles.resize(count);
        state0 = random;
        benchmark::DoNotOptimize(bounds);
    };
    frame();
    state.counters["hash"] = PositionHash(particles.data(), particles.size());
    FillParticles(particles.data(), kParticles);
    for (auto _ : state)
        frame();
    state.counters["particles"] = double(particles.size());
}
// reference: the same particle maths in a plain loop over an array
BENCHMARK(BM_ParticleStep_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
