/*
 * Answers the native side's questions about a script class from its attributes: whether it runs in
 * edit mode, which components it needs, and which class of its chain is marked one-per-object. A
 * reflection type is turned into its runtime class, then a shared walk takes that class and its
 * bases to a callback that can stop it. Attributes are asked of each class without inheritance,
 * since the walk itself reaches the bases. A null type makes the walk empty, which gives null or
 * false.
 */
#include "Managed/OrvexEngine/AttributeHelperEngine.h"

#include <vector>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/ScriptAttributes.h"
#include "Platform/Quarn/QuarnReflection.h"

namespace OrvexEngine
{
namespace
{
QuarnClass* ClassOf(QuarnReflectionType* type)
{
    return type ? quarn_class_from_type(type->type) : nullptr;
}

QuarnReflectionType* TypeObjectOf(QuarnClass* klass)
{
    return static_cast<QuarnReflectionType*>(Object_TypeOf(klass));
}

QuarnArray* OneTypeArray(QuarnClass* klass)
{
    QuarnArray* array = quarn_array_new(quarn_corlib().typeClass, 1);
    array->Data<QuarnReflectionType*>()[0] = TypeObjectOf(klass);
    return array;
}

void AttributeHelperEngine_cctor()
{
    auto* statics = QuarnStatics<AttributeHelperEngineStatics>(QuarnClassOf<AttributeHelperEngine>);
    statics->_onePerObjectArray = OneTypeArray(QuarnClassOf<OnePerObjectAttribute>);
    statics->_needsComponentsArray = OneTypeArray(QuarnClassOf<NeedsComponentsAttribute>);
    statics->_runInEditModeArray = OneTypeArray(QuarnClassOf<RunInEditModeAttribute>);
}

/// The class and its bases up to MonoBehaviour (exclusive) or the root.
template <class F> bool AnyBelowMonoBehaviour(QuarnClass* klass, F visit)
{
    // The test comes before the visit, so MonoBehaviour itself is not visited and asking about it
    // gives an empty walk. A class that does not derive from it is followed until the parent is
    // null.
    for (QuarnClass* k = klass; k && k != QuarnClassOf<MonoBehaviour>; k = quarn_class_parent(k))
        if (visit(k))
            return true;
    return false;
}
} // namespace

AttributeHelperEngineStatics* AttributeHelperEngine_Statics()
{
    return ReadyStatics<AttributeHelperEngineStatics, AttributeHelperEngine>();
}

QuarnReflectionType* AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion(QuarnReflectionType* type)
{
    std::vector<QuarnClass*> chain; // the stack: the most basic class is popped first
    // The callback answers false throughout, so the walk collects the whole chain before the
    // search starts from its base end.
    AnyBelowMonoBehaviour(ClassOf(type), [&](QuarnClass* k) {
        chain.push_back(k);
        return false;
    });
    // For C : B : A : MonoBehaviour the chain holds C, B, A and is read as A, B, C; with the
    // attribute on both A and B the answer is A.
    for (auto k = chain.rbegin(); k != chain.rend(); ++k)
        if (quarn_class_is_defined(*k, QuarnClassOf<OnePerObjectAttribute>, false))
            return TypeObjectOf(*k);
    return nullptr;
}

QuarnArray* AttributeHelperEngine_GetRequiredComponents(QuarnReflectionType* type)
{
    std::vector<QuarnReflectionType*> found;
    // Separates a chain without the attribute, which returns null, from one whose attributes name
    // no type, which returns an empty array.
    bool any = false;
    QuarnArray* direct = nullptr;
    AnyBelowMonoBehaviour(ClassOf(type), [&](QuarnClass* k) {
        QuarnArray* attributes = quarn_class_get_custom_attributes(k, QuarnClassOf<NeedsComponentsAttribute>, false);
        if (attributes->length == 0)
            return false;
        // The shortcut needs no attribute found lower down, exactly one here, and MonoBehaviour as
        // the parent. A derived type without the attribute therefore still takes it through its
        // base.
        if (!any && attributes->length == 1 && quarn_class_parent(k) == QuarnClassOf<MonoBehaviour>)
        {
            const auto* needs = attributes->Data<NeedsComponentsAttribute*>()[0];
            // The length is 3 even when slots are empty: an attribute naming one type T in its
            // first slot gives T, null, null.
            direct = quarn_array_new(quarn_corlib().typeClass, 3);
            QuarnReflectionType** slots = direct->Data<QuarnReflectionType*>();
            slots[0] = needs->m_Type0;
            slots[1] = needs->m_Type1;
            slots[2] = needs->m_Type2;
            return true;
        }
        any = true;
        for (int32_t i = 0; i < attributes->length; ++i)
        {
            const auto* needs = attributes->Data<NeedsComponentsAttribute*>()[i];
            // Types gather from the derived class towards the base, slot 0 to 2 within an
            // attribute, and duplicates stay.
            for (QuarnReflectionType* t : {needs->m_Type0, needs->m_Type1, needs->m_Type2})
                if (t)
                    found.push_back(t);
        }
        return false;
    });
    if (direct)
        return direct;
    if (!any)
        return nullptr;
    QuarnArray* result = quarn_array_new(quarn_corlib().typeClass, static_cast<int32_t>(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        result->Data<QuarnReflectionType*>()[i] = found[i];
    return result;
}

bool AttributeHelperEngine_CheckIsEditorScript(QuarnReflectionType* type)
{
    return AnyBelowMonoBehaviour(ClassOf(type), [](QuarnClass* k) {
        return quarn_class_is_defined(k, QuarnClassOf<RunInEditModeAttribute>, false);
    });
}

void DeclareAttributeHelperEngine(QuarnImage* image)
{
    QuarnDeclareClass<AttributeHelperEngine>(image, "OrvexEngine", "AttributeHelperEngine")
        .Flags(kQuarnTypeSealed | kQuarnTypeAbstract)
        .StaticField("_onePerObjectArray", &AttributeHelperEngineStatics::_onePerObjectArray)
        .StaticField("_needsComponentsArray", &AttributeHelperEngineStatics::_needsComponentsArray)
        .StaticField("_runInEditModeArray", &AttributeHelperEngineStatics::_runInEditModeArray)
        .StaticConstructor(&AttributeHelperEngine_cctor)
        .StaticMethod("CheckIsEditorScript", &AttributeHelperEngine_CheckIsEditorScript)
        .StaticMethod("GetParentTypeDisallowingMultipleInclusion",
                      &AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion)
        .StaticMethod("GetRequiredComponents", &AttributeHelperEngine_GetRequiredComponents);
}
} // namespace OrvexEngine
