#pragma once
// How an animation curve names the property it drives, the live handle a bound curve writes
// through, and the interface by which a module makes its own properties animatable. Header
// only: lighting, renderers and the scripting bridge implement bindings and register them
// through GetIAnimation() without linking the animation area.
#include <cstdint>

#include "Runtime/Core/Containers/EngineString.h"
#include "Runtime/Objects/PPtr.h"

class IAnimationBinding;

/// Value class IDs a successful bind answers besides real class IDs; -1 means unbound.
constexpr int kAnimatedBoolValue = 100001;
constexpr int kAnimatedFloatValue = 100002;
/// Custom binding types run from 0 to kCustomBindingTypeCount - 1.
constexpr int kCustomBindingTypeCount = 26;

/// Which property one curve drives: an object by path hash, a component by class (and script),
/// a property by attribute (a CRC-32, a channel, a muscle index or what a custom binding stored).
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script; ///< the MonoScript of a script-component curve
    uint16_t classID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(classID, "classID");
        transfer.Transfer(customType, "customType");
        transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    }
};

/// A binding resolved on one object. Kinds: 0 unbound, 5 float field, 6 bool byte, 7 the
/// GameObject's active flag, 9 a script's object-reference slot, 20 to 25 a custom binding.
struct CurveTarget
{
    void* targetAddress = nullptr; ///< a custom binding may keep an integer here
    int32_t kind = 0;
    IAnimationBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
};

/// A module's own animatable properties. Freed by its module, never through this interface.
class IAnimationBinding
{
public:
    virtual float GetFloatValue(const CurveTarget& target) const = 0;
    virtual void SetFloatValue(const CurveTarget& target, float value) const = 0;
    /// Object-reference curves; a binding of float properties alone keeps these.
    virtual void SetPPtrValue(const CurveTarget&, int) const {}
    virtual int GetPPtrValue(const CurveTarget&) const { return 0; }
    /// True when this binding animates the property; it then sets out.attribute.
    virtual bool GenerateBinding(const EngineString& propertyName, bool isPPtrCurve, GenericBinding& out) const = 0;
    /// Completes a target whose kind, customBinding and targetObject are filled in: the value
    /// class ID, or -1 when the object has nothing to bind.
    virtual int BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const = 0;
    /// Names for tools; no binding of this engine has any.
    virtual EngineString SerializedPropertyPathToCurveAttribute(const CurveTarget&) const { return {}; }
    virtual EngineString CurveAttributeToSerializedPropertyPath(const CurveTarget&) const { return {}; }

protected:
    ~IAnimationBinding() = default;
};
