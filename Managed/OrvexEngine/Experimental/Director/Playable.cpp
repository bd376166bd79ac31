#include "Managed/OrvexEngine/Experimental/Director/Playable.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine::Experimental::Director
{
namespace
{
void Playable_ConstructDefault(Playable* self)
{
    Playable_Construct(self, true);
}
void Playable_Finalize(Playable* self)
{
    Playable_Release(self);
}
} // namespace

Playable* Playable_ctor()
{
    return Playable_ctor(true);
}

Playable* Playable_ctor(bool createNative)
{
    auto* self = static_cast<Playable*>(quarn_object_new(QuarnClassOf<Playable>));
    Playable_Construct(self, createNative);
    return self;
}

void Playable_Construct(Playable* self, bool createNative)
{
    self->m_Ptr = QuarnIntPtr{};
    self->m_UniqueId = Playable_GenerateUniqueId();
    if (createNative)
        Playable_InstantiateEnginePlayable(self);
}

void Playable_Release(Playable* self)
{
    Playable_ReleaseEnginePlayable(self);
    self->m_Ptr = QuarnIntPtr{};
}

void Playable_Dispose(Playable* self)
{
    // The finaliser runs the release step again later, which finds no node and does nothing.
    Playable_Release(self);
}

int32_t Playable_GenerateUniqueId()
{
    static InternalCallSlot<int32_t (*)()> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::GenerateUniqueId()")();
}

void Playable_InstantiateEnginePlayable(Playable* self)
{
    static InternalCallSlot<void* (*)(Playable*)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::InstantiateEnginePlayable()")(self);
}

void Playable_ReleaseEnginePlayable(Playable* self)
{
    static InternalCallSlot<void (*)(Playable*)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::ReleaseEnginePlayable()")(self);
}

intptr_t Playable_GetUniqueIDInternal(Playable* self)
{
    static InternalCallSlot<intptr_t (*)(Playable*)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetUniqueIDInternal()")(self);
}

bool Playable_ConnectInternal(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    static InternalCallSlot<bool (*)(Playable*, Playable*, int32_t, int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::ConnectInternal(OrvexEngine.Experimental.Director."
                      "Playable,OrvexEngine.Experimental.Director.Playable,System.Int32,System.Int32)")(
        source, target, sourceOutputPort, targetInputPort);
}

void Playable_DisconnectInternal(Playable* target, int32_t inputPort)
{
    static InternalCallSlot<void (*)(Playable*, int32_t)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::DisconnectInternal(OrvexEngine.Experimental.Director."
               "Playable,System.Int32)")(target, inputPort);
}

bool Playable_SetInputWeightInternal(Playable* self, int32_t inputIndex, float weight)
{
    static InternalCallSlot<bool (*)(Playable*, int32_t, float)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::SetInputWeightInternal(System.Int32,System.Single)")(
        self, inputIndex, weight);
}

float Playable_GetInputWeightInternal(Playable* self, int32_t inputIndex)
{
    static InternalCallSlot<float (*)(Playable*, int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetInputWeightInternal(System.Int32)")(self,
                                                                                                       inputIndex);
}

double Playable_get_time(Playable* self)
{
    static InternalCallSlot<double (*)(Playable*)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::get_time()")(self);
}

void Playable_set_time(Playable* self, double value)
{
    static InternalCallSlot<void (*)(Playable*, double)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::set_time(System.Double)")(self, value);
}

int32_t Playable_get_state(Playable* self)
{
    static InternalCallSlot<int32_t (*)(Playable*)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::get_state()")(self);
}

void Playable_set_state(Playable* self, int32_t value)
{
    static InternalCallSlot<void (*)(Playable*, int32_t)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::set_state(OrvexEngine.Experimental.Director.PlayState)")(
        self, value);
}

