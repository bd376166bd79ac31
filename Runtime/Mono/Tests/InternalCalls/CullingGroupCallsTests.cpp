// OrvexEngine.CullingGroup's release: Dispose through its registered call, and the finaliser,
// which reports only a group that was never disposed.
#include "Managed/OrvexEngine/CullingGroup.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/Tests/InternalCalls/InternalCallTestWorld.h"

namespace M = OrvexEngine;

namespace
{
// Compared with the whole logged line, so it has to match the reported text exactly.
const char kNotDisposed[] = "Culling group was not disposed. You have to call Dispose explicitly from the main "
                            "thread. This will likely result in a crash.";

// Creates a native group, registers it with the manager and links a managed object to it by
// setting m_Ptr directly. The manager's count rises by one with each call.
M::CullingGroup* NewManagedGroup()
{
    auto* group = ORVEX_NEW(CullingGroup, kMemCulling)();
    GetCullingGroupManager()->AddGroup(*group);
    auto* managed = static_cast<M::CullingGroup*>(quarn_object_new(QuarnClassOf<M::CullingGroup>));
    managed->m_Ptr.value = group;
    return managed;
}

// Invokes Finalize directly, so it runs at once on the calling thread instead of waiting for a
// garbage collection. Returns the raised exception as text, or an empty string when nothing was
// raised.
std::string RunFinalizer(M::CullingGroup* group)
{
    const QuarnMethod* finalize = quarn_class_method_from_name(QuarnClassOf<M::CullingGroup>, "Finalize", 0);
    EXPECT_NE(finalize, nullptr);
    return RaisedBy([&] { quarn_invoke(finalize, group, nullptr, nullptr); });
}

TEST_F(InternalCallTest, OnlyAnUndisposedCullingGroupsFinaliserReportsIt)
{
    // Later counts are compared with this value, so groups that already exist do not matter.
    const size_t before = GetCullingGroupManager()->GetGroups().size();
    M::CullingGroup* disposed = NewManagedGroup();
    M::CullingGroup_Dispose(disposed);
    EXPECT_EQ(disposed->m_Ptr.value, nullptr);
    EXPECT_EQ(GetCullingGroupManager()->GetGroups().size(), before) << "destroyed on this thread at once";
    M::CullingGroup_Dispose(disposed); // finds no group: nothing freed twice
    EXPECT_EQ(RunFinalizer(disposed), "");
    EXPECT_TRUE(Logged().empty()) << "a disposed group makes no native call";

    M::CullingGroup* forgotten = NewManagedGroup();
    // The finaliser reports through the log and raises nothing, hence the empty string here and
    // the message below.
    EXPECT_EQ(RunFinalizer(forgotten), "");
    EXPECT_EQ(Logged(), (std::vector<std::string>{kNotDisposed}));
    EXPECT_EQ(forgotten->m_Ptr.value, nullptr);
    // The group itself waits for the main thread's next cull.
    GetCullingGroupManager()->DestroyFinalizedGroups();
    EXPECT_EQ(GetCullingGroupManager()->GetGroups().size(), before);
}
} // namespace
