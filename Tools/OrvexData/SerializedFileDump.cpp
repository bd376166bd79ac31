/*
 * Opens a serialized file through the persistent manager and prints its header, types, script
 * types, externals and objects, as indented text or as one JSON object. DumpSerializedFile picks
 * the form, and a failed open is reported by OpenFailed in that same form. For each object,
 * Layouts supplies a type tree and ReadStoredObject walks the object's bytes along it, passing the
 * values to a text or JSON sink. A damaged object makes the exit status 1 but does not end the
 * dump. The JSON form is written piece by piece, so the order of the prints is what keeps it well
 * formed.
 */
#include "Tools/OrvexData/SerializedFileDump.h"

#include <cinttypes>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTable.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"
#include "Tools/OrvexData/ObjectFieldPrinter.h"
#include "Tools/OrvexData/ToolConsole.h"

namespace
{
// Each word becomes 8 zero-padded hex digits, so {1, 2, 3, 4} gives
// "00000001000000020000000300000004". That is 32 characters and a terminator, which fits the
// 40-byte buffer.
std::string Words(const uint32_t words[4])
{
    char text[40];
    std::snprintf(text, sizeof(text), "%08x%08x%08x%08x", words[0], words[1], words[2], words[3]);
    return text;
}

// Copies the first 16 bytes of the hash and prints them as four native words, not byte by byte: on
// a little-endian machine the leading bytes 01 02 03 04 show as "04030201".
std::string HashText(const Hash128& hash)
{
    uint32_t words[4];
    std::memcpy(words, &hash, sizeof(words));
    return Words(words);
}

const char* Bool(bool value)
{
    return value ? "true" : "false";
}

// Ends the JSON document: it starts with a comma and closes the outermost object. The caller must
// therefore have written at least one member, closed all inner arrays and objects, and print
// nothing after it.
void PrintLog(const ToolConsole& console, FILE* out)
{
    std::fprintf(out, ",\"log\":[");
    const char* separator = "";
    for (const std::string& text : console.GetTexts())
    {
        std::fprintf(out, "%s%s", separator, JsonQuote(text).c_str());
        separator = ",";
    }
    std::fprintf(out, "]}\n");
}

// Reports a file that could not be opened and returns the exit status 1. JSON goes to out, so a
// reader of the output still gets a complete object; text goes to err. When exists is false,
// result and error are ignored and the JSON has no "openResult".
int OpenFailed(const char* path, bool exists, int result, const std::string& error, bool json,
               const ToolConsole& console, FILE* out, FILE* err)
{
    const std::string text = exists ? error : "no such file";
    if (json)
    {
        std::fprintf(out, "{\"path\":%s,", JsonQuote(path).c_str());
        if (exists)
            std::fprintf(out, "\"openResult\":%d,", result);
        std::fprintf(out, "\"error\":%s", JsonQuote(text).c_str());
        PrintLog(console, out);
    }
    else if (exists)
        std::fprintf(err, "orvex-data: %s: open result %d: %s\n", path, result, text.c_str());
    else
        std::fprintf(err, "orvex-data: %s: %s\n", path, text.c_str());
    return 1;
}

// An object whose type ID is not in the type table gets the text of a default-constructed Hash128
// instead of an error.
std::string TypeHashOf(const SerializedFile& file, const SerializedFile::ObjectInfo& object)
{
    auto type = file.GetTypes().find(object.typeID);
    return HashText(type == file.GetTypes().end() ? Hash128() : type->second.typeHash);
}

// The file's own options plus the serialized-file flag. The swap flag is added for big-endian
// files only; ReadStoredObject needs it to turn their values round.
uint32_t ReadFlags(const SerializedFile& file)
{
    return file.GetOptions() | kReadWriteFromSerializedFile | (file.IsBigEndian() ? kSwapEndianess : 0u);
}

/// Where an object's fields are laid out: its stored tree, or for a file without trees the
/// current layout of its class, which is what the player's plain reader follows.
class Layouts
{
public:
    // Keeps a reference, so the file must outlive this object.
    explicit Layouts(const SerializedFile& file) : m_File(file) {}

