#pragma once
// MessageData: the payload of an engine message, built on the sender's stack. Three
// 8-byte fields: the parameter type (same coding as MessageIdentifier::parameterType),
// the value (an object pointer, or an int, bool or float in place) and a managed object.
#include <cstdint>
#include <cstring>
#include <type_traits>

class Object;

struct MessageData
{
    int32_t type = 0;
    intptr_t data = 0;
    void* scriptingObjectData = nullptr;

    MessageData() = default;

    void SetData(int value) { Store(value, 100000); }
    void SetData(bool value) { Store(value, 100001); }
    void SetData(float value) { Store(value, 100002); }
    /// An object of the given class (its class ID is the parameter type).
    void SetData(Object* object, int32_t classID)
    {
        data = reinterpret_cast<intptr_t>(object);
        type = classID;
    }
    /// A value kind carried by pointer (collisions, velocity changes, ...).
    void SetData(const void* record, int32_t kind)
    {
        data = reinterpret_cast<intptr_t>(record);
        type = kind;
    }
    void SetScriptingObjectData(void* managedObject)
    {
        scriptingObjectData = managedObject;
        type = 100003;
    }

    template <class T> T GetData() const
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(data);
        else
        {
            T value;
            std::memcpy(&value, &data, sizeof(T));
            return value;
        }
    }
    void* GetScriptingObjectData() const { return scriptingObjectData; }

private:
    template <class T> void Store(T value, int32_t kind)
    {
        data = 0;
        std::memcpy(&data, &value, sizeof(T));
        type = kind;
    }
};
static_assert(sizeof(MessageData) == 24, "three 8-byte fields");
