/*
 * Runs one project window: it builds the window with its menus, transport bar and three views,
 * binds them to a session entity, and handles saving, closing and incoming messages. The
 * constructor creates the controllers under a loading cover; setSessionEid then passes the session
 * to them and subscribes, and the message that the session was added removes the cover. Events
 * come in two ways: handleEvent takes the subscribed ones, handleSessionMessage those delivered to
 * the interface. The edited mark and the queue of pending saves tie editing, saving and closing
 * together, and close() undoes the binding.
 */
#include "oc_ctl/windows/ZCSessionCtlr.h"

#include "base/ArrayList.h"
#include "base/Color.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/ExactCast.h"
#include "base/Float.h"
#include "base/ParamValueArray.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/ModelEditedMessage.h"
#include "event/PropertyChangedMessage.h"
#include "model/viewspec/PointerRef.h"
#include "oc_ctl/windows/ZCAppCtlr.h"
#include "oc_ctl/windows/ZCAppMenus.h"
#include "oc_ctl/windows/ZCGroupCtlr.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCProjectCommands.h"
#include "oc_ctl/editors/mixer/ZCMixerCtlr.h"
#include "oc_ctl/editors/timeline/ZCTracksCtlr.h"
#include "oc_ctl/windows/dialogs/ZCGroupImportCtlr.h"
#include "oc_ctl/windows/dialogs/ZCLocateController.h"
#include "oc_ctl/windows/dialogs/ZCSyncSetupCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/ZCRackMenus.h"
#include "oc_ctl/windows/ZCTransportCtlr.h"
#include "plat/UserDefaults.h"
#include "views/controls/ZVMultiButton.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace ostrel_oc_ctl {

using ostrel_base::EntityId;
using ostrel_base::Event;
using ostrel_base::Object;

namespace {

// An event type, compared with getType() in handleEvent; the two numbers below it are property
// ids, compared with getPropertyId().
constexpr uint32_t kPropertyChanged = 3001;
constexpr uint32_t kPropName = 4001;
constexpr uint32_t kPropColor = 4003;
const QColor kMedDarkBg(58, 60, 66);
const QColor kContentBg(38, 40, 44);
const QColor kBarText(224, 224, 228);
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
constexpr int kTransportHeight = 44;
// The smallest window still shows the whole transport bar (its last control ends at 796) and one
// stack's column with its scroller (708), with the tabs and a panel's height below the bar.
constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 400;

// Colours a widget through its palette. Child widgets inherit the palette unless they set their
// own, and without the auto-fill flag a plain child widget would not paint the colour at all.
void paintBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Space and Return of the window reach the transport bar.
class SessionTransportKeys : public ZCSessionRack {
public:
    // Keeps a plain pointer to the transport controller, which the session owns; the object must
    // not be used once that controller is gone.
    explicit SessionTransportKeys(ZCTransportCtlr* transport) : transport_(transport) {}
    bool running() const override { return transport_->running() != 0; }
    void toggleTransport() override { transport_->toggleTransport(); }
    void resetTransport() override { transport_->resetTransport(); }

private:
    ZCTransportCtlr* transport_;
};

} // namespace

// The document window: its close request, keys and frame changes go to the controller.
class ZCSessionCtlr::Window : public QWidget {
public:
    explicit Window(ZCSessionCtlr& ctlr) : ctlr_(ctlr) {}
    // Set at the end of buildWindow and null until then, which is why resizeEvent tests it.
    QWidget* coverHost = nullptr;
    QMenuBar* bar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Once close() has run, the window goes without a second round of questions. Otherwise
        // windowShouldClose decides, and a refused event leaves the window open while a dialog
        // does its work.
        if (ctlr_.closed() || ctlr_.windowShouldClose())
            event->accept();
        else
            event->ignore();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Only keys the controller does not use go on to Qt's default handling; a release, below,
        // goes to both.
        if (!ctlr_.keyDown(event)) QWidget::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        ctlr_.keyUp(event);
        QWidget::keyReleaseEvent(event);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // No layout manages the cover, so it has to be moved by hand whenever the content area
        // changes size. After loading there is no cover and this does nothing.
        if (QWidget* cover = ctlr_.modestyCover(); cover && coverHost) cover->setGeometry(coverHost->geometry());
        // Resizing before the window is shown, such as the default size set in buildWindow, must
        // not overwrite the stored frame.
        if (isVisible()) ctlr_.saveWindowSize();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (isVisible()) ctlr_.saveWindowSize();
    }
    void changeEvent(QEvent* event) override
    {
        // Another window has the keys now: the releases of held keys will go there, so the panel
        // holding the keyboard focus lets go of them. Only the window itself hears this change.
        if (event->type() == QEvent::ActivationChange && !isActiveWindow()) ctlr_.dropKeyboardFocus();
        QWidget::changeEvent(event);
    }

