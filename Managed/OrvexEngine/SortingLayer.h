#pragma once
// OrvexEngine.SortingLayer: a sorting layer's value from its unique ID.
#include <cstdint>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct SortingLayer
{
    int32_t m_Id;
};

int32_t SortingLayer_GetLayerValueFromID(int32_t id);

void DeclareSortingLayer(QuarnImage* image);
} // namespace OrvexEngine
