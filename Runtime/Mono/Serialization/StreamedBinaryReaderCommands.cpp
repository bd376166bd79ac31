// The StreamedBinaryReader's commands: the shared streamed reader commands without swapping,
// GUIStyles read through the GUI module's reader. Its cached lists read each run of scalar
// fields that follow one another in the stream with one command and one bounds test.
#include "Runtime/Mono/Serialization/StreamedBinaryReaderCommands.h"

#include <algorithm>

#include "Runtime/Mono/Serialization/StreamedScriptingReadCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"

int32_t ReadBoundedScriptingCount(CachedReader& in, size_t minimumElementSize)
{
    return ReadBoundedStreamedCount<false>(in, minimumElementSize);
}

namespace
{
void ReadStyle(StreamedBinaryReader& reader, void* native)
{
    if (auto read = GetScriptingGUIStyleSupport().readStyle)
        read(native, reader);
}
} // namespace

template <>
struct ScriptingTransferKind<StreamedBinaryReader>
    : StreamedScriptingReadCommands<StreamedBinaryReader, false, &ReadStyle>
{
    static constexpr SerializationKindKey kKey = kSerializationKindStreamedBinaryReader;
};

namespace
{
typedef ScriptingTransferKind<StreamedBinaryReader> ReaderKind;

/// Scalar fields stored one after another, one entry each (a cut-off stream fails at a
/// field's edge). Each entry's stored place counts from the run's start, taken to be a
/// multiple of 4; values under 4 bytes are padded to 4. The entries hold the 4-byte fields
/// first, then the 8-byte ones, then the rest in stream order: the common sizes copy in
/// loops without size tests, and fields never overlap, so their order does not matter.
struct ScalarRunData
{
    struct Entry
    {
        int32_t offset; ///< header included
        uint16_t streamOffset;
        uint16_t size;
    };
    static constexpr uint32_t kMaxEntries = (kSerializationCommandDataSize - 8) / sizeof(Entry);

    uint16_t count;
    uint8_t fours;  ///< entries [0, fours) are 4 bytes
    uint8_t eights; ///< the next eights entries are 8 bytes
    uint32_t streamBytes;
    Entry entries[kMaxEntries];
};
static_assert(sizeof(ScalarRunData) <= kSerializationCommandDataSize, "run data fits");
static_assert(ScalarRunData::kMaxEntries <= 255, "class counts fit a byte");

template <class Word> inline void CopyHeadAndTail(char* to, const uint8_t* from, size_t size)
{
    // Two words that overlap when size is under two words: any size in [w, 2w] in two moves.
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + size - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + size - sizeof tail, &tail, sizeof tail);
}

/// Few size classes (a scalar is 1 to 24 bytes), so that the branches of a run's entries
/// predict well.
inline void CopyEntry(char* to, const uint8_t* from, size_t size)
{
    struct Bytes16
    {
        uint64_t a, b;
    };
    if (size >= 8)
    {
        if (size <= 16)
            CopyHeadAndTail<uint64_t>(to, from, size);
        else
            CopyHeadAndTail<Bytes16>(to, from, size);
    }
    else if (size >= 4)
        CopyHeadAndTail<uint32_t>(to, from, size);
    else if (size >= 2)
        CopyHeadAndTail<uint16_t>(to, from, size);
    else
        *to = char(*from);
}

/// Copies every entry of the run from its stored bytes.
inline void CopyRun(const ScalarRunData& run, char* base, const uint8_t* bytes)
{
    // Counts in locals: the stores into the instance could alias the command data, which
    // would make the compiler read them again at every step.
    const ScalarRunData::Entry* entry = run.entries;
    const ScalarRunData::Entry* const fours = entry + run.fours;
    const ScalarRunData::Entry* const eights = fours + run.eights;
    const ScalarRunData::Entry* const end = entry + run.count;
    for (; entry != fours; ++entry)
        CopyHeadAndTail<uint32_t>(base + entry->offset, bytes + entry->streamOffset, 4);
    for (; entry != eights; ++entry)
        CopyHeadAndTail<uint64_t>(base + entry->offset, bytes + entry->streamOffset, 8);
    for (; entry != end; ++entry)
        CopyEntry(base + entry->offset, bytes + entry->streamOffset, entry->size);
}

void ReadScalarRun(const void* data, SerializationExecutionContext& context)
{
    const auto& run = *static_cast<const ScalarRunData*>(data);
    CachedReader& in = context.Transfer<StreamedBinaryReader>().GetCachedReader();
    char* base = static_cast<char*>(context.instance.FieldAddress(0));
    if (in.IsAligned())
    {
        if (const uint8_t* bytes = in.TakeInBlock(run.streamBytes))
            return CopyRun(run, base, bytes);
        // Across a block's edge with all of it there: one read of the run, which takes the
        // same bytes as its fields' reads and their alignment would.
        if (in.CanRead(run.streamBytes))
        {
            uint8_t local[ScalarRunData::kMaxEntries * 24];
            in.Read(local, run.streamBytes);
            return CopyRun(run, base, local);
        }
    }
    // Off a multiple of 4 or past the data: field by field in stream order, as the commands
    // the run stands for read.
    for (uint32_t at = 0, done = 0; done < run.count; ++done)
    {
        const ScalarRunData::Entry* entry = run.entries;
        while (entry != run.entries + run.count && entry->streamOffset != at)
            ++entry;
        if (entry == run.entries + run.count)
            break;
        in.Read(base + entry->offset, entry->size);
        if (entry->size < 4)
            in.Align();
        at += (entry->size + 3u) & ~3u;
    }
}

