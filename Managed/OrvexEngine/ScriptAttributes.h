#pragma once
// The attributes script classes carry for the engine: component requirements, one component
// per object, running in edit mode, drawer and rule attributes; and the small internal types
// of the engine API (a stack, a layout value with empty members, two delegate functions).
#include <cstdint>

#include "Platform/Quarn/QuarnCollections.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnDelegate.h"
#include "Platform/Quarn/QuarnReflection.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct Object;
struct RectTransform;

/// The components a script needs on its game object; unused slots are null.
struct NeedsComponentsAttribute : QuarnAttribute
{
    QuarnReflectionType* m_Type0;
    QuarnReflectionType* m_Type1;
    QuarnReflectionType* m_Type2;
};
/// At most one component of the class per game object.
struct OnePerObjectAttribute : QuarnAttribute
{
};
/// The script's messages also run in the editor's edit mode.
struct RunInEditModeAttribute : QuarnAttribute
{
};
/// The base of the attributes that pick an inspector drawer for a field.
struct PropertyDrawerAttribute : QuarnAttribute
{
};
/// Names a rule; its text form is the name.
struct RuleAttribute : QuarnAttribute
{
    QuarnString* m_Rule;
};

void NeedsComponentsAttribute_ctor(NeedsComponentsAttribute* self, QuarnReflectionType* type0,
                                   QuarnReflectionType* type1 = nullptr, QuarnReflectionType* type2 = nullptr);
void RuleAttribute_ctor(RuleAttribute* self, QuarnString* rule);
QuarnString* RuleAttribute_ToString(RuleAttribute* self);

/// Stack of objects; adds nothing to the core library's.
struct ObjectStack : QuarnStack
{
};

/// Called by the UI toolkit's layout code; its members have no effect.
struct DrivenPropertiesTracker
{
    uint8_t m_Unused;
};
void DrivenPropertiesTracker_Add(DrivenPropertiesTracker* self, Object* driver, RectTransform* rectTransform);
void DrivenPropertiesTracker_Clear(DrivenPropertiesTracker* self);

struct DelegateUtility : QuarnObject
{
};
/// The core library's delegate creation of (delegateType, target, method).
QuarnDelegate* DelegateUtility_CreateDelegate(QuarnReflectionMethod* method, QuarnReflectionType* delegateType,
                                              QuarnObject* target);
/// The delegate's method; a null delegate raises the null-reference exception.
QuarnReflectionMethod* DelegateUtility_GetMethodInfo(QuarnDelegate* d);

void DeclareScriptAttributes(QuarnImage* image);
} // namespace OrvexEngine
