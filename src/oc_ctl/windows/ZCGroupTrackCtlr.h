// ZCGroupTrackCtlr: a stack's row of the timeline, in the least form the group controller needs:
// the preset blocks recorded while the transport records, the deletion of a deleted preset's
// blocks, and the row's contextual menu of preset names, which is built on first use and dropped
// whenever the group's list changes. Every edit goes to the group's timeline as a track edit
// command (6500 insert, 6501 delete) through the group controller; the group's answers give the
// inserted blocks their ids. Drawing, dragging and the mute edits of a recording come with the
// timeline's own work.
//
// Threads: main thread only.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel_event {
class TrackEditedMessage;
} // namespace ostrel_event

namespace ostrel_views {
class ZVMenu;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCGroupCtlr;

class ZCGroupTrackCtlr {
public:
    struct Clip {
        int32_t clipId = 0; // negative until the group answers the insert
        int32_t presetId = 0;
        double start = 0;
        double end = 0;
    };

    explicit ZCGroupTrackCtlr(ZCGroupCtlr* group);
    ~ZCGroupTrackCtlr();
    ZCGroupTrackCtlr(const ZCGroupTrackCtlr&) = delete;
    ZCGroupTrackCtlr& operator=(const ZCGroupTrackCtlr&) = delete;

    // Whether this row records preset changes (the row's mode 4).
    bool presetRecEnabled() const { return presetRecEnabled_; }
    void setPresetRecEnabled(bool enabled) { presetRecEnabled_ = enabled; }

    // The preset at that number, from `startBeat` for its length: the blocks it covers go, the
    // new one is inserted. The preset inserted last is not inserted again.
    void recordPresetBlock(int32_t presetNum, double startBeat);
    // Every block of that preset goes.
    void deletePresetClipsForPresetID(int32_t presetId);
    // The group's answer to an insert: the block takes its id.
    void clipInserted(ostrel_event::TrackEditedMessage* message);
    // A preset's name or id may have changed: the menu is made again when next asked for.
    void presetDetailUpdatedForGroup(int32_t groupId, int32_t presetNum, int32_t presetId, const QString& name);
    void flushContextualMenu();
    // The row's menu: one item per preset, titled with its name and tagged with its number.
    std::shared_ptr<ostrel_views::ZVMenu> contextualMenu();
    bool hasContextualMenu() const { return menu_ != nullptr; }

    const std::vector<Clip>& clips() const { return clips_; }
    int32_t lastInsertedPresetId() const { return lastInsertedPresetId_; }

private:
    void deleteClipAt(size_t index);

    ZCGroupCtlr* group_;
    bool presetRecEnabled_ = false;
    std::vector<Clip> clips_;
    int32_t lastInsertedPresetId_ = -1;
    int32_t nextProvisionalId_ = -1;
    std::shared_ptr<ostrel_views::ZVMenu> menu_;
};

} // namespace ostrel_oc_ctl
