/*
 * Turns an archive file into a printed listing or into files on disk. Both commands open it
 * through OpenedArchive, which holds the reader until the command returns, and check the result
 * before they use the header or nodes. Listing adds up block sizes and compares block and node
 * ends with the lengths they must fit in. Extraction first tests every node path, then opens the
 * target folder once and has ExtractNode walk down from that descriptor. Problems travel as text,
 * where an empty string means success, so one failed node does not stop the next.
 */
#include "Tools/ArchiveWriter/ArchiveContents.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Files/Archive/ArchiveReadFile.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileUtilities.h"
#include "Tools/OrvexData/ToolConsole.h"

namespace
{
// A legacy node list sits at the start of the stream; no sound one is longer than this.
constexpr uint64_t kMaxLegacyNodeListBytes = 64ull * 1024 * 1024;
// Bytes read and written at a time during extraction, so memory use does not grow with the node's
// size.
constexpr uint64_t kCopyChunk = 1u << 20;

// The names stand in the order of the kind numbers, so a new kind needs both an entry and a higher
// bound. Any number from 4 up, as a damaged header can hold, gets the fallback text.
const char* KindName(uint32_t kind)
{
    static const char* const names[] = {"stored", "lzma", "lz4", "lz4hc"};
    return kind < 4 ? names[kind] : "unknown kind";
}

// Each flag adds its name with a leading ", ", and the first two characters are dropped at the
// end: both flags give " (directory, serialized file)", no known flag gives an empty string.
std::string NodeFlagsText(uint32_t flags)
{
    std::string text;
    if (flags & kArchiveNodeDirectory)
        text += ", directory";
    if (flags & kArchiveNodeSerializedFile)
        text += ", serialized file";
    return text.empty() ? text : " (" + text.substr(2) + ")";
}

/// One reader reference for the length of a command.
class OpenedArchive
{
public:
    // The reader is allocated before the open is tried, so the destructor has one to release even
    // when the open fails.
    explicit OpenedArchive(const char* path) : m_Reader(ORVEX_NEW(ArchiveStorageReader, kMemFile)())
    {
        m_Result = m_Reader->Open(path);
        // A legacy web stream carries its node list inside the data: reading the start finds it.
        if (m_Result == kArchiveReadOk && !m_Reader->AreNodesLoaded() &&
            m_Reader->GetHeader().IsSignature(kArchiveSignatureWeb))
        {
            // The bytes read are thrown away; what counts is that the reader comes upon its node
            // list on the way. Full reads of 64 KiB reach the limit after 1024 rounds, and a read
            // of nothing ends the loop. If no list turns up the result stays ok, and the listing
            // says that no nodes are listed.
            std::vector<uint8_t> chunk(65536);
            uint64_t position = 0, read = 0;
            while (!m_Reader->AreNodesLoaded() && position < kMaxLegacyNodeListBytes &&
                   m_Reader->Read(position, chunk.size(), chunk.data(), &read) && read > 0)
                position += read;
        }
    }
    ~OpenedArchive() { m_Reader->Release(kMemFile); }
    OpenedArchive(const OpenedArchive&) = delete;
    OpenedArchive& operator=(const OpenedArchive&) = delete;

