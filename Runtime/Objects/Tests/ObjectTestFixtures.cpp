/*
 * Implements the test classes and resets the object statics after each test. Leaks are counted
 * before the statics are replaced, and the class callbacks are listed again only if that list is
 * empty, before RegisterAllClasses runs.
 */
#include "Runtime/Objects/Tests/ObjectTestFixtures.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "artifacts/generated/common/runtime/RegistrationLists.h"

ORVEX_IMPLEMENT_OBJECT_CLASS(TestGameObject, EditorExtension)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestComponent, EditorExtension)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestTransform, TestComponent)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestBehaviour, TestComponent)
ORVEX_IMPLEMENT_OBJECT_CLASS(TestScript, TestBehaviour)

void FreshObjectRegistryTest::TearDown()
{
    EXPECT_EQ(GetLoadedObjectCount(), 0u) << "the test leaked objects";
    CleanupObjectStatics();
    InitializeObjectStatics();
    if (m_HadClasses)
    {
        if (GetRegisteredClassCallbackCount() == 0)
            RunClassRegistrationList();
        RegisterAllClasses();
    }
}
