#pragma once
// What the binary formatter's writer and reader share: the MS-NRBF record, binary type and
// primitive type numbers, and the classes registered for serialization. Not for use outside
// Platform/Quarn.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Quarn/QuarnApi.h"

namespace quarn::nrbf
{
enum RecordType : uint8_t
{
    kSerializedStreamHeader = 0,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kObjectNullMultiple256 = 13,
    kObjectNullMultiple = 14,
    kArraySinglePrimitive = 15,
    kArraySingleString = 17,
};

enum BinaryType : uint8_t
{
    kBinaryPrimitive = 0,
    kBinaryString = 1,
    kBinaryStringArray = 6,
    kBinaryPrimitiveArray = 7,
};

enum PrimitiveType : uint8_t
{
    kPrimitiveInt32 = 8,
    kPrimitiveSingle = 11,
};

/// The record's name in the format's definition, for messages ("record type N" past the end).
std::string RecordName(uint8_t type);

/// A member of a registered class as the stream carries it.
enum class MemberKind : uint8_t
{
    Int32,
    Single,
    String,
    StringArray,
    Int32Array,
    SingleArray,
};

/// Binary type, and primitive type for primitives and primitive arrays (0 otherwise).
BinaryType BinaryTypeOf(MemberKind kind);
uint8_t PrimitiveTypeOf(MemberKind kind);

struct Member
{
    std::string name;
    MemberKind kind;
    int32_t offset; ///< in the instance, header included
};

struct SerializableClass
{
    QuarnClass* klass;
    std::string name;    ///< full name, as class records carry it
    std::string library; ///< the assembly's full name, as library records carry it
    std::vector<Member> members;
};

/// Null when the class was not registered. Entries live as long as the process.
const SerializableClass* FindSerializable(QuarnClass* klass);
const SerializableClass* FindSerializable(std::string_view fullName);

/// Raises SerializationException "Binary stream is not a build record: <record>: <what> at
/// offset N".
[[noreturn]] void RaiseMalformed(const std::string& record, const std::string& what, size_t offset);
} // namespace quarn::nrbf
