#pragma once
// The editor view of a plug-in unit that brings no view the host can show: one control per
// parameter, made from what the unit says of it (a check box for a toggle, a list for an
// enumeration, a slider in whole steps for an integer, a slider over the range otherwise).
// A change goes to the unit at once (its listener, the module, hears of it); `refresh` moves the
// controls to the unit's values, so a change made elsewhere shows.
//
// Threads: the main thread only.

#include <QWidget>

#include <cstdint>
#include <vector>

namespace ostrel_plat {
class HostedUnit;
}

namespace ostrel_oc_ctl {

class AuGenericView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSliderSteps = 1000;

    explicit AuGenericView(ostrel_plat::HostedUnit* unit, QWidget* parent = nullptr);
    void refresh();
    // The control of parameter `id` (null for none): tests move it as a user would.
    QWidget* controlFor(uint32_t id) const;
    size_t controlCount() const { return controls.size(); }

private:
    struct Control {
        uint32_t id;
        QWidget* widget;
    };
    void addControl(const void* info);
    void controlMoved(uint32_t id, QWidget* widget);

    ostrel_plat::HostedUnit* unit;
    std::vector<Control> controls;
};

} // namespace ostrel_oc_ctl
