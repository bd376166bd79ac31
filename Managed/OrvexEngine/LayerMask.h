#pragma once
// OrvexEngine.LayerMask: bit i is layer i; the layer-name lookup is an internal call.
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct LayerMask
{
    int32_t m_Mask;
};
static_assert(sizeof(LayerMask) == 4, "LayerMask layout");

inline int32_t LayerMask_get_value(LayerMask* self)
{
    return self->m_Mask;
}
inline int32_t LayerMask_op_Implicit(LayerMask mask)
{
    return mask.m_Mask;
}
inline LayerMask LayerMask_op_Implicit(int32_t mask)
{
    return LayerMask{mask};
}
/// The tag manager's layer of that name, -1 when no layer has it.
int32_t LayerMask_NameToLayer(QuarnString* layerName);

void DeclareLayerMask(QuarnImage* image);
} // namespace OrvexEngine
