/*
 * Builds the fixed-size panels that describe one selected library file: a plain name, an audio
 * file, a stack, a general file or a module. The base class makes the body view and handles the
 * button that opens the file's folder; each subclass lays out its labels once in its constructor
 * and refills them from path_ in update(), so path_ has to be set before update() runs. The stack,
 * file and module panels read the file during update(). The audio panel instead sends the path to
 * the engine as events, and its details and waveform arrive later through handleEvent().
 */
#include "oc_ctl/editors/library/ZCFilePreviewCtlr.h"

#include "base/Domain.h"
#include "base/Float.h"
#include "base/HashMap.h"
#include "base/Integer.h"
#include "base/ParamValueArray.h"
#include "base/String.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"
#include "event/PropertyChangedMessage.h"
#include "model/framework/CadmoModelObject.h"
#include "model/framework/Module.h"
#include "model/framework/ModuleMeta.h"
#include "model/session/FileReaders.h"
#include "module/audio/WaveformSegment.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCStackLibrary.h"
#include "views/ZVViewManager.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/displays/ZVAudioWaveform2.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cmath>
#include <vector>

namespace ostrel_oc_ctl {

namespace {

// Labels are placed from the top of the body, but the buttons and the waveform use y-up frames
// computed from this height, so changing it moves those two groups against each other.
constexpr int kPreviewBodyHeight = 112;
constexpr int kPreviewBodyWidth = 280;

// Takes a named colour from the view manager and uses the fallback when the lookup gives an
// invalid colour.
QColor previewColor(const char* key, const QColor& fallback)
{
    const QColor c = ostrel_views::ZVViewManager::instance().getColor(QString::fromLatin1(key));
    return c.isValid() ? c : fallback;
}

// An invalid time gives an empty string, so a label filled from it shows no date.
QString previewDate(const QDateTime& when)
{
    if (!when.isValid()) return QString();
    return QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           QLocale().toString(when.time(), QLocale::ShortFormat);
}

// Removes only the last suffix: "kick.v2.wav" becomes "kick.v2".
QString previewBaseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

} // namespace

// ---------------- ZCFilePreviewCtlr ----------------

ZCFilePreviewCtlr::ZCFilePreviewCtlr(ZCMainCtlr* mainCtlr) : ZCController(mainCtlr)
{
    // An entity of the interface domain, so that the engine's answers reach handleEvent.
    if (mainCtlr) mainCtlr->setupController(this, 0);
    // Created without a parent, so this controller owns the widget until some container adopts it;
    // the destructor tests for exactly that.
    bodyView_ = new QWidget();
    bodyView_->setObjectName(QStringLiteral("previewBody"));
    bodyView_->resize(kPreviewBodyWidth, kPreviewBodyHeight);
    bodyView_->setMinimumHeight(kPreviewBodyHeight);
    QPalette palette = bodyView_->palette();
    palette.setColor(QPalette::Window, previewColor("z3StackBg", QColor(48, 50, 56)));
    palette.setColor(QPalette::WindowText, Qt::white);
    bodyView_->setPalette(palette);
    // A plain child widget does not paint its palette's window colour by itself, so the background
    // set above needs this flag. The labels inherit the white text from the same palette.
    bodyView_->setAutoFillBackground(true);
}

ZCFilePreviewCtlr::~ZCFilePreviewCtlr()
{
    // The browser's preview box may still hold the body view: it goes with it when it is not.
    if (bodyView_ && !bodyView_->parent()) delete bodyView_;
}

// Adds a one-line label owned by the body view, with y counted from the top. The height is the
// point size plus 8, so a 10 point label is 18 pixels high, and rows at 28, 46, 64 and 82 touch
// without overlapping. Text that wraps needs a taller geometry set afterwards.
QLabel* ZCFilePreviewCtlr::addLabel(const char* objectName, int x, int y, int width, int pointSize)
{
    auto* label = new QLabel(bodyView_);
    label->setObjectName(QString::fromLatin1(objectName));
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    label->setGeometry(x, y, width, pointSize + 8);
    return label;
}

// Called last in the subclass constructors that want the button. The frame's lower edge is at 112
// - 22 = 90 and its upper edge at 106, which leaves 6 pixels to the top of the body.
void ZCFilePreviewCtlr::addShowInFinderButton()
{
    // Top right of the body view (y-up frame).
    showInFinderBtn_ = new ostrel_views::ZVButton(
        QRectF(kPreviewBodyWidth - 24, kPreviewBodyHeight - 22, 16, 16), bodyView_);
    showInFinderBtn_->setObjectName(QStringLiteral("showInFinderBtn"));
    showInFinderBtn_->setTag(kTagShowInFinder);
    // Clicks come back through viewChangedIntValue() with the tag set above, so a subclass that
    // overrides that method must pass on the tags it does not handle.
    showInFinderBtn_->setDelegate(this);
    showInFinderBtn_->setMode(1);
    // Both states use the same image, so the button looks alike whatever its value is.
    showInFinderBtn_->setOnImageId(181);
    showInFinderBtn_->setOffImageId(181);
    showInFinderBtn_->setBackgroundColor(previewColor("z3StackBg", QColor(48, 50, 56)));
}

void ZCFilePreviewCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    debug("ZCFilePreviewCtlr viewChanged tag: %d value: %d\n", int(tag), int(value));
    // Only a change to 1 opens the folder; a change back to 0 does nothing.
    if (tag == kTagShowInFinder && value == 1) showFileInFinder();
}

