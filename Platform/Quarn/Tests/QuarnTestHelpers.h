#pragma once
// Small helpers the runtime's tests share: the class of a raised managed exception and
// boxing of plain values.
#include <cstdint>
#include <string>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnException.h"

/// The class name of the managed exception fn raised, empty when it raised none; out, when
/// given, receives the exception.
template <class Fn>
std::string RaisedClass(Fn fn, QuarnException** out = nullptr)
{
    try
    {
        fn();
    }
    catch (const QuarnExceptionWrapper& w)
    {
        if (out)
            *out = w.GetException();
        return quarn_class_name(w.GetException()->klass);
    }
    return "";
}

template <class T>
QuarnObject* Box(QuarnClass* k, T v)
{
    return quarn_value_box(k, &v);
}

inline int32_t Unbox(QuarnObject* o)
{
    return *static_cast<int32_t*>(quarn_object_unbox(o));
}
