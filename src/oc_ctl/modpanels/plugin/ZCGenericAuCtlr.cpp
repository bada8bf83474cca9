/*
 * Runs the panel of a hosted plug-in: opening its editor, loading, saving and picking presets, and
 * showing its name, maker and delay. Requests go to the module as events and properties, and the
 * answers return to handleEvent, which keeps the latest unit description and factory list and
 * updates the labels. Preset files reach the module through one path, whether they come from the
 * dialog, a drop or the browser. If the module reports that it has no unit, the controls are
 * hidden and later answers no longer bring them back. Helpers for the body, the detail and the
 * delay text are shared with other panels.
 */
#include "oc_ctl/modpanels/plugin/ZCGenericAuCtlr.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/String.h"
#include "event/PropertyChangedMessage.h"
#include "model/files/FileUtils.h"
#include "model/viewspec/EventBindings.h"
#include "model/viewspec/ViewSpecKinds.h"
#include "module/audio/AuPresetMeta.h"
#include "module/audio/AudioUnitMeta.h"
#include "oc_ctl/layouts/ZCLayouts.h"
#include "oc_ctl/modpanels/plugin/ZCPickFactoryPresetCtlr.h"
#include "oc_ctl/panel/ZCNamedWidget.h"
#include "oc_ctl/panel/seq/ZCSeqLayoutItems.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCExportModuleCtlr.h"
#include "oc_ctl/windows/dialogs/ZCFileDialogs.h"
#include "plat/Paths.h"
#include "plat/lv2/HostedUnit.h"
#include "views/ZVViewManager.h"
#include "views/boxes/ZVBox.h"
#include "views/controls/ZVButton.h"
#include "views/controls/ZVMenuButton.h"
#include "views/decor/ZVLabel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace ostrel_oc_ctl {

namespace {

using namespace ostrel_views;

constexpr float kAuWidth = 640;
constexpr float kAuBodyHeight = 84;
constexpr float kAuDetailHeight = 30;

// Turns a distance from the top into one from the bottom edge: the edit button at top 8, height
// 18, in an 84-point body gets y = 84 - 8 - 18 = 58.
SeqLayoutItem auFromTop(SeqItemKind kind, const char* role, float x, float top, float w, float h, float height)
{
    return {kind, role, x, height - top - h, w, h};
}

// The buttons on the first line, the preset's name on the second, the auto-save switch on the
// third; the plug-in's processing delay at the right of the first line.
void auBuildBody(ZCLayout& layout) { zcAuBuildGenericBody(layout, kAuBodyHeight); }

// What the detail shows: the plug-in's full name and its maker.
void auBuildDetail(ZCLayout& layout)
{
    const float H = kAuDetailHeight;
    QWidget* detail = addSeqLayoutDetail(layout, kAuWidth, H);
    addSeqLayoutItem(layout, detail, auFromTop(SeqItemKind::Label, "unitInfoLbl", 12, 7, 616, 16, H));
}

// A name is registered once, on first use, and handed back so that constructors can call this
// while building the base's arguments.
QString auLayout(const char* name, void (*builder)(ZCLayout&))
{
    const QString nib = QString::fromLatin1(name);
    if (!ZCLayouts::hasLayout(nib)) ZCLayouts::registerLayout(nib, [builder](ZCLayout& layout) { builder(layout); });
    return nib;
}

// A null string gives an empty one, so callers need not check the optional names of a unit or
// preset.
QString auText(ostrel_base::String* s) { return s ? QString::fromUtf8(s->getChars()) : QString(); }

} // namespace

