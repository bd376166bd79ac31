#pragma once
// What the skinned renderer's two source files share: the active list and bone-matrix scratch.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/ListNode.h"

class SkinnedMeshRenderer;

namespace skinning
{
/// The visible, enabled renderers on active GameObjects: appended at the end, walked from the front.
List<SkinnedMeshRenderer>& GetActiveList();

/// Bone matrices on the stack up to 2000 bytes, else a temporary heap block.
class BoneMatrixScratch
{
public:
    explicit BoneMatrixScratch(int count);
    Matrix4x4f* Get() { return m_Data; }

private:
    alignas(16) unsigned char m_Stack[2000];
    dynamic_array<Matrix4x4f> m_Heap;
    Matrix4x4f* m_Data;
};
} // namespace skinning
