/*
 * Builds a command stream as plain bytes that tests can inspect, cut short or append to a command
 * buffer. A method that adds a command opens a zeroed entry at the end with Begin and then writes
 * its fields at fixed byte offsets with Put; a mesh draw may carry a property block behind its
 * entry. The entries run in the order of the calls, and the offsets must agree with the
 * executor's, as nothing here checks them. Nothing reaches a buffer until WriteTo.
 */
#pragma once
// Writes command-buffer streams in the exact layout the executor reads: nothing in the
// player records buffers, so the tests make their own.
#include <cstring>
#include <vector>

#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace renderlooptest
{
class CommandStreamWriter
{
public:
    /// Starts an entry of the type at the next multiple of 4 with its fixed size in zeros;
    /// returns its offset.
    size_t Begin(uint32_t type, uint32_t size)
    {
        // Rounds up to a multiple of 4, so a length of 5 becomes 8 and a length of 8 stays. The
        // bytes skipped are zero.
        m_Bytes.resize((m_Bytes.size() + 3) & ~size_t(3), 0);
        const size_t at = m_Bytes.size();
        // The whole entry is zeroed at once, so padding and fields a method leaves out read as 0.
        // The vector may move here, which is why callers get an offset and not a pointer.
        m_Bytes.resize(at + size, 0);
        Put(at, 0, type);
        return at;
    }
    size_t Begin(RenderCommandType type) { return Begin(type, kRenderCommandSizes[type]); }
    template <class T>
    void Put(size_t entry, uint32_t offset, const T& value)
    {
        // The type of the value decides how many bytes are written, so an int passed for a 16-bit
        // field would run over its neighbour. There is no bounds check; the entry must already
        // have its full size.
        std::memcpy(m_Bytes.data() + entry + offset, &value, sizeof(T));
    }
    void PutMatrix(size_t entry, uint32_t offset, const Matrix4x4f& m)
    {
        // Takes 64 bytes, so a matrix at offset 4 ends where the next field starts, at 68.
        std::memcpy(m_Bytes.data() + entry + offset, m.GetPtr(), sizeof(float) * 16);
    }

    void DrawRenderer(int rendererID, int materialID, int16_t materialIndex, int16_t pass)
    {
        const size_t e = Begin(kRenderCommandDrawRenderer);
        Put(e, 4, rendererID);
        Put(e, 8, materialID);
        Put(e, 12, materialIndex);
        Put(e, 14, pass);
    }
    /// With the sheet's stream image as the property block when given.
    void DrawMesh(const Matrix4x4f& matrix, int meshID, int materialID, int16_t subMesh, int16_t pass,
                  const ShaderPropertySheet* properties = nullptr)
    {
        const size_t e = Begin(kRenderCommandDrawMesh);
        PutMatrix(e, 4, matrix);
        Put(e, 68, meshID);
        Put(e, 72, materialID);
        Put(e, 76, subMesh);
        Put(e, 78, pass);
        // Called last because the block goes behind the fixed part. Without properties the size
        // field at 80 keeps the zero from Begin.
        AppendBlock(e, 80, properties);
    }
    void SetRenderTarget(int textureID, int builtinType, int name, int mip = 0, int face = -1)
    {
        const size_t e = Begin(kRenderCommandSetRenderTarget);
        Put(e, 4, textureID);
        Put(e, 8, builtinType);
        Put(e, 12, name);
        Put(e, 16, mip);
        Put(e, 20, face);
    }
    void Blit(int sourceID, int sourceType, int sourceName, int destinationID, int destinationType,
              int destinationName, int materialID = 0, int16_t pass = -1)
    {
        const size_t e = Begin(kRenderCommandBlit);
        Put(e, 4, sourceID);
        Put(e, 8, sourceType);
        Put(e, 12, sourceName);
        Put(e, 16, destinationID);
        Put(e, 20, destinationType);
        Put(e, 24, destinationName);
        Put(e, 28, materialID);
        Put(e, 32, pass);
    }
    void ClearRenderTarget(const float color[4], uint32_t flags, float depth, uint32_t stencil)
    {
        const size_t e = Begin(kRenderCommandClearRenderTarget);
        for (int i = 0; i < 4; ++i)
            Put(e, 4 + 4 * i, color[i]);
        Put(e, 20, flags);
        Put(e, 24, depth);
        Put(e, 28, stencil);
    }
    void GetTemporaryRT(int name, int width, int height, int format = 0, int depthBits = 0, int filter = 0,
                        int readWrite = 0, int antiAliasing = 1)
    {
        const size_t e = Begin(kRenderCommandGetTemporaryRT);
        // The array order is the order of the fields in the stream; they fill offsets 4 to 35.
        const int fields[8] = {name, width, height, format, depthBits, filter, readWrite, antiAliasing};
        for (int i = 0; i < 8; ++i)
            Put(e, 4 + 4 * i, fields[i]);
    }
    void ReleaseTemporaryRT(int name) { Put(Begin(kRenderCommandReleaseTemporaryRT), 4, name); }
    void SetGlobalFloat(int name, float value)
    {
        const size_t e = Begin(kRenderCommandSetGlobalFloat);
        Put(e, 4, name);
        Put(e, 8, value);
    }
    void SetGlobalVector(int name, const float v[4])
    {
        const size_t e = Begin(kRenderCommandSetGlobalVector);
        Put(e, 4, name);
        for (int i = 0; i < 4; ++i)
            Put(e, 8 + 4 * i, v[i]);
    }
    void SetGlobalMatrix(int name, const Matrix4x4f& m)
    {
        const size_t e = Begin(kRenderCommandSetGlobalMatrix);
        Put(e, 4, name);
        PutMatrix(e, 8, m);
    }
    void IssuePluginEvent(RenderPluginEventCallback callback, int eventID)
    {
        // The entry's size depends on where it starts, so the rounding has to come before the size
        // is asked for. Begin then finds the length already rounded and starts at the same place.
        m_Bytes.resize((m_Bytes.size() + 3) & ~size_t(3), 0);
        const size_t e = Begin(kRenderCommandIssuePluginEvent, PluginEventEntrySize(m_Bytes.size()));
        // The callback, the id and 4 unused bytes are the last 16 of the entry, with or without
        // padding. An entry at 0 is 24 long and has the callback at 8; one at 12 is 20 long and
        // has it at 4.
        const uint32_t at = PluginEventEntrySize(e) - 16;
        Put(e, at, callback);
        Put(e, at + 8, eventID);
    }
    /// A bare type word, for ids the executor does not know.
    void Raw(uint32_t type) { Begin(type, 4); }

    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    /// Into the buffer's stream, after what it holds.
    void WriteTo(RenderingCommandBuffer& buffer) const
    {
        // Plugin entries were padded for offsets counted from the writer's own start. They stay
        // right in a buffer that is empty or already holds a multiple of 8 bytes.
        buffer.GetStream().Append(m_Bytes.data(), m_Bytes.size());
    }

private:
    void AppendBlock(size_t entry, uint32_t sizeOffset, const ShaderPropertySheet* properties)
    {
        if (!properties)
            return;
        const uint32_t size = properties->GetStreamSize();
        // The size is recorded unrounded while the space taken is rounded up to 4: a block of 10
        // bytes is recorded as 10 and takes 12.
        Put(entry, sizeOffset, size);
        m_Bytes.resize((m_Bytes.size() + 3) & ~size_t(3), 0);
        const size_t at = m_Bytes.size();
        m_Bytes.resize(at + ((size + 3) & ~uint32_t(3)), 0);
        properties->WriteToStream(m_Bytes.data() + at);
    }

    std::vector<uint8_t> m_Bytes;
};
} // namespace renderlooptest
