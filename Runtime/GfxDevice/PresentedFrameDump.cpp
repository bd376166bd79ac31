/*
 * Turns RGBA pixels into numbered PNG files on disk. Choosing a folder resets the globals below,
 * and a non-empty folder name is itself the switch that turns dumping on. Each dump then takes its
 * path from the next number, encodes in memory and writes the bytes with stdio, logging a failure
 * instead of returning it.
 */
#include "Runtime/GfxDevice/PresentedFrameDump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageEncoding.h"

namespace
{
/// mkdir -p: every missing folder of the path, outermost first.
bool MakeFolders(const std::string& folder)
{
    struct stat info;
    // The search starts at 1 so that the leading slash of an absolute path gives no empty part:
    // "/a/b" is tried as "/a", then whole once find returns npos.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        // EEXIST counts as success, because the folder can appear between the stat and the mkdir.
        if (stat(part.c_str(), &info) != 0 && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

std::string g_Folder;
uint32_t g_Count = 0;
uint32_t g_Next = 0; ///< the number of the next file
} // namespace

bool SetPresentedFrameDumpFolder(const std::string& folder, std::string& error)
{
    // Cleared before any check, so that a failure below leaves dumping off.
    g_Folder.clear();
    g_Count = 0;
    g_Next = 0;
    if (folder.empty())
        return true;
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 && !MakeFolders(folder))
    {
        error = "cannot make the frame folder '" + folder + "': " + std::strerror(errno);
        return false;
    }
    // stat also succeeds on a plain file, hence the test of the type.
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        error = "the frame folder '" + folder + "' is not a folder";
        return false;
    }
    g_Folder = folder;
    return true;
}

bool IsDumpingPresentedFrames() { return !g_Folder.empty(); }

std::string PresentedFramePath(uint32_t n)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/frame-%05u.png", n);
    return g_Folder + name;
}

void DumpPresentedFrame(const uint8_t* rgba, int width, int height)
{
    if (g_Folder.empty() || !rgba || width <= 0 || height <= 0)
        return;
    // Number and count move on before the encoding, so a failed frame uses up its number and later
    // files keep theirs.
    const std::string path = PresentedFramePath(g_Next++);
    ++g_Count;
    const ImageView image(width, height, width * 4, kTexFormatRGBA32, const_cast<uint8_t*>(rgba));
    // Straight to the OS: the folder is the runner's, not one of the engine's file systems.
    dynamic_array<uint8_t> png(kMemTempAlloc);
    bool written = EncodeImageToPNG(image, png);
    if (written)
    {
        FILE* file = std::fopen(path.c_str(), "wb");
        written = file && std::fwrite(png.data(), 1, png.size(), file) == png.size();
        // fclose comes first so that it runs even after a short write; buffered bytes may reach
        // the disk only here, so its result counts too.
        if (file)
            written = std::fclose(file) == 0 && written;
    }
    if (!written)
    {
        char message[1100];
        std::snprintf(message, sizeof(message), "Could not write the presented frame to '%s'", path.c_str());
        ErrorString(message);
    }
}

void SetPresentedFrameNumber(uint32_t n) { g_Next = n; }

uint32_t GetDumpedFrameCount() { return g_Count; }
