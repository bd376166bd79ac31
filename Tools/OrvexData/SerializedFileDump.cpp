#include "Tools/OrvexData/SerializedFileDump.h"

#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFlags.h"

namespace
{
void PrintTree(const TypeTreeIterator& it, int depth, FILE* out)
{
    const TypeTreeNode& n = it.GetNode();
    std::fprintf(out, "    %*s%s %s  size %d version %d%s flags 0x%x\n", depth * 2, "", it.TypeName(), it.Name(),
                 n.m_ByteSize, n.m_Version, n.m_IsArray ? " array" : "", n.m_MetaFlag);
    for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.NextSibling())
        PrintTree(c, depth + 1, out);
}

/// Reads object bytes as the tree lays them out; stops cleanly at the end of the data.
struct DataPrinter
{
    const std::vector<uint8_t>& bytes;
    size_t base; // absolute position of byte 0, for alignment
    bool swap;
    FILE* out;
    bool ok = true;

    template <class T>
    bool Get(size_t at, T& value)
    {
        if (at + sizeof(T) > bytes.size())
            return ok = false;
        std::memcpy(&value, &bytes[at], sizeof(T));
        if (swap)
            SwapEndianBytes(value);
        return true;
    }
    void Value(const TypeTreeIterator& it, size_t at)
    {
        const char* t = it.TypeName();
        const int32_t size = it.GetNode().m_ByteSize;
        std::string text;
        char buffer[64];
        auto is = [&](const char* name) { return std::strcmp(t, name) == 0; };
        if (is("float") && size == 4) { float v; if (Get(at, v)) { std::snprintf(buffer, sizeof(buffer), "%g", v); text = buffer; } }
        else if (is("double") && size == 8) { double v; if (Get(at, v)) { std::snprintf(buffer, sizeof(buffer), "%g", v); text = buffer; } }
        else if (is("bool") || is("UInt8") || is("char")) { uint8_t v; if (Get(at, v)) text = std::to_string(v); }
        else if (is("SInt8")) { int8_t v; if (Get(at, v)) text = std::to_string(v); }
        else if (size == 2) { if (is("SInt16")) { int16_t v; if (Get(at, v)) text = std::to_string(v); } else { uint16_t v; if (Get(at, v)) text = std::to_string(v); } }
        else if (size == 4) { if (is("int")) { int32_t v; if (Get(at, v)) text = std::to_string(v); } else { uint32_t v; if (Get(at, v)) text = std::to_string(v); } }
        else if (size == 8) { if (is("SInt64")) { int64_t v; if (Get(at, v)) text = std::to_string(v); } else { uint64_t v; if (Get(at, v)) text = std::to_string(v); } }
        else text = "(" + std::to_string(size) + " bytes)";
        if (!ok)
            text = "<past the end>";
        std::fprintf(out, "%s\n", text.c_str());
    }
    void Walk(const TypeTreeIterator& it, size_t& at, int depth)
    {
        if (!ok)
            return;
        const TypeTreeNode& n = it.GetNode();
        std::fprintf(out, "    %*s%s (%s): ", depth * 2, "", it.Name(), it.TypeName());
        if (std::strcmp(it.TypeName(), "string") == 0 && !it.FirstChild().IsNull())
        {
            int32_t length = 0;
            if (!Get(at, length) || length < 0 || size_t(length) > bytes.size() - at - 4)
            {
                ok = false;
                std::fprintf(out, "<bad length>\n");
                return;
            }
            std::fprintf(out, "\"%.*s\"\n", int(length), reinterpret_cast<const char*>(&bytes[at + 4]));
            at += 4 + size_t(length);
            if ((n.m_MetaFlag | it.FirstChild().GetNode().m_MetaFlag) & kMetaFlagAlignBytes)
                at = ((base + at + 3) & ~size_t(3)) - base;
            return;
        }
        if (n.m_IsArray)
        {
            int32_t count = 0;
            if (!Get(at, count) || count < 0)
            {
                ok = false;
                std::fprintf(out, "<bad count>\n");
                return;
            }
            std::fprintf(out, "%d elements\n", count);
            at += 4;
            TypeTreeIterator element = it.FirstChild();
            element = element.IsNull() ? element : element.NextSibling();
            for (int32_t i = 0; i < count && ok && !element.IsNull(); i++)
            {
                if (i == 16 && count > 32)
                    std::fprintf(out, "    %*s...\n", depth * 2 + 2, "");
                const bool quiet = i >= 16 && i < count - 16 && count > 32;
                if (quiet)
                    SkipQuietly(element, at);
                else
                    Walk(element, at, depth + 1);
            }
        }
        else if (it.FirstChild().IsNull())
        {
            Value(it, at);
            at += size_t(n.m_ByteSize < 0 ? 0 : n.m_ByteSize);
        }
        else
        {
            std::fprintf(out, "\n");
            for (TypeTreeIterator c = it.FirstChild(); !c.IsNull() && ok; c = c.NextSibling())
                Walk(c, at, depth + 1);
        }
        if (n.m_MetaFlag & kMetaFlagAlignBytes)
            at = ((base + at + 3) & ~size_t(3)) - base;
    }
    void SkipQuietly(const TypeTreeIterator& it, size_t& at)
    {
        FILE* null = std::fopen("/dev/null", "w");
        FILE* saved = out;
        out = null;
        Walk(it, at, 0);
        out = saved;
        if (null)
            std::fclose(null);
    }
};
} // namespace

