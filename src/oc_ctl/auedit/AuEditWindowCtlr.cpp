/*
 * Builds, drives and tears down the editor window of one hosted unit. showEditWindow makes the
 * window when there is none: initEditWindow tries embedUi first and falls back to the generic
 * view. While the window is up, the timer calls idle for whichever view was made. Closing and
 * destruction both end in disposeEditWindow, which clears all window state so that the next show
 * starts afresh.
 */
#include "oc_ctl/auedit/AuEditWindowCtlr.h"

#include "base/Log.h"
#include "oc_ctl/auedit/AuGenericView.h"
#include "plat/lv2/HostedUnit.h"

#include <QGuiApplication>

#include <QCloseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace ostrel_oc_ctl {

AuEditWindowCtlr::AuEditWindowCtlr(ostrel_plat::HostedUnit* unit_, const QString& moduleName_)
    : unit(unit_), moduleName(moduleName_)
{
    // The timer is only prepared here; it runs from showEditWindow to disposeEditWindow.
    idleTimer.setInterval(kIdleMilliseconds);
    connect(&idleTimer, &QTimer::timeout, this, &AuEditWindowCtlr::idle);
}

AuEditWindowCtlr::~AuEditWindowCtlr() { disposeEditWindow(); }

void AuEditWindowCtlr::showEditWindow()
{
    if (!unit)
        return;
    if (!editWindow)
        initEditWindow();
    editWindow->show();
    editWindow->raise();
    editWindow->activateWindow();
    idleTimer.start();
}

void AuEditWindowCtlr::initEditWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(moduleName);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    window->installEventFilter(this);
    editWindow = window;
    if (embedUi(window))
        return;
    auto* scroll = new QScrollArea(window);
    scroll->setWidgetResizable(true);
    view = new AuGenericView(unit);
    scroll->setWidget(view);
    layout->addWidget(scroll);
    // The window grows to its view, within reason; beyond that the scroll bars take over.
    const QSize wanted = view->sizeHint() + QSize(24, 24);
    // A wanted size of 1200 by 500 becomes 1224 by 524 with the margin and is cut to 900 by 524.
    window->resize(wanted.boundedTo(QSize(900, 700)));
}

bool AuEditWindowCtlr::embedUi(QWidget* window)
{
    // A native id is an X11 window only on the xcb platform (offscreen has none to give).
    if (!unit || QGuiApplication::platformName() != QLatin1String("xcb") || !unit->hasEmbeddableUi())
        return false;
    auto* box = new QWidget(window);
    // Both attributes must be set before winId: the box gets a native window of its own for the
    // plug-in, while its ancestors stay non-native.
    box->setAttribute(Qt::WA_NativeWindow);
    box->setAttribute(Qt::WA_DontCreateNativeAncestors);
    box->resize(kDefaultUiWidth, kDefaultUiHeight);
    std::string error;
    ui = unit->openUi(uintptr_t(box->winId()), &error);
    if (!ui) {
        ostrel_base::unboundLog(5, "AuEditWindowCtlr: %s; the generic view is shown\n", error.c_str());
        // Nothing of the failed attempt may stay in the window, since the caller now adds the
        // generic view.
        delete box;
        return false;
    }
    container = box;
    window->layout()->addWidget(box);
    fitContainer();
    window->adjustSize();
    return true;
}

void AuEditWindowCtlr::fitContainer()
{
    const auto [w, h] = ui->preferredSize();
    const QSize size = w > 0 && h > 0 ? QSize(w, h) : QSize(kDefaultUiWidth, kDefaultUiHeight);
    // idle comes here on every tick, so the size is set only when it has changed.
    if (container->minimumSize() != size)
        container->setFixedSize(size);
}

bool AuEditWindowCtlr::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editWindow && event->type() == QEvent::Close) {
        // The close button: the window goes, the controller stays for the next show.
        event->ignore();
        closeEditWindow();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void AuEditWindowCtlr::closeEditWindow()
{
    if (editWindow)
        editWindow->hide();
    disposeEditWindow();
}

void AuEditWindowCtlr::forgetUnit()
{
    closeEditWindow();
    unit = nullptr;
}

void AuEditWindowCtlr::disposeEditWindow()
{
    idleTimer.stop();
    // The view's own window is a child of ours: it goes first, while its parent still stands.
    ui.reset();
    container = nullptr;
    if (editWindow) {
        editWindow->removeEventFilter(this);
        // Deletion is deferred because this can run inside the window's own close event.
        editWindow->deleteLater();
    }
    editWindow = nullptr;
    view = nullptr;
}

void AuEditWindowCtlr::idle()
{
    if (ui) {
        if (!ui->idle()) {
            // Closing resets ui and container, which fitContainer would dereference, hence the
            // return.
            closeEditWindow();
            return;
        }
        fitContainer();
    }
    if (view)
        view->refresh();
}

} // namespace ostrel_oc_ctl
