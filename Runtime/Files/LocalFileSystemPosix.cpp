/*
 * Serves paths from the local disk with C streams and POSIX calls. Open stores a FILE in the
 * entry's m_File, and the read, write, seek and lock methods use it until Close sets it back to
 * null; the queries work on m_Path and need no open file. Stream calls leave their outcome in
 * m_Error, while many path calls give just true or false. Delete and IsLocked list a folder and
 * then repeat themselves on its children through fresh entries. The folder queries at the end
 * derive one folder from another.
 */
#include "Runtime/Files/LocalFileSystemPosix.h"

#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/CommandLine/DirectoryUtility.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/FileUtilities.h"

// Folds errno into the few codes an entry can carry; a full disk (ENOSPC), for example, becomes
// kFileEntryOtherError. Pass errno right after the failing call, since a later library call may
// change it.
int FileEntryErrorFromErrno(int error)
{
    switch (error)
    {
        case 0: return kFileEntryNoError;
        case EPERM:
        case EACCES: return kFileEntryAccessDenied;
        case ENOENT: return kFileEntryNotFound;
        case EXDEV: return kFileEntryCrossDevice;
        default: return kFileEntryOtherError;
    }
}

namespace
{
inline FILE* OpenFileOf(const FileEntryData& entry)
{
    return static_cast<FILE*>(entry.m_File);
}

// Stream errors report errno; a clean short read or write reports 0.
inline void SetStreamError(FileEntryData& entry, FILE* file)
{
    entry.m_Error = std::ferror(file) ? FileEntryErrorFromErrno(errno) : kFileEntryNoError;
}

bool EqualsIgnoreCase(const char* a, const char* b)
{
    return CompareIgnoreCase(a, b) == 0;
}

bool EndsWithIgnoreCaseC(const char* name, const char* suffix)
{
    return EndsWithIgnoreCase(name, std::strlen(name), suffix, std::strlen(suffix));
}

bool IsVersionControlOrBackupName(const char* name)
{
    size_t length = std::strlen(name);
    // Matches ".git", "CVS" and "notes.txt~". The length test keeps an empty name from being read
    // before its first character.
    return name[0] == '.' || EqualsIgnoreCase(name, "cvs") || (length > 0 && name[length - 1] == '~');
}

bool IsLinkPath(const char* path)
{
    struct stat info;
    // lstat looks at the link itself, where stat would follow it to the target; a path that cannot
    // be examined counts as no link.
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}
}

bool LocalFileSystemPosix::Open(FileEntryData& entry, FileOpenMode mode, uint32_t flags)
{
    // Reopening an entry that still holds a file would leak the old stream.
    if (FILE* old = OpenFileOf(entry))
    {
        entry.m_File = nullptr;
        std::fclose(old);
    }
    FILE* file = nullptr;
    errno = 0;
    switch (mode)
    {
        case kFileOpenRead: file = std::fopen(entry.m_Path, "rb"); break;
        case kFileOpenWrite: file = std::fopen(entry.m_Path, "wb"); break;
        case kFileOpenReadWrite:
            // Tried first because "r+b" keeps the content of an existing file, whereas "w+b"
            // creates a missing one but empties what is there.
            file = std::fopen(entry.m_Path, "r+b");
            if (!file)
            {
                errno = 0;
                file = std::fopen(entry.m_Path, "w+b");
            }
            break;
        case kFileOpenAppend:
            file = std::fopen(entry.m_Path, "ab");
            // Puts the position at the end right away, so GetPosition gives the file's size before
            // the first write.
            if (file)
                fseeko(file, 0, SEEK_END);
            break;
        default: errno = EINVAL; break;
    }
    entry.m_Handler = this;
    entry.m_Adapter = this;
    entry.m_File = file;
    // EINVAL stands in when no errno was set; otherwise a null stream would be reported as
    // kFileEntryNoError.
    entry.m_Error = file ? kFileEntryNoError : FileEntryErrorFromErrno(errno ? errno : EINVAL);
    return entry.m_Error == kFileEntryNoError;
}

