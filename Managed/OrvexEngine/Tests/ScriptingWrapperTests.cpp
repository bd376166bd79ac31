/*
 * Checks the tie between native objects and their managed wrappers, and how arguments coming from
 * managed code are checked and converted. Tests produce native objects by class ID, fetch their
 * wrappers, and compare the instance ID, cached pointer and GC handle that link the two sides.
 * Others send a value to a managed probe through CallProbe and look at the result or the
 * exception. Objects from Make belong to the fixture, which deletes them after the test, so one
 * that has to die earlier must go through Destroy.
 */
#include <gtest/gtest.h>

#include "Managed/OrvexEngine/Component.h"
#include "Managed/OrvexEngine/GameObject.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/ObjectTable.h"

namespace
{
class ScriptingWrapperTest : public ::testing::Test
{
protected:
    void SetUp() override { GetManagedTestWorld(); }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DeleteObject(o);
    }

    Object* Make(ClassIDType classID)
    {
        Object* o = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        m_Objects.push_back(o);
        return o;
    }
    void Destroy(Object* o)
    {
        // Taken off the list before deletion; otherwise TearDown would delete the same object
        // again.
        std::erase(m_Objects, o);
        DeleteObject(o);
    }

    /// Calls a one-argument probe and hands out what it threw.
    static ScriptingObjectPtr CallProbe(const char* name, void* argument, ScriptingExceptionPtr& thrown)
    {
        ScriptingInvocation invocation(ProbeMethod(name));
        // Callers expect some probes to throw, so the exception goes out through the parameter and
        // stays out of the log.
        invocation.logException = false;
        // The untyped pointer lets wrappers, strings, type objects and null share this helper, but
        // anything else would be a bad cast.
        invocation.arguments.AddObject(static_cast<ScriptingObjectPtr>(argument));
        return invocation.Invoke(&thrown);
    }
    static std::string Message(ScriptingExceptionPtr e)
    {
        return ScriptingStringToUTF8(quarn_exception_message(e));
    }

    std::vector<Object*> m_Objects;
};

TEST_F(ScriptingWrapperTest, OneWrapperPerObjectKeptAliveByItsObject)
{
    Object* object = Make(1);
    ScriptingObjectPtr first = GetOrCreateScriptingWrapper(object);
    ASSERT_NE(first, nullptr);
    // The collection falls between two lookups, so getting the same pointer back shows that the
    // wrapper was kept and not rebuilt.
    quarn_gc_collect();
    EXPECT_EQ(GetOrCreateScriptingWrapper(object), first);
    EXPECT_EQ(GetScriptingWrapperForInstanceID(object->GetInstanceID()), first);
    EXPECT_EQ(GetScriptingObjectClass(first), QuarnClassOf<OrvexEngine::GameObject>);
    EXPECT_EQ(GetInstanceIDFromScriptingObject(first), object->GetInstanceID());
    EXPECT_EQ(GetCachedPtrFromScriptingObject(first), object);
    EXPECT_EQ(GetScriptingGCHandleTarget(object->GetScriptingGCHandle()), first);

    // Zero, an ID that belongs to no object, and null inputs all answer with null or 0 instead of
    // raising.
    EXPECT_EQ(GetScriptingWrapperForInstanceID(0), nullptr);
    EXPECT_EQ(GetScriptingWrapperForInstanceID(-999998), nullptr);
    EXPECT_EQ(GetOrCreateScriptingWrapper(nullptr), nullptr);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(nullptr), nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingObject(nullptr), 0);
}

TEST_F(ScriptingWrapperTest, WrapperClassIsTheNearestManagedBase)
{
    // This class has no managed counterpart of its own, so the wrapper takes the class of the
    // closest ancestor that has one, here Component.
    Object* widget = Make(312);
    EXPECT_EQ(GetScriptingObjectClass(GetOrCreateScriptingWrapper(widget)),
              QuarnClassOf<OrvexEngine::Component>);

    // No managed class up to the root, and a script component without its instance: null,
    // and nothing is cached.
    for (ClassIDType id : {ClassIDType(313), ClassIDType(114)})
    {
        Object* object = Make(id);
        EXPECT_EQ(GetOrCreateScriptingWrapper(object), nullptr) << id;
        EXPECT_EQ(object->GetCachedScriptingObject(), nullptr) << id;
    }
    EXPECT_EQ(NewScriptingWrapperForClassID(ClassID(Object)), nullptr);
}

