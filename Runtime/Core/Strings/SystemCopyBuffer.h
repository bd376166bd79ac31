#pragma once
// The process-wide copy buffer behind the immediate-mode GUI's clipboard. Main thread only.
#include <string_view>

#include "Runtime/Core/Containers/EngineString.h"

EngineString GetSystemCopyBuffer();
void SetSystemCopyBuffer(std::string_view text);