bool LocalFileSystemPosix::ReadAt(FileEntryData& entry, uint64_t offset, uint64_t size, void* buffer,
                                  uint64_t* bytesRead)
{
    FILE* file = OpenFileOf(entry);
    if (bytesRead)
        *bytesRead = 0;
    if (!file)
        return false;
    if (fseeko(file, off_t(offset), SEEK_SET) != 0)
    {
        entry.m_Error = FileEntryErrorFromErrno(errno);
        return false;
    }
    size_t read = std::fread(buffer, 1, size_t(size), file);
    if (bytesRead)
        *bytesRead = read;
    SetStreamError(entry, file);
    // Reaching the end is no error: asking for 4 bytes at offset 8 of a 10-byte file gives true
    // with *bytesRead at 2.
    return entry.m_Error == kFileEntryNoError;
}

bool LocalFileSystemPosix::Read(FileEntryData& entry, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    FILE* file = OpenFileOf(entry);
    if (bytesRead)
        *bytesRead = 0;
    if (!file)
        return false;
    size_t read = std::fread(buffer, 1, size_t(size), file);
    if (bytesRead)
        *bytesRead = read;
    if (std::ferror(file))
    {
        entry.m_Error = FileEntryErrorFromErrno(errno);
        return false;
    }
    entry.m_Error = kFileEntryNoError;
    // At the end of the file the result is false with m_Error at kFileEntryNoError, which tells it
    // apart from a read error.
    return read > 0;
}

bool LocalFileSystemPosix::WriteAt(FileEntryData& entry, uint64_t offset, uint64_t size, const void* data,
                                   uint64_t* bytesWritten)
{
    FILE* file = OpenFileOf(entry);
    if (bytesWritten)
        *bytesWritten = 0;
    if (!file)
        return false;
    if (fseeko(file, off_t(offset), SEEK_SET) != 0)
    {
        entry.m_Error = FileEntryErrorFromErrno(errno);
        return false;
    }
    return Write(entry, size, data, bytesWritten);
}

bool LocalFileSystemPosix::Write(FileEntryData& entry, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    FILE* file = OpenFileOf(entry);
    if (bytesWritten)
        *bytesWritten = 0;
    if (!file)
        return false;
    // The bytes may still sit in the stream's buffer after this, so a full disk can show up as
    // late as Close.
    size_t written = std::fwrite(data, 1, size_t(size), file);
    if (bytesWritten)
        *bytesWritten = written;
    SetStreamError(entry, file);
    return entry.m_Error == kFileEntryNoError;
}

bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    FILE* file = OpenFileOf(entry);
    if (!file)
        return true;
    // Cleared before the result is known, because fclose ends the stream even when it fails and a
    // second Close must not touch it.
    entry.m_File = nullptr;
    entry.m_Error = std::fclose(file) == 0 ? kFileEntryNoError : FileEntryErrorFromErrno(errno);
    return entry.m_Error == kFileEntryNoError;
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, int64_t offset, SeekOrigin origin)
{
    FILE* file = OpenFileOf(entry);
    if (!file)
        return false;
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    return fseeko(file, off_t(offset), whence) == 0;
}

uint64_t LocalFileSystemPosix::GetPosition(FileEntryData& entry)
{
    FILE* file = OpenFileOf(entry);
    if (!file)
        return 0;
    off_t position = ftello(file);
    // ftello gives -1 on failure, which would turn into a huge unsigned number.
    return position < 0 ? 0 : uint64_t(position);
}

bool LocalFileSystemPosix::SetLength(FileEntryData& entry, uint64_t length)
{
    // Buffered bytes written later would land past the new end.
    if (FILE* file = OpenFileOf(entry))
        std::fflush(file);
    return truncate(entry.m_Path, off_t(length)) == 0;
}

uint64_t LocalFileSystemPosix::GetLength(FileEntryData& entry)
{
    struct stat info;
    // Gives the size on disk, which leaves out bytes still waiting in an open stream's buffer; a
    // link gives the size of its target.
    return stat(entry.m_Path, &info) == 0 ? uint64_t(info.st_size) : 0;
}

const EngineString& LocalFileSystemPosix::GetHomeFolder()
{
    // Filled on first use from several threads at once.
    std::call_once(m_HomeOnce, [this] { m_HomeFolder = ReadHomeFolder(); });
    return m_HomeFolder;
}

