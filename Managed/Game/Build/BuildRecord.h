#pragma once
// BuildRecord: the save record of one build, the one object of a record file. Entry 0 is the
// build root; every column has count elements. The binary formatter may read this class
// back; it is the only class the game registers with it.
#include <cstdint>

#include "Managed/Game/GameLiterals.h"
#include "Platform/Quarn/QuarnApi.h"

struct BuildRecord : QuarnObject
{
    int32_t count;
    QuarnArray* names; ///< string[]: an entry's object name, null for a connector
    QuarnArray* posX;  ///< float[]: world position
    QuarnArray* posY;
    QuarnArray* posZ;
    QuarnArray* rotX; ///< float[]: world Euler angles in degrees
    QuarnArray* rotY;
    QuarnArray* rotZ;
    QuarnArray* parentIndex; ///< int[]: the parent's entry; 0 for the root and connectors
};

/// The environment variable the build controller sets as it wakes, and its value: what the
/// class library's serializer is told to use on the device. Nothing here reads it.
inline constexpr const char* kBuildSerializerVariable = GameLiterals::kSerializerVariable;
inline constexpr const char* kBuildSerializerValue = GameLiterals::kSerializerValue;
/// Sets that variable through the class library (BuildController's Awake, first step).
void SetBuildSerializerVariable();

void DeclareBuildRecord(QuarnImage* image);
QuarnClass* BuildRecordClass();

/// The constructor: the record takes the count and the columns as given.
void BuildRecord_ctor(BuildRecord* self, int32_t count, QuarnArray* names, QuarnArray* posX, QuarnArray* posY,
                      QuarnArray* posZ, QuarnArray* rotX, QuarnArray* rotY, QuarnArray* rotZ, QuarnArray* parentIndex);
/// A record with count entries, every name null and every number 0.
BuildRecord* NewBuildRecord(int32_t count);
/// The game's cast of what the formatter read: a record, or null for null; anything else
/// raises the invalid-cast exception "Specified cast is not valid.".
BuildRecord* CastToBuildRecord(QuarnObject* object);
/// The record of a record file as the game reads it: the file opened, one object read to its
/// end, closed, and cast; raises what the file, the formatter or the cast raise.
BuildRecord* ReadBuildRecordFile(QuarnString* path);
