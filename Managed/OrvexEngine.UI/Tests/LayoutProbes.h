#pragma once
// "Tests"."LayoutProbe": a size source and layout driver (a MonoBehaviour) that reports its
// fields as sizes and priority and records each layout call in ReceiverCalls as
// "<calc|apply> <h|v> <id>".
#include <cstdint>

#include "Managed/OrvexEngine/MonoBehaviour.h"
#include "Platform/Quarn/QuarnApi.h"

struct LayoutProbe : OrvexEngine::MonoBehaviour
{
    int32_t id;
    int32_t priority;
    float sizes[6]; ///< in LayoutSize order; -1 unless set
};

void DeclareLayoutProbes(QuarnImage* tests);
