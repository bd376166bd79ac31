#pragma once
// A derived component's call of its base class's body of a message hook, bypassing the
// method table (which would find the override again).
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnTypes.h"

namespace OrvexEngine::UI
{
template <class Self> void CallBaseHook(QuarnClass* base, const char* name, Self* self)
{
    const QuarnMethod* method = quarn_class_method_from_name(base, name, 0);
    if (method && method->methodPointer)
        reinterpret_cast<void (*)(Self*)>(method->methodPointer)(self);
}
} // namespace OrvexEngine::UI
