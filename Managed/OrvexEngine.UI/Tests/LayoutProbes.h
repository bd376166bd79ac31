#pragma once
// "Tests"."LayoutProbe": a size source and layout driver (a MonoBehaviour) that reports its
// fields as sizes and priority and records each layout call in ReceiverCalls as
// "<calc|apply> <h|v> <id>".
#include <cstdint>
#include <functional>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Platform/Quarn/QuarnApi.h"

struct LayoutProbe : OrvexEngine::MonoBehaviour
{
    int32_t id;
    int32_t priority;
    float sizes[6]; ///< in LayoutSize order; -1 unless set
};

void DeclareLayoutProbes(QuarnImage* tests);
/// Run by every probe's horizontal apply after its record, while set: a change made in the
/// middle of a rebuild.
std::function<void(LayoutProbe*)>& LayoutProbeApplyHook();
