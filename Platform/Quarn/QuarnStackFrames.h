#pragma once
// The managed frames of the calling thread as records, for stack-trace text: each frame's
// method and, where a script names them, its source file and line.
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

struct QuarnFrameInfo
{
    const QuarnMethod* method;
    const char* file; ///< null when the frame has no position
    int32_t line;
};

/// The innermost frame runs code of this file (static text) and line. The position holds
/// while the frame at that depth runs the method it was given for, so pushing a frame costs
/// nothing for it.
void quarn_frame_set_position(const char* file, int32_t line);
/// The named frames, innermost first, after leaving out the skip innermost ones; writes at
/// most capacity of them and returns how many it wrote.
int32_t quarn_stack_frames(QuarnFrameInfo* out, int32_t capacity, int32_t skip);
