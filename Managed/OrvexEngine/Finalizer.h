#pragma once
// A finaliser that frees its native side: the release inside a protected block, then the base
// finaliser; what the release raised is raised again after it.
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnException.h"

namespace OrvexEngine
{
/// The base finaliser is the class's parent's; for a class straight under System.Object, the
/// runtime's own.
template <class T>
void FinalizeAfterRelease(T* self, void (*release)(T*), const QuarnMethod* baseFinalize = quarn_corlib().finalizeMethod)
{
    QuarnException* failure = nullptr;
    try
    {
        release(self);
    }
    catch (const QuarnExceptionWrapper& e)
    {
        failure = e.GetException();
    }
    QuarnException* baseFailure = nullptr;
    quarn_invoke(baseFinalize, self, nullptr, &baseFailure);
    failure = failure ? failure : baseFailure;
    if (failure)
        quarn_raise_exception(failure);
}
} // namespace OrvexEngine
