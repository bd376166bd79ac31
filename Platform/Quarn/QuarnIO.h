#pragma once
// The class library's files and folders as the game's saves use them: File, Directory, Path,
// Environment and FileStream of System.IO, over POSIX calls. Paths are the program's own
// (these are the operations that open them); a path holding a NUL is refused rather than
// cut short. Failures raise the class library's exceptions with its standard messages:
// FileNotFoundException "Could not find file '<path>'.", DirectoryNotFoundException "Could
// not find a part of the path '<path>'.", UnauthorizedAccessException "Access to the path
// '<path>' is denied.", IOException "<system error> : '<path>'".
#include <cstddef>
#include <cstdint>

#include "Platform/Quarn/QuarnApi.h"

/// The class library's exceptions of files and folders; null before quarn_init.
struct QuarnIOExceptionClasses
{
    QuarnClass* io;                ///< System.IO.IOException
    QuarnClass* fileNotFound;      ///< System.IO.FileNotFoundException
    QuarnClass* directoryNotFound; ///< System.IO.DirectoryNotFoundException
    QuarnClass* unauthorizedAccess;
    QuarnClass* objectDisposed;
};
const QuarnIOExceptionClasses& quarn_io_exception_classes();

// ---- File --------------------------------------------------------------------------------
/// False for null, empty, missing paths and folders; never raises.
bool quarn_file_exists(QuarnString* path);
/// A missing file is no error; a missing folder on the way is.
void quarn_file_delete(QuarnString* path);
QuarnArray* quarn_file_read_all_bytes(QuarnString* path);
/// Creates or truncates the file.
void quarn_file_write_all_bytes(QuarnString* path, QuarnArray* bytes);
/// Renames; an existing destination is replaced in one step (rename(2)), so a save written
/// beside its target and moved over it is never seen half-written.
void quarn_file_move(QuarnString* source, QuarnString* destination);

// ---- Directory -----------------------------------------------------------------------------
bool quarn_directory_exists(QuarnString* path);
/// Creates the folder and every missing parent; an existing folder is no error.
void quarn_directory_create(QuarnString* path);
/// Full paths (path + "/" + name) of the regular files in the folder, names in ordinal
/// (UTF-16 code unit) order, so that listings are the same on every run.
QuarnArray* quarn_directory_get_files(QuarnString* path);

// ---- Path ----------------------------------------------------------------------------------
/// Null gives null. "/" is the only separator.
QuarnString* quarn_path_get_file_name(QuarnString* path);
QuarnString* quarn_path_get_file_name_without_extension(QuarnString* path);
/// From the last "." of the file name on; empty when there is none or it ends the name.
QuarnString* quarn_path_get_extension(QuarnString* path);
/// b alone when it is rooted or a is empty; raises argument-null for a null part.
QuarnString* quarn_path_combine(QuarnString* a, QuarnString* b);

// ---- Environment ---------------------------------------------------------------------------
/// Stored for the process, not in the C environment (which other threads may be reading); a
/// null or empty value removes the variable.
void quarn_environment_set_variable(QuarnString* name, QuarnString* value);
/// What was stored, else the process environment's value, else null.
QuarnString* quarn_environment_get_variable(QuarnString* name);

// ---- FileStream ------------------------------------------------------------------------------
enum class QuarnFileMode : int32_t
{
    CreateNew = 1,
    Create = 2,
    Open = 3,
    OpenOrCreate = 4,
    Truncate = 5,
    Append = 6,
};
enum class QuarnFileAccess : int32_t
{
    Read = 1,
    Write = 2,
    ReadWrite = 3,
};
enum class QuarnFileShare : int32_t
{
    None = 0,
    Read = 1,
    Write = 2,
    ReadWrite = 3,
};

struct QuarnFileStreamState;
/// System.IO.FileStream (derives from System.IO.Stream). The descriptor and the write
/// buffer live in native state; a stream left open is closed by its finaliser.
struct QuarnFileStream : QuarnObject
{
    QuarnString* name;
    QuarnFileStreamState* state; ///< null once closed
};

/// Raises argument-out-of-range for a mode, access or buffer size out of range.
QuarnFileStream* quarn_file_stream_new(QuarnString* path, QuarnFileMode mode, QuarnFileAccess access,
                                       int32_t bufferSize);
/// Writes through the buffer; raises object-disposed once closed, not-supported on a stream
/// opened for reading only.
void quarn_file_stream_write(QuarnFileStream* stream, const void* data, size_t size);
/// Up to size bytes; 0 at the end.
size_t quarn_file_stream_read(QuarnFileStream* stream, void* data, size_t size);
void quarn_file_stream_flush(QuarnFileStream* stream);
/// Flushes and closes; closing twice is no error. A failed flush still closes, then raises.
void quarn_file_stream_close(QuarnFileStream* stream);
/// The class of every stream the formatter takes.
QuarnClass* quarn_file_stream_class();
