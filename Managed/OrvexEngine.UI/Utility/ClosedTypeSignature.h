#pragma once
// Declaring members whose types are closed generic classes (List<T>, Dictionary<K, V>),
// which the C++ types of the bodies do not name: the signature made from the body, with
// the given types in place of the inferred ones.
#include <initializer_list>
#include <vector>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::UI
{
/// result: the return type (a default QuarnTypeRef keeps the inferred one); params: every
/// parameter's type in order, or empty to keep the inferred ones. Pass it straight to
/// AddMethod: the declaration copies the types, so the table lives only as long as this.
class ClosedTypeSignature
{
public:
    template <class F>
    ClosedTypeSignature(F fn, bool instance, QuarnTypeRef result, std::initializer_list<QuarnTypeRef> params = {})
        : m_Signature(instance ? quarn_detail::InstanceSignature(fn) : quarn_detail::StaticSignature(fn))
    {
        if (result.slot || result.klass)
            m_Signature.returnType = result;
        if (params.size() == m_Signature.paramCount)
        {
            m_Params.assign(params.begin(), params.end());
            m_Params.push_back(QuarnTypeRef{});
            m_Signature.params = m_Params.data();
        }
    }
    ClosedTypeSignature(const ClosedTypeSignature&) = delete;
    ClosedTypeSignature& operator=(const ClosedTypeSignature&) = delete;
    operator const quarn_detail::MethodSignature&() const { return m_Signature; }

private:
    quarn_detail::MethodSignature m_Signature;
    std::vector<QuarnTypeRef> m_Params;
};
} // namespace OrvexEngine::UI