    /// Null when neither is known; fromClass tells which one it is.
    const TypeTree* Find(const SerializedFile::ObjectInfo& object, bool& fromClass)
    {
        // Stored trees are looked up by type ID, but class layouts further down by class ID, so
        // objects of different types can share one class layout.
        auto type = m_File.GetTypes().find(object.typeID);
        fromClass = false;
        if (type != m_File.GetTypes().end() && type->second.tree)
            return type->second.tree;
        // Set before the outcome is known, so it is also true when null is returned. Callers have
        // to test the tree as well.
        fromClass = true;
        // A null layout is cached too, so a class that cannot be laid out is tried once and not
        // again for each of its objects. The returned pointer stays owned by the map and is valid
        // as long as this Layouts lives.
        auto known = m_ClassLayouts.find(object.classID);
        if (known == m_ClassLayouts.end())
            known = m_ClassLayouts.emplace(object.classID, BuildClassLayout(object.classID)).first;
        return known->second.get();
    }

private:
    /// Null for a class that is not registered here, is abstract, or lays out its fields per
    /// instance (a script component's come from its script).
    std::unique_ptr<TypeTree> BuildClassLayout(ClassIDType classID) const
    {
        if (!Object::GetClassRTTI(classID))
            return nullptr;
        // The layout is taken from a live object, so a temporary one is produced just for this and
        // deleted below.
        Object* object = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (!object)
            return nullptr;
        std::unique_ptr<TypeTree> tree;
        // With a layout per instance, a fresh object could not stand for the stored ones, so tree
        // stays null and only the deletion remains.
        if (!object->HasPerInstanceLayout())
        {
            object->Reset();
            tree = std::make_unique<TypeTree>(kMemTypeTree);
            // Uses the file's options, as ReadFlags does, so the layout matches the later read.
            // The swap flag is left out because no stored bytes are read here.
            BuildTypeTreeOfObject(*object, *tree, m_File.GetOptions() | kReadWriteFromSerializedFile);
        }
        DeleteObject(object);
        return tree;
    }

    const SerializedFile& m_File;
    // Keyed by class ID; filled by Find on first need.
    std::map<int, std::unique_ptr<TypeTree>> m_ClassLayouts;
};

const char* kNoLayout = "no stored type tree, and its class is not known here";
const char* kClassLayout = "no stored type tree: fields as the class lays them out";

// ---- text ----

void PrintTreeText(const TypeTree& tree, FILE* out)
{
    // Nodes come in stored order, and the level alone shows the nesting: the empty string is
    // padded to twice the level, so a node at level 3 is moved in by 6 spaces.
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        std::fprintf(out, "    [%zu] %*s%s %s: size %d, index %d, version %d, flags 0x%x%s\n", i, n.m_Level * 2, "",
                     it.TypeName(), it.Name(), n.m_ByteSize, n.m_Index, n.m_Version, n.m_MetaFlag,
                     n.m_IsArray ? ", array" : "");
    }
}

