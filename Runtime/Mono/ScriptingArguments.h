#pragma once
// The argument list of a call into managed code: up to ten arguments, each with its type
// code and what the runtime receives for it. Kept on the caller's stack: the collector sees
// the managed references it holds (new strings among them) only there.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class ScriptingArguments
{
public:
    static constexpr int kMaxArgs = 10;

    /// Type codes, one per Add operation.
    enum ArgType : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kStruct = 5,
        kArray = 6,
        kEnum = 7,
        kInt64 = 8,
        kIntPtr = 9,
    };

    ScriptingArguments();

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    /// A new managed string of the UTF-8 text.
    void AddString(const char* utf8);
    void AddObject(ScriptingObjectPtr object);
    /// The address of a value-type instance the caller owns for the duration of the call.
    void AddStruct(void* address);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(void* value);

    int32_t GetCount() const { return m_Count; }
    ArgType GetType(int index) const { return ArgType(m_Types[index]); }
    /// What the runtime receives: value addresses for by-value arguments, references else.
    void** InArgs() { return m_Arguments; }

    /// Drops trailing arguments the method has no parameters for.
    void AdjustArgumentCount(ScriptingMethodPtr method);
    bool MatchesParameterCount(ScriptingMethodPtr method) const;

private:
    /// The next slot, or null (logged) when all ten are taken.
    int NextSlot();
    void AddValue(ArgType type, const void* value, int size);
    void AddReference(ArgType type, void* reference);

    union Value
    {
        bool boolean;
        int32_t int32;
        float single;
        int64_t int64;
        void* pointer;
    };
    Value m_Values[kMaxArgs];
    void* m_Arguments[kMaxArgs];
    int32_t m_Types[kMaxArgs];
    int32_t m_Count;
};
