#pragma once
// What the OpenGL ES device calls on this platform instead of making and presenting
// contexts itself: it takes the shell's context, has the shell build the main display's
// surface, keeps the main display's context current on the thread that owns the device,
// hands each finished frame to the shell, and keeps the blit state the back-buffer copy
// draws with.
//
// The device calls:
//   InitMainGLESContext   at initialisation (before the API layer's Init)
//   AcquireGLESContext / ReleaseGLESContext   as its thread-ownership operations
//   PresentFrameGLES      as its present (PresentFramePlatform)
//   IsValidStateGLES / HandleInvalidStateGLES   as its valid-state query and handler
//   ReleaseGLESBlitState  when it is destroyed
class ApiLayerGLES;
class BlitProgramGLES;

/// Keeps the shell's context, has the main display create its surface, makes the main
/// display's context current, re-derives the cameras' aspects and zeroes the blit state.
/// The API (2 or 3) is not used. True when the shell had made a context.
bool InitMainGLESContext(int api);
/// Makes the main context current on the calling thread, asking the shell for it (up to
/// twice) while none is known. Always true.
bool AcquireGLESContext();
/// Makes no context current on the calling thread.
void ReleaseGLESContext();
/// The calling thread's current context (a GLContext), null when none.
void* GetCurrentGLESContext();
/// The main display's context once found; null before.
void* GetMainGLESContext();

/// Fills the present record from the player's frame timings and the real device's frame
/// statistics and hands it to the shell's present callback.
void PresentFrameGLES();
/// The context never loses its state on this platform.
bool IsValidStateGLES();
/// Nothing needs restoring: mustRecreate (when given) is set false; answers true.
bool HandleInvalidStateGLES(bool* mustRecreate = nullptr);

/// The names the device's own description uses for the same two calls.
inline bool IsGLESContextValid()
{
    return IsValidStateGLES();
}
inline bool CheckGLESContextState(bool* mustRecreate)
{
    return HandleInvalidStateGLES(mustRecreate);
}

/// The back-buffer blit's program, made on first use in the current context.
BlitProgramGLES& GetGLESBlitState(ApiLayerGLES& api);
/// Deletes the blit state's program and buffers.
void ReleaseGLESBlitState(ApiLayerGLES& api);

extern "C" {
/// The shell's context kept by InitMainGLESContext (the root of the share group).
void* OrvexGetGLESMainContext();
}