void ZCFilePreviewCtlr::showFileInFinder()
{
    if (path_.isEmpty()) return;
    // The file manager opens the folder that holds the file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path_).absolutePath()));
}

// ---------------- ZCBasicPreviewCtlr ----------------

ZCBasicPreviewCtlr::ZCBasicPreviewCtlr(ZCMainCtlr* mainCtlr) : ZCFilePreviewCtlr(mainCtlr)
{
    bodyView_->setObjectName(QStringLiteral("basicPreview"));
    labelField_ = addLabel("labelField", 10, 10, kPreviewBodyWidth - 20, 12);
}

// Shows the full file name with its suffix, and clears the label when there is no path.
void ZCBasicPreviewCtlr::update() { labelField_->setText(path_.isEmpty() ? QString() : QFileInfo(path_).fileName()); }

// ---------------- ZCPreviewAudioCtlr ----------------

ZCPreviewAudioCtlr::ZCPreviewAudioCtlr(ZCMainCtlr* mainCtlr) : ZCFilePreviewCtlr(mainCtlr)
{
    bodyView_->setObjectName(QStringLiteral("previewAudio"));
    nameLbl_ = addLabel("nameLbl", 10, 6, 200, 12);
    fileTypeLbl_ = addLabel("fileTypeLbl", 214, 8, 50, 10);
    rateAndbitDepthLbl_ = addLabel("rateAndbitDepthLbl", 44, 28, 100, 10);
    lengthLbl_ = addLabel("lengthLbl", 150, 28, 110, 10);
    bpmLbl_ = addLabel("bpmLbl", 214, 28, 50, 10);
    const QColor bg = previewColor("z3StackBg", QColor(48, 50, 56));
    // y-up frames: the button and the waveform below the labels.
    playStopMBtn_ = new ostrel_views::ZVMultiButton(QRectF(10, kPreviewBodyHeight - 48, 28, 20), bodyView_);
    playStopMBtn_->setObjectName(QStringLiteral("playStopMBtn"));
    // The order matters: Stop comes first and Play second, matching the tests in update() and
    // viewChangedIntValue(), where 0 means stopped and anything else means playing. The icons
    // below follow the same order.
    playStopMBtn_->addItem(QStringLiteral("Stop"));
    playStopMBtn_->addItem(QStringLiteral("Play"));
    playStopMBtn_->addIconType(7);
    playStopMBtn_->addIconType(6);
    playStopMBtn_->setTag(kTagPlayStop);
    playStopMBtn_->setDelegate(this);
    playStopMBtn_->setBackgroundColor(bg);
    // In y-up terms the waveform covers 6 to 60, and the play button starts at 112 - 48 = 64, so 4
    // pixels separate them.
    audioWaveform_ = new ostrel_views::ZVAudioWaveform2(QRectF(8, 6, kPreviewBodyWidth - 16, 54), bodyView_);
    audioWaveform_->setObjectName(QStringLiteral("audioWaveform"));
    audioWaveform_->setTag(kTagWaveform);
    audioWaveform_->setDelegate(this);
    audioWaveform_->setShowMarkers(false);
    addShowInFinderButton();
}

// Sends one player command to the engine. Commands without an argument pass null, and without a
// main controller the command is dropped.
void ZCPreviewAudioCtlr::sendToEngine(uint32_t type, ostrel_base::Object* value)
{
    if (!mainCtlr()) return;
    sendEvent(type, nullptr, value, mainCtlr()->engineEid());
}

