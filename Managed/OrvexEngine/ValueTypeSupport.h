#pragma once
// What the engine API's value types share: the float hash and equality of their Equals and
// GetHashCode, the exact-class test of Equals (object), the indexers' exception, and
// ToString through the class library's composite formatting.
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine
{
/// The float's 32-bit pattern read as a signed integer.
inline int32_t FloatHash(float f)
{
    return std::bit_cast<int32_t>(f);
}
/// h0 ^ h1 << 2 ^ h2 >> 2 ^ h3 >> 1, the right shifts arithmetic.
inline int32_t CombineHashes(int32_t h0, int32_t h1, int32_t h2 = 0, int32_t h3 = 0)
{
    return h0 ^ static_cast<int32_t>(static_cast<uint32_t>(h1) << 2) ^ (h2 >> 2) ^ (h3 >> 1);
}
/// The float's own Equals: ==, and NaN equal to NaN.
inline bool FloatEquals(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
/// The value inside a box of exactly class T, or null (null object, other class).
template <class T> inline const T* UnboxExact(QuarnObject* other)
{
    if (!other || !QuarnClassOf<T> || quarn_object_class(other) != QuarnClassOf<T>)
        return nullptr;
    return static_cast<const T*>(quarn_object_unbox(other));
}

[[noreturn]] void RaiseIndexOutOfRange();
/// The indexers: component index of count components that start at first; raises
/// IndexOutOfRangeException for any other index.
inline float& ComponentAt(float* first, int32_t index, int32_t count)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(count))
        RaiseIndexOutOfRange();
    return first[index];
}
QuarnObject* BoxSingle(float value);
QuarnObject* BoxByte(uint8_t value);
/// quarn_string_format of format over the boxed arguments.
QuarnString* FormatBoxed(const char* format, std::initializer_list<QuarnObject*> arguments);
/// The same over floats, each boxed as System.Single.
QuarnString* FormatFloats(const char* format, std::initializer_list<float> values);
} // namespace OrvexEngine
