/*
 * Writes a new color or object reference into a caller's field only when it differs, and answers
 * whether it wrote.
 */
#include "Managed/OrvexEngine.UI/Controls/PropertySetter.h"

#include "Platform/Quarn/QuarnCallSites.h"
#include "Platform/Quarn/QuarnCorlib.h"

namespace OrvexEngine::UI
{
bool PropertySetter_SetColorIfChanged(Color* current, Color value)
{
    if (current->r == value.r && current->g == value.g && current->b == value.b && current->a == value.a)
        return false;
    *current = value;
    return true;
}

bool PropertySetter_SetReferenceIfChanged(QuarnObject** current, QuarnObject* value)
{
    QuarnObject* old = *current;
    if (!old && !value)
        return false;
    if (old)
    {
        // The slot of the one-argument Equals is looked up once and dispatched on the old value,
        // so its class decides equality; a null old value skips the call, which needs an object.
        static const int32_t s_Equals = quarn_virtual_slot(quarn_corlib().objectClass, "Equals", 1);
        if (quarn_call_virtual<bool>(s_Equals, old, value))
            return false;
    }
    *current = value;
    return true;
}

void DeclarePropertySetter(QuarnImage* image)
{
    QuarnDeclareClass<PropertySetter>(image, "OrvexEngine.UI", "PropertySetter")
        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed)
        .StaticMethod("SetColorIfChanged", &PropertySetter_SetColorIfChanged);
}
} // namespace OrvexEngine::UI
