/*
 * Registers BoneWeight with a Quarn image as a value type, pairing each managed field name with
 * the C++ member that stores it. The names are plain strings, so renaming a member leaves the
 * managed name unchanged.
 */
#include "Managed/OrvexEngine/BoneWeight.h"

namespace OrvexEngine
{
void DeclareBoneWeight(QuarnImage* image)
{
    QuarnDeclareValueType<BoneWeight>(image, "OrvexEngine", "BoneWeight")
        .Field("m_Weight0", &BoneWeight::m_Weight0)
        .Field("m_Weight1", &BoneWeight::m_Weight1)
        .Field("m_Weight2", &BoneWeight::m_Weight2)
        .Field("m_Weight3", &BoneWeight::m_Weight3)
        .Field("m_BoneIndex0", &BoneWeight::m_BoneIndex0)
        .Field("m_BoneIndex1", &BoneWeight::m_BoneIndex1)
        .Field("m_BoneIndex2", &BoneWeight::m_BoneIndex2)
        .Field("m_BoneIndex3", &BoneWeight::m_BoneIndex3);
}
} // namespace OrvexEngine