    ArchiveStorageReader& Reader() { return *m_Reader; }
    /// Prints why the archive did not open; true when it did.
    bool Check(const char* path, FILE* err) const
    {
        if (m_Result == kArchiveReadOk)
            return true;
        std::fprintf(err, "orvex-archive: %s: open result %d: %s\n", path, m_Result,
                     m_Result == kArchiveReadTruncated ? "the file ends before its directory does"
                                                       : "not a readable archive");
        return false;
    }

private:
    ArchiveStorageReader* m_Reader;
    int m_Result;
};

/// Opens (making it when missing) one directory below dir, never through a link.
int OpenChildDirectory(int dir, const char* name)
{
    // EEXIST is also given when the name is a file or a link, so the openat below decides:
    // O_DIRECTORY and O_NOFOLLOW make it fail for those. Returns -1 with errno set on failure;
    // otherwise the caller owns the descriptor.
    if (mkdirat(dir, name, 0755) != 0 && errno != EEXIST)
        return -1;
    return openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/// The path's segments, without empty and "." ones.
std::vector<std::string> Segments(const char* path)
{
    std::vector<std::string> segments;
    std::string segment;
    // The end of the string is handled like a slash, so the last segment is stored too: "a//b/./c"
    // gives a, b, c. A ".." is kept, for IsSafeNodePath to find.
    for (const char* p = path;; p++)
    {
        if (*p == '/' || *p == '\0')
        {
            if (!segment.empty() && segment != ".")
                segments.push_back(segment);
            segment.clear();
            if (*p == '\0')
                break;
        }
        else
            segment += *p;
    }
    return segments;
}

// A single write may take fewer bytes than asked, so this goes on from where it stopped. An
// interrupted call is repeated; a result of 0 counts as failure, since the loop would otherwise
// spin.
bool WriteAll(int fd, const uint8_t* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

/// Writes one node below root (a directory descriptor); the problem when it fails.
std::string ExtractNode(ArchiveStorageReader& reader, const ArchiveNode& node, int root, bool replace)
{
    // Needs at least one segment because of the back() calls below; ExtractArchive ensures it by
    // refusing paths that fail IsSafeNodePath.
    const std::vector<std::string> segments = Segments(node.path.c_str());
    // A duplicate, because the loop closes each directory as it leaves it, and the caller's root
    // must stay open for the next node.
    int dir = dup(root);
    for (size_t i = 0; i + 1 < segments.size() && dir >= 0; i++)
    {
        // Goes down one segment at a time, so the link check holds for each folder and not just
        // the last name. For "sub/dir/res.resource" it opens sub, then dir, and leaves the file
        // name for later.
        const int next = OpenChildDirectory(dir, segments[i].c_str());
        close(dir);
        dir = next;
    }
    if (dir < 0)
        return std::string("cannot make its folder: ") + std::strerror(errno);
    if (node.flags & kArchiveNodeDirectory)
    {
        // A folder that is already there is accepted whether or not replacing was asked for.
        const int made = OpenChildDirectory(dir, segments.back().c_str());
        // Saved first, because close may change errno.
        const int error = errno;
        close(dir);
        if (made < 0)
            return std::string("cannot make it: ") + std::strerror(error);
        close(made);
        return std::string();
    }
    const char* name = segments.back().c_str();
    // Without replace, O_EXCL makes the test for an existing file and its creation one step, so
    // nothing can slip in between. With replace, O_TRUNC empties the old file, and O_NOFOLLOW
    // keeps a link of that name from leading the write elsewhere.
    const int fd =
        openat(dir, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0)
    {
        const int error = errno;
        close(dir);
        if (error == EEXIST)
            return "already exists; add --force to replace it";
        return std::string("cannot write it: ") + std::strerror(error);
    }
    ArchiveReadFile file(&reader, node);
    // A node of size 0 gets an empty buffer and skips the loop, which leaves an empty file.
    std::vector<uint8_t> buffer(size_t(node.size < kCopyChunk ? node.size : kCopyChunk));
    std::string problem;
    for (uint64_t position = 0; position < node.size && problem.empty();)
    {
        // A node of 2.5 MiB is asked for as 1, 1 and 0.5 MiB. When a read gives less than wanted,
        // position moves by what came, and the next round asks for the rest.
        const uint64_t want = node.size - position < kCopyChunk ? node.size - position : kCopyChunk;
        uint64_t read = 0;
        // A successful read of 0 bytes must count as a failure, or position would stand still and
        // the loop never end. The position reported is where this chunk began.
        if (!file.ReadAt(position, want, buffer.data(), &read) || read == 0)
            problem = "the data ends after " + std::to_string(position) + " of " + std::to_string(node.size) +
                      " bytes or does not decode";
        else if (!WriteAll(fd, buffer.data(), size_t(read)))
            problem = std::string("cannot write it: ") + std::strerror(errno);
        position += read;
    }
    close(fd);
    if (!problem.empty())
        unlinkat(dir, name, 0); // no half node is left behind
    // Closed after unlinkat, which looks the name up in this directory.
    close(dir);
    return problem;
}
} // namespace

// Works on the text alone and does not look at the disk; links are dealt with by ExtractNode. Any
// ".." segment is refused, even in "a/.." which stays inside, so no depth has to be counted. Paths
// such as "" and "./" leave no segments and fail the last test.
bool IsSafeNodePath(const char* path)
{
    if (!path || path[0] == '/')
        return false;
    const std::vector<std::string> segments = Segments(path);
    for (const std::string& segment : segments)
        if (segment == "..")
            return false;
    return !segments.empty();
}

int ListArchive(const char* path, FILE* out, FILE* err)
{
    ToolConsole console(err);
    OpenedArchive archive(path);
    if (!archive.Check(path, err))
        return 1;
    ArchiveStorageReader& reader = archive.Reader();
    const ArchiveStorageHeader& h = reader.GetHeader();
    const uint64_t fileLength = GetFileLength(path);
    int status = 0;

    std::fprintf(out, "archive %s\n", path);
    std::fprintf(out, "  open result 0\n");
    std::fprintf(out, "  signature \"%s\", format version %u, player version \"%s\", engine version \"%s\"\n",
                 h.m_Signature.c_str(), h.m_FormatVersion, h.m_PlayerVersion.c_str(), h.m_EngineVersion.c_str());
    std::fprintf(out, "  total size %" PRIu64 ", file %" PRIu64 " bytes, flags 0x%x\n", h.m_TotalSize, fileLength,
                 h.m_Flags);
    const uint64_t dataOffset = GetDataOffset(h);
    // These layouts have no separate directory to describe, so only the layout and the data offset
    // are printed.
    if (h.IsLegacy() || h.IsOlder())
        std::fprintf(out, "  directory: %s layout, data at %" PRIu64 "\n", h.IsOlder() ? "older" : "legacy streamed",
                     dataOffset);
    else
    {
        const int64_t directoryOffset = GetDirectoryOffset(h);
        std::fprintf(out,
                     "  directory: %s at %" PRId64 ", %u bytes stored, %u bytes decoded, %s, %s; header %" PRIu64
                     " bytes%s\n",
                     (h.m_Flags & kArchiveDirectoryAtEnd) ? "at the end" : "after the header", directoryOffset,
                     h.m_CompressedDirectorySize, h.m_UncompressedDirectorySize,
                     KindName(h.m_Flags & kArchiveCompressionMask),
                     (h.m_Flags & kArchiveNodesInDirectory) ? "with its nodes" : "without nodes", GetHeaderSize(h),
                     (h.m_Flags & kArchiveWebSignature) ? ", web signature" : "");
        std::fprintf(out, "  data at %" PRIu64 "\n", dataOffset);
    }

    const dynamic_array<ArchiveBlockInfo>& blocks = reader.GetBlocksInfo().blocks;
    std::fprintf(out, "  blocks: %zu, %" PRIu64 " bytes decoded\n", blocks.size(), reader.GetUncompressedSize());
    // A legacy web block stands 8 bytes further on: its LZMA size field is passed over.
    uint64_t stored = dataOffset + (h.IsSignature(kArchiveSignatureWeb) && !blocks.empty() ? 8 : 0);
    // Blocks carry sizes but no offsets, so each begins where the one before ends. With data at
    // 100 and stored sizes 40 and 60, they lie at 100 and 140 and end at 200; in a file of 150
    // bytes block 1 is reported. The listing goes on after damage, so that all of it is seen.
    for (size_t i = 0; i < blocks.size(); i++)
    {
        const ArchiveBlockInfo& b = blocks[i];
        std::fprintf(out, "    [%zu] %s, %u bytes decoded, %u bytes stored at %" PRIu64 "%s\n", i,
                     KindName(b.GetCompressionKind()), b.uncompressedSize, b.compressedSize, stored,
                     b.IsStreamed() ? ", streamed" : "");
        stored += b.compressedSize;
        if (stored > fileLength)
        {
            std::fprintf(out, "    damaged: block %zu ends at %" PRIu64 ", past the end of the file\n", i, stored);
            status = 1;
        }
    }

    const ArchiveNodes& nodes = reader.GetNodes();
    const uint64_t streamSize = reader.GetUncompressedSize();
    if (!reader.AreNodesLoaded())
        std::fprintf(out, "  nodes: none listed\n");
    else
        std::fprintf(out, "  nodes: %zu\n", nodes.size());
    for (size_t i = 0; i < nodes.size(); i++)
    {
        const ArchiveNode& n = nodes[i];
        std::fprintf(out, "    [%zu] offset %" PRIu64 ", size %" PRIu64 ", flags 0x%x%s: \"%s\"\n", i, n.offset, n.size,
                     n.flags, NodeFlagsText(n.flags).c_str(), n.path.c_str());
        // Written without offset + size, which could overflow for damaged values. The first test
        // makes the subtraction valid: of 50000 bytes, offset 20000 leaves 30000, so size 30001
        // fails. An empty node right at the end passes.
        if (n.offset > streamSize || n.size > streamSize - n.offset)
        {
            std::fprintf(out, "    damaged: node %zu ends past the %" PRIu64 " bytes of data\n", i, streamSize);
            status = 1;
        }
    }
    return status;
}

int ExtractArchive(const char* path, const char* folder, bool replace, FILE* out, FILE* err)
{
    ToolConsole console(err);
    OpenedArchive archive(path);
    if (!archive.Check(path, err))
        return 1;
    ArchiveStorageReader& reader = archive.Reader();
    const ArchiveNodes& nodes = reader.GetNodes();
    // All names are tested before the folder is made, so every bad one is printed and a refused
    // archive leaves no trace on disk.
    bool refused = false;
    for (const ArchiveNode& node : nodes)
        if (!IsSafeNodePath(node.path.c_str()))
        {
            std::fprintf(err, "orvex-archive: %s: node \"%s\" would leave %s: refused\n", path, node.path.c_str(),
                         folder);
            refused = true;
        }
    if (refused)
    {
        std::fprintf(err, "orvex-archive: %s: nothing extracted\n", path);
        return 1;
    }
    if (!CreateDirectory(folder))
        return 1;
    // Opened without O_NOFOLLOW: the folder the user names may itself be a link, while links below
    // it are not followed.
    const int root = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
    {
        std::fprintf(err, "orvex-archive: cannot open %s: %s\n", folder, std::strerror(errno));
        return 1;
    }
    int status = 0;
    size_t written = 0;
    // A failed node sets the status but does not end the loop, so the others are still written and
    // the last line shows how many were.
    for (const ArchiveNode& node : nodes)
    {
        const std::string problem = ExtractNode(reader, node, root, replace);
        if (problem.empty())
        {
            std::fprintf(out, "  %s (%" PRIu64 " bytes)\n", node.path.c_str(), node.size);
            written++;
        }
        else
        {
            std::fprintf(err, "orvex-archive: %s: node \"%s\": %s\n", path, node.path.c_str(), problem.c_str());
            status = 1;
        }
    }
    close(root);
    std::fprintf(out, "extracted %zu of %zu nodes into %s\n", written, nodes.size(), folder);
    return status;
}
