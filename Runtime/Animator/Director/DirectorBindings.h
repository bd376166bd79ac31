#pragma once
// The internal calls of OrvexEngine.Experimental.Director.DirectorPlayer and Playable. A
// managed Playable holds its native node's address in its first field; the guarded calls
// raise NullReferenceException "GetRef" without one.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

class Playable;

void DirectorPlayer_CUSTOM_Stop(ScriptingObjectPtr self);

Playable* Playable_CUSTOM_InstantiateEnginePlayable(ScriptingObjectPtr self);
void Playable_CUSTOM_ReleaseEnginePlayable(ScriptingObjectPtr self);
intptr_t Playable_CUSTOM_GetUniqueIDInternal(ScriptingObjectPtr self);
int32_t Playable_CUSTOM_GenerateUniqueId();
/// True in every case; a negative weight or a port outside the inputs changes nothing.
bool Playable_CUSTOM_SetInputWeightInternal(ScriptingObjectPtr self, int32_t index, float weight);
float Playable_CUSTOM_GetInputWeightInternal(ScriptingObjectPtr self, int32_t index);
double Playable_Get_Custom_PropTime(ScriptingObjectPtr self);
void Playable_Set_Custom_PropTime(ScriptingObjectPtr self, double value);
int32_t Playable_Get_Custom_PropState(ScriptingObjectPtr self);
void Playable_Set_Custom_PropState(ScriptingObjectPtr self, int32_t value);
/// Not guarded: a null argument or one without a node counts as no playable.
bool Playable_CUSTOM_ConnectInternal(ScriptingObjectPtr source, ScriptingObjectPtr target, int32_t sourcePort,
                                     int32_t targetPort);
void Playable_CUSTOM_DisconnectInternal(ScriptingObjectPtr target, int32_t port);
void Playable_CUSTOM_ClearInputs(ScriptingObjectPtr self);
int32_t Playable_Get_Custom_PropInputCount(ScriptingObjectPtr self);
int32_t Playable_Get_Custom_PropOutputCount(ScriptingObjectPtr self);
ScriptingObjectPtr Playable_CUSTOM_GetInput(ScriptingObjectPtr self, int32_t index);
ScriptingObjectPtr Playable_CUSTOM_GetOutput(ScriptingObjectPtr self, int32_t index);
ScriptingArrayPtr Playable_CUSTOM_GetInputs(ScriptingObjectPtr self);
ScriptingArrayPtr Playable_CUSTOM_GetOutputs(ScriptingObjectPtr self);
/// A null list raises ArgumentException "The results list cannot be null" first.
void Playable_CUSTOM_GetInputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void Playable_CUSTOM_GetOutputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
