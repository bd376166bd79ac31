/*
 * Registers CommandBuffer with its native pointer as a private field, at the C++ member's offset.
 */
#include "Managed/OrvexEngine/Rendering/CommandBuffer.h"

namespace OrvexEngine::Rendering
{
void DeclareCommandBuffer(QuarnImage* image)
{
    QuarnDeclareClass<CommandBuffer>(image, "OrvexEngine.Rendering", "CommandBuffer")
        .Field("m_Ptr", &CommandBuffer::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine::Rendering
