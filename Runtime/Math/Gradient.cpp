/*
 * Starts a gradient as plain white and brings key counts read from elsewhere back into the range 2
 * to 8.
 */
#include "Runtime/Math/Gradient.h"

Gradient::Gradient()
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_Keys[0] = m_Keys[1] = ColorRGBA32(255, 255, 255, 255);
    m_ColorTimes[1] = kMaxTime;
    m_AlphaTimes[1] = kMaxTime;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
}

void Gradient::RepairKeyCounts()
{
    // Only r, g and b are copied, because the a of key 1 belongs to the alpha keys and may be
    // valid by itself.
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = kMaxTime;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = kMaxTime;
    }
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
}
