// The reference transfers of the streamed kinds.
#include "Runtime/Serialize/StreamedBinaryReader.h"
#include "Runtime/Serialize/StreamedBinaryWriter.h"
#include "Runtime/Serialize/SwappingStreamedBinaryReader.h"

// Like the two overloads below, forwards to the transfer's own TransferInstanceID, which handles a
// 4-byte file ID, then an 8-byte path ID, remapped if the flags ask for it.
void TransferPPtr(int& instanceID, StreamedBinaryWriter& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

void TransferPPtr(int& instanceID, StreamedBinaryReader& transfer)
{
    transfer.TransferInstanceID(instanceID);
}

void TransferPPtr(int& instanceID, SwappingStreamedBinaryReader& transfer)
{
    transfer.TransferInstanceID(instanceID);
}
