#pragma once
// The internal calls of the managed OrvexEngine.CullingGroup, whose first field holds the
// address of its native group (null once it is gone).
namespace OrvexEngine
{
struct CullingGroup;
}

/// Destroys the native group (main thread) and clears the object's address.
void CullingGroup_CUSTOM_Dispose(OrvexEngine::CullingGroup* self);
/// From the finaliser thread of an undisposed group: logs the error, hands the native group to
/// the main thread for destruction and clears the object's address.
void CullingGroup_CUSTOM_FinalizerFailure(OrvexEngine::CullingGroup* self);
