#pragma once
// Fixed-capacity list of plain function pointers: the building block of the engine's hook
// records (RuntimeHooks, GlobalCallbacks and the device layer's lists). Constant-initialised,
// so a list can be registered into from any static constructor.
#include <cstdint>

/// Logs the refusal of a registration into a full list (shared by every signature).
void ReportCallbackArrayFull();

template <typename Signature>
class CallbackArray;

template <typename... Args>
class CallbackArray<void(Args...)>
{
public:
    typedef void (*FunctionType)(Args...);
    static constexpr uint32_t kMaxCallback = 64;

    constexpr CallbackArray() = default;

    /// Appends the function; a full list logs an error and keeps its entries. The same
    /// function may be registered more than once.
    bool Register(FunctionType function)
    {
        if (m_Count >= kMaxCallback)
        {
            ReportCallbackArrayFull();
            return false;
        }
        m_Callbacks[m_Count++] = function;
        return true;
    }

    /// Removes the first entry equal to the function, keeping the order of the others.
    void Unregister(FunctionType function)
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Callbacks[i] != function)
                continue;
            for (uint32_t j = i + 1; j < m_Count; ++j)
                m_Callbacks[j - 1] = m_Callbacks[j];
            --m_Count;
            m_Callbacks[m_Count] = nullptr;
            return;
        }
    }

    /// Calls every entry in registration order. The count is re-read after each call, so a
    /// callback that registers another has it run in the same walk.
    void Invoke(Args... args) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
        {
            if (m_Callbacks[i])
                m_Callbacks[i](args...);
        }
    }

    bool IsRegistered(FunctionType function) const
    {
        for (uint32_t i = 0; i < m_Count; ++i)
            if (m_Callbacks[i] == function)
                return true;
        return false;
    }

    void Clear()
    {
        for (uint32_t i = 0; i < kMaxCallback; ++i)
            m_Callbacks[i] = nullptr;
        m_Count = 0;
    }

    uint32_t GetCount() const { return m_Count; }
    bool IsEmpty() const { return m_Count == 0; }
    FunctionType operator[](uint32_t index) const { return m_Callbacks[index]; }

private:
    FunctionType m_Callbacks[kMaxCallback] = {};
    uint32_t m_Count = 0;
};
