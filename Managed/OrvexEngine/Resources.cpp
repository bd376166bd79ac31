#include "Managed/OrvexEngine/Resources.h"

namespace OrvexEngine
{
QuarnArray* Resources_ConvertObjects(QuarnArray* objects, QuarnClass* elementClass)
{
    if (!objects)
        return nullptr;
    const int32_t length = static_cast<int32_t>(quarn_array_length(objects));
    QuarnArray* converted = quarn_array_new(elementClass, length);
    for (int32_t i = 0; i < length; ++i)
    {
        QuarnObject* element =
            *static_cast<QuarnObject**>(quarn_array_element_address(objects, sizeof(QuarnObject*), i));
        *static_cast<QuarnObject**>(quarn_array_element_address(converted, sizeof(QuarnObject*), i)) =
            Object_CastOrRaise(element, elementClass);
    }
    return converted;
}

void DeclareResources(QuarnImage* image)
{
    QuarnDeclareClass<Resources>(image, "OrvexEngine", "Resources");
}
} // namespace OrvexEngine
