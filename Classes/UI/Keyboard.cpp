#include "Classes/UI/Keyboard.h"

#include "Runtime/Platform/iOS/EngineEntryPoints.h"

namespace
{
bool g_Initialized = false;
int g_ReorientationDepth = 0;
int g_ShowCount = 0;
} // namespace

void KeyboardDelegate::Initialize()
{
    g_Initialized = true;
}

bool KeyboardDelegate::IsInitialized()
{
    return g_Initialized;
}

void KeyboardDelegate::StartReorientation()
{
    ++g_ReorientationDepth;
}

void KeyboardDelegate::FinishReorientation()
{
    if (g_ReorientationDepth > 0)
        --g_ReorientationDepth;
}

int KeyboardDelegate::GetReorientationDepth()
{
    return g_ReorientationDepth;
}

extern "C" {
void OrvexShowPendingKeyboard()
{
    OrvexCheckKeyboardShowPending();
}

void OrvexKeyboardShow()
{
    ++g_ShowCount;
}
}

int GetKeyboardShowCount()
{
    return g_ShowCount;
}
