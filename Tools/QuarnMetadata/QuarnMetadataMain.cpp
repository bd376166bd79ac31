// quarn-metadata: writes "global-metadata.dat" for the assemblies linked into this tool, or
// checks a data folder's file the way the player's start-up does (usage below).
#include <cstdio>
#include <cstring>
#include <string>

#include "Classes/PlayerAssemblies.h"
#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnMetadata.h"
#include "Tools/ToolCommandLine.h"

namespace
{
// The player's assemblies (Classes/PlayerAssemblies.h); the core library is declared by
// quarn_init itself.
const char kUsage[] =
    "usage: quarn-metadata OUTPUT_DIR\n"
    "       quarn-metadata --check DATA_DIR\n"
    "  (write)           writes OUTPUT_DIR/global-metadata.dat, replacing the one the build made before\n"
    "  --check DATA_DIR  starts the runtime on DATA_DIR as the player does; exit 1 when it cannot\n"
    "  --help            prints this and exits\n";
} // namespace

int main(int argc, char** argv)
{
    const ToolCommandLine line(argc, argv, {}, {"--check"});
    // A negative answer means that neither help nor a bad argument was met and the run goes on;
    // otherwise the value is the exit status.
    if (const int answered = line.AnswerHelpOrRefusal("quarn-metadata", kUsage); answered >= 0)
        return answered;
    if (const char* dataFolder = line.GetValue("--check"))
    {
        if (!line.GetOperands().empty())
            return RefuseCommandLine("quarn-metadata", "--check writes nothing and takes no OUTPUT_DIR",
                                     kUsage);
        // Both folders are set before quarn_start, so that start-up looks in the folder under
        // test.
        quarn_set_config_dir(dataFolder);
        quarn_set_data_dir(dataFolder);
        if (!quarn_start("Quarn Root Domain", kPlayerAssemblies, kPlayerAssemblyCount))
        {
            std::printf("%s\n", kQuarnInitFailedMessage);
            return 1;
        }
        std::printf("%s/%s: %u string literals\n", dataFolder, kQuarnMetadataFileName,
                    quarn_string_literal_count());
        return 0;
    }
    // Refuses none as well as several: the path below is built from operand 0, which has to exist.
    if (line.GetOperands().size() != 1)
        return RefuseCommandLine("quarn-metadata", "it writes into one OUTPUT_DIR", kUsage);
    // Comes before the registrations because it declares the core library, which the list does not
    // contain.
    quarn_init("Quarn Root Domain");
    // A null entry has nothing to register and is skipped.
    for (QuarnAssemblyRegistration registration : kPlayerAssemblies)
        if (registration)
            registration();
    // Runs once everything is registered and before any bytes are built, so a failure here leaves
    // an existing file as it was.
    if (quarn_check_declarations() != 0)
        return 1;
    const std::string path = line.GetOperands()[0] + "/" + kQuarnMetadataFileName;
    // Built whole in memory, so writing starts with the complete content.
    const std::vector<uint8_t> bytes = quarn_metadata_build_all();
    if (!quarn_metadata_write_file(path.c_str(), bytes))
        return 1;
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
    return 0;
}
