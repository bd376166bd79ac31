#pragma once
// A push button: a title per control state and target-action pairs per control event. A
// touch that ends inside the button sends its touch-up-inside actions; nothing is drawn.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Host/HostView.h"

enum HostControlState : int
{
    kHostControlStateNormal = 0,
    kHostControlStateHighlighted = 1,
    kHostControlStateDisabled = 2,
};

enum HostControlEvent : int
{
    kHostControlEventTouchDown = 1,
    kHostControlEventTouchUpInside = 64,
};

enum HostButtonType : int
{
    kHostButtonTypeCustom = 0,
    kHostButtonTypeRoundedRect = 1,
};

class HostButton : public HostView
{
public:
    typedef std::function<void(HostButton& sender)> Action;

    static std::unique_ptr<HostButton> ButtonWithType(int type);
    int GetButtonType() const { return m_Type; }

    void SetTitle(const std::string& title, int state) { m_Titles[state] = title; }
    /// The state's title, else the normal state's; null when neither has one.
    const std::string* GetTitle(int state) const;

    /// action runs for every event whose bit is in events; the action identifies the target.
    void AddTarget(Action action, int events);
    /// Runs the actions registered for any bit of events, in the order they were added.
    void SendActionsForControlEvents(int events);
    size_t GetTargetCount() const { return m_Targets.size(); }

    void TouchesEnded(const HostTouchSet& touches, const HostTouchEvent& event) override;

private:
    explicit HostButton(int type) : m_Type(type) {}

    int m_Type;
    std::map<int, std::string> m_Titles;
    std::vector<std::pair<int, Action>> m_Targets;
};
