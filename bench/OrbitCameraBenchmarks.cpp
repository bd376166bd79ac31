// 1,000 OrbitCamera.Update calls as the player makes them (the script's own path through the
// engine API: the follow lerp, the child's velocity, one touch turning the rig, the floor probe
// as Physics.Raycast hitting a floor one unit below the camera, the clamps and the two
// transform writes), against the same steps done directly in C++ on the native transforms,
// the touch pump's record and the physics query. Before each call the camera's previous
// position is set one unit above it, so that the probe looks down and hits every time; the
// pitch limits are both 0, so that the lift is clamped away and every call does the same work.
// Both sides print the number of lifts and the final yaw.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "Managed/Game/GameAssembly.h"
#include "Managed/Game/World/OrbitCamera.h"
#include "Managed/Game/World/PressFlag.h"
#include "Managed/OrvexEngine.UI/OrvexEngineUIAssembly.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "bench/BenchGameWorld.h"
#include "Platform/Host/HostClock.h"
#include "Platform/Host/HostView.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Platform/iOS/Tests/NoMouseTouchServices.h"
#include "Runtime/Platform/iOS/TouchInput.h"
#include "Runtime/Player/TimeManager.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kCalls = 1000;
constexpr float kDegrees = 3.14159265f / 180.0f;

class BenchTouchServices : public NoMouseTouchServices
{
public:
    BenchTouchServices() : NoMouseTouchServices(640, 480) {}
    HostView* GetMainView() override { return &view; }
    HostView view{MakeHostRect(0, 0, 640, 480)};
};

void RegisterBenchClasses()
{
    RegisterClass_MonoManager();
    RegisterClass_TimeManager();
    RegisterClass_Rigidbody();
    RegisterClass_PhysicsManager();
    RegisterClass_BoxCollider();
}

struct World
{
    BenchTouchServices services;
    HostVirtualClock clock;
    HostTouchRef touch;
    Game::OrbitCamera* rig = nullptr;
    Transform* rigTransform = nullptr;
    Transform* child = nullptr;
    Transform* target = nullptr;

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
        InitializeClass_Collider();
        InitializeClass_Rigidbody();
        GetMessageHandler().ResolveCallbacks();
        InitializePhysics();
        StartBenchGameManagers(clock, 1.0 / 30.0); // past the first frames: a steady 1/30 s

        // The floor's top at y = -1 under everything the camera reaches.
        GameObject& floor = CreateGameObject("Floor", "Transform", "BoxCollider", nullptr);
        floor.GetTransform().SetPosition(Vector3f(0, -2, 0));
        static_cast<BoxCollider*>(floor.FindComponentOfExactClass(ClassID(BoxCollider)))
            ->SetSize(Vector3f(40, 2, 40));
        GameObject& root = CreateGameObject("Root", "Transform", nullptr);
        target = &root.GetTransform();
        GameObject& flag = CreateGameObject("EditPanel", "Transform", nullptr);
        AddScriptComponent(flag, QuarnClassOf<Game::PressFlag>);
        GameObject& rigObject = CreateGameObject("CameraRig", "Transform", nullptr);
        GameObject& camera = CreateGameObject("RigCamera", "Transform", nullptr);
        rigTransform = &rigObject.GetTransform();
        child = &camera.GetTransform();
        child->SetParent(rigTransform);
        rig = static_cast<Game::OrbitCamera*>(
            GetOrCreateScriptingWrapper(&AddScriptComponent(rigObject, QuarnClassOf<Game::OrbitCamera>)));
        quarn_gc_handle_new(rig, false);
        rig->orbitTarget = static_cast<M::Transform*>(GetOrCreateScriptingWrapper(target));
        rig->cameraChild = static_cast<M::Transform*>(GetOrCreateScriptingWrapper(child));
        rig->pressFlagObject = static_cast<M::GameObject*>(GetOrCreateScriptingWrapper(&flag));
        rig->turnSpeed = 0.5f;
        rig->zoom = 3;
        rig->minPitch = rig->maxPitch = 0;

        // One finger held, its last move one point to the right.
        SetTouchInputServices(&services);
        InitTouchInput();
        touch = std::make_shared<HostTouch>();
        touch->view = &services.view;
        touch->windowLocation = touch->previousWindowLocation = {100, 240};
        touch->phase = kHostTouchBegan;
        Deliver(&OrvexSendTouchesBegin);
        touch->previousWindowLocation = touch->windowLocation;
        touch->windowLocation = {101, 240};
        touch->phase = kHostTouchMoved;
        Deliver(&OrvexSendTouchesMoved);
    }

    /// The shell's touch entry with the one touch, then the engine's pump.
    void Deliver(void (*entry)(const HostTouchSet*, const HostTouchEvent*))
    {
        HostTouchEvent event;
        event.allTouches = {touch};
        const HostTouchSet changed{touch};
        entry(&changed, &event);
        ProcessTouchFrame();
    }
};

