#pragma once
// OrvexEngine.Experimental.Director.Playable: a managed object paired with a native playable
// node, whose address is its first field; DirectorPlayer, the behaviour that plays a tree.
#include <cstdint>

#include "Managed/OrvexEngine/Behaviour.h"
#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnRegistration.h"

namespace OrvexEngine::Experimental::Director
{
/// The frame's values the director hands to a playable's PrepareFrame and ProcessFrame.
struct FrameData
{
    uint32_t m_FrameID;  ///< the graph's frame counter
    double m_Time;
    double m_LastTime;   ///< the time before the last advance
    float m_TimeScale;
};
static_assert(sizeof(FrameData) == 32, "FrameData layout");

struct Playable : QuarnObject
{
    QuarnIntPtr m_Ptr;   ///< the native node; zero when none or released
    int32_t m_UniqueId;  ///< drawn from the director when the object is constructed
};

struct DirectorPlayer : Behaviour
{
};

/// new Playable(): a unique ID, then the native node.
Playable* Playable_ctor();
/// The same, but the node only when createNative is true.
Playable* Playable_ctor(bool createNative);
/// The constructor's body, for subclasses' constructors.
void Playable_Construct(Playable* self, bool createNative);
/// The release step of Dispose and the finaliser: the node goes, the pointer is zero.
void Playable_Release(Playable* self);
void Playable_Dispose(Playable* self);

// Members whose bodies are internal calls.
int32_t Playable_GenerateUniqueId();
void Playable_InstantiateEnginePlayable(Playable* self);
void Playable_ReleaseEnginePlayable(Playable* self);
intptr_t Playable_GetUniqueIDInternal(Playable* self);
bool Playable_ConnectInternal(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort);
void Playable_DisconnectInternal(Playable* target, int32_t inputPort);
bool Playable_SetInputWeightInternal(Playable* self, int32_t inputIndex, float weight);
float Playable_GetInputWeightInternal(Playable* self, int32_t inputIndex);
double Playable_get_time(Playable* self);
void Playable_set_time(Playable* self, double value);
int32_t Playable_get_state(Playable* self);
void Playable_set_state(Playable* self, int32_t value);
Playable* Playable_GetInput(Playable* self, int32_t inputPort);
Playable* Playable_GetOutput(Playable* self, int32_t outputPort);
QuarnArray* Playable_GetInputs(Playable* self);
QuarnArray* Playable_GetOutputs(Playable* self);
int32_t Playable_get_inputCount(Playable* self);
int32_t Playable_get_outputCount(Playable* self);
void Playable_ClearInputs(Playable* self);
void Playable_GetInputsInternal(Playable* self, QuarnObject* list);
void Playable_GetOutputsInternal(Playable* self, QuarnObject* list);

/// Alive: the native pointer is non-zero; a null reference raises null-reference.
bool Playable_HasNativePlayable(Playable* playable);
/// Null references and released playables count as null; two live ones are the same when
/// their native identities are.
bool Playable_SameNativePlayable(Playable* a, Playable* b);
/// Raises null-reference naming the argument when the playable counts as null.
void Playable_RequireLivePlayable(Playable* playable, const char* argumentName);
/// -1 passes when acceptAny; a negative or too large index raises index-out-of-range.
bool Playable_CheckInputIndex(Playable* self, int32_t index, bool acceptAny);
bool Playable_CheckInputIndex(Playable* self, int32_t index);
bool Playable_Connect(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort);
/// Connect(source, target, -1, -1).
bool Playable_Connect(Playable* source, Playable* target);
void Playable_Disconnect(Playable* target, int32_t inputPort);
float Playable_GetInputWeight(Playable* self, int32_t inputIndex);
bool Playable_SetInputWeight(Playable* self, int32_t inputIndex, float weight);
/// The list is emptied, then filled by the native side.
void Playable_GetInputs(Playable* self, QuarnObject* list);
void Playable_GetOutputs(Playable* self, QuarnObject* list);
bool Playable_op_Equality(Playable* a, Playable* b);
bool Playable_op_Inequality(Playable* a, Playable* b);
bool Playable_Equals(Playable* self, QuarnObject* other);
/// True only for a live playable.
bool Playable_op_Implicit(Playable* playable);
int32_t Playable_GetHashCode(Playable* self);

void DirectorPlayer_Stop(DirectorPlayer* self);

void DeclareFrameData(QuarnImage* image);
void DeclarePlayable(QuarnImage* image);
void DeclareDirectorPlayer(QuarnImage* image);
} // namespace OrvexEngine::Experimental::Director
