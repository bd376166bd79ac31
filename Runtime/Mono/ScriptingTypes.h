#pragma once
// Handles of the managed world as native engine code holds them. Null means none.
#include <cstdint>

#include "Platform/Quarn/QuarnTypes.h"

typedef QuarnObject* ScriptingObjectPtr;
typedef QuarnException* ScriptingExceptionPtr;
typedef QuarnString* ScriptingStringPtr;
typedef QuarnArray* ScriptingArrayPtr;
typedef QuarnClass* ScriptingClassPtr;
typedef QuarnField* ScriptingFieldPtr;
typedef const QuarnType* ScriptingTypePtr;
typedef QuarnImage* ScriptingImagePtr;
typedef QuarnDomain* ScriptingDomainPtr;
typedef QuarnThread* ScriptingThreadPtr;
typedef uint32_t ScriptingGCHandle;

/// A managed method passed by value as two words: the runtime's method and a second word
/// that travels with it (0 for every method found by name) and takes no part in calls.
struct ScriptingMethodPtr
{
    const QuarnMethod* method = nullptr;
    intptr_t extra = 0;

    constexpr ScriptingMethodPtr() = default;
    constexpr ScriptingMethodPtr(const QuarnMethod* m, intptr_t second = 0) : method(m), extra(second) {}

    bool IsNull() const { return method == nullptr; }
    explicit operator bool() const { return method != nullptr; }
    /// Two handles name the same method whatever their second words.
    friend bool operator==(const ScriptingMethodPtr& a, const ScriptingMethodPtr& b)
    {
        return a.method == b.method;
    }
};
static_assert(sizeof(ScriptingMethodPtr) == 2 * sizeof(void*), "a method handle is two words");

/// Method search flags of FindScriptingMethodInHierarchy.
enum ScriptingMethodSearchFlags : uint32_t
{
    kScriptingMethodInstanceOnly = 0x1,
    kScriptingMethodStaticOnly = 0x2,
    kScriptingMethodNoParameters = 0x4,
    kScriptingMethodThisClassOnly = 0x8,
};
