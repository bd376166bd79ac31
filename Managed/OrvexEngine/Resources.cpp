/*
 * Loads assets through one internal call and converts object arrays to a more specific element
 * type. The path-only load fills in Object as the type and joins the two-argument version.
 */
#include "Managed/OrvexEngine/Resources.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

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
        // Elements are references, so the stride is the size of a pointer in both arrays. A cast
        // that raises midway leaves the source array unchanged and the partial copy unreturned.
        QuarnObject* element =
            *static_cast<QuarnObject**>(quarn_array_element_address(objects, sizeof(QuarnObject*), i));
        *static_cast<QuarnObject**>(quarn_array_element_address(converted, sizeof(QuarnObject*), i)) =
            Object_CastOrRaise(element, elementClass);
    }
    return converted;
}

Object* Resources_Load(QuarnString* path, QuarnObject* systemTypeInstance)
{
    // Static, so one slot serves all calls instead of being built anew each time.
    static InternalCallSlot<Object* (*)(QuarnString*, QuarnObject*)> s_Load;
    return s_Load.Get("OrvexEngine.Resources::Load(System.String,System.Type)")(path, systemTypeInstance);
}

Object* Resources_Load(QuarnString* path)
{
    return Resources_Load(path, Object_TypeOf(QuarnClassOf<Object>));
}

namespace
{
// Resources_Load is overloaded, so its bare address would be ambiguous at registration. These two
// wrappers give each overload a distinct name.
Object* LoadAny(QuarnString* path)
{
    return Resources_Load(path);
}
Object* LoadOfType(QuarnString* path, QuarnObject* type)
{
    return Resources_Load(path, type);
}
} // namespace

void DeclareResources(QuarnImage* image)
{
    QuarnDeclareClass<Resources>(image, "OrvexEngine", "Resources")
        .StaticMethod("Load", &LoadOfType)
        .StaticMethod("Load", &LoadAny);
}
} // namespace OrvexEngine
