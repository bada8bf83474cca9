#pragma once
// The editor window of one hosted plug-in unit: a window titled with the module's name holding
// the unit's view in a scroll area. Units here show the generic view (AuGenericView); the
// window's timer keeps it following the unit. The close button only closes the window: the
// controller stays, and the next show builds the window again.
//
// Threads: the main thread only (made and served by the plug-in helper through AuEditorHostQt).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace ostrel_plat {
class HostedUnit;
}

class QWidget;

namespace ostrel_oc_ctl {

class AuGenericView;

class AuEditWindowCtlr : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleMilliseconds = 100;

    AuEditWindowCtlr(ostrel_plat::HostedUnit* unit, const QString& moduleName);
    ~AuEditWindowCtlr() override;

    // An existing window to the front; otherwise a new window first.
    void showEditWindow();
    void closeEditWindow();
    QWidget* window() const { return editWindow; }
    AuGenericView* genericView() const { return view; }
    // One idle step: the view follows the unit (the timer's work).
    void idle();

private:
    void initEditWindow();
    void disposeEditWindow();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ostrel_plat::HostedUnit* unit;
    QString moduleName;
    QPointer<QWidget> editWindow;
    AuGenericView* view = nullptr;
    QTimer idleTimer;
};

} // namespace ostrel_oc_ctl