// Because items are placed from the top, a taller body keeps them where they were and gains room
// below: at height 104 the edit button's y is 78, still 8 from the top. The body is returned so
// that a caller can add its own items to it.
QWidget* zcAuBuildGenericBody(ZCLayout& layout, float height)
{
    const float H = height;
    QWidget* body = addSeqLayoutBody(layout, kAuWidth, H);
    auto add = [&](SeqItemKind k, const char* role, float x, float top, float w, float h) {
        addSeqLayoutItem(layout, body, auFromTop(k, role, x, top, w, h, H));
    };
    using K = SeqItemKind;
    add(K::Button, "editBtn", 12, 8, 56, 18);
    add(K::Button, "loadPresetBtn", 80, 8, 56, 18);
    add(K::Button, "savePresetBtn", 142, 8, 56, 18);
    add(K::Button, "loadFactoryPresetBtn", 204, 8, 64, 18);
    add(K::Label, "latencyLbl", 420, 9, 208, 16);
    add(K::Label, "presetNameTitleLbl", 12, 34, 60, 16);
    add(K::Label, "presetNameLbl", 78, 34, 550, 16);
    add(K::Label, "autoSavePresetsLbl", 12, 58, 240, 16);
    add(K::Menu, "autoSavePresetsMenu", 258, 57, 60, 18);
    return body;
}

// Registers the same one-line detail under the caller's name, for panels that do not derive from
// this class.
QString zcAuDetailLayout(const char* name) { return auLayout(name, auBuildDetail); }

QString zcAuLatencyText(double seconds)
{
    // Written as a negated comparison so that it catches a value that is not a number as well as
    // the negative one used before the first report.
    if (!(seconds >= 0.0)) return QStringLiteral("Latency ...");
    const double ms = seconds * 1000.0;
    // Below 0.05 ms the one-decimal format would print 0.0, so such a delay is called none. From
    // 1000 ms the text changes to seconds: 0.0105 gives "Latency 10.5 ms" and 1.5 gives "Latency
    // 1.50 s".
    if (ms < 0.05) return QStringLiteral("No latency");
    if (ms >= 1000.0) return QStringLiteral("Latency %1 s").arg(seconds, 0, 'f', 2);
    return QStringLiteral("Latency %1 ms").arg(ms, 0, 'f', 1);
}

ZCGenericAuCtlr::ZCGenericAuCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& /*nibFile*/, ZCController* parent)
    : ZCGenericAuCtlr(name, title, refStr, eid, auLayout(kBodyNib, auBuildBody), auLayout(kDetailNib, auBuildDetail),
                      parent)
{
}

// For derived panels with a body of their own. An empty detail name falls back to the standard
// detail, but the body layout is not registered here, so the caller must do that before passing
// its name.
ZCGenericAuCtlr::ZCGenericAuCtlr(const QString& name, const QString& title, const QString& refStr,
                                 const ostrel_base::EntityId& eid, const QString& bodyNib, const QString& detailNib,
                                 ZCController* parent)
    : ZCModuleCtlr(name, title, refStr, eid, bodyNib, detailNib.isEmpty() ? auLayout(kDetailNib, auBuildDetail) : detailNib,
                   parent)
{
}

// Gives back the references taken in takeAuMeta and takeFactoryPresets; either may never have been
// set.
ZCGenericAuCtlr::~ZCGenericAuCtlr()
{
    if (audioUnitMeta_) audioUnitMeta_->release();
    if (factoryPresetDetailListPtr_) factoryPresetDetailListPtr_->release();
}

