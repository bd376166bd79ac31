// "global-metadata.dat": building it from the declarations, checking and binding it at
// start, and the string literals served from it.
//
// Index: literal declarations; the body builder; header and section reading; load and
// bind; usages; start-up.
#include "Platform/Quarn/QuarnMetadata.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "Platform/Quarn/QuarnApi.h"
#include "Platform/Quarn/QuarnInternal.h"
#include "Runtime/Core/Hash/CRC32.h"
#include "Runtime/Core/Log/LogAssert.h"

namespace
{
// Writes the registered images, classes, members and string literals as one binary file, and at
// start accepts such a file only when a rebuild from the running code gives the same bytes.
// BodyBuilder collects and serialises the sections, ReadHeader checks a file's bounds into a
// FileView, and Bind points the metadata names of live classes, fields and methods into the loaded
// bytes. The loaded file sits in one state behind a mutex, with its literal strings also published
// through atomics. Declarations and literals must be registered before loading, and the literal
// strings made after it.
constexpr uint8_t kMagic[4] = {'Q', 'M', 'E', 'T'};
constexpr size_t kSectionCount = 7;
// 24 fixed bytes (magic at 0, version at 4, file size at 8, checksum at 12, content hash at 16),
// then an offset and a count for each section: 24 + 7 * 8 = 80 bytes.
constexpr size_t kHeaderSize = 24 + kSectionCount * 8;
// Larger files are not ours: refuse before allocating.
constexpr long kMaxFileSize = 256L * 1024 * 1024;

// The order is part of the format: it fixes each section's slot in the header's table and its
// place in the body. The two byte pools must stay first, because Serialize writes everything from
// kLiterals on as 32-bit words.
enum Section
{
    kIdentifiers, ///< bytes
    kLiteralData, ///< bytes
    kLiterals,    ///< {offset, length}
    kAssemblies,  ///< {name, firstType, typeCount}
    kTypes,       ///< see TypeWord
    kFields,      ///< {name, offset, flags}
    kMethods,     ///< {name, flags, paramCount}
};
// Bytes per record of each section (1 for the byte pools).
constexpr uint32_t kRecordSize[kSectionCount] = {1, 1, 8, 12, 40, 12, 12};

// Word positions within a type record, in the order Build pushes them. Bind reads word n at byte 4
// * n, so kTypeFieldCount, word 7, is at byte 28. A new word also changes the record size of 40.
enum TypeWord
{
    kTypeNamespace,
    kTypeName,
    kTypeDeclaring, ///< type index or ~0
    kTypeParent,    ///< type index or ~0 when the base is not in the file
    kTypeFlags,
    kTypeInstanceSize,
    kTypeFirstField,
    kTypeFieldCount,
    kTypeFirstMethod,
    kTypeMethodCount,
    kTypeWords,
};
constexpr uint32_t kNone = 0xFFFFFFFFu;

void MetadataError(const std::string& message)
{
    LogMessage(message.c_str(), 0, "", __LINE__, kError, 0);
}

// ---- Literal declarations -------------------------------------------------------------------
struct LiteralRegistry
{
    Mutex mutex;
    // A literal's position here is its index: entries are only appended, and the file stores them
    // in this order.
    std::vector<std::string> texts;
    std::unordered_map<std::string, uint32_t> index;
};
LiteralRegistry& Literals()
{
    // Never deleted, so it can be used while other static objects are constructed or destroyed,
    // whatever their order.
    static auto* registry = new LiteralRegistry();
    return *registry;
}

// ---- The body builder ---------------------------------------------------------------------------
uint64_t Fnv1a64(const uint8_t* data, size_t size)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i)
    {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Little-endian whatever the host's byte order: 0x01020304 is stored as 04 03 02 01. The four
// bytes must already exist in out.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The low word comes first, matching how Serialize splits the hash over bytes 16 to 23.
uint64_t GetU64(const uint8_t* p) { return uint64_t(GetU32(p)) | uint64_t(GetU32(p + 4)) << 32; }

/// Definitions of an image in metadata order: closed generic instances are made on demand
/// and so are no definitions.
std::vector<QuarnClass*> Definitions(QuarnImage* image)
{
    std::vector<QuarnClass*> out;
    AutoLock lock(quarn::RegistryMutex());
    for (QuarnClass* k : image->classList)
        if (!k->isInflated)
            out.push_back(k);
    return out;
}

// Gathers all sections in memory first, since an offset is known only once the sizes before it
// are. Call Build once and then Serialize; a second Build would append to the first.
struct BodyBuilder
{
    std::string identifiers;
    std::unordered_map<std::string, uint32_t> identifierIndex;
    std::vector<uint32_t> words[kSectionCount];
    std::vector<uint8_t> literalData;

    // Returns the byte offset of a name in the pool, adding it with its NUL when it is new. From
    // an empty pool "Foo" gets 0 and "Bar" gets 4; asking for "Foo" again gives 0.
    uint32_t Id(const std::string& s)
    {
        auto it = identifierIndex.find(s);
        if (it != identifierIndex.end())
            return it->second;
        const uint32_t at = static_cast<uint32_t>(identifiers.size());
        identifiers.append(s);
        identifiers.push_back('\0');
        identifierIndex.emplace(s, at);
        return at;
    }

    void Build(const std::vector<QuarnImage*>& images)
    {
        std::vector<std::vector<QuarnClass*>> perImage;
        std::unordered_map<const QuarnClass*, uint32_t> typeIndex;
        // Types of all the images are numbered before a record is written, so a parent or
        // declaring class in a later image already has its index. Images with 3 and 2 definitions
        // take 0 to 2 and 3 to 4.
        uint32_t next = 0;
        for (QuarnImage* image : images)
        {
            perImage.push_back(Definitions(image));
            for (QuarnClass* k : perImage.back())
                typeIndex.emplace(k, next++);
        }
        // Null and classes outside the given images come out as kNone, and so do closed generic
        // instances, which Definitions leaves out.
        auto indexOf = [&](const QuarnClass* k) {
            auto it = k ? typeIndex.find(k) : typeIndex.end();
            return it == typeIndex.end() ? kNone : it->second;
        };
        uint32_t firstType = 0;
        for (size_t i = 0; i < images.size(); ++i)
        {
            auto& a = words[kAssemblies];
            a.push_back(Id(images[i]->name));
            a.push_back(firstType);
            a.push_back(static_cast<uint32_t>(perImage[i].size()));
            firstType += static_cast<uint32_t>(perImage[i].size());
            for (QuarnClass* k : perImage[i])
            {
                auto& t = words[kTypes];
                t.push_back(Id(k->namespaceName));
                t.push_back(Id(k->name));
                t.push_back(indexOf(k->declaringClass));
                t.push_back(indexOf(k->parent));
                t.push_back(k->flags);
                t.push_back(static_cast<uint32_t>(k->instanceSize));
                // A field record is three words, so the words written so far divided by three give
                // the index of the next record: after 12 words this type's first field is 4. It
                // must be taken before the loop below adds the type's own fields.
                t.push_back(static_cast<uint32_t>(words[kFields].size() / 3));
                t.push_back(static_cast<uint32_t>(k->fields.size()));
                t.push_back(static_cast<uint32_t>(words[kMethods].size() / 3));
                t.push_back(static_cast<uint32_t>(k->methods.size()));
                for (const QuarnField* f : k->fields)
                {
                    words[kFields].push_back(Id(f->name));
                    words[kFields].push_back(static_cast<uint32_t>(f->offset));
                    words[kFields].push_back(f->flags);
                }
                for (const QuarnMethod* m : k->methods)
                {
                    words[kMethods].push_back(Id(m->name));
                    words[kMethods].push_back(m->flags);
                    words[kMethods].push_back(static_cast<uint32_t>(m->params.size()));
                }
            }
        }
        // All registered literals go in, whichever images were asked for, so one more literal
        // anywhere changes the file.
        LiteralRegistry& lit = Literals();
        AutoLock lock(lit.mutex);
        for (const std::string& text : lit.texts)
        {
            // No terminator is stored, only the length: "ab" followed by "cde" gives the records
            // {0, 2} and {2, 3}.
            words[kLiterals].push_back(static_cast<uint32_t>(literalData.size()));
            words[kLiterals].push_back(static_cast<uint32_t>(text.size()));
            literalData.insert(literalData.end(), text.begin(), text.end());
        }
    }

    std::vector<uint8_t> Serialize() const
    {
        // Laid out before the one allocation: sections start on four-byte bounds.
        auto aligned = [](size_t n) { return (n + 3) & ~size_t(3); };
        uint32_t offsets[kSectionCount];
        uint32_t counts[kSectionCount];
        size_t end = kHeaderSize;
        for (size_t s = 0; s < kSectionCount; ++s)
        {
            const size_t bytes = s == kIdentifiers    ? identifiers.size()
                                 : s == kLiteralData ? literalData.size()
                                                     : words[s].size() * 4;
            offsets[s] = static_cast<uint32_t>(end);
            counts[s] = static_cast<uint32_t>(bytes / kRecordSize[s]);
            // Padding moves the next offset but is not counted: 13 identifier bytes starting at 80
            // end at 93, and the next section starts at 96.
            end = aligned(end + bytes);
        }
        // Zero-filled, so the padding bytes are the same in every build; the hash and the byte
        // comparison at load depend on that.
        std::vector<uint8_t> out(end, 0);
        std::copy(identifiers.begin(), identifiers.end(), out.begin() + offsets[kIdentifiers]);
        std::copy(literalData.begin(), literalData.end(), out.begin() + offsets[kLiteralData]);
        for (size_t s = kLiterals; s < kSectionCount; ++s)
            for (size_t i = 0; i < words[s].size(); ++i)
                PutU32(out, offsets[s] + i * 4, words[s][i]);
        std::memcpy(out.data(), kMagic, 4);
        PutU32(out, 4, kQuarnMetadataVersion);
        PutU32(out, 8, static_cast<uint32_t>(out.size()));
        const uint8_t* body = out.data() + kHeaderSize;
        const size_t bodySize = out.size() - kHeaderSize;
        // Checksum and hash cover only what follows the header, so the body must be complete here,
        // while header fields can still be written afterwards.
        PutU32(out, 12, CRC32End(UpdateCRC32(CRC32Begin(), body, bodySize)));
        const uint64_t hash = Fnv1a64(body, bodySize);
        PutU32(out, 16, static_cast<uint32_t>(hash));
        PutU32(out, 20, static_cast<uint32_t>(hash >> 32));
        for (size_t s = 0; s < kSectionCount; ++s)
        {
            PutU32(out, 24 + s * 8, offsets[s]);
            PutU32(out, 28 + s * 8, counts[s]);
        }
        return out;
    }
};

// ---- Header and section reading -------------------------------------------------------------------
/// A checked view of a file whose header, checksum and section bounds are sound.
struct FileView
{
    // Borrowed from the buffer given to ReadHeader, which must outlive the view and keep its
    // address.
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t hash = 0;
    uint32_t offset[kSectionCount] = {};
    uint32_t count[kSectionCount] = {};

    // i is not checked here; callers keep it below count[s].
    const uint8_t* Record(Section s, uint32_t i) const { return data + offset[s] + size_t(i) * kRecordSize[s]; }
    /// A name of the identifier pool; null when the index is outside it.
    const char* Identifier(uint32_t at) const
    {
        // The pool ends in a NUL (checked), so every name inside it is terminated.
        return at < count[kIdentifiers] ? reinterpret_cast<const char*>(data + offset[kIdentifiers] + at) : nullptr;
    }
};

// Fills view and returns kQuarnMetadataLoaded when the container is sound; otherwise why holds the
// reason and view must not be used. The order matters: the size test at the top is what allows the
// header words to be read at all. Names and records are not looked at here.
QuarnMetadataStatus ReadHeader(const uint8_t* data, size_t size, FileView& view, std::string& why)
{
    if (!data || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0)
    {
        why = "it is not a metadata file";
        return kQuarnMetadataDamaged;
    }
    const uint32_t version = GetU32(data + 4);
    if (version != kQuarnMetadataVersion)
    {
        why = "its version is " + std::to_string(version) + ", this player reads version " +
              std::to_string(kQuarnMetadataVersion);
        return kQuarnMetadataDamaged;
    }
    const uint32_t declaredSize = GetU32(data + 8);
    // Refuses a file that was cut short as well as one with bytes added at its end.
    if (declaredSize != size)
    {
        why = "it holds " + std::to_string(size) + " bytes where its header states " + std::to_string(declaredSize);
        return kQuarnMetadataDamaged;
    }
    const uint32_t crc = CRC32End(UpdateCRC32(CRC32Begin(), data + kHeaderSize, size - kHeaderSize));
    if (crc != GetU32(data + 12))
    {
        why = "its checksum does not match its contents";
        return kQuarnMetadataDamaged;
    }
    view.data = data;
    view.size = size;
    // Taken as stored, not recomputed; quarn_metadata_load_bytes compares it with the hash of a
    // fresh build.
    view.hash = GetU64(data + 16);
    for (size_t s = 0; s < kSectionCount; ++s)
    {
        view.offset[s] = GetU32(data + 24 + s * 8);
        view.count[s] = GetU32(data + 28 + s * 8);
        // In 64 bits, because a count near 2^32 times a 40-byte record would wrap in 32 bits and
        // could pass the test. The section table is part of the header, which the checksum does
        // not cover.
        const uint64_t end = uint64_t(view.offset[s]) + uint64_t(view.count[s]) * kRecordSize[s];
        if (view.offset[s] < kHeaderSize || end > size)
        {
            why = "a section lies outside the file";
            return kQuarnMetadataDamaged;
        }
    }
    // Runs after the bounds check, so the last byte of the pool exists. An empty pool passes, and
    // Identifier then returns null for every index.
    if (view.count[kIdentifiers] && data[view.offset[kIdentifiers] + view.count[kIdentifiers] - 1] != 0)
    {
        why = "its identifier pool is not terminated";
        return kQuarnMetadataDamaged;
    }
    return kQuarnMetadataLoaded;
}

// ---- Load and bind ----------------------------------------------------------------------------------
struct LoadedMetadata
{
    // Owns the memory that view and the bound metadata names point into, so it must not change
    // once ReadHeader has run. Moving the owning unique_ptr leaves these bytes where they are.
    std::vector<uint8_t> bytes;
    FileView view;
    std::vector<std::string> assemblies; ///< without ".dll"
    // One entry per assembly record, in file order; Bind pairs the two by index.
    std::vector<QuarnImage*> images;
    // What Bind has named so far. Unbind works from these three lists, so it can also undo a bind
    // that stopped halfway.
    std::vector<QuarnClass*> classes;
    std::vector<QuarnField*> fields;
    std::vector<QuarnMethod*> methods;
    // Empty until quarn_init_metadata_usages makes the strings; freed by Drop.
    std::vector<uint32_t> literalHandles;
    /// The strings the handles keep alive (the heap does not move objects): a literal is read
    /// without the handle table's lock.
    std::vector<QuarnString*> literals;
};

struct MetadataState
{
    // Guards loaded and what it owns. The two atomics below are also written under it, but read
    // without it.
    Mutex mutex;
    std::unique_ptr<LoadedMetadata> loaded;
    /// The loaded literals, published for reads without the lock: managed code asks for a
    /// literal each time it uses one. Set once they are made, cleared before they go.
    std::atomic<QuarnString* const*> literals{nullptr};
    std::atomic<uint32_t> literalCount{0};
};
MetadataState& Meta()
{
    static auto* state = new MetadataState();
    return *state;
}

// Takes the names back before the bytes they point into are freed. Since the lists end up empty, a
// second call does nothing, which replacing a loaded file relies on.
void Unbind(LoadedMetadata& m)
{
    for (QuarnClass* k : m.classes)
        k->metadataName = k->metadataNamespace = nullptr;
    for (QuarnField* f : m.fields)
        f->metadataName = nullptr;
    for (QuarnMethod* x : m.methods)
        x->metadataName = nullptr;
    m.classes.clear();
    m.fields.clear();
    m.methods.clear();
}

// The caller holds the state's mutex. The count goes to zero first, so a reader that starts
// afterwards stops at its index check; names are cleared and handles freed before the bytes go
// with the reset.
void Drop(std::unique_ptr<LoadedMetadata>& m)
{
    if (!m)
        return;
    Meta().literalCount.store(0, std::memory_order_release);
    Meta().literals.store(nullptr, std::memory_order_release);
    Unbind(*m);
    for (uint32_t h : m->literalHandles)
        quarn_gc_handle_free(h);
    m.reset();
}

// "Game.dll" becomes "Game"; a bare ".dll" stays as it is, since the length must exceed four. The
// match is case-sensitive.
std::string StripDll(const std::string& name)
{
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0 ? name.substr(0, name.size() - 4) : name;
}

// Compares the image's full name, extension included, which is the form Build writes.
QuarnImage* FindImage(const std::string& name)
{
    for (QuarnImage* image : quarn::AllImages())
        if (image->name == name)
            return image;
    return nullptr;
}

/// Pairs every definition of the checked file with its compiled class, field and method, in
/// declaration order, and checks that their names agree.
bool Bind(LoadedMetadata& m, std::string& why)
{
    const FileView& v = m.view;
    const std::vector<QuarnImage*>& images = m.images;
    for (uint32_t a = 0; a < v.count[kAssemblies]; ++a)
    {
        const uint8_t* rec = v.Record(kAssemblies, a);
        const uint32_t first = GetU32(rec + 4);
        const uint32_t typeCount = GetU32(rec + 8);
        // The same filter and order as in Build, so entry t here belongs to type record first + t.
        std::vector<QuarnClass*> defs = Definitions(images[a]);
        if (uint64_t(first) + typeCount > v.count[kTypes] || defs.size() != typeCount)
        {
            why = "its type table does not fit its assemblies";
            return false;
        }
        for (uint32_t t = 0; t < typeCount; ++t)
        {
            const uint8_t* type = v.Record(kTypes, first + t);
            const char* ns = v.Identifier(GetU32(type + 4 * kTypeNamespace));
            const char* name = v.Identifier(GetU32(type + 4 * kTypeName));
            QuarnClass* k = defs[t];
            if (!ns || !name || k->namespaceName != ns || k->name != name)
            {
                why = std::string("type '") + (name ? name : "?") + "' has no compiled class";
                return false;
            }
            const uint32_t firstField = GetU32(type + 4 * kTypeFirstField);
            const uint32_t fieldCount = GetU32(type + 4 * kTypeFieldCount);
            const uint32_t firstMethod = GetU32(type + 4 * kTypeFirstMethod);
            const uint32_t methodCount = GetU32(type + 4 * kTypeMethodCount);
            if (uint64_t(firstField) + fieldCount > v.count[kFields] ||
                uint64_t(firstMethod) + methodCount > v.count[kMethods] || fieldCount != k->fields.size() ||
                methodCount != k->methods.size())
            {
                why = "type '" + k->name + "' has other members than its compiled class";
                return false;
            }
            // Set before the members are checked, so a failure further down leaves names behind
            // that the caller must take back with Unbind.
            k->metadataNamespace = ns;
            k->metadataName = name;
            m.classes.push_back(k);
            for (uint32_t f = 0; f < fieldCount; ++f)
            {
                const char* fieldName = v.Identifier(GetU32(v.Record(kFields, firstField + f)));
                QuarnField* field = k->fields[f];
                if (!fieldName || field->name != fieldName)
                {
                    why = "field " + std::to_string(f) + " of '" + k->name + "' has no compiled field";
                    return false;
                }
                field->metadataName = fieldName;
                m.fields.push_back(field);
            }
            for (uint32_t i = 0; i < methodCount; ++i)
            {
                const uint8_t* rec2 = v.Record(kMethods, firstMethod + i);
                const char* methodName = v.Identifier(GetU32(rec2));
                QuarnMethod* method = k->methods[i];
                if (!methodName || method->name != methodName || method->params.size() != GetU32(rec2 + 8))
                {
                    why = "method " + std::to_string(i) + " of '" + k->name + "' has no compiled method";
                    return false;
                }
                method->metadataName = methodName;
                m.methods.push_back(method);
            }
        }
    }
    return true;
}

// Logs the reason and passes the status through, so a caller can refuse in a single return.
QuarnMetadataStatus Refuse(QuarnMetadataStatus status, const std::string& why)
{
    MetadataError(std::string("The metadata file \"") + kQuarnMetadataFileName + "\" was refused: " + why);
    return status;
}
} // namespace

