#pragma once
// How a transfer kind takes a field apart: plain scalars, strings, arrays, and everything
// else through its Transfer member. Types that cannot carry a Transfer member (math
// vectors) get a SerializeTraits specialisation instead.
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"

/// The default: the type's own Transfer member.
template <class T>
struct SerializeTraits
{
    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

/// The element of a "map": "first", then "second".
template <class A, class B>
struct SerializeTraits<std::pair<A, B>>
{
    template <class TransferFunction>
    static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
};

/// Scalars written as their bytes (bool and char included).
template <class T>
inline constexpr bool kIsBasicTransferType = std::is_arithmetic_v<T>;
/// Records whose bytes in memory are exactly their stream form, 4-byte scalars without
/// padding: the streamed readers take arrays of them as one block.
template <class T>
inline constexpr bool kIsStreamedAsWords = false;

template <class T>
struct StringTransferTraits
{
    static constexpr bool kIsString = false;
};
template <class Traits, class Alloc>
struct StringTransferTraits<std::basic_string<char, Traits, Alloc>>
{
    static constexpr bool kIsString = true;
};

/// Contiguous growable arrays: a count, then the elements.
template <class T>
struct ArrayTransferTraits
{
    static constexpr bool kIsArray = false;
};
template <class T, size_t Align>
struct ArrayTransferTraits<dynamic_array<T, Align>>
{
    static constexpr bool kIsArray = true;
    typedef T Element;
    /// False when the storage could not be had; the array is then left as it was.
    static bool Resize(dynamic_array<T, Align>& array, size_t count)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
            array.resize_uninitialized(count); // the reader overwrites (or zero-fills) every byte
        else
            array.resize_initialized(count);
        return array.size() == count;
    }
    /// A byte array without storage yet allocates under the reader's label; one that has
    /// storage keeps its own.
    static void AdoptReaderLabel(dynamic_array<T, Align>& array, MemLabelIdentifier label)
    {
        if constexpr (std::is_same_v<T, uint8_t>)
            if (array.capacity() == 0)
                array.set_memory_label(label);
    }
};
template <class T, class Alloc>
struct ArrayTransferTraits<std::vector<T, Alloc>>
{
    static_assert(!std::is_same_v<T, bool>, "vector<bool> is not contiguous");
    static constexpr bool kIsArray = true;
    typedef T Element;
    static bool Resize(std::vector<T, Alloc>& array, size_t count)
    {
        array.resize(count);
        return array.size() == count;
    }
    static void AdoptReaderLabel(std::vector<T, Alloc>&, MemLabelIdentifier) {}
};

/// Byte-swaps a 2-, 4- or 8-byte scalar in place; single bytes are left alone.
template <class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        std::memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        std::memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        std::memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        std::memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        std::memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        std::memcpy(&value, &v, 8);
    }
}

/// The same for an array of scalars.
template <class T>
inline void SwapEndianArray(T* values, size_t count)
{
    if constexpr (sizeof(T) > 1)
        for (size_t i = 0; i < count; i++)
            SwapEndianBytes(values[i]);
}