private:
    ZCSessionCtlr& ctlr_;
};

// The order matters here. The cover needs the window and its content box, the views need their
// host widgets from buildWindow, and the menus come after the rack controller because the Edit
// menu installs its undo listener on it. A plain ZCSessionRack fills rack_ until the transport
// controller exists and SessionTransportKeys can take its place.
ZCSessionCtlr::ZCSessionCtlr(ZCMainCtlr* mainCtlr, ZCProjectCommands* projects)
    : ZCController(mainCtlr), projects_(projects), rack_(std::make_unique<ZCSessionRack>())
{
    buildWindow();
    buildCover();
    mainCtlr->setupController(this, -1);
    setParent(mainCtlr);
    rackCtlr_ = std::make_unique<ZCRackCtlr>(mainCtlr);
    mainCtlr->setupController(rackCtlr_.get(), -1);
    rackCtlr_->setParent(this);
    rackHost_->layout()->addWidget(rackCtlr_->view());
    tracksCtlr_ = std::make_unique<ZCTracksCtlr>(this);
    {
        auto* tracksLayout = new QVBoxLayout(views_[kTracksView]);
        tracksLayout->setContentsMargins(0, 0, 0, 0);
        tracksLayout->addWidget(tracksCtlr_->boxView());
    }
    mixerCtlr_ = std::make_unique<ZCMixerCtlr>(this);
    {
        auto* mixerLayout = new QVBoxLayout(views_[kMixerView]);
        mixerLayout->setContentsMargins(0, 0, 0, 0);
        mixerLayout->addWidget(mixerCtlr_->boxView());
    }
    transportCtlr_ = std::make_unique<ZCTransportCtlr>(sessionName_, EntityId{}, this);
    if (QWidget* bar = transportCtlr_->view()) {
        auto* barLayout = new QVBoxLayout(transportBox_);
        barLayout->setContentsMargins(0, 0, 0, 0);
        barLayout->addWidget(bar);
    }
    rack_ = std::make_unique<SessionTransportKeys>(transportCtlr_.get());
    if (ostrel_base::ArrayList* trees = mainCtlr->protoTreeList()) rackCtlr_->setProtoTreeList(trees);
    ZCRackMenus::addEditMenu(window_->bar, this);
    ZCRackMenus::addStackMenu(window_->bar, this);
    ZCAppMenus::addAppMenus(window_->bar, this, dynamic_cast<ZCAppCtlr*>(mainCtlr));
    // Runs after all controllers are made, since navigateToView uses the rack controller without a
    // null check and brings the transport's view button and the mixer into line.
    navigateToView(kRackView);
    updateTitle();
}

ZCSessionCtlr::~ZCSessionCtlr()
{
    // The strips let go of their stacks before the rack's stack controllers go.
    mixerCtlr_.reset();
    rackCtlr_.reset();
    transportCtlr_.reset();
    for (auto& window : fullScreenWindows_) window.reset();
    window_.reset();
}