// Finds each view by role and tolerates a missing one. The edit button's tag is taken before the
// auto-save controls are set up, and moving these steps changes which tags they get.
void ZCGenericAuCtlr::createBindings()
{
    ZVBox* body = bodyView();
    // 1. Nothing known of the unit yet (the constructor's state).
    // 2 to 4. The three preset buttons act on the panel itself; "Factory" waits for a list.
    loadPresetBtn_ = zcNamedWidget<ZVButton>(body, "loadPresetBtn");
    loadFactoryPresetBtn_ = zcNamedWidget<ZVButton>(body, "loadFactoryPresetBtn");
    savePresetBtn_ = zcNamedWidget<ZVButton>(body, "savePresetBtn");
    // These three carry fixed tags instead of bindings, and viewChangedIntValue acts on them
    // directly.
    for (auto [button, tag, text] : {std::tuple{loadPresetBtn_, kTagLoad, "Load"},
                                     std::tuple{loadFactoryPresetBtn_, kTagFactory, "Factory"},
                                     std::tuple{savePresetBtn_, kTagSave, "Save"}}) {
        if (!button) continue;
        button->setTag(tag);
        button->setLabel(QString::fromLatin1(text));
        button->setMode(1);
        button->setDelegate(this);
    }
    // Hidden until takeFactoryPresets has a list for it to offer.
    hideIfVisible(loadFactoryPresetBtn_);
    // 5. The preset's caption and name in the group title's font and grey.
    const ZVViewManager& vm = ZVViewManager::instance();
    const QColor gray1 = vm.getColor(QStringLiteral("Gray1Clr"));
    presetNameTitleLbl_ = zcNamedWidget<ZVLabel>(body, "presetNameTitleLbl");
    presetNameLbl_ = zcNamedWidget<ZVLabel>(body, "presetNameLbl");
    for (auto [label, text, just] : {std::tuple{presetNameTitleLbl_, "Preset:", 2}, std::tuple{presetNameLbl_, "Untitled", 0}}) {
        if (!label) continue;
        label->setFontAttrKey(QStringLiteral("ZGroupTitleFont"));
        label->setTextColor(gray1);
        label->setLabel(QString::fromLatin1(text));
        label->setJustification(just);
    }
    // 6. "edit" sends the panel its own show-editor event, under the next free tag.
    editBtn_ = zcNamedWidget<ZVButton>(body, "editBtn");
    // The binding names this panel as both source and target. A click therefore goes from
    // viewChangedIntValue to the base and returns as the show-editor event in handleEvent. Without
    // a domain the button gets neither tag nor delegate and does nothing.
    if (editBtn_ && domain()) {
        const int32_t tag = takeTag();
        editBtn_->setTag(tag);
        auto* binding = ostrel_model::EventBinding::create(mm(), selfEid(), uint32_t(tag), selfEid(),
                                                           kShowEditWindowEvent, 0);
        if (binding) {
            binding->setViewSpec(ostrel_model::ButtonSpec::createWithLabel(mm(), ostrel_base::String::create(mm(), "edit"), 1));
            addBinding(binding);
        }
        editBtn_->setDelegate(this);
    }
    // 7. The switch that keeps the unit's state with the project.
    autoSavePresetsLbl_ = zcNamedWidget<ZVLabel>(body, "autoSavePresetsLbl");
    autoSavePresetsMenu_ = zcNamedWidget<ZVMenuButton>(body, "autoSavePresetsMenu");
    if (autoSavePresetsLbl_) setupLabel(autoSavePresetsLbl_, QStringLiteral("Auto-Save AU Presets With Project"), 2);
    if (autoSavePresetsMenu_) setupMenuProperty(autoSavePresetsMenu_, int32_t(kPropAutoSave), 0, QStringLiteral("yesNo"));
    latencyLbl_ = zcNamedWidget<ZVLabel>(body, "latencyLbl");
    if (latencyLbl_) {
        latencyLbl_->setJustification(ZVLabel::kRight);
        latencyLbl_->setFontAttrKey(QStringLiteral("ZStandardWhiteFont"));
        // latency_ is negative before the first report, so this reads "Latency ...".
        latencyLbl_->setLabel(zcAuLatencyText(latency_));
    }
    unitInfoLbl_ = zcNamedWidget<ZVLabel>(detailView(), "unitInfoLbl");
    if (unitInfoLbl_) unitInfoLbl_->setJustification(0);
}