// ---- Literal declarations and building -------------------------------------------------------------
uint32_t quarn_register_string_literal(const char* utf8)
{
    // Null counts as the empty text. Equal texts share one index, and that index is what
    // quarn_string_literal takes later.
    const std::string text = utf8 ? utf8 : "";
    LiteralRegistry& lit = Literals();
    AutoLock lock(lit.mutex);
    auto it = lit.index.find(text);
    if (it != lit.index.end())
        return it->second;
    const uint32_t index = static_cast<uint32_t>(lit.texts.size());
    lit.texts.push_back(text);
    lit.index.emplace(text, index);
    return index;
}

std::vector<uint8_t> quarn_metadata_build(const std::vector<QuarnImage*>& images)
{
    BodyBuilder b;
    b.Build(images);
    return b.Serialize();
}

std::vector<uint8_t> quarn_metadata_build_all() { return quarn_metadata_build(quarn::AllImages()); }

// Writes a temporary file beside the target and renames it, so path is not touched until all bytes
// are written and the file is closed. A null or empty path fails without a log message.
bool quarn_metadata_write_file(const char* path, const std::vector<uint8_t>& bytes)
{
    if (!path || !*path)
        return false;
    const std::string temp = std::string(path) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition so that it runs even after a short write; it can fail
    // by itself when buffered bytes are flushed.
    if (f)
        ok = std::fclose(f) == 0 && ok;
    if (ok)
        ok = std::rename(temp.c_str(), path) == 0;
    if (!ok)
    {
        std::remove(temp.c_str());
        MetadataError(std::string("Could not write the metadata file '") + path + "'");
    }
    return ok;
}

