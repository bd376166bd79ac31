/*
 * Pairs managed playable objects with native nodes and exposes both to scripts through the tables
 * registered at the end. Construction clears the pointer, draws an ID and, if asked, has the
 * engine make a node; Dispose and the finaliser share one release step that zeroes the pointer
 * again. Equality, the liveness check and the bool conversion rest on one comparison, which treats
 * a null reference and a zero pointer alike. Connect, Disconnect and the weight accessors validate
 * their arguments first, then cross into the engine through internal calls found by signature
 * string.
 */
#include "Managed/OrvexEngine/Experimental/Director/Playable.h"

#include <string>

#include "Managed/OrvexEngine/Finalizer.h"
#include "Managed/OrvexEngine/InternalCallSlot.h"
#include "Platform/Quarn/QuarnCollections.h"

namespace OrvexEngine::Experimental::Director
{
namespace
{
// Serves the parameterless .ctor entry: the object already exists when it is called, so it must
// run the constructor body on self, where Playable_ctor would allocate another object.
void Playable_ConstructDefault(Playable* self)
{
    Playable_Construct(self, true);
}
// The base finaliser runs even when the release raises.
void Playable_Finalize(Playable* self)
{
    // An exception from the release is held until the base finaliser has returned and is then
    // raised again; it takes precedence over one raised by the base finaliser.
    FinalizeAfterRelease(self, &Playable_Release);
}

// Does not return, which is why Playable_CheckInputIndex can end on a call to it without a return
// statement.
[[noreturn]] void RaiseIndexOutOfRange(const std::string& message)
{
    QuarnException* e =
        quarn_exception_from_name(quarn_corlib_image(), "System", "IndexOutOfRangeException", message.c_str());
    // If the named exception could not be created, the runtime's stock one is raised instead,
    // without the message, so the caller's failure is still reported.
    quarn_raise_exception(e ? e : quarn_index_out_of_range_exception());
}

// Adapts the managed string of the registered method to the C string the real check takes.
void RequireLivePlayableCall(Playable* playable, QuarnString* argumentName)
{
    char* name = quarn_string_to_utf8(argumentName);
    // The text is copied before the runtime's buffer is freed. A null conversion becomes an empty
    // name, because building a std::string from a null pointer is undefined.
    const std::string text = name ? name : "";
    quarn_free(name);
    Playable_RequireLivePlayable(playable, text.c_str());
}
// Each of these adapters has a single signature, so DeclarePlayable can take its address without
// having to pick among the overloads of the Playable_ function it forwards to.
bool CheckInputIndex1(Playable* self, int32_t index) { return Playable_CheckInputIndex(self, index); }
bool CheckInputIndex2(Playable* self, int32_t index, bool acceptAny)
{
    return Playable_CheckInputIndex(self, index, acceptAny);
}
bool Connect2(Playable* source, Playable* target) { return Playable_Connect(source, target); }
bool Connect4(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    return Playable_Connect(source, target, sourceOutputPort, targetInputPort);
}
QuarnArray* GetInputsArray(Playable* self) { return Playable_GetInputs(self); }
QuarnArray* GetOutputsArray(Playable* self) { return Playable_GetOutputs(self); }
void GetInputsList(Playable* self, QuarnObject* list) { Playable_GetInputs(self, list); }
void GetOutputsList(Playable* self, QuarnObject* list) { Playable_GetOutputs(self, list); }

// The hooks the native director calls on script playables that override them.
void PrepareFrame(Playable*, FrameData) {}
// The bodies are empty so that a subclass can leave out the hooks it has no use for.
void ProcessFrame(Playable*, FrameData, QuarnObject*) {}
void OnSetTime(Playable*, float) {}
void OnSetPlayState(Playable*, int32_t) {}
} // namespace

Playable* Playable_ctor()
{
    return Playable_ctor(true);
}

// Allocation and construction are separate steps, so a subclass whose object already exists can
// run Playable_Construct alone.
Playable* Playable_ctor(bool createNative)
{
    auto* self = static_cast<Playable*>(quarn_object_new(QuarnClassOf<Playable>));
    Playable_Construct(self, createNative);
    return self;
}

void Playable_Construct(Playable* self, bool createNative)
{
    // Zero means no node. With createNative false the object stays in this state and compares
    // equal to null.
    self->m_Ptr = QuarnIntPtr{};
    // The ID is drawn whether or not a node is made, and the release leaves it alone, so the hash
    // code stays the same for the object's whole life.
    self->m_UniqueId = Playable_GenerateUniqueId();
    // The address is not stored here: m_Ptr becomes non-zero only if the engine call writes it
    // through self.
    if (createNative)
        Playable_InstantiateEnginePlayable(self);
}

// The engine call runs while m_Ptr still holds the node's address, since self is all it receives.
// Clearing the pointer afterwards makes the playable count as null; if the call raises, the
// pointer keeps its value.
void Playable_Release(Playable* self)
{
    Playable_ReleaseEnginePlayable(self);
    self->m_Ptr = QuarnIntPtr{};
}

void Playable_Dispose(Playable* self)
{
    Playable_Release(self);
    // Reached only when the release has returned, so a release that raises leaves the finaliser in
    // place for another attempt, while a completed one is not repeated by the finaliser.
    quarn_gc_suppress_finalize(self);
}

bool Playable_HasNativePlayable(Playable* playable)
{
    if (!playable)
        quarn_throw_null_reference();
    return playable->m_Ptr.value != nullptr;
}

bool Playable_SameNativePlayable(Playable* a, Playable* b)
{
    // The null test must come first, because Playable_HasNativePlayable raises on a null
    // reference.
    const bool aNull = !a || !Playable_HasNativePlayable(a);
    const bool bNull = !b || !Playable_HasNativePlayable(b);
    // The engine is asked for identities only when both sides are live. A released playable
    // against null gives true and true, hence equal; a live one against null gives false and true,
    // hence different.
    if (aNull || bNull)
        return aNull && bNull;
    // Compares the engine's identity, not m_UniqueId, so two managed objects are equal when the
    // engine reports the same ID for both.
    return Playable_GetUniqueIDInternal(a) == Playable_GetUniqueIDInternal(b);
}

void Playable_RequireLivePlayable(Playable* playable, const char* argumentName)
{
    // Comparing with null is a liveness test that also accepts a null reference, so both cases
    // reach the message that names the argument.
    if (Playable_SameNativePlayable(playable, nullptr))
        quarn_raise_exception(quarn_null_reference_exception(
            (std::string("The Playable passed as ") + argumentName + " is null or has been disposed").c_str()));
}

// Returns true or raises, and never returns false. With two inputs, 0 and 1 pass and 2 raises; -1
// passes only with acceptAny, and -2 raises either way.
bool Playable_CheckInputIndex(Playable* self, int32_t index, bool acceptAny)
{
    if (index == -1 && acceptAny)
        return true;
    if (index < 0)
        RaiseIndexOutOfRange("A playable input index cannot be negative");
    // The count is the length of the array the engine returns, so each check of a non-negative
    // index costs an engine call.
    QuarnArray* inputs = Playable_GetInputs(self);
    if (!inputs)
        quarn_throw_null_reference();
    const int32_t count = quarn_array_length(inputs);
    if (index < count)
        return true;
    RaiseIndexOutOfRange("Input index " + std::to_string(index) + " is out of range: the playable has " +
                         std::to_string(count) + " inputs");
}

// The strict form, where -1 raises too. The inner result can be dropped because failure arrives as
// an exception.
bool Playable_CheckInputIndex(Playable* self, int32_t index)
{
    Playable_CheckInputIndex(self, index, false);
    return true;
}

// The checks all precede the connecting call, so a rejected port raises before any link is
// requested. A port of -1 is accepted at either end and handed to the engine unchanged; the result
// is the engine's own.
bool Playable_Connect(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    Playable_RequireLivePlayable(source, "source");
    // The source's port is checked against the source's own inputs, as callers have always seen.
    if (!Playable_SameNativePlayable(source, nullptr))
        Playable_CheckInputIndex(source, sourceOutputPort, true);
    // A null target raises the plain null-reference exception, whereas source gets a message
    // naming the argument.
    if (!target)
        quarn_throw_null_reference();
    Playable_CheckInputIndex(target, targetInputPort, true);
    return Playable_ConnectInternal(source, target, sourceOutputPort, targetInputPort);
}

bool Playable_Connect(Playable* source, Playable* target)
{
    return Playable_Connect(source, target, -1, -1);
}

// Unlike Connect, this needs one definite port, so -1 raises. Liveness is tested first, so a
// released target is reported by name before its inputs are counted.
void Playable_Disconnect(Playable* target, int32_t inputPort)
{
    Playable_RequireLivePlayable(target, "target");
    Playable_CheckInputIndex(target, inputPort, false);
    Playable_DisconnectInternal(target, inputPort);
}

float Playable_GetInputWeight(Playable* self, int32_t inputIndex)
{
    Playable_CheckInputIndex(self, inputIndex, false);
    return Playable_GetInputWeightInternal(self, inputIndex);
}

// False can come only from the engine; a bad index raises before the weight is passed on.
bool Playable_SetInputWeight(Playable* self, int32_t inputIndex, float weight)
{
    Playable_CheckInputIndex(self, inputIndex, false);
    return Playable_SetInputWeightInternal(self, inputIndex, weight);
}

void Playable_GetInputs(Playable* self, QuarnObject* list)
{
    if (!list)
        quarn_throw_null_reference();
    // Clearing first keeps entries from an earlier use out of the result. The cast does no type
    // test, so the argument must already be a list although the parameter is a plain object.
    quarn_list_clear(static_cast<QuarnList*>(list));
    Playable_GetInputsInternal(self, list);
}

// Same order as for the inputs: null test, clear, then the engine's fill.
void Playable_GetOutputs(Playable* self, QuarnObject* list)
{
    if (!list)
        quarn_throw_null_reference();
    quarn_list_clear(static_cast<QuarnList*>(list));
    Playable_GetOutputsInternal(self, list);
}

bool Playable_op_Equality(Playable* a, Playable* b) { return Playable_SameNativePlayable(a, b); }
bool Playable_op_Inequality(Playable* a, Playable* b) { return !Playable_SameNativePlayable(a, b); }

// Null and objects of other classes are compared as a null playable, so a live self answers false
// for them.
bool Playable_Equals(Playable* self, QuarnObject* other)
{
    Playable* playable = other && quarn_object_is_instance(other, QuarnClassOf<Playable>)
                             ? static_cast<Playable*>(other)
                             : nullptr;
    return Playable_SameNativePlayable(self, playable);
}

bool Playable_op_Implicit(Playable* playable) { return !Playable_SameNativePlayable(playable, nullptr); }
int32_t Playable_GetHashCode(Playable* self) { return self->m_UniqueId; }

// Like the wrappers below, keeps one static slot that turns the signature string into a function
// pointer. The compiler cannot check the pointer type against the string, so the two must be
// changed together.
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

// Playable_SameNativePlayable calls this only after finding both pointers non-zero.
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

// The signature string lists just the index and the weight, since self is the implicit instance;
// the static ConnectInternal lists both of its playables.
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

// The signature names the PlayState enum, while the value crosses as a plain int32_t.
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

// Playable_CheckInputIndex takes its upper bound from this array's length and raises
// null-reference if the array is null.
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

// Playable_GetInputs has already rejected a null list and emptied it before calling this.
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

// The 32 bytes asserted in the header are a 4-byte ID, 4 of padding, two 8-byte doubles, a 4-byte
// float and 4 of tail padding. A new field needs an entry here and a new total there.
void DeclareFrameData(QuarnImage* image)
{
    QuarnDeclareValueType<FrameData>(image, "OrvexEngine.Experimental.Director", "FrameData")
        .Field("m_FrameID", &FrameData::m_FrameID)
        .Field("m_Time", &FrameData::m_Time)
        .Field("m_LastTime", &FrameData::m_LastTime)
        .Field("m_TimeScale", &FrameData::m_TimeScale);
}

// Overloads share one managed name and differ in the signature of the function given, as with the
// two .ctor entries or the list and array forms of GetInputs. Private and assembly flags mark the
// helpers that are not part of the public surface.
void DeclarePlayable(QuarnImage* image)
{
    QuarnDeclareClass<Playable>(image, "OrvexEngine.Experimental.Director", "Playable")
        .Field("m_Ptr", &Playable::m_Ptr, kQuarnFieldPrivate)
        .Field("m_UniqueId", &Playable::m_UniqueId, kQuarnFieldPrivate)
        .Method(".ctor", &Playable_ConstructDefault)
        .Method(".ctor", &Playable_Construct)
        .Method("Dispose", &Playable_Dispose)
        .Virtual("Finalize", &Playable_Finalize, kQuarnMethodPrivate)
        .StaticMethod("HasNativePlayable", &Playable_HasNativePlayable, kQuarnMethodAssembly)
        .StaticMethod("SameNativePlayable", &Playable_SameNativePlayable, kQuarnMethodAssembly)
        .StaticMethod("RequireLivePlayable", &RequireLivePlayableCall, kQuarnMethodAssembly)
        .Method("CheckInputIndex", &CheckInputIndex1)
        .Method("CheckInputIndex", &CheckInputIndex2)
        .StaticMethod("Connect", &Connect2)
        .StaticMethod("Connect", &Connect4)
        .StaticMethod("Disconnect", &Playable_Disconnect)
        .Method("GetInputWeight", &Playable_GetInputWeight)
        .Method("SetInputWeight", &Playable_SetInputWeight)
        .Method("GetInputs", &GetInputsList)
        .Method("GetOutputs", &GetOutputsList)
        .StaticMethod("op_Equality", &Playable_op_Equality)
        .StaticMethod("op_Inequality", &Playable_op_Inequality)
        .StaticMethod("op_Implicit", &Playable_op_Implicit)
        .Virtual("Equals", &Playable_Equals)
        .Virtual("GetHashCode", &Playable_GetHashCode)
        .Virtual("PrepareFrame", &PrepareFrame)
        .Virtual("ProcessFrame", &ProcessFrame)
        .Virtual("OnSetTime", &OnSetTime)
        .Virtual("OnSetPlayState", &OnSetPlayState)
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
        .Method("GetInputs", &GetInputsArray)
        .Method("GetOutputs", &GetOutputsArray)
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
