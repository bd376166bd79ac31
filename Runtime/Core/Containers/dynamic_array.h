#pragma once
// The engine's growable array. Allocates under the memory label it was given and can
// wrap memory it does not own (assign_external): such storage is never freed or
// reallocated; growing copies the elements into a new owned block instead.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Memory/MemoryManager.h"

template <typename T, size_t Align = alignof(T)>
class dynamic_array
{
public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;
    typedef size_t size_type;

    explicit dynamic_array(MemLabelIdentifier label = kMemDynamicArray) : m_Label(label) {}
    dynamic_array(size_t count, const T& value, MemLabelIdentifier label = kMemDynamicArray) : m_Label(label)
    {
        resize_initialized(count, value);
    }
    dynamic_array(std::initializer_list<T> values, MemLabelIdentifier label = kMemDynamicArray) : m_Label(label)
    {
        assign(values.begin(), values.end());
    }
    // `member{kMemX}` must name the label: without this the element list above would take the
    // label's number as the one element of any arithmetic array.
    template <class L, std::enable_if_t<std::is_same_v<L, MemLabelIdentifier> && !std::is_same_v<T, L>, int> = 0>
    dynamic_array(std::initializer_list<L> label) : m_Label(*label.begin())
    {
    }
    dynamic_array(const dynamic_array& other) : m_Label(other.m_Label)
    {
        // Exact-size copy under the same label.
        if (other.m_Size)
        {
            reserve(other.m_Size);
            CopyConstruct(m_Data, other.m_Data, other.m_Size);
            m_Size = other.m_Size;
        }
    }
    dynamic_array(dynamic_array&& other) noexcept
        : m_Data(other.m_Data), m_Label(other.m_Label), m_Size(other.m_Size), m_Capacity(other.m_Capacity)
    {
        other.m_Data = nullptr;
        other.m_Size = 0;
        other.m_Capacity = 0;
    }
    ~dynamic_array() { Release(); }

    dynamic_array& operator=(const dynamic_array& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    dynamic_array& operator=(dynamic_array&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_Data = other.m_Data;
            m_Label = other.m_Label;
            m_Size = other.m_Size;
            m_Capacity = other.m_Capacity;
            other.m_Data = nullptr;
            other.m_Size = 0;
            other.m_Capacity = 0;
        }
        return *this;
    }

    /// Grows the capacity to n; external storage is copied into an owned block and left intact.
    void reserve(size_t n)
    {
        if (n <= capacity())
            return;
        if (owns_data() && std::is_trivially_copyable_v<T>)
        {
            T* data = static_cast<T*>(ReallocWithLabel(m_Data, n * sizeof(T), kAlignment, m_Label, 0, "", __LINE__));
            if (!data)
                return;
            m_Data = data;
        }
        else
        {
            T* data = static_cast<T*>(MallocWithLabel(n * sizeof(T), kAlignment, m_Label, 0, "", __LINE__));
            if (!data)
                return;
            MoveConstruct(data, m_Data, m_Size);
            if (owns_data())
                FreeWithLabel(m_Data, m_Label);
            m_Data = data;
        }
        m_Capacity = n;
    }

