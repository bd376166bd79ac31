/*
 * Wraps single file tasks in short-lived entries: a helper builds a FileEntryData or FileAccessor
 * on the stack, asks it one question or moves one block of bytes, and closes what it opened. The
 * existence checks and CreateDirectory first make the path absolute through the root. Later
 * helpers stand on earlier ones: GetFolderSize on IsDirectoryCreated and GetFileLength,
 * CreateUniqueTempFolder on the checks plus CreateDirectory. No state is kept here; the current
 * directory lives in the root FileSystem.
 */
#include "Runtime/Files/FileUtilities.h"

#include <sys/random.h>

#include <cstdio>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"

bool IsDirectoryCreated(const char* path)
{
    EngineString absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    return entry.IsExistingDirectory();
}

bool IsFileCreated(const char* path)
{
    EngineString absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    // The directory test is needed because Exists can also be true for a folder.
    return !entry.IsDirectory() && entry.Exists();
}

bool IsAbsolutePath(const char* path)
{
    return GetFileSystem().IsAbsolute(path);
}

EngineString PathToAbsolutePath(const char* path)
{
    return GetFileSystem().ToAbsolute(path);
}

bool DeleteFileOrDirectory(const char* path)
{
    return GetFileSystem().Delete(path, true);
}

bool CreateDirectory(const char* path)
{
    EngineString absolute = PathToAbsolutePath(path);
    FileEntryData entry(absolute.c_str());
    // An existing path is settled here, since making a directory that is already there fails: a
    // folder gives true, a plain file gives false without a console message.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    PrintConsole("CreateDirectory '%s' failed: %s\n", absolute.c_str(), GetFileSystem().GetLastErrorText());
    return false;
}

uint64_t GetFileLength(const char* path)
{
    FileEntryData entry(path);
    return entry.GetLength();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t flags)
{
    FileEntryData entry(path);
    return entry.SetFileFlags(mask, flags);
}

bool IsFileLocked(const char* path)
{
    FileEntryData entry(path);
    return entry.IsLocked();
}

bool GetFolderContentsAtPath(const char* path, uint32_t filter, PathSet& paths)
{
    FileSystemEntryInfoList list;
    GetFileSystem().Enumerate(path, list, false, filter);
    for (const FileSystemEntryInfo& info : list)
        paths.insert(EngineString(info.path));
    return true;
}

bool ReadStringFromFile(EngineString& out, const char* path)
{
    FileEntryData entry(path);
    // The length is taken before the open, so a file that shrinks in between gives a short read
    // and ends in the failure branch below.
    uint64_t length = entry.GetLength();
    FileAccessor file;
    if (!file.Open(entry, kFileOpenRead, 0))
        return false;
    out.resize(size_t(length));
    bool ok = true;
    uint64_t read = 0;
    // An empty file skips the read, because Read answers false when it gets no bytes and would
    // turn a valid empty result into a failure.
    if (length != 0)
        ok = file.Read(length, &out[0], &read);
    file.Close();
    if (!ok || read != length)
    {
        out.clear();
        return false;
    }
    return true;
}

bool WriteBytesToFile(const void* data, uint64_t size, const char* path)
{
    FileAccessor file;
    if (!file.Open(path, kFileOpenWrite, 0))
        return false;
    uint64_t written = 0;
    bool ok = file.Write(size, data, &written) && written == size;
    // The close flushes the stream: a failure there loses the bytes just written.
    bool closed = file.Close();
    return ok && closed;
}

bool ReadFromFile(const char* path, void* buffer, uint64_t offset, uint64_t size)
{
    FileAccessor file;
    if (!file.Open(path, kFileOpenRead, 0))
        return false;
    uint64_t read = 0;
    // A short read leaves the end of the buffer unfilled: that is no success.
    bool ok = file.ReadAt(offset, size, buffer, &read) && read == size;
    file.Close();
    return ok;
}

void SetCurrentDirectoryPath(const char* path)
{
    GetFileSystem().SetCurrentDirectory(path);
}

void ClearCurrentDirectory()
{
    GetFileSystem().SetCurrentDirectory("");
}

uint64_t GetFolderSize(const char* folder)
{
    if (!folder || !IsDirectoryCreated(folder))
        return 0;
    FileSystemEntryInfoList list;
    GetFileSystem().Enumerate(folder, list, true, kEnumerateAll);
    uint64_t total = 0;
    // Folders add nothing themselves, as their files are listed on their own: 10 bytes here and 5
    // in a subfolder give 15.
    for (const FileSystemEntryInfo& info : list)
        if (!info.isDirectory)
            total += GetFileLength(info.path);
    return total;
}

EngineString CreateUniqueTempFolder(const EngineString& base, int attempts)
{
    for (int i = 0; i < attempts; ++i)
    {
        uint32_t words[4];
        if (getrandom(words, sizeof(words), 0) != ssize_t(sizeof(words)))
            return EngineString();
        // Four words of eight digits make 32 characters, plus the NUL.
        char digits[33];
        std::snprintf(digits, sizeof(digits), "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
        // No separator is added, so base has to end with one if the folder is to lie inside it.
        const EngineString path = base + digits;
        // CreateDirectory also returns true for a folder that already exists, so this check is
        // what rejects a taken name. That uses up one attempt.
        if (IsDirectoryCreated(path.c_str()) || IsFileCreated(path.c_str()))
        {
            WarningString(FormatString("Temporary cache directory '%s' exists", path.c_str()).c_str());
            continue;
        }
        if (CreateDirectory(path.c_str()))
            return path;
        WarningString(FormatString("Failed to create temporary cache directory '%s'", path.c_str()).c_str());
    }
    return EngineString();
}
