// The session window's computer keyboard and its full-screen views.

#include "oc_ctl/windows/ZCSessionCtlr.h"

#include "base/Integer.h"
#include "model/files/UserPrefs.h"
#include "oc_ctl/windows/ZCMainCtlr.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace ostrel_oc_ctl {

namespace {

// These are compared with the character typed, not with a key code, so the keys that produce them
// depend on the keyboard layout.
constexpr char16_t kHideFullScreenKey = 0x00BA;
constexpr char16_t kShowFullScreenKey = 0x2122;

// Plain ASCII ranges on purpose of the comparison: accented letters and the digits of other
// scripts do not count as preset keys.
bool isPresetKey(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

} // namespace

// The character travels as its UTF-16 code with its case kept: 'a' goes out as 97, 'A' as 65.
void ZCSessionCtlr::sendComputerKey(QChar character)
{
    sendEvent(kComputerKey, nullptr, ostrel_base::Integer::create(memoryManager(), int32_t(character.unicode())),
              mainCtlr()->engineEid());
}

// Letters and digits pick the stacks' presets in the engine; Space and Return run the
// transport. A held key repeats about 30 times a second: those repeats would restart the
// transport or resend the preset, so they are taken and dropped.
bool ZCSessionCtlr::keyDown(QKeyEvent* event)
{
    // A controller that holds the focus gets the whole event, repeats included, and none of the
    // shortcuts below run.
    if (keyFocus_) {
        keyFocus_->handleKeyEvent(*event, true);
        return true;
    }
    const QString text = event->text();
    // Keys that type nothing, such as the arrows or Shift alone, are reported as not handled.
    if (text.isEmpty()) return false;
    ostrel_model::UserPrefs* prefs = mainCtlr()->editedUserPrefs();
    // Without preferences the transport keys stay on. Despite its name the setting turns off
    // Return as well as Space, see below.
    const bool spaceOff = prefs && prefs->getDisableSpacebar() != 0;
    bool handled = false;
    for (QChar c : text) {
        if (isPresetKey(c)) {
            if (!event->isAutoRepeat()) sendComputerKey(c);
            // Set for a dropped repeat too, so the caller does not treat the key as unused.
            handled = true;
        } else if (c == QLatin1Char(' ') || c.unicode() == 13) {
            if (!spaceOff && !event->isAutoRepeat()) {
                if (c == QLatin1Char(' '))
                    toggleTransport();
                else
                    resetTransport();
            }
            handled = true;
        } else if (c.unicode() == kHideFullScreenKey) {
            // The number here is a screen, while showFullScreenView below takes the index of a
            // registered view.
            hideFullScreenWindow(0);
            handled = true;
        } else if (c.unicode() == kShowFullScreenKey) {
            showFullScreenView(2);
            handled = true;
        }
    }
    return handled;
}

// Only the focused controller hears a release; the window's own shortcuts act on the press alone.
void ZCSessionCtlr::keyUp(QKeyEvent* event)
{
    if (keyFocus_) keyFocus_->handleKeyEvent(*event, false);
}

// The former holder is told before the new one takes over, so two controllers are not focused
// together. Passing null just clears the focus.
void ZCSessionCtlr::controllerWantsKeyboardFocus(ZCController* controller)
{
    if (keyFocus_ && keyFocus_ != controller) keyFocus_->setKeyboardFocus(false);
    keyFocus_ = controller;
    if (keyFocus_) keyFocus_->setKeyboardFocus(true);
}

void ZCSessionCtlr::dropKeyboardFocus()
{
    // The member is cleared before the controller is told, so a call back into this window finds
    // no holder any more.
    ZCController* was = keyFocus_;
    keyFocus_ = nullptr;
    if (was) was->setKeyboardFocus(false);
}

// ---------------- full screen ----------------

void ZCSessionCtlr::registerFullScreenView(QWidget* view, ZCController* owner, int32_t keyNum, int32_t screenNum)
{
    // A number outside the table is ignored; registering the same number again replaces the whole
    // slot, its remembered parent and frame included.
    if (keyNum < 0 || keyNum >= int32_t(fullScreenViews_.size())) return;
    fullScreenViews_[size_t(keyNum)] = FullScreenSlot{view, owner, screenNum, nullptr, QRect()};
}

void ZCSessionCtlr::showFullScreenView(int32_t keyNum)
{
    if (keyNum < 0 || keyNum >= int32_t(fullScreenViews_.size())) return;
    FullScreenSlot& slot = fullScreenViews_[size_t(keyNum)];
    if (!slot.view) return;
    // The owner prepares the view while it still sits in its normal place.
    if (slot.owner) slot.owner->prepareViewForFullscreen(slot.view);
    // Parent and frame have to be noted before makeViewFullScreen, whose layout gives the view a
    // new parent.
    slot.formerParent = slot.view->parentWidget();
    slot.formerFrame = slot.view->geometry();
    makeViewFullScreen(slot.view, slot.screenNum);
}

// The stored screen when it exists, else the primary one.
void ZCSessionCtlr::makeViewFullScreen(QWidget* view, int32_t screenNum)
{
    // The number indexes the windows as well as the screens. With one monitor, number 1 keeps
    // window 1 but shows it on the primary screen, and hideFullScreenWindow(1) still finds it.
    if (!view || screenNum < 0 || screenNum >= int32_t(fullScreenWindows_.size())) return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = screenNum < screens.size() ? screens[screenNum] : QGuiApplication::primaryScreen();
    if (!screen) return;
    std::unique_ptr<QWidget>& window = fullScreenWindows_[size_t(screenNum)];
    if (!window) {
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window->setObjectName(QStringLiteral("fullScreenWindow:%1").arg(screenNum));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    window->setScreen(screen);
    window->setGeometry(screen->geometry());
    // Adding the view to the layout also makes it a child of the full-screen window.
    window->layout()->addWidget(view);
    view->show();
    window->show();
    window->raise();
    window->activateWindow();
}

// The view goes back to where it stood, with its frame.
void ZCSessionCtlr::hideFullScreenWindow(int32_t screenNum)
{
    if (screenNum < 0 || screenNum >= int32_t(fullScreenWindows_.size())) return;
    QWidget* window = fullScreenWindows_[size_t(screenNum)].get();
    if (!window) return;
    window->hide();
    for (FullScreenSlot& slot : fullScreenViews_) {
        // view->window() tells which views sit in this window now; slots standing elsewhere are
        // left alone.
        if (!slot.view || slot.view->window() != window) continue;
        window->layout()->removeWidget(slot.view);
        // A new parent hides a widget and the frame is relative to it, hence the order: parent,
        // frame, show.
        slot.view->setParent(slot.formerParent);
        slot.view->setGeometry(slot.formerFrame);
        slot.view->show();
        if (slot.owner) slot.owner->recoverViewFromFullscreen(slot.view);
    }
}

// Null means either a number out of range or a window that has not been made yet.
QWidget* ZCSessionCtlr::fullScreenWindow(int32_t screenNum) const
{
    if (screenNum < 0 || screenNum >= int32_t(fullScreenWindows_.size())) return nullptr;
    return fullScreenWindows_[size_t(screenNum)].get();
}

} // namespace ostrel_oc_ctl
