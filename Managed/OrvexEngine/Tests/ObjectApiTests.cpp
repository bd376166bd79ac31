// OrvexEngine.Object's managed rules: equality and null, the condition test, the clone's
// argument check and cast.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"

namespace M = OrvexEngine;

namespace
{
// Builds an engine object in either state. Alive means a non-null native pointer; the address is
// arbitrary and must never be dereferenced. A null pointer stands for a destroyed object whose
// managed half is still around.
M::Object* Wrapper(int32_t instanceID, bool alive)
{
    auto* o = static_cast<M::Object*>(quarn_object_new(QuarnClassOf<M::Object>));
    o->m_InstanceID = instanceID;
    o->m_CachedPtr.value = alive ? reinterpret_cast<void*>(0x1000) : nullptr;
    return o;
}

int g_Clones = 0;
M::Object* g_CloneResult = nullptr;
// Counts the call and returns the prepared object whatever the source is, so the tests decide the
// clone's type.
M::Object* FakeClone(M::Object*)
{
    ++g_Clones;
    return g_CloneResult;
}

TEST(ObjectApiTest, CompareObjectsNullAndDestroyedWrappers)
{
    GetManagedTestWorld();
    M::Object* live = Wrapper(7, true);
    M::Object* sameID = Wrapper(7, true);
    M::Object* dead = Wrapper(9, false);
    // Every row is checked through three entry points. Two separate wrappers with ID 7 are equal,
    // and a wrapper without a native pointer equals null from either side.
    const struct
    {
        M::Object* a;
        M::Object* b;
        bool equal;
        const char* what;
    } rows[] = {
        {nullptr, nullptr, true, "null/null"},   {dead, nullptr, true, "destroyed/null"},
        {nullptr, dead, true, "null/destroyed"}, {dead, dead, true, "destroyed/itself"},
        {live, sameID, true, "one ID"},          {live, nullptr, false, "live/null"},
        {live, dead, false, "two IDs"},
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(M::Object_CompareObjects(row.a, row.b), row.equal) << row.what;
        EXPECT_EQ(M::Object_op_Equality(row.a, row.b), row.equal) << row.what;
        EXPECT_EQ(M::Object_op_Inequality(row.a, row.b), !row.equal) << row.what;
    }

    EXPECT_TRUE(M::Object_op_Implicit(live));
    EXPECT_FALSE(M::Object_op_Implicit(dead));
    EXPECT_FALSE(M::Object_op_Implicit(nullptr));

    // Anything that is not an engine object counts as null.
    QuarnObject* text = quarn_string_new("7");
    // The string is treated as null, so a live object differs from it while the destroyed one on
    // the next line equals it.
    EXPECT_FALSE(M::Object_Equals(live, text));
    EXPECT_TRUE(M::Object_Equals(dead, text));
    EXPECT_TRUE(M::Object_Equals(live, sameID));
    EXPECT_EQ(M::Object_GetHashCode(live), 7);
}

TEST(ObjectApiTest, InstantiateChecksItsSourceAndCastsTheClone)
{
    GetManagedTestWorld();
    quarn_register_internal_call("OrvexEngine.Object::Internal_CloneSingle(OrvexEngine.Object)",
                                 reinterpret_cast<const void*>(&FakeClone));
    g_Clones = 0;
    const std::string nullSource = RaisedBy([] { M::Object_Instantiate(nullptr); });
    // rfind with position 0 matches at the start alone, so this is a prefix test and leaves the
    // message wording open.
    EXPECT_EQ(nullSource.rfind("ArgumentException: ", 0), 0u) << nullSource;
    EXPECT_EQ(g_Clones, 0) << "raised before any native call";

    M::Object* source = Wrapper(3, true);
    g_CloneResult = Wrapper(4, true);
    EXPECT_EQ(M::Object_Instantiate<M::Object>(source), g_CloneResult);
    // The clone is made before its type is checked, so the failed cast still counts: one
    // successful call and this one give the two clones expected below.
    EXPECT_EQ(RaisedBy([&] { M::Object_Instantiate<M::Transform>(source); }),
              "InvalidCastException: Unable to cast object of type 'OrvexEngine.Object' to type "
              "'OrvexEngine.Transform'.");
    EXPECT_EQ(g_Clones, 2);
}
} // namespace