void ZCSessionCtlr::buildWindow()
{
    window_ = std::make_unique<Window>(*this);
    QWidget* w = window_.get();
    w->setObjectName(QStringLiteral("sessionWindow"));
    w->resize(kDefaultWidth, kDefaultHeight);
    w->setMinimumSize(kMinimumWidth, kMinimumHeight);
    w->setFocusPolicy(Qt::StrongFocus);
    paintBackground(w, kContentBg);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window_->bar = new QMenuBar(w);
    // The bar lies on the window's dark ground: its titles are drawn light. The rule names the
    // bar alone, so the menus it opens keep the application's own look.
    window_->bar->setStyleSheet(QStringLiteral("QMenuBar { background: %1; color: %2; }"
                                               "QMenuBar::item { background: transparent; color: %2; }"
                                               "QMenuBar::item:selected { background: %3; }")
                                    .arg(kContentBg.name(), kBarText.name(), kMedDarkBg.lighter(130).name()));
    // The File menu is added here, ahead of the constructor's other menus, so it stands first in
    // the bar.
    if (projects_) projects_->addFileMenu(window_->bar);
    layout->setMenuBar(window_->bar);
    transportBox_ = new QWidget(w);
    transportBox_->setObjectName(QStringLiteral("transportBox"));
    transportBox_->setFixedHeight(kTransportHeight);
    // A factor of 130 divides the colour's brightness by 1.3: the ground's 66 becomes about 50, so
    // the bar is darker than the cover, which uses the colour unchanged.
    paintBackground(transportBox_, kMedDarkBg.darker(130));
    layout->addWidget(transportBox_);
    auto* content = new QStackedWidget(w);
    content->setObjectName(QStringLiteral("contentBox"));
    contentBox_ = content;
    rackHost_ = new QWidget(content);
    rackHost_->setObjectName(QStringLiteral("rackHost"));
    auto* rackLayout = new QVBoxLayout(rackHost_);
    rackLayout->setContentsMargins(0, 0, 0, 0);
    views_[kRackView] = rackHost_;
    views_[kTracksView] = new QWidget(content);
    views_[kTracksView]->setObjectName(QStringLiteral("tracksView"));
    views_[kMixerView] = new QWidget(content);
    views_[kMixerView]->setObjectName(QStringLiteral("mixerView"));
    // The stack takes the views in index order, but navigateToView picks them by widget, so the
    // page order itself carries no meaning.
    for (QWidget* view : views_) content->addWidget(view);
    layout->addWidget(content, 1);
    window_->coverHost = content;
}

// The loading cover lies over the content until the engine has added the session.
void ZCSessionCtlr::buildCover()
{
    cover_ = new QWidget(window_.get());
    cover_->setObjectName(QStringLiteral("modestyCover"));
    paintBackground(cover_, kMedDarkBg);
    auto* layout = new QVBoxLayout(cover_);
    layout->addStretch(1);
    auto* message = new QLabel(QStringLiteral("Loading..."), cover_);
    message->setObjectName(QStringLiteral("modestyMessage"));
    message->setAlignment(Qt::AlignCenter);
    QPalette text = message->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    message->setPalette(text);
    layout->addWidget(message);
    progress_ = new QProgressBar(cover_);
    progress_->setObjectName(QStringLiteral("modestyProgress"));
    progress_->setRange(0, 0); // indeterminate
    progress_->setFixedWidth(240);
    layout->addWidget(progress_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    // A first placement only; resizeEvent keeps it in line later. Raising the cover puts it above
    // the content, which is its sibling in the window.
    cover_->setGeometry(contentBox_->geometry());
    cover_->raise();
}

QWidget* ZCSessionCtlr::window() const { return window_.get(); }
QWidget* ZCSessionCtlr::contentBox() const { return contentBox_; }
QWidget* ZCSessionCtlr::transportBox() const { return transportBox_; }
QWidget* ZCSessionCtlr::modestyCover() const { return cover_; }
QMenuBar* ZCSessionCtlr::menuBar() const { return window_->bar; }

// The answer has a value even before setSessionEid, when it wraps whatever sessionEid_ holds at
// that time.
std::optional<ostrel_views::OZR_Z3A_ZMEntityId> ZCSessionCtlr::modelEid()
{
    return ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_);
}

