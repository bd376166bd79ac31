// quarn-metadata: writes "global-metadata.dat" for the assemblies linked into this tool, or
// checks a data folder's file the way the player's start-up does.
//
//   quarn-metadata OUTPUT_DIR          writes OUTPUT_DIR/global-metadata.dat
//   quarn-metadata --check DATA_DIR    starts the runtime on DATA_DIR; exit 1 when it cannot
#include <cstdio>
#include <cstring>
#include <string>

#include "Managed/OrvexEngine/OrvexEngineAssembly.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnMetadata.h"
#include "samples/Scripts/SampleScriptsAssembly.h"

namespace
{
// Every assembly's registration function, in the player's order. The core library is
// declared by quarn_init itself; the script assemblies join here as they are written.
const QuarnAssemblyRegistration kAssemblies[] = {&RegisterOrvexEngineAssembly,
                                                 &RegisterSampleScriptsAssembly};
constexpr size_t kAssemblyCount = sizeof(kAssemblies) / sizeof(kAssemblies[0]);

int Usage()
{
    std::fprintf(stderr, "usage: quarn-metadata OUTPUT_DIR | --check DATA_DIR\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
    {
        quarn_set_config_dir(argv[2]);
        quarn_set_data_dir(argv[2]);
        if (!quarn_start("Quarn Root Domain", kAssemblies, kAssemblyCount))
        {
            std::printf("%s\n", kQuarnInitFailedMessage);
            return 1;
        }
        std::printf("%s/%s: %u string literals\n", argv[2], kQuarnMetadataFileName,
                    quarn_string_literal_count());
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-')
        return Usage();
    quarn_init("Quarn Root Domain");
    for (QuarnAssemblyRegistration registration : kAssemblies)
        if (registration)
            registration();
    if (quarn_check_declarations() != 0)
        return 1;
    const std::string path = std::string(argv[1]) + "/" + kQuarnMetadataFileName;
    const std::vector<uint8_t> bytes = quarn_metadata_build_all();
    if (!quarn_metadata_write_file(path.c_str(), bytes))
        return 1;
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return 0;
}
