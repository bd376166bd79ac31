// The component attributes of script classes as the native side reads them through
// AttributeHelperEngine, and the small internal types beside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/OrvexEngine/AddComponentMenu.h"
#include "Managed/OrvexEngine/AttributeHelperEngine.h"
#include "Managed/OrvexEngine/Camera.h"
#include "Managed/OrvexEngine/Display.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/ScriptAttributes.h"
#include "Managed/OrvexEngine/Tests/ManagedTestWorld.h"
#include "Managed/OrvexEngine/Transform.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Runtime/Mono/RequiredComponents.h"

namespace M = OrvexEngine;

namespace ScriptAttributesTests
{
// direct: one attribute naming Transform; derived/base: attributes on two classes;
// onePerObject: both classes carry it; editor: the base runs in edit mode.
struct NeedsDirect : M::MonoBehaviour {};
struct NeedsBase : M::MonoBehaviour {};
struct NeedsDerived : NeedsBase {};
struct OneBase : M::MonoBehaviour {};
struct OneDerived : OneBase {};
// Despite its name this derives from OneDerived, not Plain. It carries no attribute itself, so an
// answer for it must come from its bases.
struct OneBelowPlain : OneDerived {};
struct Plain : M::MonoBehaviour {};
struct EditorBase : M::MonoBehaviour {};
struct EditorDerived : EditorBase {};

QuarnReflectionType* TypeOf(QuarnClass* klass) { return static_cast<QuarnReflectionType*>(M::Object_TypeOf(klass)); }
// Handed to Attribute as the function that fills in the attribute object. Only the first component
// is passed; the other two slots stay null, which is why the tests expect Transform, null, null.
void NeedsTransform(QuarnObject* a)
{
    M::NeedsComponentsAttribute_ctor(static_cast<M::NeedsComponentsAttribute*>(a), TypeOf(QuarnClassOf<M::Transform>));
}
void NeedsCameraAndBehaviour(QuarnObject* a)
{
    // The second slot is null between two filled ones. The answer for NeedsDerived must close that
    // gap, while an answer that keeps the slots would show it.
    M::NeedsComponentsAttribute_ctor(static_cast<M::NeedsComponentsAttribute*>(a), TypeOf(QuarnClassOf<M::Camera>),
                                     nullptr, TypeOf(QuarnClassOf<M::Behaviour>));
}

void DeclareScripts()
{
    // SetUp calls this before each test, but the initializer of a static local runs once, so each
    // class is declared a single time per process.
    static const bool s_Declared = [] {
        QuarnImage* image = GetManagedTestWorld().probes;
        QuarnClass* behaviour = QuarnClassOf<M::MonoBehaviour>;
        QuarnDeclareClass<NeedsDirect>(image, "Tests", "NeedsDirect")
            .Parent(behaviour)
            .Attribute(QuarnClassOf<M::NeedsComponentsAttribute>, &NeedsTransform);
        QuarnDeclareClass<NeedsBase>(image, "Tests", "NeedsBase")
            .Parent(behaviour)
            .Attribute(QuarnClassOf<M::NeedsComponentsAttribute>, &NeedsTransform);
        // Keep bases above the classes derived from them: QuarnClassOf<NeedsBase> is read here,
        // and it is the declaration of NeedsBase that provides the class.
        QuarnDeclareClass<NeedsDerived>(image, "Tests", "NeedsDerived")
            .Parent(QuarnClassOf<NeedsBase>)
            .Attribute(QuarnClassOf<M::NeedsComponentsAttribute>, &NeedsCameraAndBehaviour);
        QuarnDeclareClass<OneBase>(image, "Tests", "OneBase")
            .Parent(behaviour)
            .Attribute(QuarnClassOf<M::OnePerObjectAttribute>);
        QuarnDeclareClass<OneDerived>(image, "Tests", "OneDerived")
            .Parent(QuarnClassOf<OneBase>)
            .Attribute(QuarnClassOf<M::OnePerObjectAttribute>);
        QuarnDeclareClass<OneBelowPlain>(image, "Tests", "OneBelowPlain").Parent(QuarnClassOf<OneDerived>);
        QuarnDeclareClass<Plain>(image, "Tests", "Plain").Parent(behaviour);
        QuarnDeclareClass<EditorBase>(image, "Tests", "EditorBase")
            .Parent(behaviour)
            .Attribute(QuarnClassOf<M::RunInEditModeAttribute>);
        // No attribute here, so the edit mode test can tell whether the search goes on to the
        // base.
        QuarnDeclareClass<EditorDerived>(image, "Tests", "EditorDerived").Parent(QuarnClassOf<EditorBase>);
        return true;
    }();
    (void)s_Declared;
}

/// The class names of a Type[], "null" for an empty slot; "<none>" for a null array.
std::vector<std::string> Names(QuarnArray* types)
{
    // Keeps a missing array apart from one of length zero, which would give an empty vector. The
    // tests rely on this: a class without requirements must answer with no array at all.
    if (!types)
        return {"<none>"};
    std::vector<std::string> names;
    for (int32_t i = 0; i < types->length; ++i)
    {
        QuarnReflectionType* t = types->Data<QuarnReflectionType*>()[i];
        names.push_back(t ? quarn_class_name(quarn_class_from_type(t->type)) : "null");
    }
    return names;
}

class ScriptAttributesTest : public ::testing::Test
{
protected:
    void SetUp() override { DeclareScripts(); }
};

// NeedsDirect has one attribute and sits directly under MonoBehaviour, so the attribute's three
// slots come back as they are, nulls included. NeedsDerived finds two attributes on its way up, so
// the components are gathered without the nulls, the derived class first: Camera and Behaviour,
// then Transform from NeedsBase.
TEST_F(ScriptAttributesTest, RequiredComponentsKeepTheSlotsOnlyForOneAttributeOnADirectScript)
{
    using V = std::vector<std::string>;
    struct Case
    {
        QuarnClass* klass;
        V expected;
    } cases[] = {
        {QuarnClassOf<NeedsDirect>, V{"Transform", "null", "null"}},
        {QuarnClassOf<NeedsDerived>, V{"Camera", "Behaviour", "Transform"}},
        {QuarnClassOf<NeedsBase>, V{"Transform", "null", "null"}},
        {QuarnClassOf<Plain>, V{"<none>"}},
        {QuarnClassOf<M::MonoBehaviour>, V{"<none>"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Names(M::AttributeHelperEngine_GetRequiredComponents(TypeOf(c.klass))), c.expected)
            << quarn_class_name(c.klass);
        // The native side's question reaches the same answer by the helper's name.
        EXPECT_EQ(Names(reinterpret_cast<QuarnArray*>(GetRequiredComponentsOfClass(c.klass))), c.expected);
    }
}

// The search can't stop at the first class that carries the attribute. From OneBelowPlain it
// passes OneDerived, which has it, and must go on to OneBase, the last one below MonoBehaviour
// that does. A chain without the attribute answers null.
TEST_F(ScriptAttributesTest, TheMostBasicClassCarryingOnePerObjectIsTheOneAnswered)
{
    struct Case
    {
        QuarnClass* klass;
        QuarnClass* expected;
    } cases[] = {
        {QuarnClassOf<OneDerived>, QuarnClassOf<OneBase>},
        {QuarnClassOf<OneBelowPlain>, QuarnClassOf<OneBase>},
        {QuarnClassOf<OneBase>, QuarnClassOf<OneBase>},
        {QuarnClassOf<Plain>, nullptr},
        {QuarnClassOf<M::MonoBehaviour>, nullptr},
    };
    for (const Case& c : cases)
    {
        QuarnReflectionType* answer = M::AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(TypeOf(c.klass));
        // The answer is a reflection object, so it is turned back into a class for the comparison;
        // null has no type to read and is mapped to a null class first.
        EXPECT_EQ(answer ? quarn_class_from_type(answer->type) : nullptr, c.expected) << quarn_class_name(c.klass);
        // The native lookup must agree with the managed helper in each case, the null answers
        // included.
        EXPECT_EQ(GetSingleInstanceClassOf(c.klass), c.expected);
    }
}

TEST_F(ScriptAttributesTest, EditModeIsFoundOnTheClassOrABaseBelowMonoBehaviour)
{
    EXPECT_TRUE(M::AttributeHelperEngine_CheckIsEditorScript(TypeOf(QuarnClassOf<EditorDerived>)));
    EXPECT_TRUE(M::AttributeHelperEngine_CheckIsEditorScript(TypeOf(QuarnClassOf<EditorBase>)));
    EXPECT_FALSE(M::AttributeHelperEngine_CheckIsEditorScript(TypeOf(QuarnClassOf<Plain>)));
    EXPECT_FALSE(M::AttributeHelperEngine_CheckIsEditorScript(TypeOf(QuarnClassOf<M::MonoBehaviour>)));

    const M::AttributeHelperEngineStatics* statics = M::AttributeHelperEngine_Statics();
    // Each array must hold exactly one attribute type; an extra entry or an empty slot would
    // change the list of names and fail the comparison.
    EXPECT_EQ(Names(statics->_onePerObjectArray), (std::vector<std::string>{"OnePerObjectAttribute"}));
    EXPECT_EQ(Names(statics->_needsComponentsArray), (std::vector<std::string>{"NeedsComponentsAttribute"}));
    EXPECT_EQ(Names(statics->_runInEditModeArray), (std::vector<std::string>{"RunInEditModeAttribute"}));
}

TEST_F(ScriptAttributesTest, MenuAndRuleConstructorsAndTheDelegateFunctions)
{
    auto* menu = reinterpret_cast<M::AddComponentMenu*>(quarn_object_new(QuarnClassOf<M::AddComponentMenu>));
    QuarnException* thrown = nullptr;
    void* pathOnly[] = {quarn_string_new("Parts/Wheel")};
    // The constructor is a separate call on an object that already exists, picked by name and
    // argument count: 1 for the path alone, 2 for path and order.
    quarn_invoke(quarn_class_method_from_name(QuarnClassOf<M::AddComponentMenu>, ".ctor", 1), menu, pathOnly, &thrown);
    EXPECT_EQ(ManagedText(menu->m_AddComponentMenu), "Parts/Wheel");
    EXPECT_EQ(menu->m_Ordering, 0);
    int32_t order = 5;
    // Arguments follow the invoke convention: a reference type is passed as the object pointer
    // itself, a value type as a pointer to its value, hence the address of order.
    void* withOrder[] = {quarn_string_new("Parts/Hinge"), &order};
    // Runs on the same object as before, so the ordering must change from 0 to 5.
    quarn_invoke(quarn_class_method_from_name(QuarnClassOf<M::AddComponentMenu>, ".ctor", 2), menu, withOrder, &thrown);
    EXPECT_EQ(menu->m_Ordering, 5);

    auto* rule = reinterpret_cast<M::RuleAttribute*>(quarn_object_new(QuarnClassOf<M::RuleAttribute>));
    M::RuleAttribute_ctor(rule, quarn_string_new("no-overlap"));
    EXPECT_EQ(ManagedText(M::RuleAttribute_ToString(rule)), "no-overlap");

    // rfind with position 0 matches only at the start, so the result is 0 when the text begins
    // with the exception's name, whatever message follows.
    EXPECT_EQ(RaisedBy([] { M::DelegateUtility_GetMethodInfo(nullptr); }).rfind("NullReferenceException", 0), 0u);
    const QuarnMethod* toString = quarn_class_method_from_name(QuarnClassOf<M::RuleAttribute>, "ToString", 0);
    auto* info = static_cast<QuarnReflectionMethod*>(quarn_method_reflection_object(toString, QuarnClassOf<M::RuleAttribute>));
    ASSERT_NE(info, nullptr);
    // A round trip: the method becomes a reflection object, then a delegate bound to rule, and
    // then a reflection object again. Comparing the method pointer at the end avoids relying on
    // both reflection objects being the same instance.
    QuarnDelegate* d = M::DelegateUtility_CreateDelegate(info, TypeOf(QuarnClassOf<M::DisplaysUpdatedDelegate>), rule);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(M::DelegateUtility_GetMethodInfo(d)->method, toString);
}
} // namespace ScriptAttributesTests