// Switches the player to the file in path_. The order of the events matters: stop, load, ask for
// the properties, then play again. The request has to follow the load, or it would concern the
// previous file. Stop and play are sent only when the button shows Play, so a running preview
// carries on with the new file and the button keeps its state.
void ZCPreviewAudioCtlr::update()
{
    nameLbl_->setText(previewBaseName(path_));
    fileTypeLbl_->setText(QFileInfo(path_).suffix().toUpper());
    // A file the player cannot load gives no answer: nothing of the previous file stays shown.
    rateAndbitDepthLbl_->clear();
    lengthLbl_->clear();
    // Each new file gets the full number of retries, whatever the previous one used up.
    propertyRetries_ = 0;
    const bool playing = playStopMBtn_->intValue() != 0;
    if (playing) sendToEngine(kEvStop, nullptr);
    ostrel_base::MemoryManager* memory = memoryManager();
    sendToEngine(kEvLoad, memory ? ostrel_base::String::create(memory, path_.toUtf8().constData()) : nullptr);
    sendToEngine(kEvRequestProperties, nullptr);
    if (playing) sendToEngine(kEvPlay, nullptr);
}

void ZCPreviewAudioCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag == kTagPlayStop) {
        sendToEngine(value != 0 ? kEvPlay : kEvStop, nullptr);
        return;
    }
    // Changes with this tag end here; the remaining tags go to the base class, which handles the
    // folder button.
    if (tag == -102) return;
    ZCFilePreviewCtlr::viewChangedIntValue(tag, value);
}

// Receives the engine's answers. An event of another type, or a change of another property, goes
// on to the base class.
void ZCPreviewAudioCtlr::handleEvent(ostrel_base::Event* event)
{
    auto* change = dynamic_cast<ostrel_event::PropertyChangedMessage*>(event);
    if (change && change->getPropertyId() == kPropFileProperties) {
        updateFromAudioFileProperties(change->getValueObject());
        return;
    }
    if (change && change->getPropertyId() == kPropWaveformSegment) {
        buildAudioWaveformFromSegment(change->getValueObject());
        return;
    }
    ZCFilePreviewCtlr::handleEvent(event);
}

// Fills the format and length labels from a map with Integer keys: 1510 is the sample rate, 1511
// the length in seconds, 1512 the bit depth and 1514 the channel count.
void ZCPreviewAudioCtlr::updateFromAudioFileProperties(ostrel_base::Object* value)
{
    auto* map = dynamic_cast<ostrel_base::HashMap*>(value);
    ostrel_base::MemoryManager* memory = memoryManager();
    // The player reads a new file through the dispatcher: until the file is in, it reports no
    // bit depth. The preview asks again a few times before it shows what it has.
    {
        auto* depth = map && memory ? dynamic_cast<ostrel_base::Integer*>(map->get(ostrel_base::Integer::create(memory, 1512)))
                                    : nullptr;
        // Only a depth that is present and 0 causes a new request; an answer without a depth falls
        // through and clears the label. Once the retries are used up, a depth of 0 is shown as it
        // is.
        if (depth && depth->getValue() == 0 && propertyRetries_ < kMaxPropertyRetries && !path_.isEmpty()) {
            ++propertyRetries_;
            QTimer::singleShot(kPropertyRetryMs, bodyView_.data(), [this] { sendToEngine(kEvRequestProperties, nullptr); });
            return;
        }
    }
    // Gives null when the map, the memory manager or the key is absent. The casts below also turn
    // a value of an unexpected type into null, so each label only has to test its own pair of
    // values.
    auto at = [&](int32_t key) -> ostrel_base::Object* {
        return map && memory ? map->get(ostrel_base::Integer::create(memory, key)) : nullptr;
    };
    auto* rate = dynamic_cast<ostrel_base::Float*>(at(1510));
    auto* length = dynamic_cast<ostrel_base::Float*>(at(1511));
    auto* bits = dynamic_cast<ostrel_base::Integer*>(at(1512));
    auto* channels = dynamic_cast<ostrel_base::Integer*>(at(1514));
    // The rate is shown in kHz before the depth: 44100 and 16 give "44.10/16". Both values are
    // needed, otherwise the label is cleared.
    if (rate && bits)
        rateAndbitDepthLbl_->setText(QString::asprintf("%5.2f/%d", double(rate->getValue()) * 0.001, int(bits->getValue())));
    else
        rateAndbitDepthLbl_->clear();
    // One channel reads as Mono and any other count as Stereo, so 2.5 seconds with 2 channels
    // gives " 2.50s Stereo".
    if (length && channels)
        lengthLbl_->setText(QString::asprintf(channels->getValue() == 1 ? "%5.2fs Mono" : "%5.2fs Stereo",
                                              double(length->getValue())));
    else
        lengthLbl_->clear();
}

