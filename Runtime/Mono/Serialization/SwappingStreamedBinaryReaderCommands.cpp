// The SwappingStreamedBinaryReader's commands: the plain reader's stored form, written on
// a machine of the other byte order, read by the shared streamed reader commands with
// swapping. The kind is never cached: each object read compiles its own list.
#include "Runtime/Mono/Serialization/SerializedGUIStyle.h"
#include "Runtime/Mono/Serialization/StreamedScriptingReadCommands.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

namespace
{
// The GUI module reads plain streams only: the style is read here and handed over whole.
void ReadStyle(SwappingStreamedBinaryReader& reader, void* native)
{
    SerializedGUIStyle style;
    style.Transfer(reader);
    if (auto assign = GetScriptingGUIStyleSupport().assignStyle; assign && native)
        assign(native, style);
}
} // namespace

template <>
struct ScriptingTransferKind<SwappingStreamedBinaryReader>
    : StreamedScriptingReadCommands<SwappingStreamedBinaryReader, true, &ReadStyle>
{
    static constexpr SerializationKindKey kKey = kSerializationKindSwappingStreamedBinaryReader;
};

template void TransferScriptingObject<SwappingStreamedBinaryReader>(SwappingStreamedBinaryReader&, ScriptingObjectPtr,
                                                                    ScriptingClassPtr, SerializationCommandCacheSlot*);
