#pragma once
// In-process effect plug-ins for the tests: the engine's native plug-in table gets records
// whose definition callback publishes the definitions a test chooses, and each definition's
// callbacks count what the adapter forwards.
#include <cstring>
#include <vector>

#include "Runtime/Audio/AudioEffectDefinition.h"
#include "Runtime/Player/NativePluginRegistry.h"

namespace testplugins
{
struct Counts
{
    int create = 0, release = 0, process = 0, setParameter = 0;
    std::vector<std::pair<int, float>> parameters; ///< every set-parameter call
};
inline Counts& GetCounts()
{
    static Counts s_Counts;
    return s_Counts;
}

inline int CountCreate(AudioEffectState*) { return ++GetCounts().create, 0; }
inline int CountRelease(AudioEffectState*) { return ++GetCounts().release, 0; }
inline int CountSetParameter(AudioEffectState*, int index, float value)
{
    ++GetCounts().setParameter;
    GetCounts().parameters.emplace_back(index, value);
    return 0;
}

inline AudioEffectDefinition Definition(const char* name, uint64_t flags = 0, uint32_t parameterCount = 0,
                                        AudioEffectParameterDefinition* parameters = nullptr)
{
    AudioEffectDefinition definition;
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = sizeof(definition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.flags = flags;
    definition.parameterCount = parameterCount;
    definition.parameters = parameters;
    definition.create = &CountCreate;
    definition.release = &CountRelease;
    definition.setFloatParameter = &CountSetParameter;
    return definition;
}

/// What the two test plug-ins publish; a test edits the lists between refreshes.
inline std::vector<AudioEffectDefinition*>& Published(int plugin)
{
    static std::vector<AudioEffectDefinition*> s_Lists[2];
    return s_Lists[plugin];
}
template <int Plugin>
int PublishDefinitions(void* out)
{
    *static_cast<AudioEffectDefinition***>(out) = Published(Plugin).data();
    return int(Published(Plugin).size());
}

/// Two plug-ins in the engine's table for the test's lifetime.
class Scope
{
public:
    Scope()
    {
        GetCounts() = Counts();
        Published(0).clear();
        Published(1).clear();
        GetNativePluginRegistry().Clear();
        NativePluginRecord first, second;
        first.audioEffectDefinitions = &PublishDefinitions<0>;
        second.audioEffectDefinitions = &PublishDefinitions<1>;
        GetNativePluginRegistry().Add(first);
        GetNativePluginRegistry().Add(second);
    }
    ~Scope()
    {
        GetNativePluginRegistry().Clear();
        Published(0).clear();
        Published(1).clear();
    }
};
} // namespace testplugins
