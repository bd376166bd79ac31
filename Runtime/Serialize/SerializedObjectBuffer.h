#pragma once
// An object's state in a byte array: written and read with the streamed kinds, and the
// in-memory copy of one object's state into another of the same class.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;

/// Empties the array, then writes the object into it; logs on failure.
void WriteObjectToBuffer(Object& object, dynamic_array<uint8_t>& buffer, uint32_t flags);
/// Reads the object from the array; logs when the read ran past the array's end.
void ReadObjectFromBuffer(Object& object, const dynamic_array<uint8_t>& buffer, uint32_t flags);
/// Copies the source's serialized state into the destination, then awakes it. Classes
/// must match (and, for per-instance layouts, their type trees).
void CopyObjectState(Object& source, Object& destination);
