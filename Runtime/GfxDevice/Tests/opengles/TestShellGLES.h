#pragma once
// The shell's side of an OpenGL ES device for the device's own tests: its context (the
// executable's Mesa context, or a stand-in pointer on FakeGL) and a present callback that
// keeps the last frame record. The shell functions in place before are restored afterwards.
#include <cstdint>

#include "Platform/GL/GLContext.h"
#include "Runtime/Platform/iOS/EngineEntryPoints.h"
#include "Runtime/Platform/iOS/FrameStats.h"

class TestShellGLES
{
public:
    /// With a context, make-current goes to GL; without, the shell's context is a stand-in.
    explicit TestShellGLES(GLContext* context)
    {
        s_Context = context;
        s_Presents = 0;
        m_Saved = GetOrvexShellFunctions();
        OrvexShellFunctions shell = m_Saved;
        shell.getEAGLContext = [] { return s_Context ? static_cast<void*>(s_Context) : static_cast<void*>(&s_StandIn); };
        shell.getContextGLES = [] { return static_cast<void*>(s_Context); };
        shell.getMainDisplayContextGLES = [] { return static_cast<void*>(s_Context); };
        shell.makeCurrentEAGLContext = [](void* c) {
            if (s_Context)
                GLContext::SetCurrent(static_cast<GLContext*>(c));
        };
        shell.getCurrentEAGLContext = [] { return static_cast<void*>(GLContext::GetCurrent()); };
        shell.presentCallback = [](const OrvexFrameStats* stats) {
            ++s_Presents;
            s_LastStats = *stats;
        };
        OrvexRegisterShellFunctions(shell);
    }
    ~TestShellGLES() { OrvexRegisterShellFunctions(m_Saved); }
    TestShellGLES(const TestShellGLES&) = delete;
    TestShellGLES& operator=(const TestShellGLES&) = delete;

    static int Presents() { return s_Presents; }
    static const OrvexFrameStats& LastStats() { return s_LastStats; }

private:
    static inline GLContext* s_Context = nullptr;
    static inline char s_StandIn = 0;
    static inline int s_Presents = 0;
    static inline OrvexFrameStats s_LastStats = {};
    OrvexShellFunctions m_Saved;
};
