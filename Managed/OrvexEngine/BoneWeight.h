/*
 * Lays out four float weights followed by four integer bone indices, weight N going with index N,
 * and declares the function that registers them.
 */
#pragma once
// OrvexEngine.BoneWeight
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct BoneWeight
{
    float m_Weight0;
    float m_Weight1;
    float m_Weight2;
    float m_Weight3;
    int32_t m_BoneIndex0;
    int32_t m_BoneIndex1;
    int32_t m_BoneIndex2;
    int32_t m_BoneIndex3;
};
// Eight 4-byte members make 8 * 4 = 32 bytes. The check catches an added or resized member, but
// not two swapped ones.
static_assert(sizeof(BoneWeight) == 32, "BoneWeight layout");

void DeclareBoneWeight(QuarnImage* image);
} // namespace OrvexEngine
