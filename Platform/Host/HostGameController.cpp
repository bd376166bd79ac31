/*
 * Keeps the connected controllers in a table that owns them, beside a list of raw pointers for
 * callers to read. Connecting and disconnecting change the table and then rebuild the list through
 * Relist, so both hold the same controllers in the same order. A pointer from Connect, Find or the
 * list is good until that controller is disconnected or its id is connected again.
 */
#include "Platform/Host/HostGameController.h"

#include <algorithm>
#include <utility>

#include "Platform/Host/HostDeviceProfile.h"

void HostControllerDirectionPad::SetValue(float x, float y)
{
    x = std::clamp(x, -1.0f, 1.0f);
    y = std::clamp(y, -1.0f, 1.0f);
    xAxis.value = x;
    yAxis.value = y;
    // A direction counts as pressed at any value above 0: x = -0.5 gives left 0.5 and pressed,
    // right 0 and released.
    auto set = [](HostControllerButton& b, float v) {
        b.value = std::max(v, 0.0f);
        b.isPressed = v > 0;
    };
    set(right, x);
    set(left, -x);
    set(up, y);
    set(down, -y);
}

HostGameController::HostGameController(bool extended, bool motion)
{
    if (extended)
        m_Extended = std::make_unique<HostExtendedGamepad>();
    else
        m_Gamepad = std::make_unique<HostGamepad>();
    if (motion)
    {
        m_Motion = std::make_unique<HostControllerMotion>();
        m_Motion->gravity = {0, -1, 0}; // a controller at rest
    }
}

void HostGameController::PressPause()
{
    if (controllerPausedHandler)
        controllerPausedHandler(this);
}

namespace
{
struct Connected
{
    int id;
    // Held by pointer so that a controller's address stays the same when the table grows or closes
    // a gap.
    std::unique_ptr<HostGameController> controller;
};

std::vector<Connected>& Table()
{
    static std::vector<Connected> table;
    return table;
}

std::vector<HostGameController*>& List()
{
    static std::vector<HostGameController*> list;
    return list;
}

void Relist()
{
    List().clear();
    for (const Connected& c : Table())
        List().push_back(c.controller.get());
}
} // namespace

namespace HostGameControllerKit
{
bool IsPresent()
{
    return GetHostDeviceProfile().hasGameControllers;
}

const std::vector<HostGameController*>& GetControllers()
{
    return List();
}

HostGameController* Connect(int id, bool extended, bool motion)
{
    // Reusing an id destroys the old controller, and the new one goes to the end of the order.
    Disconnect(id);
    Table().push_back({id, std::make_unique<HostGameController>(extended, motion)});
    Relist();
    return Table().back().controller.get();
}

HostGameController* Find(int id)
{
    for (const Connected& c : Table())
        if (c.id == id)
            return c.controller.get();
    return nullptr;
}

void Disconnect(int id)
{
    std::vector<Connected>& table = Table();
    table.erase(std::remove_if(table.begin(), table.end(), [id](const Connected& c) { return c.id == id; }),
                table.end());
    Relist();
}

void DisconnectAll()
{
    Table().clear();
    Relist();
}
} // namespace HostGameControllerKit
