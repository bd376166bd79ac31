/*
 * Connects managed playable objects to their native Playable counterparts. Each managed object
 * carries its native pointer in a field that InstantiateEnginePlayable fills and
 * ReleaseEnginePlayable clears; the calls in between read it. Most entry points raise a managed
 * exception when the pointer is missing, while connecting and disconnecting pass null on to
 * Playable. Inputs and outputs share one collecting path, which ends either in a fresh array or in
 * a list supplied by the caller.
 */
#include "Runtime/Animator/Director/DirectorBindings.h"

#include <new>
#include <vector>

#include "Platform/Quarn/QuarnCollections.h"
#include "Runtime/Animator/Director/DirectorManager.h"
#include "Runtime/Animator/Director/DirectorPlayer.h"
#include "Runtime/Animator/Director/Playable.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBackendApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Treats the 8th-byte-aligned slot at offset 16 of the managed object as the native pointer, so
// the managed class layout must keep it there. Returning a reference lets callers write the slot
// as well as read it. The object itself must not be null.
Playable*& NativeField(ScriptingObjectPtr managed)
{
    return *reinterpret_cast<Playable**>(reinterpret_cast<char*>(managed) + 16);
}

Playable* NativeOrNull(ScriptingObjectPtr managed)
{
    return managed ? NativeField(managed) : nullptr;
}

// Raises for a null managed object and equally for one whose native pointer is unset or already
// released. The dereference below relies on the raise not returning.
Playable& Guarded(ScriptingObjectPtr managed)
{
    Playable* playable = NativeOrNull(managed);
    if (!playable)
        RaiseNullReferenceException("GetRef");
    return *playable;
}

enum Side
{
    kInputs,
    kOutputs
};

// Gathers the script objects of one side in port order, so element i belongs to port i.
std::vector<ScriptingObjectPtr> Collect(const Playable& playable, Side side)
{
    const int32_t count = side == kInputs ? playable.GetInputCount() : playable.GetOutputCount();
    std::vector<ScriptingObjectPtr> objects(size_t(count), nullptr);
    for (int32_t i = 0; i < count; ++i)
        objects[size_t(i)] =
            Playable::GetScriptObject(side == kInputs ? playable.GetInput(i) : playable.GetOutput(i));
    return objects;
}

ScriptingArrayPtr NewPlayableArray(int32_t length)
{
    return NewScriptingArray(GetCommonScriptingClasses().playable, sizeof(void*), length);
}