void ZCGenericAuCtlr::setupBindings()
{
    // 8. The base's set-up ends with the views updated from the bindings.
    ZCModuleCtlr::setupBindings();
    // 9. What the module is asked and what it tells from now on.
    getProperty(kPropHasUnit);
    getProperty(kPropAuMeta);
    // The name and the two change notices are subscribed to but not asked for. The notices mark
    // the document edited whenever one arrives, so requesting them here could mark a project as
    // changed just by opening its panel.
    subscribeToPropertyChange(kPropPresetName);
    subscribeToPropertyChange(kPropUnitParamsChanged);
    subscribeToPropertyChange(kPropUnitPresetChanged);
    getProperty(kPropFactoryPresets);
    getProperty(kPropAutoSave);
    getProperty(kPropLatency);
    subscribeToPropertyChange(kPropLatency);
}

// Most properties handled here end here. The has-unit answer and the auto-save value go on to the
// base as well. Values are cast before use, and one of another class changes nothing.
void ZCGenericAuCtlr::handleEvent(ostrel_base::Event* event)
{
    if (!event) return;
    if (event->getType() == kShowEditWindowEvent) {
        showEditWindow();
        return;
    }
    auto* message = event->getType() == kPropertyChanged ? dynamic_cast<ostrel_event::PropertyChangedMessage*>(event)
                                                           : nullptr;
    if (message) {
        ostrel_base::Object* value = message->getValueObject();
        switch (message->getPropertyId()) {
        case kPropAuMeta: takeAuMeta(value); return;
        case kPropFactoryPresets: takeFactoryPresets(value); return;
        case kPropPresetName:
            // A name that arrives after the unit was reported absent is ignored, so the notice on
            // this label stays.
            if (auto* name = dynamic_cast<ostrel_base::String*>(value); name && presetNameLbl_ && !disabled_)
                presetNameLbl_->setLabel(auText(name));
            return;
        case kPropHasUnit:
            // Only an explicit 0 disables the panel; a missing or mistyped value does not.
            if (auto* has = dynamic_cast<ostrel_base::Integer*>(value); has && has->getValue() == 0) disableAudioUnitUI();
            break;
        case kPropUnitParamsChanged:
        case kPropUnitPresetChanged: setDocEdited(true); return;
        case kPropLatency:
            if (auto* seconds = dynamic_cast<ostrel_base::Float*>(value); seconds && std::isfinite(seconds->getValue())) {
                // The delay is stored even when the label is hidden, and a value that is infinite
                // or not a number keeps the previous one.
                latency_ = double(seconds->getValue());
                // Without a unit there is no delay to speak of.
                if (latencyLbl_ && !disabled_) latencyLbl_->setLabel(zcAuLatencyText(latency_));
            }
            return;
        default: break;
        }
    }
    // The auto-save switch is a property binding: the base selects its item.
    ZCModuleCtlr::handleEvent(event);
}

void ZCGenericAuCtlr::takeAuMeta(ostrel_base::Object* value)
{
    auto* meta = dynamic_cast<ostrel_model::AudioUnitMeta*>(value);
    if (!meta) return;
    // The new object is retained before the old one is released: if the module sends the same
    // object again, the other order could free it in between.
    meta->retain();
    if (audioUnitMeta_) audioUnitMeta_->release();
    audioUnitMeta_ = meta;
    if (unitInfoLbl_) {
        const QString unit = auText(meta->getAuName());
        const QString maker = auText(meta->getManufacturerName());
        // A unit without a maker is shown by its name alone, with no dangling "by".
        unitInfoLbl_->setLabel(maker.isEmpty() ? unit : QStringLiteral("%1 by %2").arg(unit, maker));
    }
}

// Keeps the list for doPickFactoryPreset, retaining before releasing for the same reason as
// takeAuMeta. The button appears only if the unit has not been reported absent.
void ZCGenericAuCtlr::takeFactoryPresets(ostrel_base::Object* value)
{
    auto* list = dynamic_cast<ostrel_base::ArrayList*>(value);
    if (!list) return;
    list->retain();
    if (factoryPresetDetailListPtr_) factoryPresetDetailListPtr_->release();
    factoryPresetDetailListPtr_ = list;
    if (!disabled_) showIfNotVisible(loadFactoryPresetBtn_);
}

