#pragma once
// Reads data of the other byte order (see StreamedBinaryReader.h).
#include "Runtime/Serialize/StreamedBinaryReader.h"

class SwappingStreamedBinaryReader : public StreamedBinaryReaderBase<SwappingStreamedBinaryReader, true>
{
public:
    using StreamedBinaryReaderBase::StreamedBinaryReaderBase;
};

void TransferPPtr(int& instanceID, SwappingStreamedBinaryReader& transfer);