// Replaces the receiver of the window's transport keys. Passing null does not leave it empty but
// restores the one that drives this window's own transport bar.
void ZCSessionCtlr::setRack(std::unique_ptr<ZCSessionRack> rack)
{
    if (rack)
        rack_ = std::move(rack);
    else
        rack_ = std::make_unique<SessionTransportKeys>(transportCtlr_.get());
}

// ---------------- binding ----------------

void ZCSessionCtlr::setSessionEid(const EntityId& sessionEid)
{
    sessionEid_ = sessionEid;
    // In the session's scope the controller's entity goes with the session's other entities.
    if (domain() && pointerRef()) {
        domain()->setEntityScope(pointerRef(), sessionEid.scope);
        setPointerRef(pointerRef());
    }
    setTargetEid(sessionEid);
    rackCtlr_->setSessionEid(sessionEid);
    transportCtlr_->setSessionEid(sessionEid);
    tracksCtlr_->setSessionEid(sessionEid);
    mixerCtlr_->setSessionEid(sessionEid);
    const ostrel_views::OZR_Z3A_ZMEntityId session(sessionEid);
    // Asks for the stack template names in two requests, type 2 for normal stacks and type 3 for
    // aux stacks; takeTemplateNames tells the answers apart by the same numbers.
    for (int32_t type : {2, 3})
        getPropertyForEntity(kPropStackTemplates, mainCtlr()->dispatcherEid(),
                             ostrel_base::Integer::create(memoryManager(), type));
    updateTitle();
    // close() unsubscribes from this same list, so a property added here has to be added there
    // too.
    for (uint32_t property : {3104u, 3105u, 3106u, 3107u, kPropSessionChanged, kPropViewRequest})
        subscribeToPropertyChange(property, session);
    subscribeToEvent(kModelUpdateDone, session);
}

// ---------------- document state ----------------

void ZCSessionCtlr::setDocEdited(bool edited)
{
    // What is edited now may have missed the saves in flight: their reports leave the mark.
    if (edited)
        for (SaveRequest& request : pendingSaves_) request.editedSince = true;
    const bool wasEdited = edited_;
    // Stored before the session is told: if the session's change notice comes back through
    // handlePropertyChange, wasEdited is then true and nothing more is sent.
    edited_ = edited;
    window_->setWindowModified(edited);
    updateTitle();
    // The session keeps the mark too; telling it again while it has it would only echo back.
    if (edited && !wasEdited && sessionEid_ != EntityId{}) setIntProperty(kPropSessionChanged, 1);
}

void ZCSessionCtlr::updateTitle()
{
    const QString name = sessionName_.isEmpty() ? QStringLiteral("Untitled Project") : sessionName_;
    const QString damaged = droppedOnRead_ > 0 ? QStringLiteral(" (damaged)") : QString();
    // Qt replaces [*] with its modified sign while the window is marked as modified and hides it
    // otherwise. A project without a name that lost items on reading is titled "Untitled Project
    // (damaged)".
    window_->setWindowTitle(QStringLiteral("Cadmora : ") + name + damaged + QStringLiteral("[*]"));
}

void ZCSessionCtlr::setDroppedOnRead(uint32_t items)
{
    droppedOnRead_ = items;
    updateTitle();
}

// ---------------- the window ----------------

void ZCSessionCtlr::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
    // The window itself takes the focus, so key presses reach its keyPressEvent from the start.
    window_->setFocus();
}

void ZCSessionCtlr::hideWindow() { window_->hide(); }

void ZCSessionCtlr::sizeWindowTall()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // Uses the full available height but keeps the width unless the screen is narrower: a window
    // 1000 wide stays 1000 on a screen of 1920 and would be asked to shrink to 900 on one of 900.
    window_->setGeometry(available.x(), available.y(), std::min(window_->width(), available.width()),
                         available.height());
}

