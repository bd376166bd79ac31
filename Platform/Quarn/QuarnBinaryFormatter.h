#pragma once
// The class library's binary object serializer (System.Runtime.Serialization.Formatters.
// Binary.BinaryFormatter) over the published MS-NRBF record format, for the graphs the game
// writes: one object of a class registered here whose members are Int32, Single, string,
// string[], Int32[] or Single[], or a string, string array or Int32/Single array alone.
//
// Reading is strict, since the bytes come from files anyone can put in the save folder: only
// registered classes are made, their member names and types must match the class exactly,
// every count and length is checked against the bytes that remain before anything is
// allocated, every object id is defined once and every reference resolves, and MessageEnd
// must end the stream. Anything else raises SerializationException "Binary stream is not a
// build record: <record>: <what> at offset N".
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnApi.h"

/// The name a library record carries for an assembly: "Game, Version=0.0.0.0, Culture=neutral,
/// PublicKeyToken=null" for "Game.dll".
std::string quarn_assembly_full_name(QuarnClass* klass);

/// Lets Deserialize make instances of klass and Serialize write them. The class derives from
/// Object and its instance fields all have one of the member types above; false (with the
/// reason in the log) when not. Registering twice is no error.
bool quarn_binary_formatter_register_class(QuarnClass* klass);

/// The NRBF bytes of graph. Raises argument-null for a null graph and SerializationException
/// for a graph of another kind.
std::vector<uint8_t> quarn_binary_formatter_encode(QuarnObject* graph);
/// The object graph of bytes; raises SerializationException.
QuarnObject* quarn_binary_formatter_decode(const uint8_t* data, size_t size);

/// BinaryFormatter.Serialize and Deserialize on a FileStream. Deserialize reads the stream to
/// its end: nothing may follow the record.
void quarn_binary_formatter_serialize(QuarnObject* stream, QuarnObject* graph);
QuarnObject* quarn_binary_formatter_deserialize(QuarnObject* stream);
/// System.Runtime.Serialization.SerializationException; null before quarn_init.
QuarnClass* quarn_serialization_exception_class();
/// A new BinaryFormatter (its constructor sets nothing).
QuarnObject* quarn_binary_formatter_new();
