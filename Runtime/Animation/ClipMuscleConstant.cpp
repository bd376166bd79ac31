/*
 * Fills a ClipMuscleConstant with its default values, either in memory the caller already has or
 * in a record newly placed in an allocator.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"

#include <cstring>
#include <new>

namespace kinevo
{
namespace
{
void SetIdentity(xform& x)
{
    x.t = {0, 0, 0, 0};
    x.q = {0, 0, 0, 1};
    x.s = {1, 1, 1, 1};
}
} // namespace

void InitializeDefaultClipMuscleConstant(ClipMuscleConstant& constant)
{
    // Has to come first, because it wipes the constructor's values and the offsets too; the
    // non-zero defaults below are set on top.
    std::memset(static_cast<void*>(&constant), 0, sizeof(constant));
    SetIdentity(constant.m_StartX);
    SetIdentity(constant.m_LeftFootStartX);
    SetIdentity(constant.m_RightFootStartX);
    constant.m_StopTime = 1.0f;
    for (int32_t& index : constant.m_IndexArray)
        index = -1;
    constant.m_KeepOriginalPositionY = true;
}

ClipMuscleConstant* CreateDefaultClipMuscleConstant(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), alignof(ClipMuscleConstant));
    ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
    InitializeDefaultClipMuscleConstant(*constant);
    return constant;
}
} // namespace kinevo
