/*
 * Runs the blocks queued for a rotation and shows or dismisses controllers modally. Everything
 * happens within the call: animated is only passed on, and completion runs last. A modal pair is
 * linked by plain pointers in both directions.
 */
#include "Platform/Host/HostViewController.h"

#include "Platform/Host/HostScreen.h"
#include "Platform/Host/HostWindow.h"

void HostTransitionCoordinator::AnimateAlongsideTransition(std::function<void()> animation, std::function<void()> completion)
{
    if (animation)
        m_Animations.push_back(std::move(animation));
    if (completion)
        m_Completions.push_back(std::move(completion));
}

void HostTransitionCoordinator::RunAnimations()
{
    // Moved out first, so each block runs once and a block may queue more without disturbing this
    // loop; those wait for the next run.
    auto animations = std::move(m_Animations);
    m_Animations.clear();
    for (auto& a : animations)
        a();
}

void HostTransitionCoordinator::RunCompletions()
{
    auto completions = std::move(m_Completions);
    m_Completions.clear();
    for (auto& c : completions)
        c();
}

void HostViewController::AttemptRotationToDeviceOrientation()
{
    if (HostWindow* window = HostWindow::GetKeyWindow())
        window->RotateToOrientation(HostDevice::GetOrientation());
}

void HostViewController::PresentViewController(HostViewController* controller, bool animated,
                                               std::function<void()> completion)
{
    // The controller shown before is not touched: it may be gone already.
    m_Presented = controller;
    if (controller)
    {
        controller->m_Presenting = this;
        controller->ViewWillAppear(animated);
        controller->ViewDidAppear(animated);
    }
    if (completion)
        completion();
}

void HostViewController::DismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    // A replaced controller still points at its old presenter, so the link counts only if the
    // presenter agrees. Otherwise dismissing the replaced one would take down its successor.
    HostViewController* presenter = m_Presenting && m_Presenting->m_Presented == this ? m_Presenting : this;
    HostViewController* shown = presenter->m_Presented;
    // Unlinked before the callbacks, so one that presents another controller does not have its new
    // link wiped.
    presenter->m_Presented = nullptr;
    if (shown)
    {
        shown->m_Presenting = nullptr;
        shown->ViewWillDisappear(animated);
        shown->ViewDidDisappear(animated);
    }
    if (completion)
        completion();
}
