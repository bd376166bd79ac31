#pragma once
// OrvexEngine.CullingGroup: holds the address of its native record in its first field, and
// the handler the native group's visibility changes reach through SendEvents.
#include <cstdint>

#include "Managed/OrvexEngine/EngineCallback.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// OrvexEngine.CullingGroupEvent: the native group's 8-byte change record, handed on as is.
struct CullingGroupEvent
{
    int32_t m_Index;
    uint8_t m_PrevState;
    uint8_t m_ThisState;
    uint8_t m_Padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "records are 8 bytes apart");

struct StateChangedTag;
/// CullingGroup.StateChanged (one event record, by value).
using CullingGroupStateChanged = EngineCallback<StateChangedTag, CullingGroupEvent>;

struct CullingGroup : QuarnObject
{
    QuarnIntPtr m_Ptr; ///< the native record, null when none
    CullingGroupStateChanged* m_OnStateChanged;
};

/// Releases the native group on the calling (main) thread; the pointer is zero after it.
void CullingGroup_Dispose(CullingGroup* self);
void CullingGroup_SendEvents(CullingGroup* group, QuarnIntPtr events, int32_t count);

void DeclareCullingGroup(QuarnImage* image);
} // namespace OrvexEngine