// Accepts a frame only if one screen's available area holds all of it. On a single screen 1920
// wide, a frame at x 1500 with width 1000 would end at 2500, so the window is left alone and the
// result is false. A frame spread over two screens is refused as well.
bool ZCSessionCtlr::setWindowFrame(const QRect& frame)
{
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().contains(frame)) {
            window_->setGeometry(frame);
            return true;
        }
    return false;
}

void ZCSessionCtlr::saveWindowSize()
{
    const QRect frame = window_->geometry();
    ostrel_plat::UserDefaults store(ostrel_plat::UserDefaults::kDefaultDomain);
    // The order is x, y, width, height, taken from the geometry without the window's title bar and
    // borders.
    store.setNumberArray("MainWindowRect",
                         {double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height())});
    store.synchronize();
}

void ZCSessionCtlr::hideModestyPanel()
{
    // A second call finds no cover and does nothing.
    if (!cover_) return;
    progress_->setRange(0, 1);
    cover_->hide();
    // Deletion waits for the event loop, and the progress bar goes with the cover as its child.
    // Both pointers are cleared at once, so resizeEvent no longer reaches for a widget about to be
    // deleted.
    cover_->deleteLater();
    cover_ = nullptr;
    progress_ = nullptr;
}

// Restores what saveUiState stored: key 1 holds the offset of the current stack, key 2 that of the
// library tab. Both are kept as Float and cut back to whole numbers, so 3.0 under key 1 shows the
// stack at offset 3. A missing key, or a value of another type, leaves that part of the view as it
// is.
void ZCSessionCtlr::updateUiStateFromProps(ostrel_base::HashMap* state)
{
    if (!state || !memoryManager()) return;
    auto valueAt = [&](int32_t key) -> std::optional<float> {
        auto* value = dynamic_cast<ostrel_base::Float*>(state->get(ostrel_base::Integer::create(memoryManager(), key)));
        if (!value) return std::nullopt;
        return value->getValue();
    };
    if (std::optional<float> tab = valueAt(2)) {
        rackCtlr_->setLibraryTabOffset(int32_t(*tab));
        rackCtlr_->showLibraryTab(int32_t(*tab));
    }
    if (std::optional<float> offset = valueAt(1)) rackCtlr_->showGroupStack(int32_t(*offset), true);
}

void ZCSessionCtlr::saveUiState()
{
    ostrel_base::MemoryManager* mm = memoryManager();
    if (!mm) return;
    setProperty(kPropViewState, ostrel_base::Integer::create(mm, 1),
                ostrel_base::Float::create(mm, float(rackCtlr_->currGroupOffset())));
    setProperty(kPropViewState, ostrel_base::Integer::create(mm, 2),
                ostrel_base::Float::create(mm, float(rackCtlr_->getLibraryTabOffset())));
    rackCtlr_->saveUiState();
}

// Answers whether the window may go now. False does not always mean no: for an edited project the
// close dialog takes over, and the closing continues from there.
bool ZCSessionCtlr::windowShouldClose()
{
    // The application is stopping (a stop signal, or a quit whose question was answered): Qt's
    // quit closes every window first and gives up if one refuses, so a window that asked whether
    // to save, or refused while the transport runs, would keep the application alive with its
    // engine already stopped. There is nothing left to save or to stop: the window just goes.
    if (projects_ && projects_->shuttingDown()) return true;
    if (running()) {
        mainCtlr()->showInfoMessage(QStringLiteral("You cannot close a project while the transport is running!"),
                                    QStringLiteral("Warning"));
        return false;
    }
    if (edited_) {
        if (projects_) projects_->runCloseDialog();
        return false;
    }
    // Reached only for an unedited project with the transport stopped, so the project commands are
    // told to close it without saving.
    if (projects_) projects_->doCloseSessionWithSave(false);
    return true;
}

// ---------------- navigation ----------------

