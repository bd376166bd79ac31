#pragma once
// The type name under which a field's C++ type appears in type trees. The kinds that look
// fields up by type (generation and the tree-driven reader) ask it; the streamed kinds
// never do. A class or struct names itself with a static GetTypeString().
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"

template <class T>
struct SerializeTypeName
{
    static const char* Get()
    {
        if constexpr (std::is_same_v<T, bool>) return "bool";
        else if constexpr (std::is_same_v<T, char>) return "char";
        else if constexpr (std::is_same_v<T, float>) return "float";
        else if constexpr (std::is_same_v<T, double>) return "double";
        else if constexpr (std::is_same_v<T, int8_t>) return "SInt8";
        else if constexpr (std::is_same_v<T, uint8_t>) return "UInt8";
        else if constexpr (std::is_same_v<T, int16_t>) return "SInt16";
        else if constexpr (std::is_same_v<T, uint16_t>) return "UInt16";
        else if constexpr (std::is_same_v<T, int32_t>) return "int";
        else if constexpr (std::is_same_v<T, uint32_t>) return "unsigned int";
        else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, long long>) return "SInt64";
        else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, unsigned long long>) return "UInt64";
        else if constexpr (StringTransferTraits<T>::kIsString) return "string";
        else if constexpr (ArrayTransferTraits<T>::kIsArray) return "vector";
        else if constexpr (requires { T::GetTypeString(); }) return T::GetTypeString();
        else if constexpr (requires { T::GetClassStringStatic(); }) return T::GetClassStringStatic();
        else static_assert(sizeof(T) == 0, "give the type a static GetTypeString()");
    }
};

template <> struct SerializeTypeName<Vector2f> { static const char* Get() { return "Vector2f"; } };
template <> struct SerializeTypeName<Vector3f> { static const char* Get() { return "Vector3f"; } };
template <> struct SerializeTypeName<Quaternionf> { static const char* Get() { return "Quaternionf"; } };
template <> struct SerializeTypeName<ColorRGBAf> { static const char* Get() { return "ColorRGBA"; } };
template <> struct SerializeTypeName<ColorRGBA32> { static const char* Get() { return "ColorRGBA"; } };
template <> struct SerializeTypeName<Gradient> { static const char* Get() { return "GradientNEW"; } };
template <class T> struct SerializeTypeName<KeyframeTpl<T>> { static const char* Get() { return "Keyframe"; } };
template <class T> struct SerializeTypeName<AnimationCurveTpl<T>> { static const char* Get() { return "AnimationCurve"; } };
template <> struct SerializeTypeName<Hash128> { static const char* Get() { return "Hash128"; } };
template <> struct SerializeTypeName<SphericalHarmonicsL2> { static const char* Get() { return "SphericalHarmonicsL2"; } };
template <class A, class B> struct SerializeTypeName<std::pair<A, B>> { static const char* Get() { return "pair"; } };
