/*
 * Moves script values through a native bit stream in whichever direction the stream is set to, so
 * one call serves both sending and receiving. A declared overload enters by its own wrapper, goes
 * to the matching BitStream_Serialize, and from there to a private member or directly to an
 * internal call. Values travel by address because a reading stream writes into them. Bools and
 * players have no primitive of their own and borrow an integer one, with a local copied in before
 * the call and out after it.
 */
#include "Managed/OrvexEngine/BitStream.h"

#include "Managed/OrvexEngine/InternalCallSlot.h"

namespace OrvexEngine
{
namespace
{
// slot, name, signature
#define ORVEX_BIT_STREAM_INTERNAL_CALLS(X)                                                                   \
    X(GetIsReading, "OrvexEngine.BitStream::get_isReading()", bool (*)(BitStream*))                          \
    X(GetIsWriting, "OrvexEngine.BitStream::get_isWriting()", bool (*)(BitStream*))                          \
    X(SerializebCall, "OrvexEngine.BitStream::Serializeb(System.Int32&)", void (*)(BitStream*, int32_t*))    \
    X(SerializecCall, "OrvexEngine.BitStream::Serializec(System.Char&)", void (*)(BitStream*, char16_t*))    \
    X(SerializesCall, "OrvexEngine.BitStream::Serializes(System.Int16&)", void (*)(BitStream*, int16_t*))    \
    X(SerializeiCall, "OrvexEngine.BitStream::Serializei(System.Int32&)", void (*)(BitStream*, int32_t*))    \
    X(SerializefCall, "OrvexEngine.BitStream::Serializef(System.Single&,System.Single)",                    \
      void (*)(BitStream*, float*, float))                                                                   \
    X(SerializeqCall,                                                                                        \
      "OrvexEngine.BitStream::INTERNAL_CALL_Serializeq(OrvexEngine.BitStream,OrvexEngine.Quaternion&,"       \
      "System.Single)",                                                                                      \
      void (*)(BitStream*, Quaternion*, float))                                                              \
    X(SerializevCall,                                                                                        \
      "OrvexEngine.BitStream::INTERNAL_CALL_Serializev(OrvexEngine.BitStream,OrvexEngine.Vector3&,"          \
      "System.Single)",                                                                                      \
      void (*)(BitStream*, Vector3*, float))                                                                 \
    X(SerializenCall,                                                                                        \
      "OrvexEngine.BitStream::INTERNAL_CALL_Serializen(OrvexEngine.BitStream,OrvexEngine.NetworkViewID&)",   \
      void (*)(BitStream*, NetworkViewID*))                                                                  \
    X(SerializeStringCall, "OrvexEngine.BitStream::Serialize(System.String&)",                               \
      void (*)(BitStream*, QuarnString**))

// Makes one accessor for each row; calling it gives the native function with the row's signature.
// That signature must match the native parameters exactly, since a wrong pointee width would let a
// read write past the value.
ORVEX_BIT_STREAM_INTERNAL_CALLS(ORVEX_INTERNAL_CALL_ACCESSOR)

// The private members of the internal calls' names.
void Serializeb(BitStream* self, int32_t* value) { SerializebCall()(self, value); }
void Serializec(BitStream* self, char16_t* value) { SerializecCall()(self, value); }
void Serializes(BitStream* self, int16_t* value) { SerializesCall()(self, value); }
void Serializei(BitStream* self, int32_t* value) { SerializeiCall()(self, value); }
// maxDelta is required at this level; the default threshold is filled in earlier, by the overloads
// of BitStream_Serialize.
void Serializef(BitStream* self, float* value, float maxDelta) { SerializefCall()(self, value, maxDelta); }
// Takes the stream as an ordinary first parameter, as the internal call's name spells it out, and
// is therefore registered below as a static method. The same holds for the vector and view ID
// forms.
void INTERNAL_CALL_Serializeq(BitStream* self, Quaternion* value, float maxDelta)
{
    SerializeqCall()(self, value, maxDelta);
}
void INTERNAL_CALL_Serializev(BitStream* self, Vector3* value, float maxDelta)
{
    SerializevCall()(self, value, maxDelta);
}
void INTERNAL_CALL_Serializen(BitStream* self, NetworkViewID* value) { SerializenCall()(self, value); }

// One declared method per overload.
void SerializeBool(BitStream* self, bool* value) { BitStream_Serialize(self, value); }
// Wrappers like this give each overload a name whose address is unambiguous, which the
// registration needs.
void SerializeChar(BitStream* self, char16_t* value) { BitStream_Serialize(self, value); }
void SerializeShort(BitStream* self, int16_t* value) { BitStream_Serialize(self, value); }
void SerializeInt(BitStream* self, int32_t* value) { BitStream_Serialize(self, value); }
// No threshold is given, so the C++ default of 1e-5 applies. A default argument is not part of a
// function's type, so the managed form without a threshold needs this separate wrapper.
void SerializeFloat(BitStream* self, float* value) { BitStream_Serialize(self, value); }
void SerializeFloatDelta(BitStream* self, float* value, float maxDelta) { BitStream_Serialize(self, value, maxDelta); }
void SerializeQuaternion(BitStream* self, Quaternion* value) { BitStream_Serialize(self, value); }
void SerializeQuaternionDelta(BitStream* self, Quaternion* value, float maxDelta)
{
    BitStream_Serialize(self, value, maxDelta);
}
void SerializeVector3(BitStream* self, Vector3* value) { BitStream_Serialize(self, value); }
void SerializeVector3Delta(BitStream* self, Vector3* value, float maxDelta) { BitStream_Serialize(self, value, maxDelta); }
void SerializePlayer(BitStream* self, NetworkPlayer* value) { BitStream_Serialize(self, value); }
void SerializeViewID(BitStream* self, NetworkViewID* value) { BitStream_Serialize(self, value); }
void SerializeString(BitStream* self, QuarnString** value) { BitStream_Serialize(self, value); }

// Builds the signature by hand for the string overload, the one case registered through AddMethod.
quarn_detail::MethodSignature SerializeStringSignature()
{
    // A ref string: the pointee is the string class, which the pointer-to-pointer form
    // cannot name on its own.
    static const QuarnTypeRef kParams[] = {QuarnTypeRef{&QuarnClassOf<QuarnString>, nullptr, true}, QuarnTypeRef{}};
    // Starts from the deduced signature, which supplies the rest of the description, and replaces
    // just the parameter list. The list is static because the returned signature still refers to
    // it after this function ends. It describes the string alone, as the stream is the instance,
    // and closes with an empty entry.
    quarn_detail::MethodSignature signature = quarn_detail::InstanceSignature(&SerializeString);
    signature.params = kParams;
    return signature;
}
} // namespace

// Scripts can ask the direction before they serialise; the overloads here do not check it
// themselves.
bool BitStream_get_isReading(BitStream* self) { return GetIsReading()(self); }
bool BitStream_get_isWriting(BitStream* self) { return GetIsWriting()(self); }

void BitStream_Serialize(BitStream* self, bool* value)
{
    // A full int32_t is needed because the primitive works on four bytes, more than a bool is sure
    // to have. With true the word starts as 1; if a reading stream stores 5 in it, the test after
    // the call turns that into true, and 0 into false.
    int32_t word = *value ? 1 : 0;
    Serializeb(self, &word);
    *value = word != 0;
}

// Char, short and int already have the width their primitives expect, so the caller's own address
// is passed and no copying back is needed.
void BitStream_Serialize(BitStream* self, char16_t* value) { Serializec(self, value); }
void BitStream_Serialize(BitStream* self, int16_t* value) { Serializes(self, value); }
void BitStream_Serialize(BitStream* self, int32_t* value) { Serializei(self, value); }
void BitStream_Serialize(BitStream* self, float* value, float maxDelta) { Serializef(self, value, maxDelta); }
void BitStream_Serialize(BitStream* self, Quaternion* value, float maxDelta)
{
    // The quaternion's address goes on without a copy, so a read changes the caller's value in
    // place.
    INTERNAL_CALL_Serializeq(self, value, maxDelta);
}
void BitStream_Serialize(BitStream* self, Vector3* value, float maxDelta)
{
    INTERNAL_CALL_Serializev(self, value, maxDelta);
}

void BitStream_Serialize(BitStream* self, NetworkPlayer* value)
{
    // The index passes through a local because the primitive wants the address of an int32_t. When
    // writing, the local carries the index out to the stream.
    int32_t index = value->index;
    Serializei(self, &index);
    // Without this store a player read from the stream would be lost with the local.
    value->index = index;
}

void BitStream_Serialize(BitStream* self, NetworkViewID* value) { INTERNAL_CALL_Serializen(self, value); }
// The address of the reference is passed, not the string, so a read can put a different string in
// the caller's variable. There is no private member in between, as the internal call is itself
// named Serialize.
void BitStream_Serialize(BitStream* self, QuarnString** value) { SerializeStringCall()(self, value); }

void DeclareBitStream(QuarnImage* image)
{
    // The overloads share the managed name Serialize and are told apart by their parameter types,
    // so a new one needs both its own wrapper and a distinct signature. The private members keep
    // the exact names used in the internal calls. The string form comes last, with the signature
    // made above in place of a deduced one.
    QuarnDeclareClass<BitStream>(image, "OrvexEngine", "BitStream")
        .Flags(kQuarnTypePublic | kQuarnTypeSealed)
        .Field("m_Ptr", &BitStream::m_Ptr, kQuarnFieldPrivate)
        .Method("get_isReading", &BitStream_get_isReading)
        .Method("get_isWriting", &BitStream_get_isWriting)
        .Method("Serializeb", &Serializeb, kQuarnMethodPrivate)
        .Method("Serializec", &Serializec, kQuarnMethodPrivate)
        .Method("Serializes", &Serializes, kQuarnMethodPrivate)
        .Method("Serializei", &Serializei, kQuarnMethodPrivate)
        .Method("Serializef", &Serializef, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Serializeq", &INTERNAL_CALL_Serializeq, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Serializev", &INTERNAL_CALL_Serializev, kQuarnMethodPrivate)
        .StaticMethod("INTERNAL_CALL_Serializen", &INTERNAL_CALL_Serializen, kQuarnMethodPrivate)
        .Method("Serialize", &SerializeBool)
        .Method("Serialize", &SerializeChar)
        .Method("Serialize", &SerializeShort)
        .Method("Serialize", &SerializeInt)
        .Method("Serialize", &SerializeFloat)
        .Method("Serialize", &SerializeFloatDelta)
        .Method("Serialize", &SerializeQuaternion)
        .Method("Serialize", &SerializeQuaternionDelta)
        .Method("Serialize", &SerializeVector3)
        .Method("Serialize", &SerializeVector3Delta)
        .Method("Serialize", &SerializePlayer)
        .Method("Serialize", &SerializeViewID)
        .AddMethod("Serialize", SerializeStringSignature(), kQuarnMethodPublic);
}
} // namespace OrvexEngine