// ---- Loading ----------------------------------------------------------------------------------------
QuarnMetadataStatus quarn_metadata_load_bytes(const uint8_t* data, size_t size)
{
    // The bytes are copied, so the caller may release its own after the call.
    auto m = std::make_unique<LoadedMetadata>();
    if (data && size)
        m->bytes.assign(data, data + size);
    std::string why;
    const QuarnMetadataStatus header = ReadHeader(m->bytes.data(), m->bytes.size(), m->view, why);
    if (header != kQuarnMetadataLoaded)
        return Refuse(header, why);

    // The file names its assemblies; each must be declared by the running code.
    const FileView& v = m->view;
    std::vector<QuarnImage*> images;
    for (uint32_t a = 0; a < v.count[kAssemblies]; ++a)
    {
        const char* name = v.Identifier(GetU32(v.Record(kAssemblies, a)));
        if (!name)
            return Refuse(kQuarnMetadataDamaged, "an assembly name lies outside its identifier pool");
        QuarnImage* image = FindImage(name);
        if (!image)
            return Refuse(kQuarnMetadataMismatch, std::string("it names the assembly '") + name +
                                                      "', which this player does not contain");
        images.push_back(image);
        m->assemblies.push_back(StripDll(name));
    }
    // Rebuilt with the images in the file's order, so the order in which assemblies were
    // registered does not matter and the player may hold further ones. The literals have no such
    // freedom: texts and order must match all that are registered now.
    const std::vector<uint8_t> expected = quarn_metadata_build(images);
    // The hash is a quick way out; equality of all the bytes decides. A build is never shorter
    // than its 80-byte header, so byte 16 exists.
    if (GetU64(expected.data() + 16) != v.hash || expected != m->bytes)
        return Refuse(kQuarnMetadataMismatch, "it was built from other declarations than this player's code");

    m->images = images;
    // Taken only now, because the checks above need nothing but the new file; when they refuse it,
    // the file in use has not been touched.
    AutoLock lock(Meta().mutex);
    std::unique_ptr<LoadedMetadata>& current = Meta().loaded;
    // Names of the current file stay served until the new one is bound.
    if (current)
        Unbind(*current);
    if (!Bind(*m, why))
    {
        // Bind may have named some classes and members before it stopped.
        Unbind(*m);
        if (current)
        {
            std::string ignored;
            // Gives the file in use its names back after the failed attempt; only the new file's
            // reason is reported.
            Bind(*current, ignored);
        }
        return Refuse(kQuarnMetadataMismatch, why);
    }
    // The old file's lists were emptied by Unbind above, so this frees its bytes and strings
    // without clearing the names just bound. It also leaves no literals published:
    // quarn_init_metadata_usages has to run after each load.
    Drop(current);
    current = std::move(m);
    return kQuarnMetadataLoaded;
}

