#pragma once
// Whole-file helpers: each takes a path, resolves it through the root, does one thing and
// releases its entry again. Failures are a false or zero result.
#include <cstdint>
#include <set>

#include "Runtime/Core/Containers/EngineString.h"

typedef std::set<EngineString, std::less<EngineString>, stl_allocator<EngineString, kMemFile>> PathSet;

bool IsDirectoryCreated(const char* path);
bool IsFileCreated(const char* path);
bool IsAbsolutePath(const char* path);
EngineString PathToAbsolutePath(const char* path);
/// Recursive; a relative path is taken against the process working directory.
bool DeleteFileOrDirectory(const char* path);
/// One level; true when the path is (or becomes) a directory.
bool CreateDirectory(const char* path);
uint64_t GetFileLength(const char* path);
bool SetFileFlags(const char* path, uint32_t mask, uint32_t flags);
bool IsFileLocked(const char* path);
/// Inserts every listed path (not recursive, EnumerateFilter bits); always true.
bool GetFolderContentsAtPath(const char* path, uint32_t filter, PathSet& paths);

/// The whole file; false (and out untouched) when it cannot be opened.
bool ReadStringFromFile(EngineString& out, const char* path);
/// Truncates and writes; true only when every byte was written and the close succeeded.
bool WriteBytesToFile(const void* data, uint64_t size, const char* path);
/// True only when all size bytes were read.
bool ReadFromFile(const char* path, void* buffer, uint64_t offset, uint64_t size);

void SetCurrentDirectoryPath(const char* path);
void ClearCurrentDirectory();

/// Sum of the sizes of every file below the folder, counted recursively; 0 for a path that
/// is not a directory.
uint64_t GetFolderSize(const char* folder);
/// Makes base + 32 random hexadecimal digits (128 bits from the system's random source, so
/// the name cannot be guessed) as a new directory, trying up to attempts names; the path made,
/// or empty with a warning per failed name.
EngineString CreateUniqueTempFolder(const EngineString& base, int attempts);
