// 100 CharacterMotors walking forward on a flat floor, one fixed step each (the script's own
// path: input, gravity, the ground press, CharacterController.Move with its hits sent to the
// motor's OnControllerColliderHit, the velocity from the real motion and the ground test),
// against the same Move displacements computed and issued directly in C++ on 100 native
// controllers of their own. Every 60 steps both turn round, so that they stay on the floor.
// Both sides print how many characters stand on the ground and the sum of their speeds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/Stock/CharacterMotor.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "bench/BenchGameWorld.h"
#include "Platform/Host/HostClock.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Player/TimeManager.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kCharacters = 100;
constexpr int kTurnEvery = 60;

void RegisterBenchClasses()
{
    RegisterClass_MonoManager();
    RegisterClass_TimeManager();
    RegisterClass_PhysicsManager();
    RegisterClass_BoxCollider();
    RegisterClass_CharacterController();
}

CharacterController& MakeController(float x, float z)
{
    GameObject& body = CreateGameObject("Character", "Transform", "CharacterController", nullptr);
    auto& controller = *static_cast<CharacterController*>(body.FindComponentOfExactClass(ClassID(CharacterController)));
    controller.SetRadius(0.5f);
    controller.SetHeight(2);
    controller.SetCenter(Vector3f(0, 1, 0));
    body.GetTransform().SetPosition(Vector3f(x, 0.01f, z));
    return controller;
}

struct World
{
    HostVirtualClock clock;
    std::vector<Game::CharacterMotor*> motors;
    std::vector<CharacterController*> natives;

    World()
    {
        SetCurrentThreadAsMainThread();
        ExecuteInitCallbacks();
        CreateJobSystem(0);
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterGameAssembly();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), GetOrvexEngineUIImage(), GetGameImage()});
        StartScriptComponentClasses(&RegisterBenchClasses);
        InitializePhysics();
        // Starting the physics drops the handlers registered before it.
        InitializeClass_MonoBehaviour();
        InitializeClass_Collider();
        GetMessageHandler().ResolveCallbacks();
        StartBenchGameManagers(clock, 1.0 / 50.0); // past the first frames: a steady 1/50 s

        GameObject& floor = CreateGameObject("Floor", "Transform", "BoxCollider", nullptr);
        floor.GetTransform().SetPosition(Vector3f(0, -0.5f, 0));
        static_cast<BoxCollider*>(floor.FindComponentOfExactClass(ClassID(BoxCollider)))
            ->SetSize(Vector3f(400, 1, 400));
        // Two grids of ten by ten, two units apart: the scripted ones at x < 0.
        for (int i = 0; i < kCharacters; ++i)
        {
            const float x = float(i % 10) * 2, z = float(i / 10) * 2;
            CharacterController& scripted = MakeController(-30 - x, z);
            auto* motor = static_cast<Game::CharacterMotor*>(GetOrCreateScriptingWrapper(
                &AddScriptComponent(scripted.GetGameObject(), QuarnClassOf<Game::CharacterMotor>)));
            quarn_gc_handle_new(motor, false);
            motor->moveInput = M::Vector3{0, 0, 1};
            motors.push_back(motor);
            natives.push_back(&MakeController(30 + x, z));
        }
    }
};

World& TheWorld()
{
    static World s_World;
    return s_World;
}

void BM_CharacterMotorStep(benchmark::State& state)
{
    World& world = TheWorld();
    int steps = 0, grounded = 0;
    float speeds = 0;
    for (auto _ : state)
    {
        if (++steps % kTurnEvery == 0)
            for (Game::CharacterMotor* motor : world.motors)
                motor->moveInput.z = -motor->moveInput.z;
        for (Game::CharacterMotor* motor : world.motors)
            Game::CharacterMotor_FixedUpdate(motor);
    }
    for (Game::CharacterMotor* motor : world.motors)
    {
        grounded += motor->onGround ? 1 : 0;
        speeds += std::fabs(motor->moveSettings->velocity.z);
    }
    state.counters["grounded"] = grounded;
    state.counters["speeds"] = speeds;
}
// target: <= 1.5x
BENCHMARK(BM_CharacterMotorStep)->Unit(benchmark::kMicrosecond);

/// What the reference keeps of a motor: its velocity, the ground flag and the wanted direction.
struct NativeMotor
{
    Vector3f velocity{0, 0, 0};
    bool onGround = true;
    float direction = 1;
};

/// The motor's step for a character walking on flat ground, in native types.
void NativeStep(CharacterController& controller, NativeMotor& motor, float dt)
{
    const float speed = 10, acceleration = 30, gravity = 10;
    Vector3f v = motor.velocity;
    const Vector3f wanted(0, 0, speed * motor.direction);
    Vector3f change = wanted - Vector3f(v.x, motor.onGround ? v.y : 0, v.z);
    const float maxChange = (motor.onGround ? acceleration : 20.0f) * dt;
    if (SqrMagnitude(change) > maxChange * maxChange)
        change = Normalize(change) * maxChange;
    v += change;
    if (motor.onGround)
        v.y = std::min(v.y, 0.0f) - gravity * dt;
    else
        v.y = motor.velocity.y - gravity * dt;
    Transform& transform = controller.GetGameObject().GetTransform();
    const Vector3f p0 = transform.GetPosition();
    Vector3f offset = v * dt;
    const float push = std::max(controller.GetStepOffset(), Magnitude(Vector3f(offset.x, 0, offset.z)));
    if (motor.onGround)
        offset.y -= push;
    const int flags = controller.Move(offset);
    Vector3f moved = (transform.GetPosition() - p0) / dt;
    const Vector3f planned(v.x, 0, v.z);
    const float plannedSqr = SqrMagnitude(planned);
    const float along = plannedSqr > 0 ? std::clamp(Dot(Vector3f(moved.x, 0, moved.z), planned) / plannedSqr, 0.0f, 1.0f) : 0;
    motor.velocity = planned * along + Vector3f(0, moved.y < v.y - 0.001f && moved.y < 0 ? v.y : moved.y, 0);
    const bool ground = (flags & CharacterController::kCollidedBelow) != 0;
    if (motor.onGround && !ground)
        transform.SetPosition(transform.GetPosition() + Vector3f(0, push, 0));
    motor.onGround = ground;
}

void BM_CharacterMotorStep_Reference(benchmark::State& state)
{
    World& world = TheWorld();
    std::vector<NativeMotor> motors(world.natives.size());
    const float dt = GetTimeManager().GetDeltaTime();
    int steps = 0, grounded = 0;
    float speeds = 0;
    for (auto _ : state)
    {
        if (++steps % kTurnEvery == 0)
            for (NativeMotor& motor : motors)
                motor.direction = -motor.direction;
        for (size_t i = 0; i < motors.size(); ++i)
            NativeStep(*world.natives[i], motors[i], dt);
    }
    for (const NativeMotor& motor : motors)
    {
        grounded += motor.onGround ? 1 : 0;
        speeds += std::fabs(motor.velocity.z);
    }
    state.counters["grounded"] = grounded;
    state.counters["speeds"] = speeds;
}
// reference: the same walking displacements computed in C++ and issued to native controllers
BENCHMARK(BM_CharacterMotorStep_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
