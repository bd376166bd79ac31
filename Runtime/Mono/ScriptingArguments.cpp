/*
 * Builds the argument list for one managed call. Each typed Add goes through NextSlot, which
 * claims the next index, and then fills that index in the pointer and type arrays; by-value
 * arguments also get their bytes stored in the record, while references are kept as they are.
 * AdjustArgumentCount can then cut surplus arguments, and MatchesParameterCount tells whether the
 * count fits the method.
 */
#include "Runtime/Mono/ScriptingArguments.h"

#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Mono/ScriptingBackendApi.h"

ScriptingArguments::ScriptingArguments()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

int ScriptingArguments::NextSlot()
{
    if (m_Count < kMaxArgs)
        return m_Count++;
    // The record has no room: the argument is dropped rather than written past the end.
    ErrorString("ScriptingArguments holds at most 10 arguments; the 11th is dropped");
    return -1;
}

void ScriptingArguments::AddValue(ArgType type, const void* value, int size)
{
    const int i = NextSlot();
    if (i < 0)
        return;
    std::memcpy(&m_Values[i], value, size);
    // The pointer leads into this same object, so the record must stay in place while the list is
    // in use; a plain copy would still point at the first record's values.
    m_Arguments[i] = &m_Values[i];
    m_Types[i] = type;
}

void ScriptingArguments::AddReference(ArgType type, void* reference)
{
    const int i = NextSlot();
    if (i < 0)
        return;
    m_Arguments[i] = reference;
    m_Types[i] = type;
}

void ScriptingArguments::AddBoolean(bool value)
{
    AddValue(kBoolean, &value, sizeof value);
}
void ScriptingArguments::AddInt(int32_t value)
{
    AddValue(kInt, &value, sizeof value);
}
void ScriptingArguments::AddFloat(float value)
{
    AddValue(kFloat, &value, sizeof value);
}
void ScriptingArguments::AddEnum(int32_t value)
{
    AddValue(kEnum, &value, sizeof value);
}
void ScriptingArguments::AddInt64(int64_t value)
{
    AddValue(kInt64, &value, sizeof value);
}
void ScriptingArguments::AddIntPtr(void* value)
{
    AddValue(kIntPtr, &value, sizeof value);
}
void ScriptingArguments::AddString(const char* utf8)
{
    AddReference(kString, NewScriptingStringFromUTF8(utf8));
}
void ScriptingArguments::AddObject(ScriptingObjectPtr object)
{
    AddReference(kObject, object);
}
void ScriptingArguments::AddStruct(void* address)
{
    AddReference(kStruct, address);
}
void ScriptingArguments::AddArray(ScriptingArrayPtr array)
{
    AddReference(kArray, array);
}

void ScriptingArguments::AdjustArgumentCount(ScriptingMethodPtr method)
{
    const int32_t parameters = GetScriptingMethodParameterCount(method);
    // The count only goes down: three arguments for a one-parameter method become one, but one
    // argument for three parameters stays one, and MatchesParameterCount is then false.
    if (parameters < m_Count)
        m_Count = parameters;
}

bool ScriptingArguments::MatchesParameterCount(ScriptingMethodPtr method) const
{
    return m_Count == GetScriptingMethodParameterCount(method);
}
