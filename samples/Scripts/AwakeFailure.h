#pragma once
// AwakeFailure: a script whose Awake throws; it logs the steps it still receives.
#include "Managed/OrvexEngine/MonoBehaviour.h"

struct AwakeFailure : OrvexEngine::MonoBehaviour
{
};

void DeclareAwakeFailure(QuarnImage* image);
