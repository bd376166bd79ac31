#pragma once
// The flag word carried by every transfer kind, and the per-field meta flags that transfer
// routines pass with their fields (stored in the type tree's nodes).
#include <cstdint>

enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    /// References are in file form: (file ID, path ID) instead of the raw instance ID.
    kReadWriteFromSerializedFile = 0x1,
    /// Type-tree generation gives no field index to nodes flagged kMetaFlagNoFieldIndex.
    kDontAssignFieldIndexToFlaggedNodes = 0x20,
    /// Set on every file opened for reading.
    kIsReadingSerializedFile = 0x100,
    /// The data has the other byte order: 2-, 4- and 8-byte values are swapped after reading.
    kSwapEndianess = 0x200,
    /// A type tree is generated to compare it with a stored one.
    kGenerateTypeTreeForComparison = 0x2000,
    /// The object is copied in memory; hierarchy links are left out.
    kPerformCopyInMemory = 0x4000,
    /// Direct references read from a file resolve to pending or freshly produced objects.
    kResolvePendingReferences = 0x800000,
    /// One of the built-in resource files.
    kIsBuiltinResourceFile = 0x1000000,
    /// A compressed clip's packed rotation curves are neither declared, written nor read.
    kTransferFlagOmitCompressedCurves = 0x2000000,
};

enum TransferMetaFlags : uint32_t
{
    kNoTransferMetaFlags = 0,
    /// Internal node: the "Array" inside strings, the members of references and colours.
    kMetaFlagInternal = 0x1,
    /// The reference is followed when collecting the objects reachable from an object.
    kMetaFlagFollowReference = 0x40,
    /// An integer field that stands for a bool (animation binds it as one).
    kMetaFlagIntegerShownAsBool = 0x100,
    /// See kDontAssignFieldIndexToFlaggedNodes.
    kMetaFlagNoFieldIndex = 0x1000,
    /// The stream is aligned to 4 bytes after this field.
    kMetaFlagAlignBytes = 0x4000,
    /// Some child carries kMetaFlagAlignBytes (computed, never given by a routine).
    kMetaFlagAnyChildAlignsBytes = 0x8000,
    /// Animation curves never bind the field.
    kMetaFlagNotAnimatable = 0x800000,
};
