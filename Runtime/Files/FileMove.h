#pragma once
// Tree copy across handlers and the move that never loses data: a rename when one
// handler can do it, otherwise copy then delete with a roll-back, optionally keeping a
// ".bak" of a replaced destination until the move has succeeded.
#include <cstdint>

#include "Runtime/Files/FileEntryData.h"

enum FileMoveFlags : uint32_t
{
    kFileMoveDeleteDestinationItems = 1, ///< the copy deletes each destination item first
    kFileMoveReplaceWithBackup = 2,      ///< with (flags & 3) == 2: back up an existing destination
};

bool CopyFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags);
bool MoveFileOrDirectoryByCopy(FileEntryData& from, FileEntryData& to, uint32_t flags);
bool MoveFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags);