QuarnMetadataStatus quarn_load_metadata()
{
    const std::string dir = quarn_get_data_dir();
    const std::string path = (dir.empty() ? std::string(".") : dir) + "/" + kQuarnMetadataFileName;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
    {
        MetadataError("Could not open the metadata file '" + path + "'");
        return kQuarnMetadataMissing;
    }
    std::vector<uint8_t> bytes;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    // size is still -1 if seeking or telling failed. The limit is tested before the buffer is
    // sized from it.
    bool ok = size >= 0 && size <= kMaxFileSize && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    if (!ok)
    {
        MetadataError("Could not read the metadata file '" + path + "'");
        // Too large a file counts as damaged, other read failures as missing. An empty file gets
        // past this point and is refused by ReadHeader.
        return size > kMaxFileSize ? kQuarnMetadataDamaged : kQuarnMetadataMissing;
    }
    return quarn_metadata_load_bytes(bytes.data(), bytes.size());
}

bool quarn_metadata_is_loaded()
{
    AutoLock lock(Meta().mutex);
    return Meta().loaded != nullptr;
}

void quarn_metadata_unload()
{
    AutoLock lock(Meta().mutex);
    Drop(Meta().loaded);
}

// Tells whether p points into the loaded bytes, as bound names do. The end is exclusive: with 100
// bytes loaded, offset 99 is inside and offset 100 is not.
bool quarn_metadata_holds(const void* p)
{
    AutoLock lock(Meta().mutex);
    if (!Meta().loaded || !p)
        return false;
    const std::vector<uint8_t>& b = Meta().loaded->bytes;
    const auto* at = static_cast<const uint8_t*>(p);
    return !b.empty() && at >= b.data() && at < b.data() + b.size();
}

