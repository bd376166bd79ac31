#pragma once
// A path resolved once to the handler that serves it. Every later operation on the path
// goes straight to the recorded handler and leaves its result code in m_Error.
#include <cstdint>

class FileSystemHandler;
class FileAccessorHandler;
class FileAccessor;
struct DateTime;

enum FileEntryError : int32_t
{
    kFileEntryNoError = 0,
    kFileEntryNotFound = 1,
    kFileEntryAccessDenied = 9,
    kFileEntryCrossDevice = 10, ///< cross-device move, or the two entries have different handlers
    kFileEntryOtherError = 14,
    kFileEntryUnsupported = 15, ///< the handler does not offer the operation
};

enum FileOpenMode : int32_t
{
    kFileOpenRead = 0,
    kFileOpenWrite = 1,
    kFileOpenReadWrite = 2,
    kFileOpenAppend = 3,
};

enum SeekOrigin : int32_t
{
    kSeekBegin = 1,
    kSeekCurrent = 2,
    kSeekEnd = 3, ///< any other value counts as kSeekBegin
};

/// Advisory lock operations of FileSystemHandler::Lock.
enum FileLockOperation : int32_t
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockRelease = 8,
};

inline constexpr int kFileEntryPathSize = 1040; ///< at most 1039 characters and the NUL

class FileEntryData
{
public:
    FileEntryData();
    /// Resolves the path through the file-system root.
    explicit FileEntryData(const char* path);
    /// A copy never shares the open state of its source (CopyFrom).
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    /// Copies path, handler and adapter, clears file and error, and re-attaches the copy.
    void CopyFrom(const FileEntryData& other);
    void Clear();
    /// Copies at most 1039 characters of the path; no conversion, no resolution.
    void SetPath(const char* path);

    const char* GetPath() const { return m_Path; }
    /// The part after the last '/', else after the last '\\', else the whole path.
    const char* GetFileName() const;

    bool Exists();
    bool IsDirectory();
    bool IsExistingDirectory();
    uint64_t GetLength();
    bool SetFileFlags(uint32_t mask, uint32_t flags);
    bool CreateAsDirectory();
    bool Delete(bool recursive);
    bool IsLocked();
    /// On success with an accessor, the accessor takes over this entry and its open file
    /// so that it can release the lock later.
    bool Lock(int operation, FileAccessor* accessor);

    char m_Path[kFileEntryPathSize];
    FileSystemHandler* m_Handler;   ///< null = unresolved: every forwarder answers false or 0
    FileAccessorHandler* m_Adapter; ///< serves Open .. GetLength for this entry
    void* m_File;                   ///< the adapter's open-file object; null when not open
    int m_Error;                    ///< FileEntryError of the last operation
};

/// Copies at most 1039 characters and the NUL into a path buffer of kFileEntryPathSize.
void CopyEntryPath(char* destination, const char* source);
