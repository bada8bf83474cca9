#pragma once
// The editor window of one hosted plug-in unit: a window titled with the module's name holding
// the unit's view. On an X11 display a unit whose plug-in brings an X11 view gets that view,
// embedded under the window's native id; every other unit (another toolkit, no view, a view
// that does not start, no X11 display) gets the generic view (AuGenericView) in a scroll area.
// The window's timer idles the embedded view, or keeps the generic view following the unit. The close button only closes the window: the
// controller stays, and the next show builds the window again.
//
// Threads: the main thread only (made and served by the plug-in helper through AuEditorHostQt).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace ostrel_plat {
class HostedUnit;
class HostedUnitUi;
}

class QWidget;

namespace ostrel_oc_ctl {

class AuGenericView;

class AuEditWindowCtlr : public QObject {
    Q_OBJECT
public:
    static constexpr int kIdleMilliseconds = 100;

    // The size of an embedded view that asks for none.
    static constexpr int kDefaultUiWidth = 640;
    static constexpr int kDefaultUiHeight = 400;

    AuEditWindowCtlr(ostrel_plat::HostedUnit* unit, const QString& moduleName);
    ~AuEditWindowCtlr() override;

    // An existing window to the front; otherwise a new window first.
    void showEditWindow();
    void closeEditWindow();
    // The unit is going (or the application is): the window closes for good and nothing reads
    // the unit from here on; a later show does nothing.
    void forgetUnit();
    ostrel_plat::HostedUnit* audioUnit() const { return unit; }
    QWidget* window() const { return editWindow; }
    AuGenericView* genericView() const { return view; }
    // The plug-in's own view and the native window it sits in (null for the generic view).
    ostrel_plat::HostedUnitUi* embeddedUi() const { return ui.get(); }
    QWidget* uiContainer() const { return container; }
    // One idle step: the embedded view idles, or the generic view follows the unit (the timer's
    // work). An embedded view that asks to be closed closes the window.
    void idle();

private:
    void initEditWindow();
    // The plug-in's own view inside `window`; false (nothing added) when it cannot be shown.
    bool embedUi(QWidget* window);
    void fitContainer();
    void disposeEditWindow();
    bool eventFilter(QObject* watched, QEvent* event) override;

    ostrel_plat::HostedUnit* unit;
    QString moduleName;
    QPointer<QWidget> editWindow;
    AuGenericView* view = nullptr;
    QWidget* container = nullptr;
    std::unique_ptr<ostrel_plat::HostedUnitUi> ui;
    QTimer idleTimer;
};

} // namespace ostrel_oc_ctl
