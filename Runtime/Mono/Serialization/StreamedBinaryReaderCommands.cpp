// The StreamedBinaryReader's commands: the shared streamed reader commands without swapping,
// GUIStyles read through the GUI module's reader.
#include "Runtime/Mono/Serialization/StreamedBinaryReaderCommands.h"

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

void BuildStreamedBinaryReaderCommands(const SerializationBuildContext& context,
                                       SerializationCommandList& list)
{
    BuildScriptingCommands<StreamedBinaryReader>(context, list, false);
}

template void TransferScriptingObject<StreamedBinaryReader>(StreamedBinaryReader&, ScriptingObjectPtr,
                                                            ScriptingClassPtr,
                                                            SerializationCommandCacheSlot*);