EngineString LocalFileSystemPosix::ToAbsolute(const char* path)
{
    if (!path)
        return EngineString();
    if (IsAbsolute(path))
        return EngineString(path);
    if (path[0] == '~')
    {
        EngineString result = GetHomeFolder();
        // Just the '~' is dropped: "~/save" becomes the home folder followed by "/save".
        result += path + 1;
        return result;
    }
    // Relative paths are taken against the root's current directory, not the process working
    // directory.
    return JoinPath(GetFileSystem().GetCurrentDirectory(), path);
}

void LocalFileSystemPosix::AttachEntry(FileEntryData& entry)
{
    entry.m_Handler = this;
    entry.m_Adapter = this;
}

bool LocalFileSystemPosix::GetParentPath(const char* path, EngineString& parent)
{
    EngineString trimmed(path ? path : "");
    for (char& c : trimmed)
    {
        if (c == '\\')
            c = '/';
    }
    // Trailing slashes go first so that they do not count as an empty last component: "/a/b/"
    // gives "/a".
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    // A single name has no parent and leaves the output untouched; "/a" gives true with an empty
    // parent.
    if (slash == EngineString::npos)
        return false;
    parent.assign(trimmed, 0, slash);
    return parent.size() < trimmed.size();
}

const char* LocalFileSystemPosix::LastPathComponent(const char* path)
{
    if (!path)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool LocalFileSystemPosix::IsDirectory(FileEntryData& entry)
{
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder here; Delete has to test for
    // links separately.
    return stat(entry.m_Path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(FileEntryData& entry)
{
    return IsLinkPath(entry.m_Path);
}

DateTime LocalFileSystemPosix::GetModificationTime(FileEntryData& entry)
{
    struct stat info;
    if (stat(entry.m_Path, &info) != 0)
        return DateTime();
    return DateTime::FromSeconds(int64_t(info.st_mtime));
}

bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    if (IsDirectoryCreated(entry.m_Path))
    {
        PathSet contents;
        GetFolderContentsAtPath(entry.m_Path, 0, contents);
        for (const EngineString& path : contents)
        {
            // A fresh entry per child asks IsLocked again, so a subfolder is searched in turn and
            // one locked file below is enough.
            FileEntryData child(path.c_str());
            if (child.IsLocked())
                return true;
        }
        return false;
    }
    if (IsFileCreated(entry.m_Path))
    {
        // A separate entry keeps the caller's stream out of this, since Open closes the stream an
        // entry already holds. A file that cannot be opened counts as locked.
        FileEntryData probe;
        probe.SetPath(entry.m_Path);
        if (!Open(probe, kFileOpenRead, 0))
            return true;
        int descriptor = fileno(OpenFileOf(probe));
        // flock locks belong to the opened file, not the process, so a lock this program holds
        // through another stream is found too. LOCK_NB makes the attempt fail at once instead of
        // waiting.
        bool locked = flock(descriptor, LOCK_EX | LOCK_NB) != 0;
        if (!locked)
            flock(descriptor, LOCK_UN | LOCK_NB);
        Close(probe);
        return locked;
    }
    return false;
}

bool LocalFileSystemPosix::CreateAsFile(FileEntryData& entry)
{
    FILE* file = std::fopen(entry.m_Path, "w");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool LocalFileSystemPosix::CreateAsDirectory(FileEntryData& entry)
{
    return mkdir(entry.m_Path, 0755) == 0;
}

bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    if (IsDirectory(entry))
    {
        // A link to a folder is removed itself; its target's contents stay.
        bool isLink = IsLinkPath(entry.m_Path);
        if (isLink)
            return unlink(entry.m_Path) == 0;
        if (recursive)
        {
            FileSystemEntryInfoList list;
            int context = 0;
            // One level is listed in full before anything is removed, so the folder does not
            // change while readdir walks it; deeper levels are left to the children's own Delete.
            Enumerate(entry, list, false, &context, 0);
            for (const FileSystemEntryInfo& info : list)
            {
                FileEntryData child(info.path);
                child.Delete(true);
            }
        }
        // rmdir takes an empty folder, so a child that could not be removed makes this Delete
        // report false.
        return rmdir(entry.m_Path) == 0;
    }
    return unlink(entry.m_Path) == 0;
}

bool LocalFileSystemPosix::DeleteTree(FileEntryData& entry)
{
    // The result is dropped: true means the attempt was made, not that the tree is gone.
    Delete(entry, true);
    return true;
}

bool LocalFileSystemPosix::ResolveLink(FileEntryData& entry, FileEntryData& resolved)
{
    if (!IsSymLink(entry))
    {
        GetFileSystem().ResolveEntry(resolved, entry.m_Path);
        return true;
    }
    char target[1024];
    ssize_t length = readlink(entry.m_Path, target, sizeof(target));
    // readlink neither ends the text with a NUL nor reports cutting it, so a full buffer is
    // refused: 1023 characters is the longest target, leaving one byte for the NUL.
    if (length < 0 || size_t(length) >= sizeof(target))
        return false;
    target[length] = '\0';
    GetFileSystem().ResolveEntry(resolved, target);
    return true;
}

bool LocalFileSystemPosix::Lock(FileEntryData& entry, int operation, uint32_t flags)
{
    if (operation == kFileLockRelease)
    {
        FILE* file = OpenFileOf(entry);
        // Releasing also closes the stream, so the entry has to be opened again before more reads
        // or writes.
        if (file && flock(fileno(file), LOCK_UN | LOCK_NB) == 0)
            return Close(entry);
        return false;
    }
    // An entry with nothing open is opened here, which creates a missing file; the stream then
    // stays in the entry, because closing it would drop the lock.
    if (!OpenFileOf(entry) && !Open(entry, kFileOpenReadWrite, 1))
        return false;
    int platformOperation = operation == kFileLockExclusive ? LOCK_EX : LOCK_SH;
    if (flock(fileno(OpenFileOf(entry)), platformOperation | LOCK_NB) == 0)
        return true;
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    FileAccessor source;
    FileAccessor destination;
    // The order matters: opening the destination for writing empties it, so a missing source has
    // to be found first.
    if (!source.Open(from, kFileOpenRead, 0) || !destination.Open(to, kFileOpenWrite, 0))
        return false;
    return CopyAccessorContents(source, destination);
}

bool LocalFileSystemPosix::Move(FileEntryData& from, FileEntryData& to)
{
    // rename would take a relative path against the process working directory, so both paths are
    // first made absolute.
    EngineString source = ToAbsolute(from.m_Path);
    EngineString destination = ToAbsolute(to.m_Path);
    // A move to another file system fails with kFileEntryCrossDevice, so the caller can tell it
    // from other errors.
    from.m_Error = rename(source.c_str(), destination.c_str()) == 0 ? kFileEntryNoError : FileEntryErrorFromErrno(errno);
    return from.m_Error == kFileEntryNoError;
}

bool LocalFileSystemPosix::ExistsWithOptions(FileEntryData& entry, uint32_t options)
{
    return (options & 1) == 0 && Exists(entry);
}

bool LocalFileSystemPosix::Enumerate(FileEntryData& entry, FileSystemEntryInfoList& list, bool recursive, int* context,
                                     uint32_t filter)
{
    DIR* directory = opendir(entry.m_Path);
    if (!directory)
        return false;

    EngineString prefix(entry.m_Path);
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    bool completed = true;
    for (;;)
    {
        // readdir returns null both at the end and on an error; a cleared errno tells the two
        // apart.
        errno = 0;
        dirent* item = readdir(directory);
        if (!item)
        {
            completed = errno == 0;
            break;
        }
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;

        // Zeroed so that an entry stat cannot examine, such as a link with no target, is still
        // listed as a plain file; a recursive Delete relies on this to unlink it.
        FileSystemEntryInfo info = {};
        EngineString path = prefix + name;
        // Cuts at 1071 characters, which leaves index 1071 for the NUL: a path of 1100 loses its
        // last 29.
        size_t length = path.size() < kFileSystemEntryInfoPathSize - 1 ? path.size() : kFileSystemEntryInfoPathSize - 1;
        std::memcpy(info.path, path.data(), length);
        info.path[length] = '\0';
        struct stat status;
        if (stat(info.path, &status) == 0)
        {
            info.isDirectory = S_ISDIR(status.st_mode);
            info.isHidden = name[0] == '.';
            info.modificationTime = DateTime::FromSeconds(int64_t(status.st_mtime));
        }

        if (filter != 0)
        {
            // One of four bits applies to an entry: a folder named ".cache" is tested against 0x4,
            // a file "a.txt" against 0x8.
            uint32_t skipBit = info.isDirectory ? (info.isHidden ? kEnumerateSkipHiddenDirectories : kEnumerateSkipDirectories)
                                                : (info.isHidden ? kEnumerateSkipHiddenFiles : kEnumerateSkipFiles);
            // Skipping also passes over the descent below, so nothing inside a skipped folder is
            // listed.
            if (filter & skipBit)
                continue;
            if ((filter & kEnumerateSkipVersionControl) && IsVersionControlOrBackupName(name))
                continue;
            if ((filter & kEnumerateSkipTempFiles) && !info.isDirectory && EndsWithIgnoreCaseC(name, ".tmp"))
                continue;
        }
        list.push_back(info);

        // A link to a folder is listed but never descended into: a link back up the tree
        // would make the walk endless.
        if (info.isDirectory && recursive && !IsLinkPath(info.path))
        {
            FileEntryData child;
            child.SetPath(info.path);
            AttachEntry(child);
            // A subfolder that cannot be read ends the whole walk with false; entries added up to
            // then stay in the list.
            if (!Enumerate(child, list, recursive, context, filter))
            {
                completed = false;
                break;
            }
        }
    }
    closedir(directory);
    return completed;
}

bool LocalFileSystemPosix::Reserved38(FileEntryData& entry)
{
    entry.m_Error = kFileEntryUnsupported;
    return false;
}

bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    // Follows links, so a link with no target does not exist here although Enumerate lists it.
    return access(entry.m_Path, F_OK) == 0;
}

EngineString LocalFileSystemPosix::GetApplicationFolder()
{
    return EngineString();
}

EngineString LocalFileSystemPosix::GetApplicationContentsFolder()
{
    return DeleteLastPathNameComponent(GetApplicationFolder());
}

// Built from GetDataFolder, which rests on GetApplicationContentsFolder and that on
// GetApplicationFolder, so an override of the last one moves the other three.
EngineString LocalFileSystemPosix::GetManagedFolder()
{
    return JoinPath(GetDataFolder(), "Managed");
}

EngineString LocalFileSystemPosix::GetDataFolder()
{
    return JoinPath(GetApplicationContentsFolder(), "Data");
}

EngineString LocalFileSystemPosix::GetCachesFolder()
{
    EngineString userData = GetUserDataFolder();
    if (userData.empty())
        return EngineString();
    EngineString caches = JoinPath(userData, "Caches");
    if (!IsDirectoryCreated(caches.c_str()))
        CreateDirectory(caches.c_str());
    return caches;
}

EngineString LocalFileSystemPosix::GetUserDataFolder()
{
    return GetUserConfigFolder();
}

EngineString LocalFileSystemPosix::GetUserConfigFolder()
{
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives an empty result, which GetCachesFolder checks for before adding
    // its own part.
    if (!home || !*home)
        return EngineString();
    EngineString folder = JoinPath(home, ".config/orvex3d");
    if (!IsDirectoryCreated(folder.c_str()))
    {
        PrintConsole("Creating user config folder: %s\n", folder.c_str());
        // Open to the owner alone; mkdir makes just the last level, so the .config folder has to
        // be there.
        mkdir(folder.c_str(), 0700);
    }
    return folder;
}

const char* GetSharedCacheFolderName()
{
    return "Shared";
}

EngineString GetPersistentDataFolder()
{
    EngineString documents = GetApplicationDocumentsFolder();
    if (documents.empty())
        return EngineString();
    // Missing levels above the folder are created too; when that fails, the caller gets an empty
    // string instead of a path that is not there.
    if (IsDirectoryCreated(documents.c_str()) || CreateDirectoryRecursive(documents.c_str()))
        return documents;
    return EngineString();
}
