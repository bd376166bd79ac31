#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject.h"

AudioCustomFilter* GetCustomFilterOfDSP(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (!dsp || dsp->getUserData(&userData) != FMOD_OK)
        return nullptr;
    return static_cast<AudioCustomFilter*>(userData);
}

void CollectFilterDSPs(GameObject& gameObject, std::vector<FMOD::DSP*>& units, bool create)
{
    units.clear();
    // Built-in filter components do not exist here: only script components carry units.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(ClassID(MonoBehaviour)))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        void* dsp = create ? behaviour.GetOrCreateAudioFilterDSP() : behaviour.GetAudioFilterDSP();
        if (dsp)
            units.push_back(static_cast<FMOD::DSP*>(dsp));
    }
}
