// ZCConfigureIoCtlr: asks which channel configuration a plug-in module is made with: a menu of
// the configurations the plug-in offers, OK and Cancel. Answers 1 for OK (the chosen item's tag
// in ioMenuValue) and 0 for Cancel.
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace ostrel_views {
class ZVMenu;
}

namespace ostrel_oc_ctl {

class ZCConfigureIoCtlr {
public:
    ZCConfigureIoCtlr() = default;
    void setIoMenu(std::shared_ptr<ostrel_views::ZVMenu> menu) { menu_ = std::move(menu); }
    // Runs the dialog modally; answers the result.
    int32_t runModal();
    int32_t result() const { return result_; }
    int32_t ioMenuValue() const { return value_; }

private:
    std::shared_ptr<ostrel_views::ZVMenu> menu_;
    int32_t result_ = 0;
    int32_t value_ = 0;
};

} // namespace ostrel_oc_ctl