// Turns the segment's points into a plain float array for the waveform view. A value of another
// type, or a segment without points, returns before the view is touched.
void ZCPreviewAudioCtlr::buildAudioWaveformFromSegment(ostrel_base::Object* value)
{
    auto* segment = dynamic_cast<ostrel_model::WaveformSegment*>(value);
    ostrel_base::ParamValueArray* points = segment ? segment->getPoints() : nullptr;
    if (!points) return;
    std::vector<float> values(points->getCount());
    for (uint32_t i = 0; i < points->getCount(); ++i) {
        const ostrel_base::ParamValue v = points->getValue(i);
        // A point may hold a float or an integer; integers are converted by value, without
        // scaling.
        values[i] = v.isFloat() ? v.getFloat() : float(v.getInt());
    }
    audioWaveform_->updateAudioSamples(values.data(), int32_t(values.size()), 0, true);
    debug("ZCPreviewAudioCtlr waveform width: %d\n", int(audioWaveform_->width()));
}

// ---------------- ZCPreviewStackCtlr ----------------

ZCPreviewStackCtlr::ZCPreviewStackCtlr(ZCMainCtlr* mainCtlr) : ZCFilePreviewCtlr(mainCtlr)
{
    bodyView_->setObjectName(QStringLiteral("previewStack"));
    nameLbl_ = addLabel("nameLbl", 10, 6, 230, 12);
    authorLbl_ = addLabel("authorLbl", 10, 28, 180, 10);
    bpmLbl_ = addLabel("bpmLbl", 196, 28, 76, 10);
    description_ = addLabel("description", 10, 48, kPreviewBodyWidth - 20, 10);
    description_->setWordWrap(true);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Replaces the one-line height from addLabel() so that wrapped text has room: 48 + 56 ends at
    // 104, inside the body's 112.
    description_->setGeometry(10, 48, kPreviewBodyWidth - 20, 56);
    addShowInFinderButton();
}

// The name comes from the path alone, so it is shown even when the stack record cannot be read;
// the other labels are cleared first and filled only from a record.
void ZCPreviewStackCtlr::update()
{
    nameLbl_->setText(previewBaseName(path_));
    // A file without a readable record shows none of the previous stack's details.
    description_->clear();
    authorLbl_->clear();
    bpmLbl_->clear();
    if (!mainCtlr()) return;
    std::optional<ZMStackInfo> info = mainCtlr()->stackLibrary().readStackLibraryFile(path_);
    if (!info) return;
    description_->setText(info->description());
    authorLbl_->setText(QStringLiteral("by %1").arg(info->author()));
    // The cast drops any fraction, so a tempo of 127.5 would show as "BPM 127".
    bpmLbl_->setText(QStringLiteral("BPM %1").arg(int(info->origBpm())));
}

// ---------------- ZCPreviewFileCtlr ----------------

ZCPreviewFileCtlr::ZCPreviewFileCtlr(ZCMainCtlr* mainCtlr) : ZCFilePreviewCtlr(mainCtlr)
{
    bodyView_->setObjectName(QStringLiteral("previewFile"));
    nameLbl_ = addLabel("nameLbl", 10, 6, 230, 12);
    descLbl_ = addLabel("descLbl", 10, 28, 260, 10);
    createdLbl_ = addLabel("createdLbl", 10, 46, 260, 10);
    modifiedLbl_ = addLabel("modifiedLbl", 10, 64, 260, 10);
    sizeLbl_ = addLabel("sizeLbl", 10, 82, 260, 10);
    addShowInFinderButton();
}

// Moves to the next unit slightly before 1024, so the number stays short. 1022 gives "1022 bytes",
// 1023 gives "1.0 KB" and 1536 gives "1.5 KB"; 1047552 bytes are exactly 1023 KB and already show
// as "1.0 MB". There is no unit above GB, so larger sizes just get more digits.
QString ZCPreviewFileCtlr::stringFromFileSize(int64_t size)
{
    if (size <= 1022) return QString::asprintf("%i bytes", int(size));
    const float k = float(size) * (1.0f / 1024.0f);
    if (k < 1023.0f) return QString::asprintf("%1.1f KB", double(k));
    const float m = float(size) * (1.0f / 1048576.0f);
    if (m < 1023.0f) return QString::asprintf("%1.1f MB", double(m));
    return QString::asprintf("%1.1f GB", double(float(size) * (1.0f / 1073741824.0f)));
}