// Returns 1 if at least one object was damaged, otherwise 0. An object without a known layout is
// noted in the output but does not change the status.
int PrintText(const SerializedFile& file, FILE* out)
{
    const SerializedFileHeader& h = file.GetHeader();
    std::fprintf(out, "file %s\n", file.GetPathName());
    std::fprintf(out, "  open result 0\n");
    std::fprintf(out, "  header: version %u, metadata %u bytes, file %u bytes, data offset %u, %s-endian\n", h.version,
                 h.metadataSize, h.fileSize, h.dataOffset, file.IsBigEndian() ? "big" : "little");
    std::fprintf(out, "  engine version \"%s\", target platform %d, %s type trees\n", file.GetEngineVersion().c_str(),
                 file.GetTargetPlatform(), file.HasTypeTrees() ? "with" : "without");
    std::fprintf(out, "  types: %zu\n", file.GetTypes().size());
    for (const auto& [typeID, type] : file.GetTypes())
    {
        std::fprintf(out, "  type %d: script ID %s, type hash %s%s\n", typeID, HashText(type.scriptID).c_str(),
                     HashText(type.typeHash).c_str(), type.tree ? "" : ", no tree");
        if (type.tree)
            PrintTreeText(*type.tree, out);
    }
    std::fprintf(out, "  script types: %zu\n", file.GetScriptTypes().size());
    size_t index = 0;
    for (const SerializedFile::ScriptType& s : file.GetScriptTypes())
        std::fprintf(out, "    [%zu] file %d, local ID %" PRId64 "\n", index++, s.localFileIndex, s.localID);
    std::fprintf(out, "  externals: %zu\n", file.GetExternals().size());
    // Externals are numbered from 1, unlike the script types above, which count from 0.
    int fileID = 1;
    for (const SerializedFile::ExternalReference& e : file.GetExternals())
        std::fprintf(out, "    file ID %d: \"%s\", type %d, guid %s\n", fileID++, e.pathName.c_str(), e.type,
                     Words(e.guid).c_str());
    std::fprintf(out, "  objects: %zu\n", file.GetObjects().size());
    int status = 0;
    // Lives across the whole loop so that objects of the same class share one built layout.
    Layouts layouts(file);
    for (const SerializedFile::ObjectInfo& o : file.GetObjects())
    {
        std::fprintf(out, "  object %" PRId64 ": class %d, type %d, script type %d, %s, %u bytes at %u, type hash %s\n",
                     o.localID, o.classID, o.typeID, o.scriptTypeIndex, o.stripped ? "stripped" : "not stripped",
                     o.byteSize, o.byteStart, TypeHashOf(file, o).c_str());
        bool fromClass = false;
        const TypeTree* tree = layouts.Find(o, fromClass);
        // Tells the reader that the fields below follow the current class and not the file, or
        // that there are none to show.
        if (fromClass)
            std::fprintf(out, "    (%s)\n", tree ? kClassLayout : kNoLayout);
        if (!tree)
            continue;
        // Starts at depth 2, so that the fields sit below the object's own line.
        TextFieldSink sink(out, 2);
        // byteStart counts from the file's base position within the source, so the two are added
        // to get the absolute start. With a base of 100 and a byteStart of 4096, reading starts at
        // 4196.
        const ObjectReadResult read = ReadStoredObject(*tree, file.GetSource(),
                                                       size_t(o.byteStart) + file.GetBasePosition(), o.byteSize,
                                                       ReadFlags(file), sink);
        // Fields handed to the sink before the damage was found are already printed; this line
        // follows them and the loop goes on with the next object.
        if (read.damaged)
        {
            std::fprintf(out, "    damaged: %s\n", read.problem.c_str());
            status = 1;
        }
    }
    return status;
}

// ---- JSON ----

void PrintTreeJson(const TypeTree& tree, FILE* out)
{
    std::fprintf(out, "[");
    // A flat array in stored order. The tree is not nested in the JSON; "level" carries the depth,
    // and the comma goes before each node except the first.
    for (size_t i = 0; i < tree.GetNodeCount(); i++)
    {
        const TypeTreeIterator it(&tree, i);
        const TypeTreeNode& n = it.GetNode();
        std::fprintf(out,
                     "%s{\"level\":%u,\"type\":%s,\"name\":%s,\"byteSize\":%d,\"index\":%d,\"version\":%d,"
                     "\"isArray\":%s,\"metaFlag\":%u}",
                     i ? "," : "", n.m_Level, JsonQuote(it.TypeName()).c_str(), JsonQuote(it.Name()).c_str(),
                     n.m_ByteSize, n.m_Index, n.m_Version, Bool(n.m_IsArray != 0), n.m_MetaFlag);
    }
    std::fprintf(out, "]");
}

