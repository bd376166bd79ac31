/*
 * Looks up a sorting layer's value by forwarding the ID to an engine internal call, and registers
 * the value type and that static lookup. The macro table pairs the slot's name with its managed
 * signature and native function type, which must agree.
 */
#include "Managed/OrvexEngine/SortingLayer.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Managed/OrvexEngine/ValueTypeSupport.h"

namespace OrvexEngine
{
// slot, name, signature
#define ORVEX_SORTING_LAYER_INTERNAL_CALLS(X)                                                                \
    X(GetLayerValueFromID, "OrvexEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t (*)(int32_t))

namespace
{
ORVEX_SORTING_LAYER_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)
} // namespace

int32_t SortingLayer_GetLayerValueFromID(int32_t id) { return GetLayerValueFromID()(id); }

void DeclareSortingLayer(QuarnImage* image)
{
    QuarnDeclareValueType<SortingLayer>(image, "OrvexEngine", "SortingLayer")
        .Field("m_Id", &SortingLayer::m_Id, kQuarnFieldPrivate)
        .StaticMethod("GetLayerValueFromID", &SortingLayer_GetLayerValueFromID);
}
} // namespace OrvexEngine