Playable* Playable_GetInput(Playable* self, int32_t inputPort)
{
    static InternalCallSlot<Playable* (*)(Playable*, int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetInput(System.Int32)")(self, inputPort);
}

Playable* Playable_GetOutput(Playable* self, int32_t outputPort)
{
    static InternalCallSlot<Playable* (*)(Playable*, int32_t)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetOutput(System.Int32)")(self, outputPort);
}

QuarnArray* Playable_GetInputs(Playable* self)
{
    static InternalCallSlot<QuarnArray* (*)(Playable*)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetInputs()")(self);
}

QuarnArray* Playable_GetOutputs(Playable* self)
{
    static InternalCallSlot<QuarnArray* (*)(Playable*)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetOutputs()")(self);
}

int32_t Playable_get_inputCount(Playable* self)
{
    static InternalCallSlot<int32_t (*)(Playable*)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::get_inputCount()")(self);
}

int32_t Playable_get_outputCount(Playable* self)
{
    static InternalCallSlot<int32_t (*)(Playable*)> s_Call;
    return s_Call.Get("OrvexEngine.Experimental.Director.Playable::get_outputCount()")(self);
}

void Playable_ClearInputs(Playable* self)
{
    static InternalCallSlot<void (*)(Playable*)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::ClearInputs()")(self);
}

void Playable_GetInputsInternal(Playable* self, QuarnObject* list)
{
    static InternalCallSlot<void (*)(Playable*, QuarnObject*)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetInputsInternal(System.Object)")(self, list);
}

void Playable_GetOutputsInternal(Playable* self, QuarnObject* list)
{
    static InternalCallSlot<void (*)(Playable*, QuarnObject*)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.Playable::GetOutputsInternal(System.Object)")(self, list);
}

void DirectorPlayer_Stop(DirectorPlayer* self)
{
    static InternalCallSlot<void (*)(DirectorPlayer*)> s_Call;
    s_Call.Get("OrvexEngine.Experimental.Director.DirectorPlayer::Stop()")(self);
}

void DeclarePlayable(QuarnImage* image)
{
    QuarnDeclareClass<Playable>(image, "OrvexEngine.Experimental.Director", "Playable")
        .Field("m_Ptr", &Playable::m_Ptr, kQuarnFieldPrivate)
        .Field("m_UniqueId", &Playable::m_UniqueId, kQuarnFieldPrivate)
        .Method(".ctor", &Playable_ConstructDefault)
        .Method(".ctor", &Playable_Construct)
        .Method("Dispose", &Playable_Dispose)
        .Virtual("Finalize", &Playable_Finalize, kQuarnMethodPrivate)
        .StaticMethod("GenerateUniqueId", &Playable_GenerateUniqueId, kQuarnMethodPrivate)
        .Method("InstantiateEnginePlayable", &Playable_InstantiateEnginePlayable, kQuarnMethodPrivate)
        .Method("ReleaseEnginePlayable", &Playable_ReleaseEnginePlayable, kQuarnMethodPrivate)
        .Method("GetUniqueIDInternal", &Playable_GetUniqueIDInternal, kQuarnMethodPrivate)
        .StaticMethod("ConnectInternal", &Playable_ConnectInternal, kQuarnMethodPrivate)
        .StaticMethod("DisconnectInternal", &Playable_DisconnectInternal, kQuarnMethodPrivate)
        .Method("SetInputWeightInternal", &Playable_SetInputWeightInternal, kQuarnMethodPrivate)
        .Method("GetInputWeightInternal", &Playable_GetInputWeightInternal, kQuarnMethodPrivate)
        .Method("get_time", &Playable_get_time)
        .Method("set_time", &Playable_set_time)
        .Method("get_state", &Playable_get_state)
        .Method("set_state", &Playable_set_state)
        .Method("GetInput", &Playable_GetInput)
        .Method("GetOutput", &Playable_GetOutput)
        .Method("GetInputs", &Playable_GetInputs)
        .Method("GetOutputs", &Playable_GetOutputs)
        .Method("get_inputCount", &Playable_get_inputCount)
        .Method("get_outputCount", &Playable_get_outputCount)
        .Method("ClearInputs", &Playable_ClearInputs)
        .Method("GetInputsInternal", &Playable_GetInputsInternal, kQuarnMethodPrivate)
        .Method("GetOutputsInternal", &Playable_GetOutputsInternal, kQuarnMethodPrivate);
}

void DeclareDirectorPlayer(QuarnImage* image)
{
    QuarnDeclareClass<DirectorPlayer>(image, "OrvexEngine.Experimental.Director", "DirectorPlayer")
        .Parent(QuarnClassOf<Behaviour>)
        .Method("Stop", &DirectorPlayer_Stop);
}
} // namespace OrvexEngine::Experimental::Director