namespace quarn
{
bool MetadataAllowsAssembly(const std::string& nameWithoutDll)
{
    AutoLock lock(Meta().mutex);
    // Without a loaded file there is no list to go by, so every name is allowed.
    if (!Meta().loaded)
        return true;
    for (const std::string& a : Meta().loaded->assemblies)
        if (a == nameWithoutDll)
            return true;
    return false;
}

void UnloadMetadata() { quarn_metadata_unload(); }
} // namespace quarn

// ---- Usages -----------------------------------------------------------------------------------------
bool quarn_init_metadata_usages()
{
    AutoLock lock(Meta().mutex);
    LoadedMetadata* m = Meta().loaded.get();
    if (!m)
    {
        MetadataError("String literals were asked for before the metadata was loaded");
        return false;
    }
    if (!m->literalHandles.empty())
        return true;
    const FileView& v = m->view;
    const uint8_t* pool = v.data + v.offset[kLiteralData];
    for (uint32_t i = 0; i < v.count[kLiterals]; ++i)
    {
        const uint8_t* rec = v.Record(kLiterals, i);
        const uint32_t at = GetU32(rec);
        const uint32_t length = GetU32(rec + 4);
        // The file equals what the declarations build; the check guards the bind all the same.
        if (uint64_t(at) + length > v.count[kLiteralData] || length > 0x7FFFFFFFu)
            return false;
        QuarnString* s = quarn_string_new_len(reinterpret_cast<const char*>(pool + at), static_cast<int32_t>(length));
        m->literalHandles.push_back(quarn_gc_handle_new(s, false));
        m->literals.push_back(s);
    }
    // Published after the loop, when the vector no longer grows and its buffer stays put. The
    // pointer goes out before the count, so a reader that sees the new count also sees the
    // pointer.
    Meta().literals.store(m->literals.data(), std::memory_order_release);
    Meta().literalCount.store(uint32_t(m->literals.size()), std::memory_order_release);
    return true;
}