TEST_F(ScriptingWrapperTest, BindKeepsTheWrapperTheObjectAlreadyHas)
{
    Object* object = Make(2);
    ScriptingObjectPtr existing = GetOrCreateScriptingWrapper(object);
    // A second wrapper of the same class, not yet tied to an object. Binding hands back the
    // existing wrapper and leaves this one with ID 0 and a null pointer, so two wrappers cannot
    // claim one object.
    ScriptingObjectPtr late = NewScriptingWrapperForClassID(2);
    EXPECT_EQ(BindScriptingWrapper(late, object), existing);
    EXPECT_EQ(GetInstanceIDFromScriptingObject(late), 0);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(late), nullptr);
}

TEST_F(ScriptingWrapperTest, DestroyedOrUnboundWrapperRaisesAnEmptyNullReference)
{
    Object* object = Make(1);
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
    const int id = object->GetInstanceID();
    ScriptingExceptionPtr thrown = nullptr;
    ScriptingObjectPtr result = CallProbe("GetNativeID", wrapper, thrown);
    ASSERT_EQ(thrown, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(UnboxScriptingValue(result)), id);

    // The wrapper outlives its object. Destruction clears its ID and pointer, so code that still
    // holds it finds a dead wrapper and not a dangling address.
    Destroy(object);
    EXPECT_EQ(GetInstanceIDFromScriptingObject(wrapper), 0);
    EXPECT_EQ(GetCachedPtrFromScriptingObject(wrapper), nullptr);

    ScriptingObjectPtr unbound = NewScriptingWrapperForClassID(1);
    // A destroyed wrapper, one that was never bound, and plain null must look the same to the
    // caller: same exception class, empty message.
    for (ScriptingObjectPtr target : {wrapper, unbound, ScriptingObjectPtr(nullptr)})
    {
        EXPECT_EQ(CallProbe("GetNativeID", target, thrown), nullptr);
        ASSERT_NE(thrown, nullptr);
        EXPECT_EQ(GetScriptingObjectClass(thrown), quarn_corlib().nullReferenceExceptionClass);
        EXPECT_EQ(Message(thrown), "");
    }
}

TEST_F(ScriptingWrapperTest, MissingRequiredArgumentRaisesNullText)
{
    ScriptingExceptionPtr thrown = nullptr;
    CallProbe("NeedsType", nullptr, thrown);
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(GetScriptingObjectClass(thrown), quarn_corlib().nullReferenceExceptionClass);
    // The text differs from the empty message raised for a dead wrapper, so the two kinds of
    // failure can be told apart.
    EXPECT_EQ(Message(thrown), "(null)");

    // The variable still holds the previous exception, so the null check also shows that a
    // successful call clears it.
    CallProbe("NeedsType", GetScriptingSystemTypeOfClass(quarn_corlib().int32Class), thrown);
    EXPECT_EQ(thrown, nullptr);

    // A reference passed as a pair of words behaves alike.
    struct Pair
    {
        void* reference;
        intptr_t extra;
    };
    try
    {
        // The second word is 7 to show that it does not count: the null reference alone decides.
        // The last check mirrors this, with a real reference and a zero second word passing.
        RequireScriptingArgumentPair(Pair{nullptr, 7});
        ADD_FAILURE() << "a null pair went through";
    }
    catch (const QuarnExceptionWrapper& e)
    {
        EXPECT_EQ(Message(e.GetException()), "(null)");
    }
    int target = 0;
    EXPECT_NO_THROW(RequireScriptingArgumentPair(Pair{&target, 0}));
}

TEST_F(ScriptingWrapperTest, StringArgumentsConvertAndNullIsEmptyText)
{
    struct Case
    {
        ScriptingStringPtr in;
        const char* out;
    };
    // Null and the empty string both become empty text, yet the probe can still tell them apart:
    // null comes back as "[] null" and the empty string as "[]".
    const Case cases[] = {
        {nullptr, "[] null"},
        {NewScriptingStringFromUTF8(""), "[]"},
        {NewScriptingStringFromUTF8("caf\xC3\xA9"), "[caf\xC3\xA9]"},
    };
    for (const Case& c : cases)
    {
        ScriptingExceptionPtr thrown = nullptr;
        ScriptingObjectPtr result = CallProbe("Echo", c.in, thrown);
        ASSERT_EQ(thrown, nullptr);
        EXPECT_EQ(ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(result)), c.out);
    }
}
} // namespace
