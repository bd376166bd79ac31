/*
 * Stores titles by state and actions by event mask, and turns a touch that ends inside the button
 * into a touch-up-inside event. SendActionsForControlEvents is the one place where actions run.
 */
#include "Platform/Host/HostButton.h"

std::unique_ptr<HostButton> HostButton::ButtonWithType(int type)
{
    return std::unique_ptr<HostButton>(new HostButton(type));
}

const std::string* HostButton::GetTitle(int state) const
{
    auto it = m_Titles.find(state);
    if (it == m_Titles.end())
        it = m_Titles.find(kHostControlStateNormal);
    return it == m_Titles.end() ? nullptr : &it->second;
}

void HostButton::AddTarget(Action action, int events)
{
    if (action && events)
        m_Targets.emplace_back(events, std::move(action));
}

void HostButton::SendActionsForControlEvents(int events)
{
    // An action may remove the button or add targets: run over a copy.
    const std::vector<std::pair<int, Action>> targets = m_Targets;
    for (const auto& [mask, action] : targets)
        if (mask & events)
            action(*this);
}

void HostButton::TouchesEnded(const HostTouchSet& touches, const HostTouchEvent&)
{
    const HostRect bounds = GetBounds();
    for (const HostTouchRef& touch : touches)
    {
        // The left and top edges count as inside, the right and bottom do not: with x from 0 and
        // width 100, 0 hits and 100 misses.
        const HostPoint p = touch->LocationInView(this);
        if (p.x >= bounds.origin.x && p.y >= bounds.origin.y && p.x < bounds.origin.x + bounds.size.width &&
            p.y < bounds.origin.y + bounds.size.height)
        {
            SendActionsForControlEvents(kHostControlEventTouchUpInside);
            // Several touches ending together still send the event once.
            return;
        }
    }
}
