// Resting contacts delivered to scripts: 250 unit boxes kept awake on a ground box, four
// manifold points each, so 1,000 contacts a step; every box carries a script whose
// OnCollisionStay(Collision) walks the contacts array. Each iteration is one
// PhysicsManager::FixedUpdate: the kit step, the manifold diff, the records and their dispatch
// through the bridge, with a managed Collision and contacts array per message. Against the
// same scene in raw Bullet, stepped and its manifolds walked with one C++ call per contact
// point. Both count the contacts they saw and sum the normals' y; the engine side also reports
// the managed bytes and the Collision objects per 1,000 contacts.
#include <benchmark/benchmark.h>

#include <gc/gc.h>

#include <vector>

#include "Managed/OrvexEngine/Collision.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/Tests/ScriptComponentWorld.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Testing/DeclaredMetadata.h"
#include "Runtime/Testing/PhysicsWorldSetup.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"
#include "bench/BulletReference.h"

namespace M = OrvexEngine;

namespace
{
constexpr int kGrid = 16; // 256 cells, the first 250 used
constexpr int kBoxes = 250;
constexpr float kDt = 0.02f, kSpacing = 2.0f;
constexpr int kSettleSteps = 60;

Vector3f BoxCentre(int i)
{
    return Vector3f(float(i % kGrid - kGrid / 2) * kSpacing, 0.5f, float(i / kGrid - kGrid / 2) * kSpacing);
}

struct Seen
{
    int64_t contacts = 0;
    int64_t messages = 0;
    double normalY = 0;
};
Seen g_Seen;

struct StayCounter : M::MonoBehaviour
{
};

void StayCounter_OnCollisionStay(StayCounter*, M::Collision* collision)
{
    QuarnArray* contacts = M::Collision_get_contacts(collision);
    const int32_t count = quarn_array_length(contacts);
    for (int32_t i = 0; i < count; ++i)
        g_Seen.normalY += static_cast<M::ContactPoint*>(
                              quarn_array_element_address(contacts, sizeof(M::ContactPoint), i))
                              ->m_Normal.y;
    g_Seen.contacts += count;
    ++g_Seen.messages;
}

ScriptingClassPtr StayCounterClass()
{
    static const ScriptingClassPtr s_Class = []
    {
        RunInternalCallRegistrationList();
        quarn_init("Quarn Root Domain");
        RegisterOrvexEngineAssembly();
        QuarnImage* image = quarn_assembly_image(quarn_register_assembly("CollisionBench.dll"));
        QuarnDeclareClass<StayCounter>(image, "Bench", "StayCounter")
            .Parent(QuarnClassOf<M::MonoBehaviour>)
            .Method("OnCollisionStay", &StayCounter_OnCollisionStay, kQuarnMethodPrivate);
        quarn_check_declarations();
        LoadDeclaredMetadata();
        SetScriptingAssemblyImages({GetOrvexEngineImage(), image});
        return QuarnClassOf<StayCounter>;
    }();
    return s_Class;
}

void RegisterScriptClasses()
{
    RegisterClass_MonoBehaviour();
    RegisterClass_DelayedCallManager();
    RegisterClass_MonoManager();
}

/// The player's physics world with scripts on its boxes, settled on the ground.
struct ScriptedWorld
{
    ScriptedWorld()
    {
        ScriptingClassPtr script = StayCounterClass();
        managers = physicsworld::Start(0, &RegisterScriptClasses, &InitializeClass_MonoBehaviour);
        InitializeClass_Behaviour();
        InstallScriptingObjectHooks();
        mono = static_cast<MonoManager*>(Object::Produce(ClassID(MonoManager), 0, kMemBaseObject, kCreateObjectDefault));
        LoadCoreScriptingClasses(mono->GetCoreScriptingClasses());
        mono->RebuildClassIDToScriptingClass();
        SetScriptingClassForClassIDFunction(&GetScriptingClassForClassID);
        GameObject& ground = physicsworld::MakeGameObject(gameObjects, "ground", Vector3f(0, -0.5f, 0));
        physicsworld::AddComponent<BoxCollider>(ground).SetSize(Vector3f(100, 1, 100));
        for (int i = 0; i < kBoxes; ++i)
        {
            GameObject& box = physicsworld::MakeGameObject(gameObjects, "box", BoxCentre(i));
            Rigidbody& body = physicsworld::AddComponent<Rigidbody>(box);
            physicsworld::AddComponent<BoxCollider>(box);
            body.GetActor()->setSleepThreshold(0);
            scripts.push_back(AddScriptComponent(box, script).GetInstanceID());
        }
        for (int i = 0; i < kSettleSteps; ++i)
            managers.physics->FixedUpdate();
    }
    ~ScriptedWorld()
    {
        for (int id : scripts)
            DestroyObjectImmediate(Object::IDToPointer(id));
        SetScriptingClassForClassIDFunction(nullptr);
        DeleteObject(mono);
        physicsworld::DestroyGameObjects(gameObjects);
        physicsworld::Stop(managers);
        SetObjectScriptingHooks(nullptr);
        CleanupClass_Behaviour();
        CleanupClass_MonoBehaviour();
    }
    physicsworld::Managers managers;
    MonoManager* mono = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<int> scripts;
};

void BM_CollisionMessages(benchmark::State& state)
{
    ScriptedWorld world;
    g_Seen = Seen();
    const size_t bytesBefore = GC_get_total_bytes();
    for (auto _ : state)
        world.managers.physics->FixedUpdate();
    const double bytes = double(GC_get_total_bytes() - bytesBefore);
    const double steps = double(state.iterations());
    const double perThousand = g_Seen.contacts > 0 ? 1000.0 / double(g_Seen.contacts) : 0;
    state.counters["contacts_per_step"] = double(g_Seen.contacts) / steps;
    state.counters["normal_y_per_step"] = g_Seen.normalY / steps;
    state.counters["managed_bytes_per_1000_contacts"] = bytes * perThousand;
    // Each message is one Collision and one contacts array.
    state.counters["collisions_per_1000_contacts"] = double(g_Seen.messages) * perThousand;
}
BENCHMARK(BM_CollisionMessages)->Unit(benchmark::kMicrosecond);

__attribute__((noinline)) void OnContactPoint(const btManifoldPoint& point, Seen& seen)
{
    seen.normalY += point.m_normalWorldOnB.y();
    ++seen.contacts;
}

void BM_CollisionMessages_Reference(benchmark::State& state)
{
    BulletWorld bullet(6); // the manager's solver iteration count
    btDiscreteDynamicsWorld& world = bullet.world;
    BulletGroundAndBox scene(world);
    std::vector<btRigidBody*> bodies;
    for (int i = 0; i < kBoxes; ++i)
    {
        const Vector3f at = BoxCentre(i);
        bodies.push_back(NewKitLikeBody(scene.boxShape, scene.inertia, btVector3(at.x, at.y, at.z), false));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back());
    }
    for (int i = 0; i < kSettleSteps; ++i)
        world.stepSimulation(kDt, 0, kDt);
    Seen seen;
    for (auto _ : state)
    {
        world.stepSimulation(kDt, 0, kDt);
        btDispatcher& dispatcher = *world.getDispatcher();
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        {
            const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
            for (int p = 0; p < manifold.getNumContacts(); ++p)
                OnContactPoint(manifold.getContactPoint(p), seen);
        }
    }
    for (btRigidBody* body : bodies)
    {
        world.removeRigidBody(body);
        delete body;
    }
    const double steps = double(state.iterations());
    state.counters["contacts_per_step"] = double(seen.contacts) / steps;
    state.counters["normal_y_per_step"] = seen.normalY / steps;
}
// reference: the same scene in raw Bullet, one C++ call per contact point
BENCHMARK(BM_CollisionMessages_Reference)->Unit(benchmark::kMicrosecond);
} // namespace
