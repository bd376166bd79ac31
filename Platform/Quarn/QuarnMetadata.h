#pragma once
// "global-metadata.dat": the names of every declared assembly, type, field and method and
// every string literal of the converted code, written at build time by a tool linked with
// the same declarations and checked against them when the runtime starts.
//
// Layout (little-endian): an 80-byte header (magic "QMET", version, file size, CRC-32 of
// everything after the header, 64-bit hash of the declarations, then seven sections as
// {offset, count}), then the sections: identifier pool (NUL-terminated UTF-8), literal
// bytes, literal table {offset, length}, assemblies, types, fields, methods.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Quarn/QuarnTypes.h"

inline constexpr char kQuarnMetadataFileName[] = "global-metadata.dat";
inline constexpr uint32_t kQuarnMetadataVersion = 1;
/// What the start-up prints before it exits with code 1.
inline constexpr char kQuarnInitFailedMessage[] = "Quarn intialization failed";

enum QuarnMetadataStatus
{
    kQuarnMetadataLoaded = 0,
    kQuarnMetadataMissing = 1,  ///< no file, or it cannot be read
    kQuarnMetadataDamaged = 2,  ///< not ours, truncated, of another version or corrupted
    kQuarnMetadataMismatch = 3, ///< sound, but written from other declarations than the running code's
};

/// Declares a string literal of converted code; the same text gives the same index.
uint32_t quarn_register_string_literal(const char* utf8);

/// The file's bytes for the given images (declared assemblies) and every declared literal.
std::vector<uint8_t> quarn_metadata_build(const std::vector<QuarnImage*>& images);
/// The same for every declared assembly.
std::vector<uint8_t> quarn_metadata_build_all();
/// Writes the bytes to path (through a temporary file); false, logged, on failure.
bool quarn_metadata_write_file(const char* path, const std::vector<uint8_t>& bytes);

/// Checks the bytes against the running declarations and binds every definition to its
/// compiled class, field and method. On failure it logs why and the previous state stays.
QuarnMetadataStatus quarn_metadata_load_bytes(const uint8_t* data, size_t size);
/// Loads "global-metadata.dat" from the data directory (quarn_set_data_dir).
QuarnMetadataStatus quarn_load_metadata();
bool quarn_metadata_is_loaded();
/// Unbinds and drops the loaded metadata; names come from the declarations again.
void quarn_metadata_unload();
/// True when p points into the loaded metadata (names served from it do).
bool quarn_metadata_holds(const void* p);

/// Makes the managed string of every literal of the loaded metadata (kept alive for the
/// process); false when no metadata is loaded.
bool quarn_init_metadata_usages();
/// The literal's managed string; null when the index is unknown or the usages are not made.
QuarnString* quarn_string_literal(uint32_t index);
uint32_t quarn_string_literal_count();

typedef void (*QuarnAssemblyRegistration)();
/// The runtime's start: quarn_init, each assembly's registration, the metadata check and the
/// literals. False when the runtime cannot run (the reason is logged); the caller then prints
/// kQuarnInitFailedMessage and exits with code 1.
bool quarn_start(const char* rootDomainName, const QuarnAssemblyRegistration* registrations, size_t count);
