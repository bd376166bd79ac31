#pragma once
// Declaring members whose types are closed generic classes (List<T>, Dictionary<K, V>),
// which the C++ types of the bodies do not name: the signature made from the body, with
// the given types in place of the inferred ones.
#include <initializer_list>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// result: the return type (a default QuarnTypeRef keeps the inferred one); params: every
/// parameter's type in order, or empty to keep the inferred ones.
template <class F>
quarn_detail::MethodSignature ClosedTypeSignature(F fn, bool instance, QuarnTypeRef result,
                                                  std::initializer_list<QuarnTypeRef> params = {})
{
    quarn_detail::MethodSignature s =
        instance ? quarn_detail::InstanceSignature(fn) : quarn_detail::StaticSignature(fn);
    if (result.slot || result.klass)
        s.returnType = result;
    if (params.size() == s.paramCount)
    {
        // Declarations live as long as the runtime: the table is never freed.
        auto* table = new QuarnTypeRef[params.size() + 1]{};
        size_t i = 0;
        for (const QuarnTypeRef& p : params)
            table[i++] = p;
        s.params = table;
    }
    return s;
}
} // namespace OrvexEngine::UI
