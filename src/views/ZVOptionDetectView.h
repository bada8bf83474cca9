// ZVOptionDetectView: an invisible view that writes a log line whenever a modifier key goes down
// or up in its window: "... option key down" while Alt (the option key) is among the modifiers,
// "... option key UP" otherwise. It takes nothing away from the window: the key goes on to
// whoever would have had it. Main thread only.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace ostrel_views {

class ZVOptionDetectView : public QWidget {
    Q_OBJECT

public:
    explicit ZVOptionDetectView(QWidget* parent = nullptr);
    ~ZVOptionDetectView() override;

    // Where the lines go: standard error unless a sink is installed (answers the one replaced).
    using LineSink = std::function<void(const QString&)>;
    static LineSink setLineSink(LineSink sink);

    // A change of the modifier keys, with the kit's modifier flags after it.
    void flagsChanged(uint32_t modifierFlags);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ostrel_views