    T& push_back()
    {
        Grow();
        if constexpr (!std::is_trivially_default_constructible_v<T>)
            new (&m_Data[m_Size]) T();
        return m_Data[m_Size++];
    }
    void push_back(const T& value)
    {
        if (m_Size == capacity() && &value >= m_Data && &value < m_Data + m_Size)
        {
            T copy(value); // the element lives in the storage that is about to move
            Grow();
            new (&m_Data[m_Size]) T(std::move(copy));
        }
        else
        {
            Grow();
            new (&m_Data[m_Size]) T(value);
        }
        m_Size++;
    }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        Grow();
        new (&m_Data[m_Size]) T(std::forward<Args>(args)...);
        return m_Data[m_Size++];
    }
    void pop_back()
    {
        m_Data[--m_Size].~T();
    }

    /// Sets the size to n, filling new elements with value; doubling grows the capacity
    /// geometrically when n is below twice the current one.
    void resize_initialized(size_t n, const T& value = T(), bool doubling = false)
    {
        if (n > capacity())
        {
            size_t twice = capacity() * 2;
            reserve(doubling && n < twice ? twice : n);
            if (n > capacity())
                return;
        }
        for (size_t i = m_Size; i < n; i++)
            new (&m_Data[i]) T(value);
        DestroyRange(n, m_Size);
        m_Size = n;
    }
    /// Sets the size to n; new elements of plain types are left uninitialised.
    void resize_uninitialized(size_t n)
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain types may stay uninitialised");
        if (n > capacity())
        {
            reserve(n);
            if (n > capacity())
                return;
        }
        m_Size = n;
    }

    void assign(const T* first, const T* last)
    {
        size_t n = size_t(last - first);
        clear();
        if (n > capacity() || !owns_data())
        {
            if (!owns_data())
                DetachExternal();
            reserve(n);
            if (n > capacity())
                return;
        }
        CopyConstruct(m_Data, first, n);
        m_Size = n;
    }

    /// Refers to [first, last) without owning it; owned storage is freed first.
    void assign_external(T* first, T* last)
    {
        Release();
        m_Data = first;
        m_Size = size_t(last - first);
        m_Capacity = m_Size | kExternalBit;
    }

    /// Removes [first, last); later elements move down in order.
    void erase(iterator first, iterator last)
    {
        if (first == last)
            return;
        const size_t from = size_t(first - m_Data), to = size_t(last - m_Data);
        if (!owns_data())
        {
            // Storage the array does not own is copied out first, never written.
            const T* external = m_Data;
            const size_t n = m_Size;
            DetachExternal();
            reserve(n);
            if (n > capacity())
                return;
            CopyConstruct(m_Data, external, n);
            m_Size = n;
        }
        T* data = m_Data;
        const size_t tail = m_Size - to;
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (tail)
                std::memmove(static_cast<void*>(data + from), data + to, tail * sizeof(T));
        }
        else
            for (size_t i = 0; i < tail; i++)
                data[from + i] = std::move(data[to + i]);
        DestroyRange(from + tail, m_Size);
        m_Size = from + tail;
    }

    void clear()
    {
        if (owns_data())
            DestroyRange(0, m_Size);
        m_Size = 0;
    }

    bool owns_data() const { return !(m_Capacity & kExternalBit); }
    size_t size() const { return m_Size; }
    size_t capacity() const { return m_Capacity & ~kExternalBit; }
    bool empty() const { return m_Size == 0; }
    MemLabelIdentifier get_memory_label() const { return m_Label; }
    void set_memory_label(MemLabelIdentifier label) { m_Label = label; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& front() { return m_Data[0]; }
    T& back() { return m_Data[m_Size - 1]; }
    const T& back() const { return m_Data[m_Size - 1]; }
    iterator begin() { return m_Data; }
    iterator end() { return m_Data + m_Size; }
    const_iterator begin() const { return m_Data; }
    const_iterator end() const { return m_Data + m_Size; }

private:
    static constexpr size_t kExternalBit = size_t(1) << (sizeof(size_t) * 8 - 1);
    static constexpr size_t kAlignment = Align > alignof(T) ? Align : alignof(T);

    void Grow()
    {
        if (m_Size == capacity())
        {
            size_t n = capacity() * 2;
            reserve(n ? n : 1);
        }
    }
    void DestroyRange(size_t from, size_t to)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
            for (size_t i = from; i < to; i++)
                m_Data[i].~T();
    }
    static void CopyConstruct(T* dst, const T* src, size_t n)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (n)
                std::memcpy(static_cast<void*>(dst), src, n * sizeof(T));
        }
        else
            for (size_t i = 0; i < n; i++)
                new (&dst[i]) T(src[i]);
    }
    // External elements are copied (they stay valid for their owner); owned ones are moved.
    void MoveConstruct(T* dst, T* src, size_t n)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
            CopyConstruct(dst, src, n);
        else if (!owns_data())
            CopyConstruct(dst, src, n);
        else
            for (size_t i = 0; i < n; i++)
            {
                new (&dst[i]) T(std::move(src[i]));
                src[i].~T();
            }
    }
    void DetachExternal()
    {
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }
    void Release()
    {
        if (owns_data())
        {
            DestroyRange(0, m_Size);
            if (m_Data)
                FreeWithLabel(m_Data, m_Label);
        }
        DetachExternal();
    }

    T* m_Data = nullptr;
    MemLabelIdentifier m_Label;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
