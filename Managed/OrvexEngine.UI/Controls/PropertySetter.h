#pragma once
// OrvexEngine.UI.PropertySetter: assigns a property only when the value really changes and
// says whether it did, so that repeated assignment from scripts or animation costs the
// caller no re-evaluation. Converted code instantiates the value form per type; here each
// type's value equality is one ValueEquals overload.
#include <cmath>
#include <cstdint>

#include "Managed/OrvexEngine/Color.h"
#include "Managed/OrvexEngine/Object.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// The static class; it has no instances.
struct PropertySetter : QuarnObject
{
};

/// Value equality of floats: NaN equals NaN (and 0 equals -0).
inline bool ValueEquals(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
inline bool ValueEquals(bool a, bool b)
{
    return a == b;
}
inline bool ValueEquals(int32_t a, int32_t b)
{
    return a == b;
}
inline bool ValueEquals(char16_t a, char16_t b)
{
    return a == b;
}
inline bool ValueEquals(const Color& a, const Color& b)
{
    return ValueEquals(a.r, b.r) && ValueEquals(a.g, b.g) && ValueEquals(a.b, b.b) && ValueEquals(a.a, b.a);
}
/// A reference field of a value type: engine objects by their own equality, so a destroyed
/// object equals none.
inline bool ValueEquals(Object* a, Object* b)
{
    return Object_CompareObjects(a, b);
}
template <class E, class = std::enable_if_t<std::is_enum_v<E>>> bool ValueEquals(E a, E b)
{
    return a == b;
}

/// Exact per channel: NaN never equals, so a NaN channel is always assigned.
bool PropertySetter_SetColorIfChanged(Color* current, Color value);

/// False, and nothing assigned, when current equals value by the type's value equality.
template <class T> bool PropertySetter_SetValueIfChanged(T* current, const T& value)
{
    if (ValueEquals(*current, value))
        return false;
    *current = value;
    return true;
}

/// False when both are none, or when current exists and equals value by its own Equals (an
/// engine object destroyed compares equal to none); else assigns.
bool PropertySetter_SetReferenceIfChanged(QuarnObject** current, QuarnObject* value);
template <class T> bool PropertySetter_SetReferenceIfChanged(T** current, T* value)
{
    return PropertySetter_SetReferenceIfChanged(reinterpret_cast<QuarnObject**>(current), value);
}

void DeclarePropertySetter(QuarnImage* image);
} // namespace OrvexEngine::UI
