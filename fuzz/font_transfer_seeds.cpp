// Writes the seed corpus of fuzz/font_transfer: serialized files holding one Font each, in the
// current layout (a dynamic font with names) and the older layouts (a version 3 grid font with
// kerning, version 1), written by our font layout writer.
#include <cstdio>
#include <string>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tools/SampleData/FontLayouts.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
bool Write(fontlayouts::StoredFont& font, const std::string& path)
{
    SerializedFileWriter writer;
    writer.AddStruct(font, 1, ClassID(Font), "Font");
    if (writer.WriteFile(path.c_str()))
        return true;
    std::fprintf(stderr, "font_transfer_seeds: cannot write %s\n", path.c_str());
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: font_transfer_seeds FOLDER\n");
        return 2;
    }
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    const std::string folder = argv[1];

    fontlayouts::StoredFont dynamic;
    dynamic.convertCase = -2;
    dynamic.names = {"Arial", "DejaVu Sans"};
    dynamic.data.assign(64, 'x');
    dynamic.fontSize = 16.7f;

    fontlayouts::StoredFont grid;
    grid.version = 3;
    grid.grid = true;
    grid.countX = 16;
    grid.countY = 8;
    grid.asciiStartOffset = 32;
    grid.perCharacterKerning = {{33, 0.5f}, {200, 2.0f}};
    fontlayouts::StoredCharacterInfo glyph;
    glyph.index = 65;
    glyph.vert = Rectf(0, 0, 8, -8);
    grid.rects = {glyph};

    fontlayouts::StoredFont old;
    old.version = 1;
    old.rects = {glyph, glyph};
    old.kerning = {{{65, 86}, -1.0f}};

    return Write(dynamic, folder + "/v4-dynamic") && Write(grid, folder + "/v3-grid") &&
                   Write(old, folder + "/v1")
               ? 0
               : 1;
}
