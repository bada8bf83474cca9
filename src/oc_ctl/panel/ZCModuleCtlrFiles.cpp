// The module panel's files: export, the preset well's drag, module and MIDI files dropped or
// browsed onto the panel, and the module-settings window.
#include "oc_ctl/panel/ZCModuleCtlr.h"

#include "base/ArrayList.h"
#include "base/Domain.h"
#include "base/EntityRef.h"
#include "base/Integer.h"
#include "base/String.h"
#include "engine/dispatcher/DispatcherReadingSupport.h"
#include "event/ModelEditCommand.h"
#include "model/files/FileUtils.h"
#include "model/framework/Module.h"
#include "model/session/FileReaders.h"
#include "oc_ctl/windows/ZCMainCtlr.h"
#include "oc_ctl/windows/ZCModuleLibrary.h"
#include "oc_ctl/windows/ZCRackCtlr.h"
#include "oc_ctl/windows/dialogs/ZCExportModuleCtlr.h"
#include "oc_ctl/windows/dialogs/ZCModulePresetCtlr.h"
#include "views/wells/ZVDragWells.h"

#include <QDateTime>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace ostrel_oc_ctl {

namespace {
// Only the last suffix counts and it is raised to capitals, so callers pass the extension in
// capitals without a dot: "Lead.zmod" gives "ZMOD", "a.zmod.mid" gives "MID". Whether the file
// exists is not looked at here.
bool hasExtension(const QString& path, const char* upper)
{
    return QFileInfo(path).suffix().toUpper() == QLatin1String(upper);
}
} // namespace

QString ZCModuleCtlr::settingsFolder() { return ZCModuleLibrary::presetPathForModule(mm(), moduleSettingsDirName(), true); }

// Asks for a name in the module's settings folder, then sends the export command for the chosen
// path. Any result other than 1 ends it with nothing sent.
void ZCModuleCtlr::exportModule()
{
    const QString folder = settingsFolder();
    ZCExportModuleCtlr dialog;
    dialog.setExportPath(folder);
    dialog.setFileExtension(QStringLiteral(".zmod"));
    dialog.setTitle(QStringLiteral("Export Module"));
    dialog.setPrompt(QStringLiteral("Export Module:"));
    // The panel may go while the dialog runs. The reference is taken beforehand, and after the
    // dialog everything goes through the pointer it gives back, not through this object's own
    // members.
    const ZCPanelRef ref = panelRef();
    if (dialog.runExportModuleWithName(moduleName()) != 1) return;
    ZCModuleCtlr* panel = ref.get();
    if (!panel) return;
    panel->exportModuleToPath(dialog.fullPath(), 0);
    ZCModuleLibrary::clearPresetListForModule(panel->moduleSettingsDirName());
}

// The argument list is positional: the UTF-8 path first, the zip value second. The module to
// export travels beside the list as an entity reference. Nothing is returned, so a caller that
// needs the file has to look for it.
void ZCModuleCtlr::exportModuleToPath(const QString& path, uint32_t zip)
{
    auto* args = ostrel_base::ArrayList::create(mm(), 2);
    args->add(ostrel_base::String::create(mm(), path.toUtf8().constData()));
    args->add(ostrel_base::Integer::create(mm(), int32_t(zip)));
    sendOfflineCommand(kCmdExportModule, 0, args, ostrel_base::EntityRef::create(mm(), moduleEid()), nullptr);
}

// Picks a temporary name built from the group, module and entity id, starts the export to it and
// returns the name at once. The file need not exist yet, so waitForFile comes before the name is
// offered to a drag. An empty result means that no name could be made and no export was started.
QString ZCModuleCtlr::startWellExport()
{
    const QByteArray group = groupName().toUtf8();
    const QByteArray name = moduleName().toUtf8();
    const QByteArray extension = preferredPresetFileExtension().toUtf8();
    ostrel_base::String* path = ostrel_model::FileUtils::makeTempFileName(
        mm(), group.constData(), name.constData(), "ModulePresets", extension.constData(), int32_t(moduleEid().id));
    if (!path) return QString();
    const QString text = QString::fromUtf8(path->getChars());
    startExportPresetToPath(text);
    return text;
}

