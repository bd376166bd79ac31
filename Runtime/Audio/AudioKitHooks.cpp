/*
 * Connects the kit's memory and file callbacks to the engine. Allocations get an engine label from
 * the kit's type bits, and the same mapping serves the free. A file name passes through
 * ResolveAudioFilePath, and an accepted path is opened with a heap-allocated FileAccessor whose
 * address becomes the kit's handle. Read and seek cast that handle back and close deletes it, so a
 * handle is dead after AudioKitFileClose whatever the result. CheckAudioFileRegion runs the same
 * open and close to test a byte range.
 */
#include "Runtime/Audio/AudioKitHooks.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/ApplicationFolders.h"
#include "Runtime/Files/FileAccessor.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystemiPhone.h"

MemLabelIdentifier AudioKitMemoryLabel(FMOD_MEMORY_TYPE type)
{
    // Bits above the low 16 are masked off, so a type with extra high flags still finds its case.
    switch (type & 0xffffu)
    {
    case FMOD_MEMORY_STREAM_FILE:
    case FMOD_MEMORY_STREAM_DECODE:
        return kMemFMODStream;
    case FMOD_MEMORY_SAMPLEDATA:
        return kMemFMODSample;
    case FMOD_MEMORY_DSP_BUFFER:
        return kMemFMODExtraDSP;
    default:
        return kMemFMOD;
    }
}

void* AudioKitAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return MallocWithLabel(size, 16, AudioKitMemoryLabel(type), kAllocateOptionNone, __FILE__, __LINE__);
}

void* AudioKitRealloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return ReallocWithLabel(ptr, size, 16, AudioKitMemoryLabel(type), kAllocateOptionNone, __FILE__, __LINE__);
}

void AudioKitFree(void* ptr, FMOD_MEMORY_TYPE type, const char*)
{
    FreeWithLabel(ptr, AudioKitMemoryLabel(type));
}

namespace
{
/// path lies at or below root (both absolute, '/'-separated).
bool IsBelow(const EngineString& path, const EngineString& root)
{
    if (root.empty() || root[0] != '/')
        return false;
    // Trailing slashes are trimmed, so "/a/b/" compares as "/a/b", 4 characters. "/a/b/c" then
    // matches because path[4] is '/', while "/a/bc" is refused. A root of "/" keeps its one
    // character.
    size_t length = root.size();
    while (length > 1 && root[length - 1] == '/')
        --length;
    if (path.compare(0, length, root, 0, length) != 0)
        return false;
    return path.size() == length || path[length] == '/' || length == 1;
}

bool HasParentStep(const EngineString& path)
{
    // Only a whole step between slashes matches: "/a/../b" is found, "/a/..b" is not.
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == EngineString::npos)
            end = path.size();
        if (end - start == 2 && path.compare(start, 2, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

EngineString ResolveAudioFilePath(const char* name)
{
    if (!name || !*name || !FileSystemExists())
        return EngineString();
    FileSystem& fileSystem = GetFileSystem();
    EngineString absolute = fileSystem.ToAbsolute(name);
    // IsBelow compares text only, so a path that still holds a ".." step could leave its root and
    // is refused first.
    if (absolute.empty() || HasParentStep(absolute))
        return EngineString();
    // Archives and memory files are roots of their own.
    FileSystemHandler* handler = fileSystem.FindHandler(absolute.c_str());
    if (handler && handler != fileSystem.GetRootHandler() &&
        handler != static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()))
        return absolute;
    const EngineString roots[] = {GetApplicationBundleFolder(), GetApplicationDocumentsFolder(),
                                  GetApplicationCachesFolder(), GetApplicationUserConfigFolderSetting()};
    for (const EngineString& root : roots)
        if (IsBelow(absolute, root))
            return absolute;
    return EngineString();
}

FMOD_RESULT AudioKitFileOpen(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    FileAccessor* accessor = static_cast<FileAccessor*>(
        MallocWithLabel(sizeof(FileAccessor), alignof(FileAccessor) > 16 ? alignof(FileAccessor) : 16, kMemAudio,
                        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (!accessor)
        return FMOD_ERR_MEMORY;
    new (accessor) FileAccessor();
    const EngineString path = ResolveAudioFilePath(name);
    bool opened = false;
    if (!path.empty())
    {
        FileEntryData entry;
        GetFileSystem().ResolveEntry(entry, path.c_str());
        opened = accessor->Open(entry, kFileOpenRead, 0) && accessor->IsOpen();
        if (opened && fileSize)
        {
            // The kit's size is 32 bits wide, so a longer file reports 0xffffffff instead of a
            // wrapped length.
            const uint64_t length = accessor->GetLength();
            *fileSize = length > 0xffffffffu ? 0xffffffffu : unsigned(length);
        }
    }
    if (!opened)
    {
        ORVEX_DELETE(accessor, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // Ownership passes to the caller through handle; with no place to store it, the accessor is
    // deleted here.
    if (handle)
        *handle = accessor;
    else
        ORVEX_DELETE(accessor, kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT AudioKitFileClose(void* handle, void*)
{
    if (!handle)
        return FMOD_ERR_FILE_BAD;
    FileAccessor* accessor = static_cast<FileAccessor*>(handle);
    const bool closed = accessor->Close();
    ORVEX_DELETE(accessor, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
{
    if (!handle)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(sizeBytes, buffer, &read))
        return FMOD_ERR_FILE_BAD;
    if (bytesRead)
        *bytesRead = unsigned(read);
    // A short read is end of file to the kit; bytesRead is already set, so the bytes that did
    // arrive count.
    return read < sizeBytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT AudioKitFileSeek(void* handle, unsigned int position, void*)
{
    if (!handle)
        return FMOD_ERR_INTERNAL;
    return static_cast<FileAccessor*>(handle)->Seek(int64_t(position), kSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT CheckAudioFileRegion(const char* name, uint64_t offset, uint64_t size)
{
    unsigned int fileSize = 0;
    void* handle = nullptr;
    if (AudioKitFileOpen(name, 0, &fileSize, &handle, nullptr) != FMOD_OK)
        return FMOD_ERR_FILE_NOTFOUND;
    AudioKitFileClose(handle, nullptr);
    // The second test subtracts so that offset + size cannot overflow: with 100 bytes, offset 60
    // and size 50, 50 exceeds 40 and fails.
    if (offset > fileSize || size > fileSize - offset)
        return FMOD_ERR_FILE_BAD;
    return FMOD_OK;
}
