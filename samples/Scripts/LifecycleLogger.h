#pragma once
// LifecycleLogger: a script that logs each life-cycle step it receives.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct LifecycleLogger : OrvexEngine::MonoBehaviour
{
};

void DeclareLifecycleLogger(QuarnImage* image);