bool ZCModuleCtlr::waitForFile(const QString& path)
{
    // The export is written in the engine's domain: the command leaves now, and the drag waits
    // a moment for the file rather than offering one that is not there.
    if (domain()) domain()->sendAllOutbound();
    // At most 100 looks with 10 ms between them: the calling thread is held for about a second at
    // worst, and released as soon as the file appears.
    for (int i = 0; i < 100; ++i) {
        if (QFileInfo(path).isFile()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look, for a file that appeared during the last pause.
    return QFileInfo(path).isFile();
}

// An empty list means there is nothing to drag. The well's string value remembers the exported
// path: while it is empty a drag needs a new export, and once it is set later drags offer the same
// file again.
QStringList ZCModuleCtlr::getDraggingPropertyListForView(ostrel_views::ZVView* view)
{
    if (!presetWell_ || view != presetWell_) return {};
    if (presetWell_->stringValue().isEmpty()) {
        // An export already under way is used up before a new one is started. The pending name is
        // cleared before the wait, so after a timeout the next drag begins a fresh export instead
        // of waiting for the old name again.
        QString path = pendingWellExport_;
        if (path.isEmpty()) path = startWellExport();
        pendingWellExport_.clear();
        if (path.isEmpty()) return {};
        if (!waitForFile(path)) {
            warn("ZCModuleCtlr, the module file was not written in time: %s\n", path.toUtf8().constData());
            if (mainCtlr())
                mainCtlr()->showInfoMessage(QStringLiteral("The module could not be exported for dragging."),
                                            QStringLiteral("Export Module"));
            return {};
        }
        // Set only once the file is there; a failed wait leaves the well empty and so open to
        // another try.
        presetWell_->setStringValue(path);
    }
    return {presetWell_->stringValue()};
}

bool ZCModuleCtlr::readableModuleFileOfMyType(const QString& path)
{
    const QFileInfo info(path);
    // The cheap tests come first, so a wrong extension, a folder or an oversized file is turned
    // down without being parsed. A file of exactly kMaxModuleFileSize still passes.
    if (!hasExtension(path, "ZMOD") || !info.isFile() || info.size() > kMaxModuleFileSize) return false;
    // The module read here only tells its type: it is autoreleased in this domain's pool, and
    // whatever the file registered in the interface's directory (its own scope) is taken out
    // again at once, whether the read succeeded or not.
    ++moduleFileReads_;
    ostrel_model::Module* module =
        ostrel_model::CadmoFileUtils::readModule(mm(), path.toUtf8().constData(), kCheckScope);
    ostrel_base::String* ref = module ? module->getRefStr() : nullptr;
    // A failed read leaves ref null and the answer false. The comparison is finished before the
    // scope is released, so nothing of the module is needed after that.
    const bool mine = ref && refString() == QString::fromUtf8(ref->getChars());
    if (domain()) ostrel_model::reading::releaseScope(domain(), int32_t(kCheckScope));
    return mine;
}

bool ZCModuleCtlr::moduleCanLoadPresetFile(const QString& path, QWidget* /*dragTarget*/)
{
    // The drop target asks at entry and again at the drop: a file is read once, and again
    // only when it has changed since.
    const QFileInfo info(path);
    // Path, size and modification time in milliseconds make up the key, for example
    // "/a/x.zmod|2048|5000". A change in any of the three causes a new read; refusals are
    // remembered just as acceptances are.
    const QString stamp = QStringLiteral("%1|%2|%3")
                              .arg(path)
                              .arg(info.size())
                              .arg(info.lastModified().toMSecsSinceEpoch());
    if (stamp == checkedPath_) return checkedAnswer_;
    checkedPath_ = stamp;
    checkedAnswer_ = readableModuleFileOfMyType(path);
    return checkedAnswer_;
}

// Common end of a dropped file and of a choice in the settings window. The command names this
// panel, the path and the module, and goes to the dispatcher's domain; without a domain of its own
// the panel sends nothing.
void ZCModuleCtlr::sendLoadCommand(const QString& path)
{
    if (!domain()) return;
    auto* command = ostrel_event::ModelEditCommand::create1715(
        mm(), selfEid(), ZCMainCtlr::kDispatcherEid, ostrel_base::String::create(mm(), path.toUtf8().constData()),
        moduleEid());
    if (command) domain()->sendEvent(command, ZCMainCtlr::kDispatcherEid.domain);
}

void ZCModuleCtlr::loadPresetFile(const QString& path, QWidget* /*dragTarget*/)
{
    // Forgets the remembered answer, so the next question about this path reads the file again
    // even if its stamp is the same.
    checkedPath_.clear();
    if (ZCRackCtlr* rack = rackCtlr()) rack->focusModuleCtlr(this, 0, false);
    sendLoadCommand(path);
}

// Browser items go through the same check, and the same remembered answer, as files dragged onto
// the panel.
bool ZCModuleCtlr::canLoadItemFromBrowser(const QString& item, QWidget*) { return moduleCanLoadPresetFile(item, nullptr); }

void ZCModuleCtlr::loadItemFromBrowser(const QString& item, QWidget*) { loadPresetFile(item, nullptr); }

QString ZCModuleCtlr::preferredBrowserPath(bool* flag)
{
    if (flag) *flag = true;
    return settingsFolder();
}

void ZCModuleCtlr::setFocusedToBrowser(bool focused, QWidget*)
{
    if (presetWell_) presetWell_->setIntValue(focused ? 1 : 0);
}

// The window is made on first use and kept, but its list is fetched on each call, so a reopened
// window shows the current settings.
ZCModulePresetCtlr* ZCModuleCtlr::moduleSettingsCtlr()
{
    if (!moduleSettingsCtlr_) {
        moduleSettingsCtlr_ = std::make_unique<ZCModulePresetCtlr>(moduleName(), moduleEid(), refString());
        moduleSettingsCtlr_->setTitle(QStringLiteral("Settings: %1 : %2").arg(groupName(), moduleName()));
        const ZCPanelRef ref = panelRef();
        // The callback holds a panel reference instead of this object's address: if the panel has
        // gone when a setting is chosen, the choice is dropped.
        moduleSettingsCtlr_->setDelegate([ref](const QString& path) {
            if (ZCModuleCtlr* panel = ref.get()) panel->loadModuleSettings(path);
        });
    }
    moduleSettingsCtlr_->setPresetList(ZCModuleLibrary::presetListForModule(mm(), moduleSettingsDirName()));
    return moduleSettingsCtlr_.get();
}

void ZCModuleCtlr::showModuleSettings() { moduleSettingsCtlr()->show(); }

// The path arrives without its extension; the one added here is the one exportModule gives its
// files.
void ZCModuleCtlr::loadModuleSettings(const QString& pathWithoutExtension)
{
    sendLoadCommand(pathWithoutExtension + QStringLiteral(".zmod"));
}

void ZCModuleCtlr::updateModuleSettingsList() { ZCModuleLibrary::settingsListUpdatedForModule(moduleSettingsDirName()); }

void ZCModuleCtlr::settingsListUpdatedForModule(const QString& folderName)
{
    // A panel whose window was never made can skip the update, because moduleSettingsCtlr fetches
    // the list when it makes the window. Other modules' folders are ignored.
    if (!moduleSettingsCtlr_ || folderName != moduleSettingsDirName()) return;
    moduleSettingsCtlr_->setPresetList(ZCModuleLibrary::presetListForModule(mm(), folderName));
}

void ZCModuleCtlr::loadMidiFile(const QString& path, QWidget* /*dragTarget*/)
{
    // The suffix must be exactly MID in any case, so "song.midi" is not taken.
    if (!hasExtension(path, "MID")) return;
    int32_t error = 0;
    ostrel_base::ArrayList* events =
        ostrel_model::CadmoFileUtils::readMidiFile(mm(), path.toUtf8().constData(), &error);
    // A failed read changes nothing: neither the property nor the document's edited mark is
    // touched.
    if (error != ostrel_model::CadmoFileUtils::kMidiFileOk || !events) return;
    setProperty(kPropImportMidi, nullptr, events);
    setDocEdited(true);
}

} // namespace ostrel_oc_ctl