World& TheWorld()
{
    static World s_World;
    return s_World;
}

void BM_OrbitCameraUpdate(benchmark::State& state)
{
    World& world = TheWorld();
    Game::OrbitCamera* rig = world.rig;
    int lifts = 0;
    for (auto _ : state)
    {
        rig->yaw = 0;
        lifts = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            const Vector3f above = world.child->GetPosition() + Vector3f(0, 1, 0);
            rig->lastChildPosition = M::Vector3{above.x, above.y, above.z};
            Game::OrbitCamera_Update(rig);
            lifts += rig->canPitch ? 0 : 1;
        }
        benchmark::DoNotOptimize(rig->yaw);
    }
    state.counters["lifts"] = lifts;
    state.counters["yaw"] = rig->yaw;
}
// target: <= 1.5x
BENCHMARK(BM_OrbitCameraUpdate)->Unit(benchmark::kMicrosecond);

/// The rig's state as the reference keeps it, in native types.
struct NativeRig
{
    float followFactor = 20, pitch = 0, yaw = 0, roll = 0, zoom = 3, childX = 0, childY = 0;
    float minPitch = 0, maxPitch = 0, minZoom = 3, maxZoom = 20, turnSpeed = 0.5f;
    bool canPitch = true;
    Vector3f velocity, lastChildPosition;
};

void NativeUpdate(World& world, NativeRig& rig, const bool& pressed)
{
    Transform& rigTransform = *world.rigTransform;
    const float t = std::clamp(rig.followFactor, 0.0f, 1.0f);
    rigTransform.SetPosition(Lerp(rigTransform.GetPosition(), world.target->GetPosition(), t));
    const Vector3f childPosition = world.child->GetPosition();
    const float frameTime = GetTimeManager().GetDeltaTime();
    rig.velocity = frameTime > 0 ? (childPosition - rig.lastChildPosition) / frameTime : Vector3f();
    rig.lastChildPosition = childPosition;
    if (pressed)
        return;
    TouchRecord record;
    if (GetTouchCount() == 1 && GetTouch(0, record))
    {
        rig.pitch += record.positionDelta.y * rig.turnSpeed * 0.5f;
        rig.yaw += record.positionDelta.x * rig.turnSpeed * 0.5f;
    }
    const float length = Magnitude(rig.velocity);
    RaycastHit hit;
    if (length > 1e-5f &&
        GetPhysicsManager().GetQuery().Raycast(Ray(childPosition, rig.velocity / length), hit,
                                               Game::kOrbitFloorProbeDistance, -5, 0) &&
        hit.normal.y > Game::kOrbitFloorNormalY)
    {
        rig.pitch -= 1;
        rig.canPitch = false;
    }
    else
        rig.canPitch = true;
    rig.pitch = std::clamp(rig.pitch, rig.minPitch, rig.maxPitch);
    rigTransform.SetRotation(EulerToQuaternion(Vector3f(rig.pitch, rig.yaw, rig.roll) * kDegrees));
    rig.zoom = std::clamp(rig.zoom, rig.minZoom, rig.maxZoom);
    world.child->SetLocalPosition(Vector3f(rig.childX, rig.childY, rig.zoom));
}

void BM_OrbitCameraUpdate_Reference(benchmark::State& state)
{
    World& world = TheWorld();
    const bool pressed = false;
    NativeRig rig;
    int lifts = 0;
    for (auto _ : state)
    {
        rig.yaw = 0;
        lifts = 0;
        for (int i = 0; i < kCalls; ++i)
        {
            rig.lastChildPosition = world.child->GetPosition() + Vector3f(0, 1, 0);
            NativeUpdate(world, rig, pressed);
            lifts += rig.canPitch ? 0 : 1;
        }
        benchmark::DoNotOptimize(rig.yaw);
    }
    state.counters["lifts"] = lifts;
    state.counters["yaw"] = rig.yaw;
}
// reference: the same lerp, velocity, touch, raycast, clamps and transform writes on native transforms
BENCHMARK(BM_OrbitCameraUpdate_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