// The flag is set as well as the views hidden, because the module's answers can come in either
// order: a list that came first has its button hidden here, and one that comes later finds
// disabled_ set. Nothing in this class clears the flag. The preset name label stays visible to
// give the reason.
void ZCGenericAuCtlr::disableAudioUnitUI()
{
    disabled_ = true;
    for (ZVView* v : std::initializer_list<ZVView*>{editBtn_, loadPresetBtn_, loadFactoryPresetBtn_, savePresetBtn_,
                                                    presetNameTitleLbl_, autoSavePresetsLbl_, autoSavePresetsMenu_,
                                                    latencyLbl_})
        hideIfVisible(v);
    if (presetNameLbl_) presetNameLbl_->setLabel(QStringLiteral("Plugin Not Available"));
}

// The panel only sends the command; it holds no editor window itself.
void ZCGenericAuCtlr::showEditWindow() { sendEvent(kCmdShowEditor); }

void ZCGenericAuCtlr::closeEditWindow() { sendEvent(kCmdCloseEditor); }

// The editor is told to close before the base closes the panel, so it isn't left open after its
// panel has gone.
void ZCGenericAuCtlr::close()
{
    closeEditWindow();
    ZCModuleCtlr::close();
}

// Only the value 1 runs a preset action, and other values from these three buttons are swallowed.
// The remaining tags belong to bindings and are passed on as index 0 with no modifier keys.
void ZCGenericAuCtlr::viewChangedIntValue(int32_t tag, int32_t value)
{
    if (tag == kTagLoad || tag == kTagSave || tag == kTagFactory) {
        if (value != 1) return;
        if (tag == kTagLoad) doLoadAuPresetDialog();
        if (tag == kTagSave) doSaveAuPresetDialog();
        if (tag == kTagFactory) doPickFactoryPreset();
        return;
    }
    viewChangedIndexIntValue(tag, 0, value, 0);
}

// Turns a maker's or unit's name into a single folder name. The result is never empty, which
// getAuPresetDir needs: it treats an empty level as the base folder, so an unnamed unit gets a
// folder called "_" instead of sharing its maker's.
QString ZCGenericAuCtlr::presetFolderName(const QString& name)
{
    QString clean = ZCMainCtlr::sanitizeFileName(name).trimmed();
    // "." and ".." would name the folder itself or the one above it.
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String("..")) clean = QStringLiteral("_");
    return clean;
}

