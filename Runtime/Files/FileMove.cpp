/*
 * Copies and moves files or whole trees between entries that may have different handlers. A move
 * first tries a rename inside one handler; only when that is unsupported or crosses devices does
 * it copy and then delete the source. Each later step has an undo: a failed copy is deleted, a
 * half-deleted source directory is copied back, and a destination that was set aside is renamed
 * back. The reason for a failure is left in the m_Error of the entries, which also steers the
 * choice of path.
 */
#include "Runtime/Files/FileMove.h"

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileSystemHandler.h"

namespace
{
const char* const kCleanupFailed = "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";
const char* const kRollbackFailed =
    "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'";
const char* const kBackupDeleteFailed = "Unable to delete backup after file move operation from '%s' to '%s'.";

void LogMoveError(const EngineString& message)
{
    ErrorString(message.c_str());
}

void DeleteCopyOrLog(FileEntryData& from, FileEntryData& to, bool recursive)
{
    if (!to.Delete(recursive))
        LogMoveError(FormatString(kCleanupFailed, from.m_Path, to.m_Path));
}

bool MoveWithinHandler(FileEntryData& from, FileEntryData& to)
{
    return from.m_Handler->Move(from, to);
}
}

bool CopyFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags)
{
    if (!from.m_Handler || !to.m_Handler)
        return false;
    // The result is ignored, since the destination need not exist.
    if (flags & kFileMoveDeleteDestinationItems)
        to.Delete(true);

    if (from.IsDirectory())
    {
        to.CreateAsDirectory();
        FileSystemEntryInfoList list;
        int context = 0;
        // Lists one level only; the recursion below handles subdirectories.
        from.m_Handler->Enumerate(from, list, false, &context, 0);
        for (const FileSystemEntryInfo& info : list)
        {
            FileEntryData child(info.path);
            // Copying "a" to "b" sends the child "a/x.txt" to "b/x.txt".
            EngineString targetPath = EngineString(to.m_Path) + "/" + child.GetFileName();
            FileEntryData target(targetPath.c_str());
            // Children are replaced whatever flags the caller passed. Without the flag at the top
            // level, destination items that have no counterpart in the source stay.
            if (!CopyFileOrDirectory(child, target, kFileMoveDeleteDestinationItems))
                return false;
        }
        return true;
    }

    if (EntriesShareHandler(from, to))
        return from.m_Handler->Copy(from, to);

    // On an early return the accessor destructors close whatever was opened.
    FileAccessor source;
    FileAccessor destination;
    if (!source.Open(from, kFileOpenRead, 0) || !destination.Open(to, kFileOpenWrite, 0))
        return false;
    return CopyAccessorContents(source, destination);
}

bool MoveFileOrDirectoryByCopy(FileEntryData& from, FileEntryData& to, uint32_t flags)
{
    if (!CopyFileOrDirectory(from, to, flags))
    {
        DeleteCopyOrLog(from, to, true);
        return false;
    }

    if (from.IsDirectory())
    {
        // Renaming the source aside first keeps it whole until the delete is certain.
        EngineString sidePath = AppendPathExtension(from.m_Path, "tmp");
        FileEntryData side(sidePath.c_str());
        // The side path is resolved on its own and may land on another handler, where a rename is
        // impossible. The source is then deleted in place.
        if (!EntriesShareHandler(side, from))
        {
            from.m_Error = kFileEntryCrossDevice;
            side = from;
        }
        else if (!MoveWithinHandler(from, side))
        {
            // Any other error, such as denied access, stops the move while the source is still
            // whole, so only the copy has to go.
            if (from.m_Error != kFileEntryCrossDevice && from.m_Error != kFileEntryUnsupported)
            {
                DeleteCopyOrLog(from, to, true);
                return false;
            }
            side = from;
        }
        if (side.Delete(true))
            return true;
        // The delete ran on the side entry, but callers look at the source entry for the error.
        from.m_Error = side.m_Error;
        // The delete may have removed part of the tree, so the source is rebuilt from the copy.
        // The copy is kept, which is why the message names the destination as the backup location.
        if (!CopyFileOrDirectory(to, from, 0))
            LogMoveError(FormatString(kRollbackFailed, from.m_Path, to.m_Path, to.m_Path));
        return false;
    }

    if (from.Delete(false))
        return true;
    DeleteCopyOrLog(from, to, false);
    return false;
}

bool MoveFileOrDirectory(FileEntryData& from, FileEntryData& to, uint32_t flags)
{
    if (!from.m_Handler || !to.m_Handler)
        return false;
    if (EntriesShareHandler(from, to))
    {
        if (MoveWithinHandler(from, to))
            return true;
        // A real failure ends here. Only "cannot be done by rename" goes on to the slower copy.
        if (from.m_Error != kFileEntryUnsupported && from.m_Error != kFileEntryCrossDevice)
            return false;
    }
    else
    {
        from.m_Error = kFileEntryCrossDevice;
    }

    // Reached only when no rename was possible. Flags 2 make a backup; flags 3 do not, because 3 &
    // 3 is 3 and the copy deletes the destination instead.
    const bool replacing = (flags & 3) == kFileMoveReplaceWithBackup && to.Exists();
    FileEntryData backup;
    if (replacing)
    {
        EngineString backupPath = AppendPathExtension(to.m_Path, "bak");
        GetFileSystem().ResolveEntry(backup, backupPath.c_str());
        if (!EntriesShareHandler(backup, to))
        {
            to.m_Error = kFileEntryCrossDevice;
            return false;
        }
        // If the old destination cannot be set aside, the move stops before anything is copied.
        if (!to.m_Handler->Move(to, backup))
            return false;
        backup.SetFileFlags(11, 3);
    }

    if (MoveFileOrDirectoryByCopy(from, to, flags))
    {
        // A leftover backup is only logged: the data has already moved, so the result stays true.
        if (replacing && !backup.Delete(true))
            LogMoveError(FormatString(kBackupDeleteFailed, from.m_Path, to.m_Path));
        return true;
    }

    if (replacing)
    {
        if (EntriesShareHandler(backup, to))
        {
            // A restored destination returns false without a message; the log entry is for a
            // backup that stays stranded under its ".bak" path.
            if (backup.m_Handler->Move(backup, to))
                return false;
        }
        else
        {
            backup.m_Error = kFileEntryCrossDevice;
        }
        LogMoveError(FormatString(kRollbackFailed, from.m_Path, to.m_Path, backup.m_Path));
    }
    return false;
}
