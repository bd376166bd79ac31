/*
 * Generates the out-of-class SerializeWith overloads that connect a class's Transfer template to
 * concrete transfer kinds. The static type of the argument picks the overload, and its body passes
 * that argument on to Transfer, so the compiler instantiates the template separately for each
 * forwarded kind. The two remaining kinds go up to Super and do not touch the class's own
 * Transfer, so for them the class behaves exactly as its base does.
 */
#pragma once
// SerializeWith bodies for classes whose transfer runs with the streamed kinds and the
// reference remapper. The type-tree kinds keep the base class's body until the classes
// are declared to them.
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

// Expand it once per class, in a source file: the bodies are not inline, so a header included by
// several sources would define them repeatedly. The class must declare all six overloads and name
// its base as Super, and the definition of Transfer must be visible for the four calls to
// instantiate it. The Super calls are qualified, which bypasses virtual dispatch and keeps them
// from coming back to the same overload. A field added to Transfer reaches the writer, both
// streamed readers and the remapper together.
#define ORVEX_IMPLEMENT_STREAMED_SERIALIZE_WITH(klass)                                                       \
    void klass::SerializeWith(StreamedBinaryWriter& transfer)                                                \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(StreamedBinaryReader& transfer)                                                \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(PPtrRemapper& transfer)                                                        \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(SwappingStreamedBinaryReader& transfer)                                        \
    {                                                                                                        \
        Transfer(transfer);                                                                                  \
    }                                                                                                        \
    void klass::SerializeWith(TypeTreeGenerator& transfer)                                                   \
    {                                                                                                        \
        Super::SerializeWith(transfer);                                                                      \
    }                                                                                                        \
    void klass::SerializeWith(SafeBinaryReader& transfer)                                                    \
    {                                                                                                        \
        Super::SerializeWith(transfer);                                                                      \
    }
