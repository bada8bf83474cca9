#include "views/ZVOptionDetectView.h"

#include "views/ZVView.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>

namespace ostrel_views {

namespace {
ZVOptionDetectView::LineSink& optionDetectSink()
{
    static ZVOptionDetectView::LineSink sink;
    return sink;
}

bool optionDetectIsModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}
} // namespace

ZVOptionDetectView::ZVOptionDetectView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Modifier keys go to the focused widget of the window, not to this view: it watches the
    // application's deliveries and keeps those of its own window.
    if (qApp) qApp->installEventFilter(this);
}

ZVOptionDetectView::~ZVOptionDetectView()
{
    if (qApp) qApp->removeEventFilter(this);
}

ZVOptionDetectView::LineSink ZVOptionDetectView::setLineSink(LineSink sink)
{
    LineSink previous = std::move(optionDetectSink());
    optionDetectSink() = std::move(sink);
    return previous;
}

void ZVOptionDetectView::flagsChanged(uint32_t modifierFlags)
{
    const QString line = (modifierFlags & kZVModOption)
                             ? QStringLiteral("ZVOptionDetectView: flagsChanged, option key down")
                             : QStringLiteral("ZVOptionDetectView: flagsChanged, option key UP");
    if (optionDetectSink()) {
        optionDetectSink()(line);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    }
}

bool ZVOptionDetectView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!optionDetectIsModifierKey(key->key()) || key->isAutoRepeat()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window()) return false;
    // A key that is not taken travels up to the window, passing this filter at each step: only
    // its first receiver counts (the focused widget, else the window itself).
    QWidget* focus = QApplication::focusWidget();
    QWidget* first = focus && focus->window() == window() ? focus : window();
    if (widget != first) return false;
    flagsChanged(zvModifierFlags(key->modifiers()));
    return false;
}

} // namespace ostrel_views
