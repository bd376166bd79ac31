// The engine's kit callbacks: memory under "Physics", the error-code table, and simulation
// steps run through the job queue, also with no worker threads at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
pkit::FilterFlags SolveAll(pkit::FilterObjectAttributes, pkit::FilterData, pkit::FilterObjectAttributes,
                           pkit::FilterData, pkit::PairFlags& flags, const void*, uint32_t)
{
    flags = pkit::PairFlag::eSOLVE_CONTACT | pkit::PairFlag::eDETECT_DISCRETE_CONTACT;
    return pkit::FilterFlag::eKEEP;
}

/// The kit started as the physics module starts it, with one falling box in a scene.
struct KitWithEngineCallbacks
{
    KitWithEngineCallbacks()
    {
        foundation = pkit::PxCreateFoundation(pkit::PX_PHYSICS_VERSION, GetPhysicsAllocator(), GetPhysicsErrorStream());
        physics = pkit::PxCreateBasePhysics(pkit::PX_PHYSICS_VERSION, *foundation, pkit::TolerancesScale());
        material = physics->createMaterial(0.6f, 0.6f, 0);
        pkit::SceneDesc desc(physics->getTolerancesScale());
        desc.gravity = pkit::Vec3(0, -9.81f, 0);
        desc.filterShader = &SolveAll;
        desc.cpuDispatcher = &GetPhysicsJobDispatcher();
        scene = physics->createScene(desc);
        box = physics->createRigidDynamic(pkit::Transform(pkit::Vec3(0, 10, 0)));
        box->createShape(pkit::BoxGeometry(0.5f, 0.5f, 0.5f), *material);
        scene->addActor(*box);
    }
    ~KitWithEngineCallbacks()
    {
        box->release();
        scene->release();
        physics->release();
        foundation->release();
    }

    /// The fixed step's use of the completion task: prepared, handed to simulate, dropped,
    /// and the main thread runs queued jobs until it is done.
    void Step()
    {
        CompletionTask& task = GetPhysicsCompletionTask();
        task.Prepare(*scene);
        scene->simulate(0.02f, &task);
        task.removeReference();
        while (!task.IsDone())
            ExecuteOneJob();
        EXPECT_TRUE(scene->fetchResults(true));
    }

    pkit::Foundation* foundation;
    pkit::Physics* physics;
    pkit::Material* material;
    pkit::Scene* scene;
    pkit::RigidDynamic* box;
};
} // namespace

TEST(PhysicsKitCallbacks, AllocatorAnswersAlignedPhysicsMemoryOnAnyThread)
{
    NovodexAllocator& allocator = GetPhysicsAllocator();
    for (size_t size : {size_t(1), size_t(24), size_t(4096), size_t(100000)})
    {
        void* p = allocator.allocate(size, "type", "file.cpp", 7);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
        static_cast<char*>(p)[size - 1] = 1;
        allocator.deallocate(p);
    }
    // A kit worker allocates, the main thread frees: the label's allocator serves both.
    void* fromWorker = nullptr;
    std::thread worker([&] { fromWorker = allocator.allocate(64, "type", "file.cpp", 1); });
    worker.join();
    ASSERT_NE(fromWorker, nullptr);
    allocator.deallocate(fromWorker);
}

TEST(PhysicsKitCallbacks, ErrorCodeTable)
{
    struct Case
    {
        pkit::ErrorCode code;
        bool logged;
        bool asError;
    } cases[] = {
        {pkit::eDEBUG_INFO, true, false},        {pkit::eDEBUG_WARNING, false, false},
        {pkit::ePERF_WARNING, false, false},     {pkit::eINVALID_PARAMETER, true, true},
        {pkit::eINVALID_OPERATION, true, true},  {pkit::eOUT_OF_MEMORY, true, true},
        {pkit::eINTERNAL_ERROR, true, true},     {pkit::eABORT, true, true},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        LogCapture log;
        GetPhysicsErrorStream().reportError(c.code, "kit says hello", "KitSource.cpp", 321);
        EXPECT_EQ(log.Count(), c.logged ? 1u : 0u) << c.code;
        if (!c.logged)
            continue;
        EXPECT_EQ(log.Get()[0], "kit says hello");
        // Errors name the kit's file and line; the plain message names neither.
        EXPECT_EQ(console.Contains("KitSource.cpp"), c.asError) << c.code << ": " << console.GetText();
        EXPECT_EQ(console.Contains("Line: 321"), c.asError) << c.code;
    }
}

TEST(PhysicsKitCallbacks, WithNoWorkersTheWaitingMainThreadRunsTheStep)
{
    CreateJobSystem(0);
    {
        KitWithEngineCallbacks kit;
        EXPECT_EQ(GetPhysicsJobDispatcher().getWorkerCount(), 0u);
        CompletionTask& task = GetPhysicsCompletionTask();
        EXPECT_STREQ(task.getName(), "Completion Task");

        task.Prepare(*kit.scene);
        EXPECT_EQ(task.GetScene(), kit.scene);
        EXPECT_EQ(task.getReference(), 1);
        kit.scene->simulate(0.02f, &task);
        EXPECT_EQ(task.getReference(), 2); // the step holds it too
        task.removeReference();
        // Nothing has run: simulate only handed the step to the job queue.
        EXPECT_FALSE(task.IsDone());
        EXPECT_FALSE(kit.scene->checkResults(false));
        EXPECT_EQ(kit.box->getGlobalPose().p.y, 10.0f);
        int jobs = 0;
        while (!task.IsDone())
            jobs += ExecuteOneJob() ? 1 : 0;
        EXPECT_EQ(jobs, 2); // the step, then the completion task
        EXPECT_TRUE(kit.scene->fetchResults(true));
        EXPECT_LT(kit.box->getGlobalPose().p.y, 10.0f);
        kit.Step();
    }
    DestroyJobSystem();
}

TEST(PhysicsKitCallbacks, StepsOnTheJobQueueWorkersWithBulletMemoryUnderThePhysicsLabel)
{
    CreateJobSystem();
    BaseAllocator* physicsMemory = GetMemoryManager().GetAllocator(kMemPhysics);
    const size_t before = physicsMemory->GetUsedBytes();
    {
        KitWithEngineCallbacks kit;
        // The world, its broadphase, pools and bodies come from the kit's allocator.
        EXPECT_GT(physicsMemory->GetUsedBytes(), before + 100000);
        EXPECT_EQ(GetPhysicsJobDispatcher().getWorkerCount(), uint32_t(GetWorkerJobQueueThreadCount()));
        for (int i = 0; i < 50; ++i)
            kit.Step();
        // Free fall for one second, semi-implicit.
        EXPECT_NEAR(kit.box->getLinearVelocity().y, -9.81f, 1e-3f);
    }
    DestroyJobSystem();
    // The label's allocator serves the job system's threads too: once they are gone,
    // nothing of the kit's remains.
    EXPECT_LE(physicsMemory->GetUsedBytes(), before);
}
