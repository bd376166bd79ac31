// Calls from native code into managed methods and the shadow stack of managed frames.
#include <cstdlib>
#include <cstring>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnRegistration.h"
#include "Platform/Quarn/QuarnStackFrames.h"

using quarn_detail::kMaxNamedFrames;
using quarn_detail::ShadowStack;

// Each thread has its own stack of managed frames, so pushing, popping and walking it below need
// no lock.
__thread ShadowStack quarn_detail::t_ShadowStack;

void quarn_frame_push(const QuarnMethod* method)
{
    quarn_detail::PushFrame(method);
}

void quarn_frame_pop()
{
    quarn_detail::PopFrame();
}

// May exceed kMaxNamedFrames, so a reader must clamp it before indexing the frames, as both walks
// below do.
int32_t quarn_frame_depth() { return quarn_detail::t_ShadowStack.depth; }

namespace quarn
{
// Parameters are joined with ", " and a by-reference one gets a trailing "&"; a method without
// parameters ends in " ()".
std::string FormatMethod(const QuarnMethod* m)
{
    std::string s = ClassFullName(m->klass) + ":" + m->name + " (";
    for (size_t i = 0; i < m->params.size(); ++i)
    {
        if (i)
            s += ", ";
        // A parameter type that does not resolve prints as "?" rather than failing, so a trace can
        // still be written.
        QuarnClass* k = m->params[i].Resolve();
        s += k ? ClassFullName(k) : "?";
        if (m->params[i].byref)
            s += "&";
    }
    return s + ")";
}
} // namespace quarn

char* quarn_stack_trace_text()
{
    std::string text;
    const ShadowStack& s = quarn_detail::t_ShadowStack;
    // Frames deeper than kMaxNamedFrames are counted but hold no method here, so the text starts
    // at the deepest named one.
    const int32_t named = s.depth < kMaxNamedFrames ? s.depth : kMaxNamedFrames;
    for (int32_t i = named - 1; i >= 0; --i)
        if (s.frames[i] && s.frames[i]->klass)
            text += quarn::FormatMethod(s.frames[i]) + "\n";
    // The caller owns this copy; it is null when malloc fails. An empty stack gives an empty
    // string, not null.
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

namespace
{
// Positions sit in an array parallel to the shadow stack's frames, indexed by depth.
struct FramePosition
{
    // Compared with the frame's current method on reading, so a position left at this depth by a
    // different method is not reported.
    const QuarnMethod* method; ///< the method the position was given for
    const char* file;
    int32_t line;
};
__thread FramePosition t_Positions[kMaxNamedFrames];
} // namespace

void quarn_frame_set_position(const char* file, int32_t line)
{
    const ShadowStack& s = quarn_detail::t_ShadowStack;
    // A position belongs to the innermost frame and replaces its earlier one. It is dropped when
    // there is no frame or the depth is past the named ones.
    const int32_t innermost = s.depth - 1;
    if (innermost >= 0 && innermost < kMaxNamedFrames)
        t_Positions[innermost] = FramePosition{s.frames[innermost], file, line};
}

int32_t quarn_stack_frames(QuarnFrameInfo* out, int32_t capacity, int32_t skip)
{
    const ShadowStack& s = quarn_detail::t_ShadowStack;
    const int32_t named = s.depth < kMaxNamedFrames ? s.depth : kMaxNamedFrames;
    int32_t written = 0;
    // Walks outwards from the innermost named frame. With 5 frames and skip 2 it starts at index 2
    // and writes frames 2, 1 and 0; a negative skip counts as 0.
    for (int32_t i = named - 1 - (skip > 0 ? skip : 0); i >= 0 && written < capacity; --i)
    {
        const FramePosition& p = t_Positions[i];
        const bool positioned = p.method && p.method == s.frames[i];
        out[written++] = QuarnFrameInfo{s.frames[i], positioned ? p.file : nullptr, positioned ? p.line : 0};
    }
    return written;
}

namespace
{
// Kept out of line and cold so that the invoke path stays small.
[[noreturn]] __attribute__((noinline, cold)) void RaiseUncallable(const QuarnMethod* method)
{
    if (!method)
        quarn_throw_null_reference();
    quarn_raise_exception(quarn_not_supported_exception(("Method has no body: " + quarn::FormatMethod(method)).c_str()));
}
} // namespace

// With an exception pointer, a managed exception is stored there and the result is null; a null
// result alone is therefore no sign of failure. Without the pointer the exception carries on to
// the caller.
QuarnObject* quarn_invoke_general(const QuarnMethod* method, void* obj, void** args, QuarnException** exception)
{
    if (exception)
        *exception = nullptr;
    // The checks sit inside the try so that their own exceptions also reach *exception.
    try
    {
        if (__builtin_expect(!method || !method->methodPointer || !method->invoker, 0))
            RaiseUncallable(method);
        const bool instance = !(method->flags & kQuarnMethodStatic);
        if (__builtin_expect(instance && !obj, 0))
            quarn_throw_null_reference();
        // Value-type methods take the address of the value, not the box.
        void* self = method->unboxThis ? static_cast<char*>(obj) + 16 : obj;
        // Declared after the checks, so the frame covers just the invoker call and a failed check
        // is raised without it.
        QuarnStackFrame frame(method);
        return method->invoker(method->methodPointer, method, self, args);
    }
    catch (const QuarnExceptionWrapper& w)
    {
        if (!exception)
            throw;
        *exception = w.GetException();
        return nullptr;
    }
}