// index is what quarn_register_string_literal returned; it fits the file because loading requires
// the same texts in the same order. The result is null before the strings are made, after an
// unload, and for a literal registered since the load.
QuarnString* quarn_string_literal(uint32_t index)
{
    MetadataState& meta = Meta();
    if (index >= meta.literalCount.load(std::memory_order_acquire))
        return nullptr;
    QuarnString* const* literals = meta.literals.load(std::memory_order_acquire);
    // The pointer can be null despite the check above when an unload clears both between the two
    // reads.
    return literals ? literals[index] : nullptr;
}

// Counts the records of the loaded file, so it can be above zero while quarn_string_literal still
// returns null because the strings have not been made.
uint32_t quarn_string_literal_count()
{
    AutoLock lock(Meta().mutex);
    return Meta().loaded ? Meta().loaded->view.count[kLiterals] : 0;
}

// ---- Start-up ---------------------------------------------------------------------------------------
bool quarn_start(const char* rootDomainName, const QuarnAssemblyRegistration* registrations, size_t count)
{
    if (!quarn_init(rootDomainName))
        return false;
    for (size_t i = 0; i < count; ++i)
        if (registrations && registrations[i])
            registrations[i]();
    if (quarn_load_metadata() != kQuarnMetadataLoaded)
        return false;
    return quarn_init_metadata_usages();
}
