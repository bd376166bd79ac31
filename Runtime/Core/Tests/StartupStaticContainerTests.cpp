/*
 * Checks holders that create one object at registration, during init or on first use, and the
 * callback record that runs module registration once. Registering a holder ties it to a registry,
 * whose init pass creates objects and whose cleanup pass destroys them. Global counters show how
 * often constructors, destructors and callbacks ran.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Startup/StaticContainerHolder.h"

namespace
{
int g_Constructed = 0;
int g_Destroyed = 0;

struct Counted
{
    Counted() { ++g_Constructed; }
    ~Counted() { ++g_Destroyed; }
    // Reading 7 back shows that the constructor really ran on the memory.
    int value = 7;
};

struct Throwing
{
    Throwing() { throw std::runtime_error("no"); }
};

TEST(StaticContainerHolder, CreationModesAndCleanup)
{
    // The counters are shared by the whole process, so they start from zero here.
    g_Constructed = g_Destroyed = 0;
    auto registry = std::make_unique<InitCleanupRegistry>();
    StaticContainerHolder<Counted> atRegistration(kMemUtility);
    StaticContainerHolder<Counted> duringInit(kMemUtility);
    StaticContainerHolder<Counted> onFirstUse(kMemUtility);

    atRegistration.Register("a", "", kStaticContainerCreateAtRegistration, 0, *registry);
    duringInit.Register("b", "", kStaticContainerCreateDuringInit, 0, *registry);
    onFirstUse.Register("c", "", kStaticContainerCreateOnFirstUse, 0, *registry);
    EXPECT_NE(atRegistration.Get(), nullptr);
    EXPECT_EQ(duringInit.Get(), nullptr);
    EXPECT_EQ(onFirstUse.Get(), nullptr);

    // The init pass creates only the object whose mode asks for it; the first-use holder stays
    // empty.
    registry->ExecuteInit();
    EXPECT_NE(duringInit.Get(), nullptr);
    EXPECT_EQ(onFirstUse.Get(), nullptr);

    Counted* created = onFirstUse.GetOrCreate();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->value, 7);
    EXPECT_EQ(onFirstUse.GetOrCreate(), created);
    EXPECT_EQ(onFirstUse.Create(), created); // never a second object
    // One object per holder, although the last holder was asked three times.
    EXPECT_EQ(g_Constructed, 3);

    // Cleanup covers the three modes alike, including an object made after the init pass.
    registry->ExecuteCleanup();
    EXPECT_EQ(g_Destroyed, 3);
    EXPECT_EQ(atRegistration.Get(), nullptr);
    EXPECT_EQ(duringInit.Get(), nullptr);
    EXPECT_EQ(onFirstUse.Get(), nullptr);
    registry->ExecuteCleanup(); // destroying nothing is harmless
    EXPECT_EQ(g_Destroyed, 3);
}

TEST(StaticContainerHolder, NamesAreCutTo31Characters)
{
    auto registry = std::make_unique<InitCleanupRegistry>();
    StaticContainerHolder<int> holder(kMemUtility);
    // The name has 40 characters and the area name is null, which reads back as an empty string.
    holder.Register("0123456789012345678901234567890123456789", nullptr, kStaticContainerCreateOnFirstUse, 0,
                    *registry);
    EXPECT_STREQ(holder.GetName(), "0123456789012345678901234567890");
    EXPECT_STREQ(holder.GetAreaName(), "");
    EXPECT_EQ(holder.GetMode(), kStaticContainerCreateOnFirstUse);
    EXPECT_EQ(*holder.GetOrCreate(), 0); // value-initialised
    // No cleanup pass is run on this registry, so the object is destroyed by hand.
    holder.Destroy();
}

TEST(StaticContainerHolder, ThrowingConstructorLeavesNoObject)
{
    StaticContainerHolder<Throwing> holder(kMemUtility);
    // The exception reaches the caller, and the holder must not keep a pointer to an object that
    // was never finished.
    EXPECT_THROW(holder.Create(), std::runtime_error);
    EXPECT_EQ(holder.Get(), nullptr);
}

TEST(GlobalCallbacks, SameRecordOnEveryCallAndEmptyAtCreation)
{
    GlobalCallbacks& record = GetGlobalCallbacks();
    EXPECT_EQ(&GetGlobalCallbacks(), &record);

    // A separate record is inspected because the process-wide one may already hold callbacks.
    StaticContainerHolder<GlobalCallbacks> fresh(kMemManager);
    GlobalCallbacks* created = fresh.GetOrCreate();
    EXPECT_TRUE(created->moduleInitialize.IsEmpty());
    EXPECT_TRUE(created->moduleInitializeGraphics.IsEmpty());
    EXPECT_TRUE(created->moduleCleanup.IsEmpty());
    EXPECT_TRUE(created->initializeOnce.IsEmpty());
    EXPECT_FALSE(created->initialized);
    fresh.Destroy();
}

// The registration function takes no arguments, so it finds the record under test through this
// pointer.
GlobalCallbacks* g_Record = nullptr;
int g_Registrations = 0;
int g_OnceRuns = 0;

void CountOnce()
{
    ++g_OnceRuns;
}

void RegisterTestModules()
{
    ++g_Registrations;
    // A callback added during registration still runs within the same EnsureInitialized call.
    g_Record->initializeOnce.Register(CountOnce); // registration runs before the once list
    // The guard must be set before registration is called, or this call would recurse without end.
    g_Record->EnsureInitialized();                // re-entry does nothing
}

TEST(GlobalCallbacks, EnsureInitializedRunsOnce)
{
    GlobalCallbacks record;
    g_Record = &record;
    g_Registrations = g_OnceRuns = 0;
    SetModuleRegistrationFunction(RegisterTestModules);
    record.EnsureInitialized();
    record.EnsureInitialized();
    // The function is process-wide and uses g_Record, which points to a local here, so it must be
    // removed before the test returns.
    SetModuleRegistrationFunction(nullptr);
    EXPECT_EQ(g_Registrations, 1);
    EXPECT_EQ(g_OnceRuns, 1);
    EXPECT_TRUE(record.initialized);
}
} // namespace