ScriptingArrayPtr ToArray(const Playable& playable, Side side)
{
    const std::vector<ScriptingObjectPtr> objects = Collect(playable, side);
    ScriptingArrayPtr array = NewPlayableArray(int32_t(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        SetScriptingArrayElement(array, int32_t(i), objects[i]);
    return array;
}

void FillList(ScriptingObjectPtr self, ScriptingObjectPtr list, Side side)
{
    // Checked before self is resolved, so a null list gives the argument exception even when the
    // playable is gone too.
    if (!list)
        RaiseArgumentException("The results list cannot be null");
    const std::vector<ScriptingObjectPtr> objects = Collect(Guarded(self), side);
    QuarnList* results = reinterpret_cast<QuarnList*>(list);
    const int32_t count = int32_t(objects.size());
    // The backing array is replaced only when it is too short, and nothing is copied over since
    // the loop rewrites every element up to count. With room for 4, 3 results reuse the array,
    // while 6 results get a new one of length 6.
    if (GetScriptingArrayLength(results->items) < count)
        results->items = NewPlayableArray(count);
    for (int32_t i = 0; i < count; ++i)
        SetScriptingArrayElement(results->items, i, objects[size_t(i)]);
    // The elements were written straight into the backing array, bypassing the list's own managed
    // methods, so its size and version have to be updated by hand.
    results->size = count;
    results->version++;
}
} // namespace

void DirectorPlayer_CUSTOM_Stop(ScriptingObjectPtr self)
{
    ResolveScriptingWrapper<DirectorPlayer>(self)->Stop();
}

Playable* Playable_CUSTOM_InstantiateEnginePlayable(ScriptingObjectPtr self)
{
    RequireScriptingArgument(self);
    // Allocation and construction are separate steps here: the placement new below builds the
    // Playable in this memory. It is later given up through the director manager in
    // ReleaseEnginePlayable.
    void* memory = MallocWithLabel(sizeof(Playable), 16, kMemDirector, 0, __FILE__, __LINE__);
    Playable* playable = new (memory) Playable(self);
    NativeField(self) = playable;
    return playable;
}

void Playable_CUSTOM_ReleaseEnginePlayable(ScriptingObjectPtr self)
{
    if (!self)
        return;
    Playable* playable = NativeField(self);
    // Cleared before the native object is handed over, so a repeated release finds null and does
    // nothing, and later guarded calls raise instead of reaching a released playable.
    NativeField(self) = nullptr;
    if (playable)
        GetDirectorManager().ReleasePlayable(playable);
}

intptr_t Playable_CUSTOM_GetUniqueIDInternal(ScriptingObjectPtr self)
{
    // The ID is the native address, so it is distinct only among playables alive at the same time.
    return reinterpret_cast<intptr_t>(&Guarded(self));
}

int32_t Playable_CUSTOM_GenerateUniqueId()
{
    return GetDirectorManager().GenerateUniqueId();
}

bool Playable_CUSTOM_SetInputWeightInternal(ScriptingObjectPtr self, int32_t index, float weight)
{
    Guarded(self).SetInputWeight(index, weight);
    return true;
}

float Playable_CUSTOM_GetInputWeightInternal(ScriptingObjectPtr self, int32_t index)
{
    return Guarded(self).GetInputWeight(index);
}

double Playable_Get_Custom_PropTime(ScriptingObjectPtr self)
{
    return Guarded(self).GetTime();
}

void Playable_Set_Custom_PropTime(ScriptingObjectPtr self, double value)
{
    Guarded(self).SetTime(value);
}

int32_t Playable_Get_Custom_PropState(ScriptingObjectPtr self)
{
    return Guarded(self).GetPlayState();
}

void Playable_Set_Custom_PropState(ScriptingObjectPtr self, int32_t value)
{
    Guarded(self).SetPlayState(value);
}

bool Playable_CUSTOM_ConnectInternal(ScriptingObjectPtr source, ScriptingObjectPtr target, int32_t sourcePort,
                                     int32_t targetPort)
{
    // Either end may be null here without raising; Playable::Connect receives the null and its
    // result goes back to the caller.
    return Playable::Connect(NativeOrNull(source), NativeOrNull(target), sourcePort, targetPort);
}

void Playable_CUSTOM_DisconnectInternal(ScriptingObjectPtr target, int32_t port)
{
    Playable::Disconnect(NativeOrNull(target), port);
}

void Playable_CUSTOM_ClearInputs(ScriptingObjectPtr self)
{
    Guarded(self).ClearInputs();
}

int32_t Playable_Get_Custom_PropInputCount(ScriptingObjectPtr self)
{
    return Guarded(self).GetInputCount();
}

int32_t Playable_Get_Custom_PropOutputCount(ScriptingObjectPtr self)
{
    return Guarded(self).GetOutputCount();
}

ScriptingObjectPtr Playable_CUSTOM_GetInput(ScriptingObjectPtr self, int32_t index)
{
    return Playable::GetScriptObject(Guarded(self).GetInput(index));
}

ScriptingObjectPtr Playable_CUSTOM_GetOutput(ScriptingObjectPtr self, int32_t index)
{
    return Playable::GetScriptObject(Guarded(self).GetOutput(index));
}

ScriptingArrayPtr Playable_CUSTOM_GetInputs(ScriptingObjectPtr self)
{
    // Builds a new managed array on each call, unlike the list variant, which can reuse the
    // caller's storage.
    return ToArray(Guarded(self), kInputs);
}

ScriptingArrayPtr Playable_CUSTOM_GetOutputs(ScriptingObjectPtr self)
{
    return ToArray(Guarded(self), kOutputs);
}

void Playable_CUSTOM_GetInputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillList(self, list, kInputs);
}

void Playable_CUSTOM_GetOutputsInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillList(self, list, kOutputs);
}
