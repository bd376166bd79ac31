#pragma once
// Custom animation bindings: a component class whose animated property is no plain field
// registers an IAnimationBinding for a binding type, and animation curves of that type on
// components of that class go through it. The registry exists only while the animation
// module is registered; without it nothing registers.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassIDs.h"

// Its own namespace: the module interfaces declare a binding interface of the same names
// for the animator's bindings, and a file may see both.
namespace animation
{

/// A curve bound to one target: the address the binding works on (what the bound component
/// hands the binding) and the binding's attribute.
struct BoundCurve
{
    void* targetPtr = nullptr;
    uint32_t attribute = 0;
};

/// What a curve names before it is bound.
struct GenericBinding
{
    uint32_t attribute = 0;
    ClassIDType classID = 0;
    int32_t bindingType = 0;
    bool isPPtrCurve = false;
};

/// The serialized-property description a binding may give; empty for bindings that have none.
struct AnimationBindingPropertyInfo
{
    const char* propertyName = nullptr;
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bind) const = 0;
    virtual void SetFloatValue(const BoundCurve& bind, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bind, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bind) const = 0;
    /// Fills the binding's attribute for the named property; false when it is not animated here.
    virtual bool GenerateBinding(const char* attribute, bool isPPtrCurve,
                                 GenericBinding& outBinding) const = 0;
    /// The class of the objects an object-reference curve sets.
    virtual ClassIDType GetPPtrReferencedClassID(const GenericBinding& binding) const = 0;
    virtual AnimationBindingPropertyInfo GetPropertyInfo(const GenericBinding& binding) const = 0;
};

class AnimationBindingRegistry
{
public:
    /// A later registration for the same class and type replaces the earlier one.
    void Register(ClassIDType classID, int32_t bindingType, IAnimationBinding* binding);
    void Unregister(ClassIDType classID, int32_t bindingType);
    /// Null when nothing is registered for the pair.
    IAnimationBinding* Find(ClassIDType classID, int32_t bindingType) const;
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        ClassIDType classID;
        int32_t bindingType;
        IAnimationBinding* binding;
    };
    dynamic_array<Entry> m_Entries;
};

/// Null unless the animation module is registered.
AnimationBindingRegistry* GetAnimationBindingRegistry();
/// The animation module's registration creates the registry and its clean-up destroys it.
void CreateAnimationBindingRegistry();
void DestroyAnimationBindingRegistry();
} // namespace animation
