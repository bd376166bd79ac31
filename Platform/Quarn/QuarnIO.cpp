// System.IO's File, Directory, Path and FileStream and System.Environment's variables.
//
// Index: path text and errors; File; Directory; Path; Environment; FileStream; declarations.
#include "Platform/Quarn/QuarnIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Quarn/QuarnCorlib.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Platform/Quarn/QuarnRegistration.h"

// Implements managed file, directory, path and environment calls over POSIX, turning errno values
// into managed exceptions. Managed paths are checked and converted to UTF-8 before a system call
// sees them. A FileStream keeps its descriptor and pending writes in this native state, created by
// the constructor and deleted by close or the finalizer; a null state means closed. Writes collect
// in the buffer and reach the descriptor when it fills, or on a read, flush or close.
// RegisterIOClasses must run first, as it fills the exception classes that the error paths raise.
struct QuarnFileStreamState
{
    // Owned by the state: close and the finalizer close it just before they delete the state.
    int fd = -1;
    bool canRead = false;
    bool canWrite = false;
    std::vector<uint8_t> buffer; ///< pending writes, at most the stream's buffer size
    // Kept because later reads and writes know only the descriptor, while their error messages
    // name the file.
    std::string path;
};

namespace
{
// ---- Path text and errors -------------------------------------------------------------------

QuarnIOExceptionClasses s_Exceptions;
// Set by RegisterIOClasses, which then uses it as FileStream's parent.
QuarnClass* s_StreamClass = nullptr;

// Does not return because RaiseCorlib ends in a C++ throw. The locals of the callers are destroyed
// on the way out, but a bare descriptor is not closed, so callers close theirs before raising.
[[noreturn]] void Raise(QuarnClass* klass, const std::string& message)
{
    quarn::RaiseCorlib(klass, message.c_str());
}

[[noreturn]] void RaiseNull(const char* parameter)
{
    Raise(quarn_corlib().argumentNullExceptionClass,
          std::string("Value cannot be null.\nParameter name: ") + parameter);
}

// System calls stop at the first NUL, so a path with one inside would name a different file from
// the one the managed string shows.
bool HasNul(QuarnString* s)
{
    return std::find(s->chars, s->chars + s->length, uint16_t(0)) != s->chars + s->length;
}

std::string PathUtf8(QuarnString* s)
{
    // Four bytes per UTF-16 unit is more than enough: a single unit needs at most three, and a
    // surrogate pair needs four for its two units. The resize then cuts the string to the bytes
    // written.
    std::string out(static_cast<size_t>(s->length) * 4, '\0');
    out.resize(quarn_utf16_to_utf8(s->chars, static_cast<size_t>(s->length), out.data()));
    return out;
}

/// The path of an operation that must name something: null, empty and NUL-holding paths raise.
std::string PathArgument(QuarnString* path, const char* parameter = "path")
{
    // Null must be tested first, since the later checks read the string's length and characters.
    if (!path)
        RaiseNull(parameter);
    if (path->length == 0)
        Raise(quarn_corlib().argumentExceptionClass, "Empty path name is not legal.");
    if (HasNul(path))
        Raise(quarn_corlib().argumentExceptionClass, "Illegal characters in path.");
    return PathUtf8(path);
}

/// The path of a question (Exists): what cannot name a file answers false.
bool QueryPath(QuarnString* path, std::string& out)
{
    // out is left untouched on false, so callers must test the result before they use it.
    if (!path || path->length == 0 || HasNul(path))
        return false;
    out = PathUtf8(path);
    return true;
}

// Follows symbolic links, so a link to a directory counts. A failed stat, whatever its reason,
// answers false.
bool IsDirectory(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Works on the text alone: "a.txt" gives ".", "/a" gives "/", and "/x/y" gives "/x".
std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

[[noreturn]] void RaiseDirectoryNotFound(const std::string& path)
{
    Raise(s_Exceptions.directoryNotFound, "Could not find a part of the path '" + path + "'.");
}

[[noreturn]] void RaiseAccessDenied(const std::string& path)
{
    Raise(s_Exceptions.unauthorizedAccess, "Access to the path '" + path + "' is denied.");
}

/// The class library's exception for errno after an operation on path. A missing name is a
/// missing file when its folder exists and a missing part of the path otherwise.
[[noreturn]] void RaisePathError(int error, const std::string& path, bool namesFile)
{
    // The cases need no break, because each of them ends in a call that throws.
    switch (error)
    {
    case ENOENT:
        // For "/x/a.txt" with "/x" present the file is missing; without "/x", part of the path is.
        // Callers that pass namesFile as false get the second answer for both.
        if (namesFile && IsDirectory(ParentOf(path)))
            Raise(s_Exceptions.fileNotFound, "Could not find file '" + path + "'.");
        RaiseDirectoryNotFound(path);
    case ENOTDIR:
        RaiseDirectoryNotFound(path);
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        RaiseAccessDenied(path);
    default:
        Raise(s_Exceptions.io, std::string(std::strerror(error)) + " : '" + path + "'");
    }
}

[[noreturn]] void RaiseTooLong()
{
    Raise(s_Exceptions.io,
          "The file is too long. This operation is currently limited to supporting files less than 2 gigabytes in size.");
}

/// Writes all of size bytes; errno on failure.
bool WriteFully(int fd, const uint8_t* data, size_t size)
{
    // write may accept fewer bytes than asked, so the loop moves on by what was taken. A size of 0
    // succeeds without a system call.
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        // A signal arrived before anything was written; the same bytes are tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// ---- File -------------------------------------------------------------------------------------

QuarnArray* ReadAllBytes(QuarnString* pathString)
{
    const std::string path = PathArgument(pathString);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaisePathError(errno, path, true);
    struct stat st;
    if (::fstat(fd, &st) != 0)
    {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        ::close(fd);
        RaisePathError(error, path, true);
    }
    // Opening a directory read-only succeeds, so it has to be turned away here.
    if (S_ISDIR(st.st_mode))
    {
        ::close(fd);
        RaiseAccessDenied(path);
    }
    // A managed array's length is an int32_t, so more than 2147483647 bytes cannot be returned.
    // This check spares reading a file already known to be too large.
    if (st.st_size > INT32_MAX)
    {
        ::close(fd);
        RaiseTooLong();
    }
    // Read to the end rather than trusting the size: the file may grow or shrink meanwhile.
    std::vector<uint8_t> bytes;
    // The size only guides the reservation; max keeps a negative value from becoming a huge
    // unsigned one.
    bytes.reserve(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + 1);
    uint8_t chunk[65536];
    for (;;)
    {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            const int error = errno;
            ::close(fd);
            RaisePathError(error, path, true);
        }
        if (n == 0)
            break;
        // Tested before the insert, so the total stays within INT32_MAX even if the file grew
        // after fstat, and the cast to the array length below loses nothing.
        if (bytes.size() + static_cast<size_t>(n) > static_cast<size_t>(INT32_MAX))
        {
            ::close(fd);
            RaiseTooLong();
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    QuarnArray* out = quarn_array_new(quarn_corlib().byteClass, static_cast<int32_t>(bytes.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (!bytes.empty())
        std::memcpy(out->GetData(), bytes.data(), bytes.size());
    return out;
}

void WriteAllBytes(QuarnString* pathString, QuarnArray* bytes)
{
    const std::string path = PathArgument(pathString);
    // Checked before the open, because O_TRUNC would already have emptied an existing file by the
    // time the null was noticed.
    if (!bytes)
        RaiseNull("bytes");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        RaisePathError(errno, path, true);
    const bool written = WriteFully(fd, bytes->Data<uint8_t>(), static_cast<size_t>(bytes->length));
    // Holds the write's error across the close. It means something only when written is false.
    const int error = errno;
    // Some file systems report a failed write only at close, so that counts as an error too. If
    // the write had already failed, its own error is the one raised below: on a full disk, ENOSPC
    // and not what close left behind.
    if (::close(fd) != 0 && written)
        RaisePathError(errno, path, true);
    if (!written)
        RaisePathError(error, path, true);
}

// ---- Directory --------------------------------------------------------------------------------

QuarnArray* GetFiles(QuarnString* pathString)
{
    const std::string path = PathArgument(pathString);
    DIR* dir = ::opendir(path.c_str());
    // The path names a folder, so ENOENT is reported as a missing part of the path, not as a
    // missing file.
    if (!dir)
        RaisePathError(errno, path, false);
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // PathArgument has refused empty paths, so back() is valid. Both "/a" and "/a/" with the
        // entry "b" give "/a/b".
        const std::string full = path.back() == '/' ? path + name : path + "/" + name;
        struct stat st;
        // stat follows links: a link to a regular file is listed, while a dangling link, a folder
        // or a device is left out.
        if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(full);
    }
    ::closedir(dir);
    // The names are gathered natively first because the array's length must be known when it is
    // created.
    QuarnArray* out = quarn_array_new(quarn_corlib().stringClass, static_cast<int32_t>(names.size()));
    QuarnString** items = out->Data<QuarnString*>();
    for (size_t i = 0; i < names.size(); ++i)
        items[i] = quarn_string_new_len(names[i].data(), static_cast<int32_t>(names[i].size()));
    // Ordinal order is code-unit order; every entry shares the folder's prefix.
    std::sort(items, items + names.size(), [](QuarnString* a, QuarnString* b) {
        // Compares UTF-16 units, so "B" comes before "a" and "a10" before "a2". Sorting the UTF-8
        // names instead would put characters above U+FFFF after those from U+E000 to U+FFFF, where
        // UTF-16 puts them before.
        return std::lexicographical_compare(a->chars, a->chars + a->length, b->chars, b->chars + b->length);
    });
    return out;
}

void CreateDirectory(QuarnString* pathString)
{
    const std::string path = PathArgument(pathString);
    // Creates each prefix that ends before a slash, then the whole path: "/a/b" makes "/a" and
    // then "/a/b". Starting at 1 keeps the leading slash from yielding an empty prefix.
    for (size_t at = 1; at <= path.size(); ++at)
    {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        // EEXIST is expected for the folders already there. Other errors stop the walk, and the
        // folders made so far remain.
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            RaisePathError(errno, path, false);
    }
    // mkdir also answers EEXIST when a plain file has the name, so only this check tells that case
    // from success.
    if (!IsDirectory(path))
        Raise(s_Exceptions.io, "Cannot create '" + path + "' because a file or directory with the "
                                               "same name already exists.");
}

// ---- Path -------------------------------------------------------------------------------------

int32_t FileNameStart(QuarnString* path)
{
    // Scans back to the last slash: 3 for "/a/b.txt". With no slash the result is 0, and for "/a/"
    // it equals the length, which makes the file name empty.
    int32_t at = path->length;
    while (at > 0 && path->chars[at - 1] != '/')
        --at;
    return at;
}

/// Where the extension's "." stands in the file name, or -1.
int32_t ExtensionDot(QuarnString* path)
{
    // The search stops at the file name, so a dot in a folder does not count: "/a.b/c" gives -1.
    const int32_t start = FileNameStart(path);
    for (int32_t i = path->length - 1; i >= start; --i)
        if (path->chars[i] == '.')
            return i;
    return -1;
}

// Copies the units from from up to, but not including, to. Equal bounds ask for an empty string.
QuarnString* Substring(QuarnString* s, int32_t from, int32_t to)
{
    return quarn_string_new_utf16(s->chars + from, to - from);
}

// ---- Environment ------------------------------------------------------------------------------

std::mutex s_EnvironmentMutex;
/// An empty optional marks a variable removed over the C environment.
std::map<std::string, std::optional<std::string>>& EnvironmentValues()
{
    // Built on first use. Callers hold s_EnvironmentMutex while they use the map.
    static std::map<std::string, std::optional<std::string>> values;
    return values;
}

std::string VariableName(QuarnString* name)
{
    if (!name)
        RaiseNull("variable");
    // A NUL inside the name is refused with the same message as an empty name, since getenv would
    // see only the part before it.
    if (name->length == 0 || HasNul(name))
        Raise(quarn_corlib().argumentExceptionClass, "String cannot be of zero length.\nParameter name: variable");
    return PathUtf8(name);
}

// ---- FileStream -------------------------------------------------------------------------------

QuarnFileStreamState* OpenState(QuarnFileStream* stream)
{
    if (!stream)
        quarn_throw_null_reference();
    // The entry points that need an open stream come through here, so use after close raises
    // instead of touching a deleted state.
    if (!stream->state)
        Raise(s_Exceptions.objectDisposed, "Cannot access a closed file.");
    return stream->state;
}

/// Empties the buffer; errno when the write failed (the buffer is dropped either way, so a
/// failing disk does not make every later call fail again on the same bytes).
bool FlushState(QuarnFileStreamState* s)
{
    const bool ok = WriteFully(s->fd, s->buffer.data(), s->buffer.size());
    // clear keeps the vector's capacity, which quarn_file_stream_write reads as the buffer limit.
    s->buffer.clear();
    return ok;
}

void FileStream_ctor(QuarnFileStream* self, QuarnString* pathString, QuarnFileMode mode, QuarnFileAccess access,
                     QuarnFileShare share, int32_t bufferSize)
{
    const std::string path = PathArgument(pathString);
    // Managed code can cast any integer to an enum, so the raw values are range-checked before
    // they are used.
    const int32_t m = static_cast<int32_t>(mode), a = static_cast<int32_t>(access);
    if (m < 1 || m > 6)
        quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass,
                           "Enum value was out of legal range.\nParameter name: mode");
    if (a < 1 || a > 3)
        quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass,
                           "Enum value was out of legal range.\nParameter name: access");
    if (bufferSize <= 0)
        quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass,
                           "Positive number required.\nParameter name: bufferSize");
    // The access value is a bit set: 1 reads, 2 writes and 3 does both.
    const bool canRead = a & 1, canWrite = a & 2;
    // The other modes create, empty or append to a file, which makes no sense without write
    // access.
    if (!canWrite && mode != QuarnFileMode::Open && mode != QuarnFileMode::OpenOrCreate)
        Raise(quarn_corlib().argumentExceptionClass, "Combining FileMode: " + std::to_string(m) +
                                                         " with FileAccess: Read is invalid.");
    int flags = O_CLOEXEC | (canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY);
    switch (mode)
    {
    // O_EXCL makes the check and the creation one step: if the name exists, open fails with
    // EEXIST, which is handled below.
    case QuarnFileMode::CreateNew: flags |= O_CREAT | O_EXCL; break;
    case QuarnFileMode::Create: flags |= O_CREAT | O_TRUNC; break;
    case QuarnFileMode::Open: break;
    case QuarnFileMode::OpenOrCreate: flags |= O_CREAT; break;
    case QuarnFileMode::Truncate: flags |= O_TRUNC; break;
    // With O_APPEND the system places each write at the current end of the file, even if another
    // process has extended it.
    case QuarnFileMode::Append: flags |= O_CREAT | O_APPEND; break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0)
    {
        if (errno == EEXIST)
            Raise(s_Exceptions.io, "The file '" + path + "' already exists.");
        RaisePathError(errno, path, true);
    }
    struct stat st;
    // A read-only open of a directory succeeds, so the descriptor is checked before a stream is
    // built on it.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
    {
        ::close(fd);
        RaiseAccessDenied(path);
    }
    auto* state = new QuarnFileStreamState;
    state->fd = fd;
    state->canRead = canRead;
    state->canWrite = canWrite;
    // Sets the buffer limit: the write path compares against capacity(), not a stored size. The
    // vector may reserve more than was asked for.
    state->buffer.reserve(static_cast<size_t>(bufferSize));
    state->path = path;
    self->name = pathString;
    // Stored last, once the state is complete. A constructor that raised earlier has not attached
    // a state to the stream.
    self->state = state;
}

void FileStream_ctor_mode(QuarnFileStream* self, QuarnString* path, QuarnFileMode mode)
{
    // Append is opened for writing only, the other modes for both directions.
    FileStream_ctor(self, path, mode, mode == QuarnFileMode::Append ? QuarnFileAccess::Write : QuarnFileAccess::ReadWrite,
                    QuarnFileShare::Read, 4096);
}

void CheckRange(QuarnArray* array, int32_t offset, int32_t count)
{
    if (!array)
        RaiseNull("array");
    if (offset < 0 || count < 0)
        quarn::RaiseCorlib(quarn_corlib().argumentOutOfRangeExceptionClass,
                           offset < 0 ? "Non-negative number required.\nParameter name: offset"
                                      : "Non-negative number required.\nParameter name: count");
    // Written as a subtraction because offset + count could overflow. With length 10, offset 4 and
    // count 7, 6 < 7 raises; offset 12 raises even for count 0, since -2 < 0.
    if (array->length - offset < count)
        Raise(quarn_corlib().argumentExceptionClass,
              "Offset and length were out of bounds for the array or count is greater than the number of elements "
              "from index to the end of the source collection.");
}

void FileStream_Write(QuarnFileStream* self, QuarnArray* array, int32_t offset, int32_t count)
{
    // Must come before the pointer arithmetic below, which relies on the range lying inside the
    // array.
    CheckRange(array, offset, count);
    quarn_file_stream_write(self, array->Data<uint8_t>() + offset, static_cast<size_t>(count));
}

int32_t FileStream_Read(QuarnFileStream* self, QuarnArray* array, int32_t offset, int32_t count)
{
    CheckRange(array, offset, count);
    // The result is at most count, itself an int32_t, so the cast cannot lose anything.
    return static_cast<int32_t>(quarn_file_stream_read(self, array->Data<uint8_t>() + offset, static_cast<size_t>(count)));
}

void FileStream_Flush(QuarnFileStream* self) { quarn_file_stream_flush(self); }
// Registered as both Close and Dispose. Calling both does no harm, because the second call finds
// no state and returns.
void FileStream_Close(QuarnFileStream* self) { quarn_file_stream_close(self); }

void FileStream_Finalize(QuarnFileStream* self)
{
    // A closed stream, or one whose constructor raised before attaching a state, has nothing to
    // release.
    if (QuarnFileStreamState* s = self->state)
    {
        self->state = nullptr;
        // The result is ignored: no caller is left to receive an exception, and the descriptor and
        // state must be released anyway.
        FlushState(s);
        ::close(s->fd);
        delete s;
    }
}
} // namespace

// ---- The C interface ------------------------------------------------------------------------------

bool quarn_file_exists(QuarnString* pathString)
{
    std::string path;
    struct stat st;
    // QueryPath must run first, as it fills path for stat. Anything that is not a directory counts
    // as a file, devices included; a dangling link does not.
    return QueryPath(pathString, path) && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void quarn_file_delete(QuarnString* pathString)
{
    const std::string path = PathArgument(pathString);
    // Folders are refused up front, so they get the access error whatever errno unlink would have
    // chosen.
    if (IsDirectory(path))
        RaiseAccessDenied(path);
    if (::unlink(path.c_str()) == 0)
        return;
    const int error = errno;
    // Deleting a file that is already gone succeeds as long as its folder exists. If the folder is
    // missing too, the error below reports the path.
    if (error == ENOENT && IsDirectory(ParentOf(path)))
        return;
    RaisePathError(error, path, false);
}

QuarnArray* quarn_file_read_all_bytes(QuarnString* path) { return ReadAllBytes(path); }
void quarn_file_write_all_bytes(QuarnString* path, QuarnArray* bytes) { WriteAllBytes(path, bytes); }

void quarn_file_move(QuarnString* sourceString, QuarnString* destinationString)
{
    const std::string source = PathArgument(sourceString, "sourceFileName");
    const std::string destination = PathArgument(destinationString, "destFileName");
    // A folder as the source also fails this test and is reported as a missing file.
    if (!quarn_file_exists(sourceString))
    {
        if (IsDirectory(ParentOf(source)))
            Raise(s_Exceptions.fileNotFound, "Could not find file '" + source + "'.");
        RaiseDirectoryNotFound(source);
    }
    if (IsDirectory(destination))
        RaiseAccessDenied(destination);
    // The source was found just above, so ENOENT is blamed on the destination: its folder is
    // reported as missing.
    if (::rename(source.c_str(), destination.c_str()) != 0)
        RaisePathError(errno, destination, false);
}

bool quarn_directory_exists(QuarnString* pathString)
{
    std::string path;
    return QueryPath(pathString, path) && IsDirectory(path);
}

void quarn_directory_create(QuarnString* path) { CreateDirectory(path); }
QuarnArray* quarn_directory_get_files(QuarnString* path) { return GetFiles(path); }

QuarnString* quarn_path_get_file_name(QuarnString* path)
{
    return path ? Substring(path, FileNameStart(path), path->length) : nullptr;
}

QuarnString* quarn_path_get_file_name_without_extension(QuarnString* path)
{
    if (!path)
        return nullptr;
    const int32_t dot = ExtensionDot(path);
    // Only the last extension goes: "b.tar.gz" gives "b.tar". A name such as ".cfg" gives an empty
    // string, since its first character is the dot.
    return Substring(path, FileNameStart(path), dot < 0 ? path->length : dot);
}

QuarnString* quarn_path_get_extension(QuarnString* path)
{
    if (!path)
        return nullptr;
    const int32_t dot = ExtensionDot(path);
    // The result keeps its dot: "b.txt" gives ".txt". A name without a dot and one that ends in a
    // dot, such as "b.", both give the empty string.
    return dot < 0 || dot == path->length - 1 ? quarn_string_empty() : Substring(path, dot, path->length);
}

QuarnString* quarn_path_combine(QuarnString* a, QuarnString* b)
{
    if (!a)
        RaiseNull("path1");
    if (!b)
        RaiseNull("path2");
    if (HasNul(a) || HasNul(b))
        Raise(quarn_corlib().argumentExceptionClass, "Illegal characters in path.");
    // Returns the other argument itself, not a copy. This test also guarantees that b has a first
    // character for the next one.
    if (b->length == 0)
        return a;
    // A rooted second path replaces the first: "/a" and "/b" give "/b".
    if (a->length == 0 || b->chars[0] == '/')
        return b;
    // True when a separator has to be added: "/a" and "b" give "/a/b", and so do "/a/" and "b".
    const bool slash = a->chars[a->length - 1] != '/';
    std::vector<uint16_t> units(a->chars, a->chars + a->length);
    if (slash)
        units.push_back('/');
    units.insert(units.end(), b->chars, b->chars + b->length);
    return quarn_string_new_utf16(units.data(), static_cast<int32_t>(units.size()));
}

void quarn_environment_set_variable(QuarnString* name, QuarnString* value)
{
    const std::string key = VariableName(name);
    std::lock_guard<std::mutex> lock(s_EnvironmentMutex);
    // Null and empty both remove the variable. The entry stays as a marker, because erasing it
    // would let the C environment's value show through again. The C environment itself is not
    // changed.
    if (!value || value->length == 0)
        EnvironmentValues()[key].reset();
    else
        EnvironmentValues()[key] = PathUtf8(value);
}

QuarnString* quarn_environment_get_variable(QuarnString* name)
{
    const std::string key = VariableName(name);
    std::optional<std::string> value;
    {
        std::lock_guard<std::mutex> lock(s_EnvironmentMutex);
        auto it = EnvironmentValues().find(key);
        if (it != EnvironmentValues().end())
        {
            // Removed by managed code: answer null here and do not fall back to getenv.
            if (!it->second)
                return nullptr;
            value = it->second;
        }
    }
    if (value)
        return quarn_string_new_len(value->data(), static_cast<int32_t>(value->size()));
    // Reached only when managed code has neither set nor removed the name.
    const char* c = std::getenv(key.c_str());
    return c ? quarn_string_new(c) : nullptr;
}

QuarnFileStream* quarn_file_stream_new(QuarnString* path, QuarnFileMode mode, QuarnFileAccess access,
                                       int32_t bufferSize)
{
    auto* stream = static_cast<QuarnFileStream*>(quarn_object_new(QuarnClassOf<QuarnFileStream>));
    FileStream_ctor(stream, path, mode, access, QuarnFileShare::Read, bufferSize);
    return stream;
}

void quarn_file_stream_write(QuarnFileStream* stream, const void* data, size_t size)
{
    QuarnFileStreamState* s = OpenState(stream);
    if (!s->canWrite)
        quarn::RaiseCorlib(quarn_corlib().notSupportedExceptionClass, "Stream does not support writing.");
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The room fixed by the constructor's reserve. No insert below goes past it, so the vector
    // does not grow.
    const size_t capacity = s->buffer.capacity();
    // With room for 4096 and 4000 bytes waiting, 50 more are stored. 100 more would make 4100, so
    // the waiting bytes are written out first and the 100 start the buffer afresh.
    if (s->buffer.size() + size <= capacity)
    {
        s->buffer.insert(s->buffer.end(), bytes, bytes + size);
        return;
    }
    // Older bytes must reach the file before the new ones, or the two writes would change places.
    if (!FlushState(s))
        RaisePathError(errno, s->path, true);
    // Data that would fill the whole buffer goes straight to the descriptor, which saves a copy.
    if (size >= capacity)
    {
        if (!WriteFully(s->fd, bytes, size))
            RaisePathError(errno, s->path, true);
        return;
    }
    s->buffer.insert(s->buffer.end(), bytes, bytes + size);
}

size_t quarn_file_stream_read(QuarnFileStream* stream, void* data, size_t size)
{
    QuarnFileStreamState* s = OpenState(stream);
    if (!s->canRead)
        quarn::RaiseCorlib(quarn_corlib().notSupportedExceptionClass, "Stream does not support reading.");
    // Pending writes go out first, so that the descriptor's position is past them and the read
    // continues from there.
    if (!s->buffer.empty() && !FlushState(s))
        RaisePathError(errno, s->path, true);
    for (;;)
    {
        // One successful read is enough, so the result may be smaller than size. 0 means the end
        // of the file when size is not 0.
        const ssize_t n = ::read(s->fd, data, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR)
            RaisePathError(errno, s->path, true);
    }
}

void quarn_file_stream_flush(QuarnFileStream* stream)
{
    QuarnFileStreamState* s = OpenState(stream);
    // Hands the bytes to the operating system; it does not call fsync. An empty buffer succeeds at
    // once.
    if (!FlushState(s))
        RaisePathError(errno, s->path, true);
}

void quarn_file_stream_close(QuarnFileStream* stream)
{
    if (!stream)
        quarn_throw_null_reference();
    // Reads the field directly rather than through OpenState, since closing a closed stream is
    // allowed and does nothing.
    QuarnFileStreamState* s = stream->state;
    if (!s)
        return;
    // Detached before anything can fail: even if this call ends in an exception, the stream counts
    // as closed and the finalizer will not close the descriptor again.
    stream->state = nullptr;
    bool ok = FlushState(s);
    int error = errno;
    // The descriptor is closed even after a failed flush. Its own error is kept only if the flush
    // succeeded, so the first failure is the one reported.
    if (::close(s->fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    // Copied because the state is deleted before the exception text is built.
    const std::string path = s->path;
    delete s;
    if (!ok)
        RaisePathError(error, path, true);
}

QuarnClass* quarn_file_stream_class() { return QuarnClassOf<QuarnFileStream>; }

// The members hold their classes only after RegisterIOClasses has run.
const QuarnIOExceptionClasses& quarn_io_exception_classes() { return s_Exceptions; }

// ---- Declarations ---------------------------------------------------------------------------------

namespace
{
// Adds no fields to QuarnObject. It gives the abstract Stream class a C++ type to be declared
// with.
struct StreamTag : QuarnObject
{
};

void Environment_SetEnvironmentVariable(QuarnString* name, QuarnString* value)
{
    quarn_environment_set_variable(name, value);
}
} // namespace

namespace quarn
{
void RegisterIOClasses()
{
    QuarnImage* image = quarn_corlib_image();
    const QuarnCorlib& c = quarn_corlib();
    // Abstract and sealed together are how metadata marks a static class: it can be neither
    // instantiated nor derived from.
    constexpr uint32_t kStatic = kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSealed;
    constexpr uint32_t kCtor = kQuarnMethodPublic | kQuarnMethodSpecialName | kQuarnMethodRTSpecialName;

    // Declared first because the two not-found exceptions below take it as their parent; a handler
    // for IOException therefore catches them as well.
    s_Exceptions.io = DeclareException(image, "System.IO", "IOException", c.systemExceptionClass);
    s_Exceptions.fileNotFound = DeclareException(image, "System.IO", "FileNotFoundException", s_Exceptions.io);
    s_Exceptions.directoryNotFound =
        DeclareException(image, "System.IO", "DirectoryNotFoundException", s_Exceptions.io);
    s_Exceptions.unauthorizedAccess =
        DeclareException(image, "System", "UnauthorizedAccessException", c.systemExceptionClass);
    s_Exceptions.objectDisposed =
        DeclareException(image, "System", "ObjectDisposedException", c.invalidOperationExceptionClass);

    QuarnDeclareEnum<QuarnFileMode>(image, "System.IO", "FileMode");
    QuarnDeclareEnum<QuarnFileAccess>(image, "System.IO", "FileAccess");
    QuarnDeclareEnum<QuarnFileShare>(image, "System.IO", "FileShare");

    QuarnDeclareClassRaw(image, "System.IO", "File", nullptr, kQuarnShapeReference, 16)
        .Flags(kStatic)
        .StaticMethod("Exists", &quarn_file_exists)
        .StaticMethod("Delete", &quarn_file_delete)
        .StaticMethod("ReadAllBytes", &quarn_file_read_all_bytes)
        .StaticMethod("WriteAllBytes", &quarn_file_write_all_bytes)
        .StaticMethod("Move", &quarn_file_move);
    QuarnDeclareClassRaw(image, "System.IO", "Directory", nullptr, kQuarnShapeReference, 16)
        .Flags(kStatic)
        .StaticMethod("Exists", &quarn_directory_exists)
        .StaticMethod("CreateDirectory", &quarn_directory_create)
        .StaticMethod("GetFiles", &quarn_directory_get_files);
    QuarnDeclareClassRaw(image, "System.IO", "Path", nullptr, kQuarnShapeReference, 16)
        .Flags(kStatic)
        .StaticMethod("GetFileName", &quarn_path_get_file_name)
        .StaticMethod("GetFileNameWithoutExtension", &quarn_path_get_file_name_without_extension)
        .StaticMethod("GetExtension", &quarn_path_get_extension)
        .StaticMethod("Combine", &quarn_path_combine);
    QuarnDeclareClassRaw(image, "System", "Environment", nullptr, kQuarnShapeReference, 16)
        .Flags(kStatic)
        .StaticMethod("SetEnvironmentVariable", &Environment_SetEnvironmentVariable)
        .StaticMethod("GetEnvironmentVariable", &quarn_environment_get_variable);

    // Must be declared before FileStream, which names it as its parent.
    s_StreamClass = QuarnDeclareClass<StreamTag>(image, "System.IO", "Stream")
                        .Flags(kQuarnTypePublic | kQuarnTypeAbstract | kQuarnTypeSerializable);
    // The _handle field exposes the native state pointer as an IntPtr, not the descriptor.
    // Finalize is declared virtual so that it overrides the base slot and releases streams nobody
    // closed.
    QuarnDeclareClass<QuarnFileStream>(image, "System.IO", "FileStream")
        .Parent(s_StreamClass)
        .Field("_fileName", &QuarnFileStream::name, kQuarnFieldPrivate)
        .Field("_handle", QUARN_OFFSETOF(QuarnFileStream, state), QuarnTypeRefOfClass(c.intPtrClass),
               kQuarnFieldPrivate)
        .Method(".ctor", &FileStream_ctor, kCtor)
        .Method(".ctor", &FileStream_ctor_mode, kCtor)
        .Method("Write", &FileStream_Write)
        .Method("Read", &FileStream_Read)
        .Method("Flush", &FileStream_Flush)
        .Method("Close", &FileStream_Close)
        .Method("Dispose", &FileStream_Close)
        .Virtual("Finalize", &FileStream_Finalize, kQuarnMethodPrivate);
}
} // namespace quarn
