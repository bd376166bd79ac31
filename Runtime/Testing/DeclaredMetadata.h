#pragma once
// Test worlds that run converted code start the runtime without a data folder: they load
// the metadata their declarations make, as the player loads the file the build wrote from
// the same declarations, so literals and names come from it as they do in the player.
#include <vector>

#include "Platform/Quarn/QuarnMetadata.h"

/// Call once every assembly the test runs has registered. True when the literals are ready.
inline bool LoadDeclaredMetadata()
{
    const std::vector<uint8_t> bytes = quarn_metadata_build_all();
    return quarn_metadata_load_bytes(bytes.data(), bytes.size()) == kQuarnMetadataLoaded &&
           quarn_init_metadata_usages();
}