void DumpSerializedFile(const SerializedFile& file, FILE* out)
{
    const SerializedFileHeader& h = file.GetHeader();
    std::fprintf(out, "file %s\n", file.GetPathName());
    std::fprintf(out, "  header: version %u, metadata %u bytes, file %u bytes, data offset %u, %s-endian\n", h.version,
                 h.metadataSize, h.fileSize, h.dataOffset, file.IsBigEndian() ? "big" : "little");
    std::fprintf(out, "  engine version \"%s\", target platform %d, %s type trees\n", file.GetEngineVersion().c_str(),
                 file.GetTargetPlatform(), file.HasTypeTrees() ? "with" : "without");
    std::fprintf(out, "  types: %zu\n", file.GetTypes().size());
    for (const auto& [typeID, type] : file.GetTypes())
    {
        std::fprintf(out, "  type %d%s\n", typeID, type.tree ? "" : " (no tree)");
        if (type.tree)
            PrintTree(type.tree->Root(), 0, out);
    }
    std::fprintf(out, "  script types: %zu\n", file.GetScriptTypes().size());
    for (const SerializedFile::ScriptType& s : file.GetScriptTypes())
        std::fprintf(out, "    file %d, local ID %" PRId64 "\n", s.localFileIndex, s.localID);
    std::fprintf(out, "  externals: %zu\n", file.GetExternals().size());
    for (const SerializedFile::ExternalReference& e : file.GetExternals())
        std::fprintf(out, "    \"%s\" type %d guid %08x%08x%08x%08x\n", e.pathName.c_str(), e.type, e.guid[0],
                     e.guid[1], e.guid[2], e.guid[3]);
    std::fprintf(out, "  objects: %zu\n", file.GetObjects().size());
    for (const SerializedFile::ObjectInfo& o : file.GetObjects())
    {
        std::fprintf(out, "  object %" PRId64 ": class %d, type %d, %u bytes at %u%s\n", o.localID, o.classID, o.typeID,
                     o.byteSize, o.byteStart, o.stripped ? ", stripped" : "");
        auto type = file.GetTypes().find(o.typeID);
        if (type == file.GetTypes().end() || !type->second.tree)
            continue;
        std::vector<uint8_t> bytes(o.byteSize);
        const size_t start = size_t(o.byteStart) + file.GetBasePosition();
        if (o.byteSize && !CopyFromBlockSource(*file.GetSource(), bytes.data(), start, bytes.size()))
        {
            std::fprintf(out, "    <unreadable>\n");
            continue;
        }
        DataPrinter printer{bytes, start, file.IsBigEndian(), out};
        size_t at = 0;
        printer.Walk(type->second.tree->Root(), at, 0);
        if (printer.ok && at != bytes.size())
            std::fprintf(out, "    (tree covers %zu of %zu bytes)\n", at, bytes.size());
    }
}