void ZCSessionCtlr::navigateToView(int32_t view)
{
    // Any number other than the rack's or the timeline's ends up as the mixer, so the index into
    // views_ is valid whatever the caller passes.
    const int32_t chosen = view == kRackView ? kRackView : view == kTracksView ? kTracksView : kMixerView;
    currentView_ = chosen;
    static_cast<QStackedWidget*>(contentBox_)->setCurrentWidget(views_[size_t(chosen)]);
    // Keeps the transport bar's view button in step when the change did not come from the button,
    // for instance with a view request.
    if (transportCtlr_ && transportCtlr_->navigateBtn()) transportCtlr_->navigateBtn()->setIntValue(chosen);
    if (mixerCtlr_) mixerCtlr_->setShown(chosen == kMixerView);
    // The mixer and the timeline read every stack's meters; the rack only its stack on show.
    rackCtlr_->setMetersForEveryStack(chosen != kRackView);
}

void ZCSessionCtlr::tabNavigation()
{
    if (currentView_ != kRackView) return;
    if (QWidget* next = rackCtlr_->view()->nextInFocusChain()) next->setFocus(Qt::TabFocusReason);
}

// Steps through the three views in a ring: from view 2 the sum is 3, and the remainder leads back
// to view 0.
void ZCSessionCtlr::shiftTabNavigation() { navigateToView((currentView_ + 1) % 3); }

// ---------------- saving and closing ----------------

// The edited mark, the path and the name stay as they are until the engine reports the file
// written (saveReported): a save that fails must leave the window saying the work is unsaved.
void ZCSessionCtlr::saveSessionToPath(const QString& path, bool copyAudio, ostrel_base::ArrayList* extraEvents,
                                      bool namedInPanel, bool asCopy)
{
    // A panel's held-back edit goes to its module ahead of the save command.
    rackCtlr_->panelsWillBeSavedToPath(path);
    // The view state and the copy-audio choice are sent ahead of the save command, so that they
    // are already set when it is carried out.
    saveUiState();
    setIntProperty(kPropCopyAudio, copyAudio ? 1 : 0);
    ostrel_base::String* pathText = ostrel_base::String::create(memoryManager(), path.toUtf8().constData());
    // Queued before the command is sent, so an edit from here on can mark the request and the
    // report finds it waiting.
    pendingSaves_.push_back(SaveRequest{path, namedInPanel, false, asCopy});
    // Flags 2 say a list rides on the save, even an empty one.
    sendOfflineCommand(kOlSaveSession, extraEvents ? 2 : 0, pathText,
                       ostrel_base::EntityRef::create(memoryManager(), sessionEid_), extraEvents);
}

// Takes the engine's report on the oldest pending save. Reports carry no path here, so they are
// matched by order alone: each report must answer the save that was sent first. With no save
// waiting the result is empty.
std::optional<ZCSessionCtlr::SaveRequest> ZCSessionCtlr::saveReported(bool written)
{
    if (pendingSaves_.empty()) return std::nullopt;
    SaveRequest request = pendingSaves_.front();
    pendingSaves_.pop_front();
    info("ZCSessionCtlr, save to %s %s\n", request.path.toUtf8().constData(), written ? "written" : "FAILED");
    // A failed save or a copy changes neither path, name nor edited mark; the request is still
    // returned so the caller can see which one it was.
    if (!written || request.asCopy) return request;
    sessionPath_ = request.path;
    // Only the last extension is cut off, so "Song.v2.zmp" gives the name "Song.v2".
    if (request.namedInPanel) sessionName_ = QFileInfo(request.path).completeBaseName();
    // If something was edited after the save was sent, the file lacks it and the mark stays. The
    // title is then refreshed separately below, since the name may have changed.
    if (!request.editedSince) setDocEdited(false);
    updateTitle();
    return request;
}

