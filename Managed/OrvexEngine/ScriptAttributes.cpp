/*
 * Supplies the bodies and the metadata of the script attributes and of a few small helper types.
 * The attributes just store what their constructors receive. The delegate helpers do no work of
 * their own: they go through InvokeCorlib, which finds a core library member by name, invokes it
 * and passes on what it throws. DeclareScriptAttributes makes all these types visible to scripts.
 */
#include "Managed/OrvexEngine/ScriptAttributes.h"

#include "Managed/OrvexEngine/Object.h"
#include "Managed/OrvexEngine/RectTransform.h"

namespace OrvexEngine
{
namespace
{
// Default arguments are not part of a function's type, so the three constructor forms need a
// function each, with exactly one, two or three types.
void NeedsOne(NeedsComponentsAttribute* self, QuarnReflectionType* type0)
{
    NeedsComponentsAttribute_ctor(self, type0);
}
void NeedsTwo(NeedsComponentsAttribute* self, QuarnReflectionType* type0, QuarnReflectionType* type1)
{
    NeedsComponentsAttribute_ctor(self, type0, type1);
}
void NeedsThree(NeedsComponentsAttribute* self, QuarnReflectionType* type0, QuarnReflectionType* type1,
                QuarnReflectionType* type2)
{
    NeedsComponentsAttribute_ctor(self, type0, type1, type2);
}

// Converted code reaches the core library's members through their metadata, as script code does.
QuarnObject* InvokeCorlib(QuarnClass* klass, const char* name, int32_t count, QuarnObject* self, void** args)
{
    const QuarnMethod* method = quarn_class_method_from_name(klass, name, count);
    // A member the core library lacks ends in a not-supported exception carrying its name, not in
    // an invoke on null.
    if (!method)
        quarn_raise_exception(quarn_not_supported_exception(name));
    // The invoke hands a managed exception back through this variable; raising it again lets the
    // caller see it as if it had called the member directly.
    QuarnException* thrown = nullptr;
    QuarnObject* result = quarn_invoke(method, self, args, &thrown);
    if (thrown)
        quarn_raise_exception(thrown);
    return result;
}
} // namespace

void NeedsComponentsAttribute_ctor(NeedsComponentsAttribute* self, QuarnReflectionType* type0,
                                   QuarnReflectionType* type1, QuarnReflectionType* type2)
{
    // A requirement of one type is stored as (type0, null, null), the nulls coming from the
    // declaration's default arguments.
    self->m_Type0 = type0;
    self->m_Type1 = type1;
    self->m_Type2 = type2;
}

void RuleAttribute_ctor(RuleAttribute* self, QuarnString* rule)
{
    self->m_Rule = rule;
}

QuarnString* RuleAttribute_ToString(RuleAttribute* self)
{
    return self->m_Rule;
}

// The bodies are empty but must exist, because both functions are registered as script methods
// below.
void DrivenPropertiesTracker_Add(DrivenPropertiesTracker*, Object*, RectTransform*) {}
void DrivenPropertiesTracker_Clear(DrivenPropertiesTracker*) {}

QuarnDelegate* DelegateUtility_CreateDelegate(QuarnReflectionMethod* method, QuarnReflectionType* delegateType,
                                              QuarnObject* target)
{
    // The order differs from this function's parameters: type, target, method. References go into
    // the array as they are, and self is null because the member is static.
    void* args[] = {delegateType, target, method};
    return static_cast<QuarnDelegate*>(InvokeCorlib(quarn_corlib().delegateClass, "CreateDelegate", 3, nullptr, args));
}

QuarnReflectionMethod* DelegateUtility_GetMethodInfo(QuarnDelegate* d)
{
    // The getter is an instance member, so null is caught before the invoke.
    if (!d)
        quarn_throw_null_reference();
    return static_cast<QuarnReflectionMethod*>(InvokeCorlib(quarn_corlib().delegateClass, "get_Method", 0, d, nullptr));
}

void DeclareScriptAttributes(QuarnImage* image)
{
    QuarnClass* attribute = quarn_corlib().attributeClass;
    QuarnDeclareClass<NeedsComponentsAttribute>(image, "OrvexEngine", "NeedsComponentsAttribute")
        .Flags(kQuarnTypeSealed)
        .Parent(attribute)
        .Field("m_Type0", &NeedsComponentsAttribute::m_Type0)
        .Field("m_Type1", &NeedsComponentsAttribute::m_Type1)
        .Field("m_Type2", &NeedsComponentsAttribute::m_Type2)
        .Method(".ctor", &NeedsOne)
        .Method(".ctor", &NeedsTwo)
        .Method(".ctor", &NeedsThree);
    QuarnDeclareClass<OnePerObjectAttribute>(image, "OrvexEngine", "OnePerObjectAttribute")
        .Flags(kQuarnTypeSealed)
        .Parent(attribute);
    QuarnDeclareClass<RunInEditModeAttribute>(image, "OrvexEngine", "RunInEditModeAttribute")
        .Flags(kQuarnTypeSealed)
        .Parent(attribute);
    // Abstract where the neighbouring attributes are sealed: it can be derived from but not
    // instantiated.
    QuarnDeclareClass<PropertyDrawerAttribute>(image, "OrvexEngine", "PropertyDrawerAttribute")
        .Flags(kQuarnTypeAbstract)
        .Parent(attribute);
    QuarnDeclareClass<RuleAttribute>(image, "OrvexEngine", "RuleAttribute")
        .Flags(kQuarnTypeSealed)
        .Parent(attribute)
        .Field("m_Rule", &RuleAttribute::m_Rule, kQuarnFieldPrivate)
        .Method(".ctor", &RuleAttribute_ctor)
        .Virtual("ToString", &RuleAttribute_ToString);
    // The parent is the core library's stack of object, so its operations are inherited and none
    // are registered here.
    QuarnDeclareClass<ObjectStack>(image, "OrvexEngine", "ObjectStack")
        .Flags(kQuarnTypeSealed)
        .Parent(quarn_stack_class(quarn_corlib().objectClass));
    QuarnDeclareValueType<DrivenPropertiesTracker>(image, "OrvexEngine", "DrivenPropertiesTracker")
        .Field("m_Unused", &DrivenPropertiesTracker::m_Unused, kQuarnFieldPrivate)
        .Method("Add", &DrivenPropertiesTracker_Add)
        .Method("Clear", &DrivenPropertiesTracker_Clear);
    // Sealed and abstract together are how metadata marks a static class, which can be neither
    // instantiated nor derived from.
    QuarnDeclareClass<DelegateUtility>(image, "OrvexEngine", "DelegateUtility")
        .Flags(kQuarnTypeSealed | kQuarnTypeAbstract)
        .StaticMethod("CreateDelegate", &DelegateUtility_CreateDelegate)
        .StaticMethod("GetMethodInfo", &DelegateUtility_GetMethodInfo);
}
} // namespace OrvexEngine
