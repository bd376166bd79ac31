/*
 * Turns two managed calls into destroying or queuing a native culling group, and clears the
 * address kept in the managed object.
 */
#include "Runtime/Camera/CullingGroupBindings.h"

#include "Managed/OrvexEngine/CullingGroup.h"
#include "Runtime/Camera/CullingGroup.h"

void CullingGroup_CUSTOM_Dispose(OrvexEngine::CullingGroup* self)
{
    // An object already disposed holds null, so a repeated Dispose does nothing.
    if (!self || !self->m_Ptr.value)
        return;
    DisposeCullingGroup(static_cast<::CullingGroup*>(self->m_Ptr.value));
    self->m_Ptr.value = nullptr;
}

void CullingGroup_CUSTOM_FinalizerFailure(OrvexEngine::CullingGroup* self)
{
    ::CullingGroup* group = self ? static_cast<::CullingGroup*>(self->m_Ptr.value) : nullptr;
    if (self)
        self->m_Ptr.value = nullptr;
    FinalizeUndisposedCullingGroup(group);
}
