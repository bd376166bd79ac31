#pragma once
// The engine's strings: standard strings under the String and TempAlloc labels.
// libstdc++ keeps up to 15 characters inline (not 22); longer texts take a heap block
// under the string's label. A TempString must be released on the thread that made it.
#include <string>

#include "Runtime/Core/Containers/stl_allocator.h"

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemString, 16>> EngineString;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemTempAlloc, 16>> TempString;