/// The stored size of a scalar field command, 0 for any other command.
size_t ScalarFieldSize(SerializationCommandCallback callback)
{
    static const struct
    {
        SerializationCommandCallback callback;
        size_t size;
    } kScalars[] = {
        {&ReaderKind::ReadFieldUnits<1, 1>, 1},   {&ReaderKind::ReadFieldUnits<2, 2>, 2},
        {&ReaderKind::ReadFieldUnits<4, 4>, 4},   {&ReaderKind::ReadFieldUnits<4, 1>, 4},
        {&ReaderKind::ReadFieldUnits<8, 8>, 8},   {&ReaderKind::ReadFieldUnits<8, 4>, 8},
        {&ReaderKind::ReadFieldUnits<12, 4>, 12}, {&ReaderKind::ReadFieldUnits<16, 4>, 16},
        {&ReaderKind::ReadFieldUnits<24, 4>, 24},
    };
    for (const auto& scalar : kScalars)
        if (scalar.callback == callback)
            return scalar.size;
    return 0;
}

/// How many of the following commands belong to this one (a nested class's, an array
/// element class's).
uint32_t OwnedCommandCount(const SerializationCommand& command)
{
    if (command.callback != &ReaderKind::NestedClassField && command.callback != &ReaderKind::ArrayField)
        return 0;
    const auto& d = command.As<SerializationFieldCommandData>();
    if (command.callback == &ReaderKind::ArrayField && d.elementCallback != &ReaderKind::ArrayOfClassElements)
        return 0;
    return d.commandCount;
}

class ScalarRunBuilder
{
public:
    explicit ScalarRunBuilder(SerializationCommandList& out) : m_Out(out) {}

    void Add(const SerializationCommand& command, size_t size)
    {
        if (m_Run.count == ScalarRunData::kMaxEntries)
            Flush();
        if (m_Run.count == 0)
            m_First = &command;
        const int32_t offset = command.As<SerializationFieldCommandData>().offset;
        const uint32_t at = m_Run.streamBytes;
        m_Run.streamBytes += uint32_t((size + 3) & ~size_t(3));
        m_Run.entries[m_Run.count++] = {offset, uint16_t(at), uint16_t(size)};
    }

    void Flush()
    {
        if (m_Run.count == 1)
            m_Out.Append(*m_First); // one field gains nothing from a run
        else if (m_Run.count > 1)
        {
            auto* end = std::stable_partition(m_Run.entries, m_Run.entries + m_Run.count,
                                              [](const ScalarRunData::Entry& e) { return e.size == 4; });
            m_Run.fours = uint8_t(end - m_Run.entries);
            end = std::stable_partition(end, m_Run.entries + m_Run.count,
                                        [](const ScalarRunData::Entry& e) { return e.size == 8; });
            m_Run.eights = uint8_t(end - m_Run.entries - m_Run.fours);
            m_Out.Append(SerializationCommand::Make(&ReadScalarRun, m_Run));
        }
        m_Run = ScalarRunData{};
    }

private:
    SerializationCommandList& m_Out;
    ScalarRunData m_Run{};
    const SerializationCommand* m_First = nullptr;
};

/// Appends commands [0, count) to out with their runs of scalar fields fused, the counts
/// of owned commands rewritten; the number of commands appended.
uint32_t AppendWithScalarRuns(const SerializationCommand* commands, uint32_t count, SerializationCommandList& out)
{
    const size_t start = out.size();
    ScalarRunBuilder run(out);
    for (uint32_t i = 0; i < count; ++i)
    {
        const SerializationCommand& command = commands[i];
        if (const size_t size = ScalarFieldSize(command.callback))
        {
            run.Add(command, size);
            continue;
        }
        run.Flush();
        const size_t at = out.size();
        out.Append(command);
        if (const uint32_t owned = std::min(OwnedCommandCount(command), count - i - 1))
        {
            SerializationFieldCommandData d = command.As<SerializationFieldCommandData>();
            d.commandCount = AppendWithScalarRuns(commands + i + 1, owned, out);
            std::memcpy(out.commands[at].data, &d, sizeof d);
            i += owned;
        }
    }
    run.Flush();
    return uint32_t(out.size() - start);
}
} // namespace

void BuildStreamedBinaryReaderCommands(const SerializationBuildContext& context,
                                       SerializationCommandList& list)
{
    SerializationCommandList plain;
    plain.depthReported = list.depthReported;
    BuildScriptingCommands<StreamedBinaryReader>(context, plain, false);
    list.depthReported = plain.depthReported;
    AppendWithScalarRuns(plain.commands.data(), uint32_t(plain.size()), list);
}

template void TransferScriptingObject<StreamedBinaryReader>(StreamedBinaryReader&, ScriptingObjectPtr,
                                                            ScriptingClassPtr,
                                                            SerializationCommandCacheSlot*);
