/*
 * Declares the one function template through which a managed instance's script fields pass,
 * whatever the transfer does with them: write, read, remap or describe. The transfer is taken by
 * reference, so the kinds are only forward declared and includers need none of their headers. The
 * template's body is not here, so a call links only for a kind that some source file instantiates
 * explicitly.
 */
#pragma once
// The entry point of script-field serialization: transfer every serialized field of a
// managed instance with one transfer kind. MonoBehaviour's transfer calls this with the
// command-cache slot of its MonoScriptCache (null compiles a list for this one call).
#include "Runtime/Mono/Serialization/SerializationCommandCache.h"

class StreamedBinaryWriter;
class StreamedBinaryReader;
class PPtrRemapper;
class TypeTreeGenerator;
class SwappingStreamedBinaryReader;
class SafeBinaryReader;

template <class T>
void TransferScriptingObject(T& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             SerializationCommandCacheSlot* cache);

// These lines promise instantiations made elsewhere, as the swapping reader's and the type tree
// generator's source files do at their ends, after specializing ScriptingTransferKind. A new kind
// needs its specialization and its instantiation definition as well as a line here.
extern template void TransferScriptingObject<StreamedBinaryWriter>(StreamedBinaryWriter&, ScriptingObjectPtr,
                                                                   ScriptingClassPtr,
                                                                   SerializationCommandCacheSlot*);
extern template void TransferScriptingObject<StreamedBinaryReader>(StreamedBinaryReader&, ScriptingObjectPtr,
                                                                   ScriptingClassPtr,
                                                                   SerializationCommandCacheSlot*);
extern template void TransferScriptingObject<PPtrRemapper>(PPtrRemapper&, ScriptingObjectPtr, ScriptingClassPtr,
                                                           SerializationCommandCacheSlot*);
extern template void TransferScriptingObject<TypeTreeGenerator>(TypeTreeGenerator&, ScriptingObjectPtr, ScriptingClassPtr,
                                                                SerializationCommandCacheSlot*);
extern template void TransferScriptingObject<SwappingStreamedBinaryReader>(SwappingStreamedBinaryReader&,
                                                                           ScriptingObjectPtr, ScriptingClassPtr,
                                                                           SerializationCommandCacheSlot*);
extern template void TransferScriptingObject<SafeBinaryReader>(SafeBinaryReader&, ScriptingObjectPtr, ScriptingClassPtr,
                                                               SerializationCommandCacheSlot*);
