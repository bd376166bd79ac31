/*
 * Looks up layer numbers by name through an internal call and registers LayerMask with its
 * conversions to and from int.
 */
#include "Managed/OrvexEngine/LayerMask.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
int32_t LayerMask_NameToLayer(QuarnString* layerName)
{
    // The slot is static, so it persists between calls and serves every later lookup.
    static InternalCallSlot<int32_t (*)(QuarnString*)> s_Call;
    return s_Call.Get("OrvexEngine.LayerMask::NameToLayer(System.String)")(layerName);
}

namespace
{
// Both conversions are overloads of one C++ name. These two wrappers give each its own address,
// while managed code still sees op_Implicit twice.
int32_t LayerMask_ToInt(LayerMask mask)
{
    return LayerMask_op_Implicit(mask);
}
LayerMask LayerMask_FromInt(int32_t mask)
{
    return LayerMask_op_Implicit(mask);
}
} // namespace

void DeclareLayerMask(QuarnImage* image)
{
    QuarnDeclareValueType<LayerMask>(image, "OrvexEngine", "LayerMask")
        .Field("m_Mask", &LayerMask::m_Mask)
        .Method("get_value", &LayerMask_get_value)
        .StaticMethod("op_Implicit", &LayerMask_ToInt)
        .StaticMethod("op_Implicit", &LayerMask_FromInt)
        .StaticMethod("NameToLayer", &LayerMask_NameToLayer);
}
} // namespace OrvexEngine
