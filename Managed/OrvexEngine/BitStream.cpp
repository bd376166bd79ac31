#include "Managed/OrvexEngine/BitStream.h"

namespace OrvexEngine
{
void DeclareBitStream(QuarnImage* image)
{
    QuarnDeclareClass<BitStream>(image, "OrvexEngine", "BitStream")
        .Field("m_Ptr", &BitStream::m_Ptr, kQuarnFieldPrivate);
}
} // namespace OrvexEngine