// Returns base/maker/unit and makes the folders that are missing. Until the unit's description has
// arrived it returns the base path without creating it. An empty result means that something other
// than a folder stands in the path, and callers must check for it.
QString ZCGenericAuCtlr::getAuPresetDir()
{
    const QString base =
        QString::fromStdString(ostrel_plat::Paths::applicationSupportFolder()) + QStringLiteral("/Audio/Presets");
    if (!audioUnitMeta_) return base;
    const QString maker = presetFolderName(auText(audioUnitMeta_->getManufacturerName()));
    const QString unit = presetFolderName(auText(audioUnitMeta_->getAuName()));
    QString path = base;
    // The empty first level makes the loop check the base folder itself before descending into it.
    for (const QString& level : {QString(), maker, unit}) {
        if (!level.isEmpty()) path += QLatin1Char('/') + level;
        const QFileInfo info(path);
        // A symbolic link to nothing counts as not existing, so links are tested separately; such
        // a link then fails the folder test and is reported instead of being passed to mkpath.
        if (info.exists() || info.isSymLink()) {
            if (info.isDir()) continue;
            error(" %s is not a directory\n", path.toUtf8().constData());
            return QString();
        }
        // Made with rwxrwxr-x; whether it worked shows when the folder is used.
        QDir().mkpath(path);
        // Set explicitly because the process's umask usually removes the group's write permission
        // at creation. Only a folder made in this pass is changed; one found existing keeps its
        // permissions.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                        QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    return path;
}

bool ZCGenericAuCtlr::isAuPresetPath(const QString& path)
{
    return ostrel_model::FileUtils::isAuPresetFile(path.toUtf8().constData());
}

// The common end of dialog, drop and browser loads. It does not check the file, so callers test
// its size and kind first. The name label isn't touched here; it changes when the module reports
// the preset's name.
void ZCGenericAuCtlr::setLoadPath(const QString& path)
{
    setDocEdited(true);
    setProperty(kPropUserPresetFile, nullptr, ostrel_base::String::create(mm(), path.toUtf8().constData()));
}

QString ZCGenericAuCtlr::loadDialogFolder()
{
    // The preset folder is made on every Load, as Save would make it, even when the panel
    // starts elsewhere.
    const QString presets = getAuPresetDir();
    // The remembered folder may have been removed since, so it is tested again before use.
    if (!lastLoadFolder_.isEmpty() && QFileInfo(lastLoadFolder_).isDir()) return lastLoadFolder_;
    return presets;
}

// Asks for a file, remembers the folder, and sends the path only if a file was chosen and is not
// too large.
void ZCGenericAuCtlr::doLoadAuPresetDialog()
{
    ZCFileDialogRequest request;
    request.title = QStringLiteral("Load Audio Unit Preset");
    request.directory = loadDialogFolder();
    request.nameFilters = {QStringLiteral("Audio Unit Presets (*.aupreset *.AUPRESET)")};
    QString shown;
    request.shownFolder = &shown;
    const std::optional<QString> chosen = ZCFileDialogs::run(request);
    // The next Load opens where this one was left, cancelled or not; a chosen file's own
    // folder wins over what a provider reports.
    if (chosen && !chosen->isEmpty()) shown = QFileInfo(*chosen).absolutePath();
    if (!shown.isEmpty()) lastLoadFolder_ = shown;
    if (!chosen || chosen->isEmpty()) return;
    // A file longer than any unit state is not sent to the module: it could not be one.
    if (QFileInfo(*chosen).size() > qint64(ostrel_plat::HostedUnit::kMaxStateText)) {
        // Without a main controller the file is refused silently. The limit is in bytes and the
        // shift by 20 turns it into megabytes for the text: 33554432 would read as 32.
        if (mainCtlr())
            mainCtlr()->showInfoMessage(
                QStringLiteral("\"%1\" was not loaded: a plug-in preset is at most %2 MB, and this file is larger.")
                    .arg(QFileInfo(*chosen).fileName())
                    .arg(qulonglong(ostrel_plat::HostedUnit::kMaxStateText >> 20)),
                QStringLiteral("Load Audio Unit Preset"));
        return;
    }
    setLoadPath(*chosen);
}

// Settles the folder before the dialog opens, then asks the module to write the file; nothing is
// written here.
void ZCGenericAuCtlr::doSaveAuPresetDialog()
{
    const QString folder = getAuPresetDir();
    if (folder.isEmpty()) {
        // The export dialog needs a folder: without one the user is told why nothing happens.
        if (mainCtlr())
            mainCtlr()->showInfoMessage(QStringLiteral("The plug-in preset folder could not be made, so the preset "
                                                       "was not saved. The log names the path in the way."),
                                        QStringLiteral("Export AU Preset"));
        return;
    }
    // Offers the name on the label, which is "Untitled" until a preset name has arrived.
    const QString proposed = presetNameLbl_ ? presetNameLbl_->label() : QString();
    ZCExportModuleCtlr exporter;
    exporter.setExportPath(folder);
    exporter.setFileExtension(QStringLiteral(".aupreset"));
    exporter.setTitle(QStringLiteral("Export AU Preset"));
    exporter.setPrompt(QStringLiteral("Export AU Preset:"));
    if (exporter.runExportModuleWithName(proposed) != 1) return;
    const QString path = exporter.fullPath();
    // The UTF-8 bytes are kept in locals because create takes bare pointers into them.
    const QByteArray name = QFileInfo(path).fileName().toUtf8();
    const QByteArray file = path.toUtf8();
    // The number -1 marks this as a file, not a factory preset, whose number must be 0 or more to
    // be sent.
    setProperty(kPropExportPreset, nullptr,
                ostrel_model::AuPresetMeta::create(mm(), name.constData(), -1, file.constData()));
}

// The picker is made on first use and kept for later clicks. Without a list there is nothing to
// pick from and the click does nothing.
void ZCGenericAuCtlr::doPickFactoryPreset()
{
    if (!pickFactoryPresetCtlr_) {
        if (!factoryPresetDetailListPtr_) return;
        QStringList names;
        std::vector<int32_t> numbers;
        for (uint32_t i = 0; i < factoryPresetDetailListPtr_->size(); ++i) {
            // Entries of another class are skipped.
            auto* meta = dynamic_cast<ostrel_model::AuPresetMeta*>(factoryPresetDetailListPtr_->get(i));
            // A skipped entry adds to neither list, so a name and its number stay at the same
            // index.
            if (!meta) continue;
            names.append(auText(meta->getName()));
            numbers.push_back(meta->getPresetNumber());
        }
        pickFactoryPresetCtlr_ = std::make_unique<ZCPickFactoryPresetCtlr>(names, numbers);
    }
    if (pickFactoryPresetCtlr_->runModal() != 1) return;
    const QString name = pickFactoryPresetCtlr_->currPresetName();
    const int32_t number = pickFactoryPresetCtlr_->currPresetNum();
    // A negative number means no valid preset is selected, so nothing is sent and the label stays.
    if (number < 0) return;
    const QByteArray text = name.toUtf8();
    setProperty(kPropFactoryPreset, nullptr, ostrel_model::AuPresetMeta::create(mm(), text.constData(), number, nullptr));
    // The name is shown at once, without waiting for the module to report it.
    if (presetNameLbl_) presetNameLbl_->setLabel(name);
}

// Starts the browser at the type derived from the module's reference string, and clears the
// caller's flag when one is given.
QString ZCGenericAuCtlr::preferredBrowserPath(bool* flag)
{
    if (flag) *flag = false;
    return primaryTypeForRefString(refString());
}

// Applies the Load dialog's size limit, so a file of exactly the maximum size passes both ways. A
// folder with a preset's name, or a file that does not exist, is refused.
bool ZCGenericAuCtlr::moduleCanLoadPresetFile(const QString& path, QWidget* /*dragTarget*/)
{
    if (!isAuPresetPath(path)) return false;
    const QFileInfo info(path);
    return info.isFile() && info.size() <= qint64(ostrel_plat::HostedUnit::kMaxStateText);
}

// The check is repeated here because a caller may not have asked first. The panel takes the focus
// in the rack, if there is one, before the load is sent.
void ZCGenericAuCtlr::loadPresetFile(const QString& path, QWidget* dragTarget)
{
    if (!moduleCanLoadPresetFile(path, dragTarget)) return;
    if (ZCRackCtlr* rack = rackCtlr()) rack->focusModuleCtlr(this, 0, false);
    setLoadPath(path);
}

// The browser follows the same rule as a drop; the widget passed along plays no part in the
// decision.
bool ZCGenericAuCtlr::canLoadItemFromBrowser(const QString& item, QWidget* browser)
{
    return moduleCanLoadPresetFile(item, browser);
}

void ZCGenericAuCtlr::loadItemFromBrowser(const QString& item, QWidget* browser) { loadPresetFile(item, browser); }

// Exports without a dialog, for a caller that already has the full path. Only the last extension
// is cut from the name, so "lead.v2.aupreset" is called "lead.v2". The folder is not created here.
void ZCGenericAuCtlr::startExportPresetToPath(const QString& path)
{
    const QByteArray name = QFileInfo(path).completeBaseName().toUtf8();
    const QByteArray file = path.toUtf8();
    setProperty(kPropExportPreset, nullptr, ostrel_model::AuPresetMeta::create(mm(), name.constData(), -1, file.constData()));
}

} // namespace ostrel_oc_ctl
