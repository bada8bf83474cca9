// The note sequencer panel's MIDI files: a standard MIDI file dropped on the panel or on its clip
// well becomes the module's steps; a click on the well has the module write its sequence into a
// new temporary file, which the well then offers for dragging out.
#include "oc_ctl/panel/seq/ZCMonoNoteCtlr.h"

#include "base/Domain.h"
#include "base/String.h"
#include "model/files/FileUtils.h"
#include "views/wells/ZVDragWells.h"

#include <QFileInfo>

#include <chrono>
#include <thread>

namespace ostrel_oc_ctl {

bool ZCMonoNoteCtlr::moduleCanLoadMidiFile(const QString& path, QWidget* /*dragTarget*/)
{
    // Only "mid" in any case: a four-letter extension such as "midi" is refused.
    return QFileInfo(path).suffix().toUpper() == QLatin1String("MID");
}

void ZCMonoNoteCtlr::viewChangedDraggedFiles(int32_t tag, int32_t index, const QStringList& paths, bool fromBrowser)
{
    if (tag == kTagMidiClipWell) {
        if (!paths.isEmpty() && moduleCanLoadMidiFile(paths.front(), midiClipWell_))
            loadMidiFile(paths.front(), midiClipWell_);
        return;
    }
    ZCModuleCtlr::viewChangedDraggedFiles(tag, index, paths, fromBrowser);
}

void ZCMonoNoteCtlr::setupMidiFileExport()
{
    const QByteArray group = groupName().toUtf8();
    const QByteArray name = moduleName().toUtf8();
    ostrel_base::String* path = ostrel_model::FileUtils::makeTempMidiClipPath(mm(), group.constData(),
                                                                             name.constData(), int32_t(moduleEid().id));
    if (!path) {
        warn("ZCMonoNoteCtlr, no temporary folder for the MIDI clip\n");
        return;
    }
    pendingClipPath_ = QString::fromUtf8(path->getChars());
    setProperty(kPropExportMidi, nullptr, ostrel_base::String::create(mm(), path->getChars()));
    // The module writes the file in its own domain: the well shows the new path once it is
    // there, so it never offers a file that does not exist (until then it keeps the last one).
    clipWait_.start();
    clipLate_ = false;
    checkExportedClip();
}

void ZCMonoNoteCtlr::checkExportedClip()
{
    if (pendingClipPath_.isEmpty() || !clipWait_.isValid()) return;
    if (QFileInfo(pendingClipPath_).isFile()) {
        if (midiClipWell_) {
            midiClipWell_->setStringValue(pendingClipPath_);
            midiClipWell_->setState(ostrel_views::ZVMidiClipWell::kFresh);
        }
        clipWait_.invalidate();
        return;
    }
    // A busy machine may write the file long after the click: the panel says once that it is
    // late and keeps watching, so the well still shows it when it comes (a newer export takes
    // its place).
    if (!clipLate_ && clipWait_.elapsed() > kClipWaitMs) {
        warn("ZCMonoNoteCtlr, the MIDI clip is not written yet: %s\n", pendingClipPath_.toUtf8().constData());
        clipLate_ = true;
    }
}

QStringList ZCMonoNoteCtlr::getDraggingPropertyListForView(ostrel_views::ZVView* view)
{
    if (midiClipWell_ && view == midiClipWell_) {
        // A press starts a new export and the drag follows at once: give the module a moment
        // to write it, as the drag would otherwise carry the previous clip. An export already
        // late is only looked for, not waited for again at every drag.
        checkExportedClip();
        if (clipWait_.isValid() && !clipLate_) {
            if (domain()) domain()->sendAllOutbound();
            for (int i = 0; i < kClipDragWaitSteps && clipWait_.isValid(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                checkExportedClip();
            }
        }
        if (midiClipWell_->stringValue().isEmpty()) return {};
        return {midiClipWell_->stringValue()};
    }
    return ZCModuleCtlr::getDraggingPropertyListForView(view);
}

} // namespace ostrel_oc_ctl