// Takes the window out of service once; further calls return at once. Subscriptions, full-screen
// windows and child controllers go first, then the close command is sent for the session, and only
// after that does the controller stop taking part in events.
void ZCSessionCtlr::close()
{
    if (closed_) return;
    closed_ = true;
    for (uint32_t property : {3104u, 3105u, 3106u, 3107u, kPropSessionChanged, kPropViewRequest})
        unsubscribeToPropertyChange(property, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
    unsubscribeToEvent(kModelUpdateDone, ostrel_views::OZR_Z3A_ZMEntityId(sessionEid_));
    for (int32_t screen : {0, 1}) hideFullScreenWindow(screen);
    tracksCtlr_->close();
    mixerCtlr_->close();
    rackCtlr_->close();
    // Withdraws the requests still open, so a late answer is not delivered to a closed window.
    for (int64_t refNum : requestRefNums_) mainCtlr()->removeRefNum(refNum);
    requestRefNums_.clear();
    hideWindow();
    sendOfflineCommand(kOlCloseSession, 0, nullptr, ostrel_base::EntityRef::create(memoryManager(), sessionEid_),
                       nullptr);
    shutdownForEvents();
}

// ---------------- events ----------------

void ZCSessionCtlr::handleEvent(Event* event)
{
    if (!event) return;
    switch (event->getType()) {
    case kPropertyChanged:
        handlePropertyChange(event);
        return;
    case kOlSaveSession:
    case 1504:
        // Only logged: the command's return does not clear the edited mark, which is left to
        // saveReported.
        info("ZCSessionCtlr, save command %d back\n", int(event->getType()));
        return;
    case 1012:
        handleStackNames(event);
        return;
    case kModelUpdateDone:
        // A finished model update brings the rack to the front before the rack handles the event
        // itself.
        navigateToView(kRackView);
        rackCtlr_->handleEvent(event);
        return;
    default:
        return;
    }
}

void ZCSessionCtlr::handlePropertyChange(Event* event)
{
    auto* change = ostrel_base::exactOrDynamicCast<ostrel_event::PropertyChangedMessage>(event);
    if (!change) return;
    switch (change->getPropertyId()) {
    case kPropSessionChanged:
        // The new value is not looked at: any change notice for this property counts as an edit.
        setDocEdited(true);
        return;
    case kPropViewRequest:
        showViewRequest(change->getValueObject());
        return;
    case kPropStackTemplates:
        takeTemplateNames(event);
        return;
    case 3104:
    case 3105:
        handleAudioLevelChanges(event);
        return;
    case 3106:
    case 3107:
        // These two go to the rack whichever view is on show.
        rackCtlr_->handleEvent(event);
        return;
    default:
        return;
    }
}

// Passes level values to the rack and to the view on show. Property 3105 carries output levels and
// 3104 the other side, which the mixer gets as 1 and 0. The timeline takes output levels only, and
// only if there are values.
void ZCSessionCtlr::handleAudioLevelChanges(Event* event)
{
    rackCtlr_->handleEvent(event);
    // A static cast is enough because handlePropertyChange has already checked the type of this
    // same event.
    auto* change = static_cast<ostrel_event::PropertyChangedMessage*>(event);
    auto* values = dynamic_cast<ostrel_base::ParamValueArray*>(change->getValueObject());
    const bool outputs = change->getPropertyId() == 3105;
    if (currentView_ == kMixerView && mixerCtlr_) mixerCtlr_->handleAudioMetering(values, outputs ? 1 : 0);
    if (outputs && currentView_ == kTracksView && tracksCtlr_ && values) tracksCtlr_->handleAudioLevelChanges(values);
}

bool ZCSessionCtlr::anyMixerBusRecEnabled() const { return mixerCtlr_ && mixerCtlr_->anyMixerBusRecEnabled(); }

bool ZCSessionCtlr::anyStackRecEnabled() const
{
    // Offsets without a controller are skipped, and with no rack or no stacks the answer is false.
    for (int32_t i = 0; rackCtlr_ && i < rackCtlr_->numGroups(); ++i)
        if (ZCGroupCtlr* group = rackCtlr_->groupCtlrAtIndex(i); group && group->anyStackRecEnabled()) return true;
    return false;
}

void ZCSessionCtlr::animate()
{
    // Only the mixer needs these steps, and only while it is visible.
    if (currentView_ == kMixerView && mixerCtlr_) mixerCtlr_->animate();
}

// Control surfaces ask for a view through the session: 0 or 3 the mixer, 2 the rack.
void ZCSessionCtlr::showViewRequest(Object* value)
{
    auto* request = dynamic_cast<ostrel_base::Integer*>(value);
    if (!request) return;
    const int32_t view = request->getValue();
    // Other numbers, such as 1, leave the view unchanged.
    if (view == 0 || view == 3)
        navigateToView(kMixerView);
    else if (view == 2)
        navigateToView(kRackView);
}

// Stores the template names from an answer to the requests made in setSessionEid. The argument
// tells the kind, and the whole list for that kind is replaced, so a repeated answer does not add
// duplicates. Both callers have checked the event's type before, which the static cast relies on.
void ZCSessionCtlr::takeTemplateNames(Event* event)
{
    auto* change = static_cast<ostrel_event::PropertyChangedMessage*>(event);
    auto* type = dynamic_cast<ostrel_base::Integer*>(change->getArgObject());
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(change->getValueObject());
    if (!type || !list || (type->getValue() != 2 && type->getValue() != 3)) return;
    QStringList names;
    for (uint32_t i = 0; i < list->size(); ++i)
        if (auto* name = dynamic_cast<ostrel_base::String*>(list->get(i))) names.append(QString::fromUtf8(name->getChars()));
    (type->getValue() == 2 ? normalTemplates_ : auxTemplates_) = names;
}

// Every message the interface delivers passes here: the class is asked only for the types
// handled below.
bool ZCSessionCtlr::isSessionEditType(uint32_t type)
{
    using Edited = ostrel_event::ModelEditedMessage;
    return type == Edited::kAddGroup || type == Edited::kGroupDeleted || type == Edited::kGroupMoved ||
           type == Edited::kAddGroupDone || type == Edited::kAddSessionDone;
}

void ZCSessionCtlr::handleSessionMessage(Event* event)
{
    auto* edited =
        isSessionEditType(event->getType()) ? dynamic_cast<ostrel_event::ModelEditedMessage*>(event) : nullptr;
    if (edited) {
        switch (edited->getType()) {
        // The rack hears the session's stack events through its own subscriptions.
        case ostrel_event::ModelEditedMessage::kAddGroup:
        case ostrel_event::ModelEditedMessage::kGroupDeleted:
        case ostrel_event::ModelEditedMessage::kGroupMoved:
            updateGroupNameMenu();
            return;
        case ostrel_event::ModelEditedMessage::kAddGroupDone:
            rackCtlr_->handleEvent(event);
            return;
        case ostrel_event::ModelEditedMessage::kAddSessionDone: {
            // The session is in the engine now, so the cover goes before the saved view state is
            // applied.
            hideModestyPanel();
            // Asked at binding, the template names may not have been read yet: ask once more.
            if (normalTemplates_.isEmpty() || auxTemplates_.isEmpty())
                for (int32_t type : {2, 3})
                    getPropertyForEntity(kPropStackTemplates, mainCtlr()->dispatcherEid(),
                                         ostrel_base::Integer::create(memoryManager(), type));
            auto* list = dynamic_cast<ostrel_base::ArrayList*>(edited->getList());
            // The first list entry holds the saved view state. An empty list, or an entry of
            // another type, gives null, and the default view stays.
            updateUiStateFromProps(list && list->size() ? dynamic_cast<ostrel_base::HashMap*>(list->get(0)) : nullptr);
            return;
        }
        default:
            return;
        }
    }
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (!change) return;
    // The stack-template names come back to the interface's own entity.
    if (change->getPropertyId() == kPropStackTemplates) {
        takeTemplateNames(event);
        return;
    }
    // The session names its master clock to the interface when it is set up.
    if (change->getPropertyId() == ZCTransportCtlr::kPropMasterClock) {
        transportCtlr_->handleEvent(event);
        return;
    }
    // Name and colour changes both concern the rack, but only a new name affects the menu of stack
    // names.
    if (change->getPropertyId() == kPropName || change->getPropertyId() == kPropColor) {
        rackCtlr_->handleEvent(event);
        if (change->getPropertyId() == kPropName) updateGroupNameMenu();
    }
}

} // namespace ostrel_oc_ctl