// The outer object opened here is closed by PrintLog at the end, so there must be no early return
// in between. The status follows the same rule as in PrintText.
int PrintJson(const SerializedFile& file, const ToolConsole& console, FILE* out)
{
    const SerializedFileHeader& h = file.GetHeader();
    std::fprintf(out, "{\"path\":%s,\"openResult\":0,", JsonQuote(file.GetPathName()).c_str());
    std::fprintf(out,
                 "\"header\":{\"version\":%u,\"metadataSize\":%u,\"fileSize\":%u,\"dataOffset\":%u,\"bigEndian\":%s},",
                 h.version, h.metadataSize, h.fileSize, h.dataOffset, Bool(file.IsBigEndian()));
    std::fprintf(out, "\"engineVersion\":%s,\"targetPlatform\":%d,\"typeTrees\":%s,",
                 JsonQuote(file.GetEngineVersion().c_str()).c_str(), file.GetTargetPlatform(),
                 Bool(file.HasTypeTrees()));
    std::fprintf(out, "\"types\":[");
    // Empty before the first element and a comma afterwards, so an empty list prints as []. It has
    // to be reset before each of the following arrays.
    const char* separator = "";
    for (const auto& [typeID, type] : file.GetTypes())
    {
        std::fprintf(out, "%s{\"typeID\":%d,\"scriptID\":\"%s\",\"typeHash\":\"%s\",\"nodes\":", separator, typeID,
                     HashText(type.scriptID).c_str(), HashText(type.typeHash).c_str());
        if (type.tree)
            PrintTreeJson(*type.tree, out);
        else
            std::fprintf(out, "null");
        std::fprintf(out, "}");
        separator = ",";
    }
    std::fprintf(out, "],\"scriptTypes\":[");
    separator = "";
    for (const SerializedFile::ScriptType& s : file.GetScriptTypes())
    {
        std::fprintf(out, "%s{\"localFileIndex\":%d,\"localID\":%" PRId64 "}", separator, s.localFileIndex, s.localID);
        separator = ",";
    }
    std::fprintf(out, "],\"externals\":[");
    separator = "";
    int fileID = 1;
    for (const SerializedFile::ExternalReference& e : file.GetExternals())
    {
        std::fprintf(out, "%s{\"fileID\":%d,\"path\":%s,\"type\":%d,\"guid\":\"%s\"}", separator, fileID++,
                     JsonQuote(e.pathName.c_str()).c_str(), e.type, Words(e.guid).c_str());
        separator = ",";
    }
    std::fprintf(out, "],\"objects\":[");
    separator = "";
    int status = 0;
    Layouts layouts(file);
    for (const SerializedFile::ObjectInfo& o : file.GetObjects())
    {
        std::fprintf(out,
                     "%s{\"localID\":%" PRId64 ",\"classID\":%d,\"typeID\":%d,\"scriptTypeIndex\":%d,\"stripped\":%s,"
                     "\"byteStart\":%u,\"byteSize\":%u,\"typeHash\":\"%s\",\"fields\":",
                     separator, o.localID, o.classID, o.typeID, o.scriptTypeIndex, Bool(o.stripped != 0), o.byteStart,
                     o.byteSize, TypeHashOf(file, o).c_str());
        // Set before the branch below, because an object without a layout leaves the loop early
        // and the next one still needs its comma.
        separator = ",";
        bool fromClass = false;
        const TypeTree* tree = layouts.Find(o, fromClass);
        // The "fields" key is already written, so null completes it. A null "layout" sets this
        // case apart from "class" and "stored".
        if (!tree)
        {
            std::fprintf(out, "null,\"layout\":null}");
            continue;
        }
        // One sink for each object, because it keeps track of commas and depth while it writes the
        // value of "fields".
        JsonFieldSink sink(out);
        const ObjectReadResult read = ReadStoredObject(*tree, file.GetSource(),
                                                       size_t(o.byteStart) + file.GetBasePosition(), o.byteSize,
                                                       ReadFlags(file), sink);
        // The "damaged" key is present only for a damaged object; its value is the reason.
        if (read.damaged)
        {
            std::fprintf(out, ",\"damaged\":%s", JsonQuote(read.problem).c_str());
            status = 1;
        }
        std::fprintf(out, ",\"layout\":\"%s\"}", fromClass ? "class" : "stored");
    }
    std::fprintf(out, "]");
    // Comes after the objects, so that messages collected while they were read are in the log as
    // well.
    PrintLog(console, out);
    return status;
}
} // namespace

// Returns 0 for a complete dump and 1 when the file could not be opened or an object was damaged.
int DumpSerializedFile(const char* path, const DumpOptions& options, FILE* out, FILE* err)
{
    // Stands ahead of the opening so that its messages can be collected for the JSON log.
    ToolConsole console(err);
    // Checked separately so that a missing path is reported as "no such file" and not with an open
    // result.
    if (!IsFileCreated(path))
        return OpenFailed(path, false, 0, std::string(), options.json, console, out, err);
    // The player's own opening: the persistent manager keeps the result and its message.
    PathNamePersistentManager manager(0, 2);
    // The file is reached through the manager, so it is used only while the manager is in scope.
    SerializedFile* file = manager.GetSerializedFile(path);
    // The result and message are asked for by the same path that was opened.
    if (!file)
        return OpenFailed(path, true, manager.GetLoadResult(path), manager.GetLoadError(path), options.json, console,
                          out, err);
    // Only the JSON form takes the console, since the text form prints no log of its own.
    return options.json ? PrintJson(*file, console, out) : PrintText(*file, out);
}
