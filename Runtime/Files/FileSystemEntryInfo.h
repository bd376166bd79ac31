#pragma once
// One listed entry of FileSystemHandler::Enumerate, and the filter bits of a listing.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Utilities/DateTime.h"

inline constexpr int kFileSystemEntryInfoPathSize = 1072; ///< at most 1071 characters and the NUL

struct FileSystemEntryInfo
{
    char path[kFileSystemEntryInfoPathSize];
    DateTime modificationTime;
    bool isDirectory;
    bool isSymLink; ///< false in every handler
    bool isHidden;  ///< the name starts with '.'
};

typedef std::vector<FileSystemEntryInfo, stl_allocator<FileSystemEntryInfo, kMemFile>> FileSystemEntryInfoList;

enum EnumerateFilter : uint32_t
{
    kEnumerateAll = 0,
    kEnumerateSkipHiddenFiles = 0x2,
    kEnumerateSkipHiddenDirectories = 0x4,
    kEnumerateSkipFiles = 0x8,        ///< plain (not hidden) files
    kEnumerateSkipDirectories = 0x10, ///< plain (not hidden) directories
    kEnumerateSkipVersionControl = 0x20, ///< names starting with '.', "cvs" in any case, ending with '~'
    kEnumerateSkipTempFiles = 0x40,   ///< files ending with ".tmp" in any case
};
