/*
 * Calls the bindings of an async operation on a zeroed managed object and checks that the values
 * arrive at the native operation stored in it. The test keeps a second reference of its own, so it
 * can still read the count after the managed side has let go.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Managed/OrvexEngine/AsyncOperation.h"
#include "Runtime/Resources/AsyncOperationBindings.h"
#include "Runtime/Resources/PreloadManager.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
int s_Destroyed = 0;

class SceneLikeOperation : public PreloadManagerOperation
{
public:
    ~SceneLikeOperation() override { ++s_Destroyed; }
    void Perform() override {}
    // Backed by a plain flag, so the binding's getter can be checked against what its setter
    // wrote.
    bool GetAllowSceneActivation() override { return m_Allow; }
    void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }

private:
    bool m_Allow = true;
};
} // namespace

TEST(AsyncOperationBindings, EachCallReachesItsSlotAndDestroyDropsTheReferenceOnce)
{
    // The managed object as the runtime lays it out: header, then the native pointer.
    OrvexEngine::AsyncOperation managed;
    std::memset(&managed, 0, sizeof(managed));
    auto* operation = new SceneLikeOperation;
    operation->Retain(); // the test's own
    SetNativeAsyncOperation(&managed, operation);

    EXPECT_FALSE(AsyncOperation_Get_Custom_PropIsDone(&managed));
    EXPECT_FLOAT_EQ(AsyncOperation_Get_Custom_PropProgress(&managed), 0.0f);
    AsyncOperation_Set_Custom_PropPriority(&managed, 3);
    EXPECT_EQ(AsyncOperation_Get_Custom_PropPriority(&managed), 3);
    {
        LogCapture log;
        // A negative priority is logged and stored as 0, not ignored: the earlier 3 is gone
        // afterwards.
        AsyncOperation_Set_Custom_PropPriority(&managed, -1);
        EXPECT_TRUE(log.Contains("Priority can't be set to negative value"));
    }
    EXPECT_EQ(AsyncOperation_Get_Custom_PropPriority(&managed), 0);
    AsyncOperation_Set_Custom_PropAllowSceneActivation(&managed, false);
    EXPECT_FALSE(AsyncOperation_Get_Custom_PropAllowSceneActivation(&managed));

    s_Destroyed = 0;
    AsyncOperation_CUSTOM_InternalDestroy(&managed);
    // The first call drops one of two references and clears the pointer; the second finds null, so
    // the count stays at 1.
    AsyncOperation_CUSTOM_InternalDestroy(&managed);
    EXPECT_EQ(GetNativeAsyncOperation(&managed), nullptr);
    EXPECT_EQ(operation->GetRefCount(), 1);
    EXPECT_EQ(s_Destroyed, 0);
    operation->Release();
    EXPECT_EQ(s_Destroyed, 1);
}
