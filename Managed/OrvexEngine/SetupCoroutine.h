#pragma once
// OrvexEngine.SetupCoroutine: calls a script method by name for the engine (messages whose method may start a
// coroutine).
#include <cstdint>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
struct SetupCoroutine : QuarnObject
{
};

void DeclareSetupCoroutine(QuarnImage* image);
} // namespace OrvexEngine
