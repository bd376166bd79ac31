#pragma once
// orvex-data's build-record mode and the sample records that the tool, the fuzz seeds and
// the benchmarks write: the golden record (the root "Root" and two connectors at height
// 0.5) and larger builds.
#include <cstdint>
#include <cstdio>

struct BuildRecord;

enum class SampleNames
{
    Parts,      ///< a few part names in turn, connectors (null) between them
    Duplicates, ///< one name throughout
    AllNull,    ///< connectors only
};

/// The managed runtime started and the game's assembly declared, once per process.
void StartBuildRecordRuntime();
BuildRecord* MakeGoldenBuildRecord();
/// count entries named as asked, with positions, angles and parents that vary by entry.
BuildRecord* MakeSampleBuildRecord(int32_t count, SampleNames names);

/// Writes the record to path as the game saves it (FileStream, 8192-byte buffer). False with
/// the exception's text on err when that raises.
bool WriteBuildRecordFile(BuildRecord* record, const char* path, FILE* err);
/// Reads path as the game loads it and prints "count N", then "i name (x, y, z) (x, y, z)
/// parent" per entry ("-" for a null name). 1 with the exception's text on err when reading
/// or the cast raises.
int PrintBuildRecordFile(const char* path, FILE* out, FILE* err);