// For a path that does not exist the date captions stay without a date, the size reads "0 bytes"
// and the kind reads "Unknown".
void ZCPreviewFileCtlr::update()
{
    const QFileInfo info(path_);
    nameLbl_->setText(info.fileName());
    const bool known = info.exists();
    // Some file systems record no creation time; the time of the last metadata change then stands
    // in for it.
    createdLbl_->setText(QStringLiteral("Created  ") + (known ? previewDate(info.birthTime().isValid() ? info.birthTime()
                                                                                                 : info.metadataChangeTime())
                                                              : QString()));
    modifiedLbl_->setText(QStringLiteral("Modified  ") + (known ? previewDate(info.lastModified()) : QString()));
    sizeLbl_->setText(stringFromFileSize(known ? info.size() : 0));
    const QString kind = known ? QMimeDatabase().mimeTypeForFile(info).comment() : QString();
    descLbl_->setText(kind.isEmpty() ? QStringLiteral("Unknown") : kind);
}

// ---------------- ZCPreviewModuleCtlr ----------------

ZCPreviewModuleCtlr::ZCPreviewModuleCtlr(ZCMainCtlr* mainCtlr) : ZCFilePreviewCtlr(mainCtlr)
{
    bodyView_->setObjectName(QStringLiteral("previewModule"));
    nameLbl_ = addLabel("nameLbl", 10, 6, 230, 12);
    descLbl_ = addLabel("descLbl", 10, 28, 260, 10);
    createdLbl_ = addLabel("createdLbl", 10, 46, 260, 10);
    commentLbl_ = addLabel("commentLbl", 10, 64, 260, 10);
    commentLbl_->setWordWrap(true);
    commentLbl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for several wrapped lines: 64 + 42 ends at 106, still inside the body.
    commentLbl_->setGeometry(10, 64, 260, 42);
    addShowInFinderButton();
}

// Loads the whole module into kReadScope just to read a few texts, then releases that scope on
// both ways out. Everything taken from the module is copied into a QString before the release, so
// new reads of module belong above it.
void ZCPreviewModuleCtlr::update()
{
    nameLbl_->setText(previewBaseName(path_));
    ostrel_base::MemoryManager* memory = memoryManager();
    ostrel_model::Module* module =
        memory ? ostrel_model::CadmoFileUtils::readModule(memory, path_.toUtf8().constData(), kReadScope) : nullptr;
    if (!module) {
        descLbl_->clear();
        commentLbl_->clear();
        createdLbl_->clear();
        // The scope is released after a failed read too, before the early return.
        if (domain()) ostrel_model::reading::releaseScope(domain(), int32_t(kReadScope));
        return;
    }
    QString desc;
    ostrel_base::String* ref = module->getRefStr();
    // The module's reference string is the key to its meta data. Without a reference, a main
    // controller or a matching entry, the description stays empty.
    auto* meta = ref && mainCtlr() ? dynamic_cast<ostrel_model::ModuleMeta*>(
                                         mainCtlr()->getModuleMeta(QString::fromUtf8(ref->getChars())))
                                   : nullptr;
    if (meta) {
        ostrel_base::String* shortName = meta->getShortName();
        ostrel_base::String* display = meta->getName();
        // The short name wins over the full name: a short name "Synth" gives "Synth Preset".
        if (shortName) desc = QStringLiteral("%1 Preset").arg(QString::fromUtf8(shortName->getChars()));
        else if (display) desc = QStringLiteral("%1 Preset").arg(QString::fromUtf8(display->getChars()));
    }
    descLbl_->setText(desc);
    // The comment is reached through CadmoModelObject; a module that is not one, or has no
    // comment, leaves the label empty.
    auto* commented = dynamic_cast<ostrel_model::CadmoModelObject*>(module);
    ostrel_base::String* comment = commented ? commented->getComment() : nullptr;
    commentLbl_->setText(comment ? QString::fromUtf8(comment->getChars()) : QString());
    const QFileInfo info(path_);
    // Falls back to the modification time when no creation time is recorded, unlike the general
    // file panel, which uses the metadata change time.
    createdLbl_->setText(previewDate(info.birthTime().isValid() ? info.birthTime() : info.lastModified()));
    if (domain()) ostrel_model::reading::releaseScope(domain(), int32_t(kReadScope));
}

} // namespace ostrel_oc_ctl
