/*
 * Holds a recorded block of command bytes plus the places in it whose values depend on shader
 * properties, so the block can be replayed with fresh values. The recording constructor sorts the
 * context's notes into one patch list per kind, and Call resolves them against a sheet into one
 * packed array. That array either follows the list's record through the command stream, for
 * ApplyPatchValues to read, or is copied into the bytes at once before the worker runs the list.
 * No ids or positions travel with the values, so each walk must visit kinds and patches in the
 * same order and with the same sizes.
 */
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"

#include <cstring>

#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/threaded/GfxCommandRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, size_t size) : m_Bytes(kMemTempJobAlloc)
{
    m_Bytes.resize_uninitialized(size);
    // An empty list may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0)
        std::memcpy(m_Bytes.data(), bytes, size);
}

// Consumes the values kind by kind; within a kind they lie back to back, so patch j reads from j *
// valueSize.
void ThreadedDisplayList::ApplyPatchValues(CrossThreadStreamBuffer& reader)
{
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const dynamic_array<Patch>& patches = m_Patches[kind];
        const uint32_t valueSize = kPatchValueSizes[kind];
        if (patches.empty())
            continue;
        const uint8_t* values =
            static_cast<const uint8_t*>(reader.GetReadDataPointer(patches.size() * valueSize, 4));
        if (values == nullptr)
            return;
        for (size_t j = 0; j < patches.size(); ++j)
        {
            uint64_t destination = patches[j].destination;
            // Comparing before subtracting keeps the unsigned arithmetic from wrapping. With 100
            // bytes and a 4-byte value, destination 96 fits, while 98 leaves only 2 and is
            // skipped.
            if (destination > m_Bytes.size() || m_Bytes.size() - destination < valueSize)
                continue;
            std::memcpy(m_Bytes.data() + destination, values + j * valueSize, valueSize);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Recorded by the client

namespace
{
constexpr int kKindOfProperty[kShaderPropKindCount] = {
    ThreadedDisplayList::kPatchFloat, ThreadedDisplayList::kPatchVector, ThreadedDisplayList::kPatchMatrix,
    ThreadedDisplayList::kPatchTexture, ThreadedDisplayList::kPatchBuffer};

// Either of the top two bits marks a built-in, except in the all-ones id, which is -1 as a signed
// value. For example, 0x40000005 is built-in, and masking with 0x3FFFFFFF gives index 5.
bool IsBuiltinID(uint32_t id) { return id != 0xFFFFFFFFu && (id & 0xC0000000u) != 0; }
} // namespace

ThreadedDisplayList::ThreadedDisplayList(const void* bytes, size_t size, const ClientStreamContext& context,
                                         const ShaderPropertySheet* properties, GfxDeviceClient& client)
    : ThreadedDisplayList(bytes, size)
{
    // Call and ComputePatchValues go through this pointer, so the client must outlive any use of
    // them.
    m_Client = &client;
    for (const GpuProgramValuePatch& note : context.patches)
    {
        // The kind indexes kKindOfProperty below, and a negative position would turn into a huge
        // unsigned destination.
        if (note.kind < 0 || note.kind >= kShaderPropKindCount || note.bufferPosition < 0)
            continue;
        Patch patch;
        patch.propertyID = uint32_t(note.nameID);
        patch.destination = uint64_t(note.bufferPosition);
        patch.textureWords[0] = uint32_t(note.textureIndex);
        patch.textureWords[1] = uint32_t(note.samplerIndex);
        // Later this offset serves only as a sign that the recording sheet had the texture; the
        // position itself is looked up again at each call.
        if (note.kind == kShaderPropTexture && !IsBuiltinID(patch.propertyID) && properties != nullptr)
            patch.sheetOffset = properties->FindTextureProperty(note.nameID);
        m_Patches[kKindOfProperty[note.kind]].push_back(patch);
    }
    // Kept so that Call can put the client into the state the recording left, since replaying raw
    // bytes does not run the client's own setters.
    m_ShadersSet = context.shadersSet;
    for (int i = 0; i < kShaderTypeCount; ++i)
        m_ActiveStages[i] = context.activeStages[i];
    m_ExtraStencilBits = context.extraStencilBits;
}

// Each patch gets a slot of its kind's full size even when its property is missing, so later
// values stay in step with their patches.
void ThreadedDisplayList::ComputePatchValues(const ShaderPropertySheet* sheet, dynamic_array<uint8_t>& out) const
{
    out.clear();
    const BuiltinShaderParamValues& builtins = m_Client->GetBuiltinParamValues();
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        for (const Patch& patch : m_Patches[kind])
        {
            const size_t at = out.size();
            // Zero filling supplies the result for missing floats, vectors, textures and buffers.
            // The slot's address is taken only afterwards, because growing the array can move its
            // storage.
            out.resize_initialized(at + kPatchValueSizes[kind], 0);
            uint8_t* value = out.data() + at;
            // Buffer ids are looked up in the sheet whatever their top bits are.
            const bool builtin = kind != kPatchBuffer && IsBuiltinID(patch.propertyID);
            const int index = int(patch.propertyID & 0x3FFFFFFFu);
            const int id = int(patch.propertyID);
            switch (kind)
            {
            case kPatchFloat:
            {
                int32_t offset = builtin || !sheet ? -1 : sheet->FindFloatProperty(id);
                // A built-in float is read as the x component of a vector parameter.
                float f = builtin ? builtins.GetVectorParam(index).x : offset >= 0 ? sheet->GetFloatAt(offset) : 0.0f;
                std::memcpy(value, &f, 4);
                break;
            }
            case kPatchVector:
            {
                int32_t offset = builtin || !sheet ? -1 : sheet->FindVectorProperty(id);
                if (builtin)
                    std::memcpy(value, &builtins.GetVectorParam(index), 16);
                else if (offset >= 0)
                    std::memcpy(value, sheet->GetValueData() + offset, 16);
                break;
            }
            case kPatchMatrix:
            {
                int32_t offset = builtin || !sheet ? -1 : sheet->FindMatrixProperty(id);
                Matrix4x4f m;
                // A missing matrix becomes identity, not the zeros already in the slot.
                m.SetIdentity();
                if (builtin)
                    m = builtins.GetMatrixParam(index);
                else if (offset >= 0)
                    std::memcpy(&m, sheet->GetValueData() + offset, 64);
                std::memcpy(value, &m, 64);
                break;
            }
            case kPatchTexture:
            {
                int32_t textureID = 0;
                int32_t dimension = 0;
                bool found = false;
                if (builtin)
                {
                    const BuiltinTextureValue& t = builtins.GetTextureParam(index);
                    textureID = t.texID.m_ID;
                    dimension = t.assignedDimension;
                    found = true;
                }
                else if (patch.sheetOffset >= 0 && sheet != nullptr)
                {
                    // The offset came from the sheet of the recording; this sheet is asked anew.
                    const int32_t offset = sheet->FindTextureProperty(id);
                    if (offset >= 0)
                    {
                        const ShaderTextureRecord& t = sheet->GetTextureAt(offset);
                        textureID = t.textureID;
                        dimension = t.dimension;
                        found = true;
                    }
                }
                // Leaves all three words zero, the texture and sampler indices included.
                if (!found)
                    break;
                // A texture that was found but has id 0 is replaced by the default for its
                // dimension.
                if (textureID == 0)
                    textureID = GetDefaultTextureID(dimension).m_ID;
                uint32_t entry[3] = {patch.textureWords[0], patch.textureWords[1], uint32_t(textureID)};
                std::memcpy(value, entry, 12);
                break;
            }
            case kPatchBuffer:
            {
                int32_t offset = sheet ? sheet->FindBufferProperty(id) : -1;
                if (offset >= 0)
                    std::memcpy(value, sheet->GetValueData() + offset, 4);
                break;
            }
            }
        }
    }
}

void ThreadedDisplayList::Call(const ShaderPropertySheet* properties)
{
    if (m_Client == nullptr)
        return;
    GfxDeviceClient& client = *m_Client;
    dynamic_array<uint8_t> values(kMemTempAlloc);
    ComputePatchValues(properties, values);
    if (client.IsSerializing())
    {
        // The record carries only a bare pointer, so the reference is taken before the record can
        // reach the reader.
        Retain();
        GfxCmdCallDisplayList record;
        record.list = this;
        GfxCommandWriter& writer = client.GetWriter();
        writer.WriteId(record.kId);
        record.Transfer(writer);
        // With no patches nothing follows the record, which matches ApplyPatchValues skipping
        // empty kinds without reading.
        if (!values.empty())
        {
            void* destination = writer.GetStream().GetWriteDataPointer(values.size(), 4);
            if (destination != nullptr)
                std::memcpy(destination, values.data(), values.size());
        }
    }
    else
    {
        const uint8_t* value = values.data();
        for (int kind = 0; kind < kPatchKindCount; ++kind)
            for (const Patch& patch : m_Patches[kind])
            {
                const uint32_t size = kPatchValueSizes[kind];
                if (patch.destination <= m_Bytes.size() && m_Bytes.size() - patch.destination >= size)
                    std::memcpy(m_Bytes.data() + patch.destination, value, size);
                // Advances even when the patch did not fit; otherwise the next patch would receive
                // this one's value.
                value += size;
            }
        if (GfxDeviceWorker* worker = client.GetWorker())
            worker->CallDisplayList(this);
    }
    // Replay bypassed the client's tracking, so its active stages are brought up to date here, but
    // only if the recording set shaders.
    if (m_ShadersSet)
        client.SetCurrentActiveStages(m_ActiveStages);
    client.SetExtraStencilRefBits(m_ExtraStencilBits);
}
