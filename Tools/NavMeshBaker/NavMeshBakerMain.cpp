// orvex-navmesh-baker: triangles of a text file to navmesh tiles, one file per tile.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "Runtime/Navigation/NavMeshTileFormat.h"
#include "Tools/NavMeshBaker/NavMeshBaker.h"
#include "Tools/ToolCommandLine.h"

namespace
{
const char* const kTool = "orvex-navmesh-baker";
const char* const kUsage =
    "usage: orvex-navmesh-baker [options] GEOMETRY -o DIR\n"
    "  GEOMETRY         \"v x y z\" and \"f a b c ...\" lines (indices from 1)\n"
    "  -o DIR           writes DIR/tile_X_Y for every tile with polygons\n"
    "  --radius R       agent radius (0.5)\n"
    "  --height H       agent height (2)\n"
    "  --climb C        agent climb (0.4)\n"
    "  --slope DEG      walkable slope (45)\n"
    "  --cell-size S    voxel size (0.1)\n"
    "  --cell-height S  voxel height (0.1)\n"
    "  --tile-size N    cells along a tile (64)\n"
    "  --big-endian     write the tiles in the other byte order\n"
    "  --force          replace tiles that are there\n";
// Checked against the file's size before the text is read, since the whole file is then held in
// memory. 256u << 20 is 268435456 bytes, and a file of exactly that size still passes.
const size_t kMaxGeometryBytes = 256u << 20;

// Leaves *value alone and returns true when the option was not given, so the default already
// stored there stands. The whole text has to be a number: "0.5m" stops at the m and is refused,
// and so is an empty value. strtof also takes "inf" and "nan", so ranges are a matter for the code
// that uses the value.
bool ReadNumber(const ToolCommandLine& line, const char* option, float* value, std::string* error)
{
    const char* text = line.GetValue(option);
    if (!text)
        return true;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || *end != '\0')
    {
        *error = std::string("option '") + option + "' needs a number, not '" + text + "'";
        return false;
    }
    *value = v;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    ToolCommandLine line(argc, argv, {"--big-endian", "--force"},
                         {"-o", "--radius", "--height", "--climb", "--slope", "--cell-size", "--cell-height",
                          "--tile-size"});
    // A negative answer means there is nothing to say and the run goes on; zero or more is the
    // exit code.
    const int answer = line.AnswerHelpOrRefusal(kTool, kUsage);
    if (answer >= 0)
        return answer;
    if (line.GetOperands().size() != 1 || !line.GetValue("-o"))
        return RefuseCommandLine(kTool, "give one GEOMETRY file and -o DIR", kUsage);
    NavMeshBakeSettings settings;
    // ReadNumber fills floats only, so the integer tile size takes a detour through this one. It
    // starts from the default, which keeps 64 when the option is absent.
    float tileSize = float(settings.tileSize);
    std::string error;
    if (!ReadNumber(line, "--radius", &settings.agentRadius, &error) ||
        !ReadNumber(line, "--height", &settings.agentHeight, &error) ||
        !ReadNumber(line, "--climb", &settings.agentClimb, &error) ||
        !ReadNumber(line, "--slope", &settings.agentSlope, &error) ||
        !ReadNumber(line, "--cell-size", &settings.cellSize, &error) ||
        !ReadNumber(line, "--cell-height", &settings.cellHeight, &error) ||
        !ReadNumber(line, "--tile-size", &tileSize, &error))
        return RefuseCommandLine(kTool, error, kUsage);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. It has
    // to come before the conversion to int, which is undefined for values an int cannot hold. A
    // fraction is cut off: 64.9 bakes with 64.
    if (!(tileSize >= 8 && tileSize <= 1024))
        return RefuseCommandLine(kTool, "--tile-size takes 8 to 1024 cells", kUsage);
    settings.tileSize = int(tileSize);

    const std::string input = line.GetOperands()[0];
    std::ifstream file(input, std::ios::binary);
    struct stat info;
    if (!file || stat(input.c_str(), &info) != 0)
    {
        std::fprintf(stderr, "%s: cannot read %s\n", kTool, input.c_str());
        return 1;
    }
    if (size_t(info.st_size) > kMaxGeometryBytes)
    {
        std::fprintf(stderr, "%s: %s is larger than 256 MiB\n", kTool, input.c_str());
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    NavMeshBakeGeometry geometry;
    NavMeshBakeResult result;
    // The bake starts only once the text has been read without error; whichever step fails has
    // left its reason in error.
    if (!ReadBakeGeometry(text.str(), &geometry, &error) || !BakeNavMesh(geometry, settings, false, &result, &error))
    {
        std::fprintf(stderr, "%s: %s: %s\n", kTool, input.c_str(), error.c_str());
        return 1;
    }

    const std::string dir = line.GetValue("-o");
    // The result is not looked at: a directory that is already there is fine, and one that could
    // not be made shows up when a tile is written.
    mkdir(dir.c_str(), 0777);
    const bool force = line.Has("--force");
    // Every output path is checked before the first tile is written, so a refusal does not leave a
    // directory with old and new tiles mixed.
    for (const BakedNavMeshTile& tile : result.tiles)
        if (!MayWriteOutput(kTool, (dir + "/tile_" + std::to_string(tile.x) + "_" + std::to_string(tile.y)).c_str(),
                            force))
            return 1;
    size_t polygons = 0;
    for (BakedNavMeshTile& tile : result.tiles)
    {
        // Read while the header is still in native order; after the swap below the count would
        // come out with its bytes reversed.
        polygons += size_t(reinterpret_cast<const nav::NavMeshTileHeader*>(tile.data.data())->polyCount);
        if (line.Has("--big-endian"))
        {
            // The data goes first because its swap needs the header's counts in native order; the
            // header is turned last.
            nav::dtNavMeshDataSwapEndian(tile.data.data(), tile.data.size());
            nav::dtNavMeshHeaderSwapEndian(tile.data.data());
        }
        const std::string path = dir + "/tile_" + std::to_string(tile.x) + "_" + std::to_string(tile.y);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(tile.data.data()), std::streamsize(tile.data.size()));
        // The flush pushes out what is still buffered, so a full disk is noticed here. A stream
        // that failed to open is still in its failed state and ends up here as well.
        if (!out.flush())
        {
            std::fprintf(stderr, "%s: cannot write %s\n", kTool, path.c_str());
            return 1;
        }
    }
    std::printf("%s: %zu tiles, %zu polygons, tile size %g m: wrote %s\n", kTool, result.tiles.size(), polygons,
                double(result.params.tileSize), dir.c_str());
    return 0;
}
