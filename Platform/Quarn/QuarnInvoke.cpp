// Calls from native code into managed methods and the shadow stack of managed frames.
#include <cstdlib>
#include <cstring>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnRegistration.h"

using quarn_detail::kMaxNamedFrames;
using quarn_detail::ShadowStack;

__thread ShadowStack quarn_detail::t_ShadowStack;

void quarn_frame_push(const QuarnMethod* method)
{
    quarn_detail::PushFrame(method);
}

void quarn_frame_pop()
{
    quarn_detail::PopFrame();
}

int32_t quarn_frame_depth() { return quarn_detail::t_ShadowStack.depth; }

namespace quarn
{
std::string FormatMethod(const QuarnMethod* m)
{
    std::string s = ClassFullName(m->klass) + ":" + m->name + " (";
    for (size_t i = 0; i < m->params.size(); ++i)
    {
        if (i)
            s += ", ";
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
    const int32_t named = s.depth < kMaxNamedFrames ? s.depth : kMaxNamedFrames;
    for (int32_t i = named - 1; i >= 0; --i)
        if (s.frames[i] && s.frames[i]->klass)
            text += quarn::FormatMethod(s.frames[i]) + "\n";
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out)
        std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

namespace
{
[[noreturn]] __attribute__((noinline, cold)) void RaiseUncallable(const QuarnMethod* method)
{
    if (!method)
        quarn_throw_null_reference();
    quarn_raise_exception(quarn_not_supported_exception(("Method has no body: " + quarn::FormatMethod(method)).c_str()));
}
} // namespace

QuarnObject* quarn_invoke_general(const QuarnMethod* method, void* obj, void** args, QuarnException** exception)
{
    if (exception)
        *exception = nullptr;
    try
    {
        if (__builtin_expect(!method || !method->methodPointer || !method->invoker, 0))
            RaiseUncallable(method);
        const bool instance = !(method->flags & kQuarnMethodStatic);
        if (__builtin_expect(instance && !obj, 0))
            quarn_throw_null_reference();
        // Value-type methods take the address of the value, not the box.
        void* self = method->unboxThis ? static_cast<char*>(obj) + 16 : obj;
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
