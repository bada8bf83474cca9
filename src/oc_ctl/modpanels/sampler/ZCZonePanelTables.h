// ZCZonePanelTables: the fixed numbers of the sampler's zone panels and of the sample-kit panel,
// kept apart from the controllers so that each rule is one small pure function: where the start
// and loop widgets go in either bounds arrangement, the tuning and speed ranges a speed/pitch
// mode allows, the octave row's segments, the kit's row and body heights and where the kit's
// master controls go for a body height. The layouts by code (ZCZonePanelLayouts.cpp) and the
// controllers read them; tests compare them with their own tables.
//
// Threads: any (pure functions and constants).
#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace ostrel_oc_ctl {

namespace zonepanels {

// ---- layout names ----
inline constexpr const char* kZoneSynthLayout = "ZoneSynthProto";
inline constexpr const char* kZoneLoopLayout = "ZoneLoopProto";
inline constexpr const char* kSkZoneLayout = "ZarizaZezZonePanelsProto";
inline constexpr const char* kKitBodyLayout = "ZarizaZezProto";
inline constexpr const char* kKitBufferLayout = "ZarizaZezBufferPanelsProto";

// ---- the bounds arrangements ----
// Mode 0 shows loop start and length ("LL"); any other mode start, loop and end ("SLE").
struct BoundsFrames {
    bool loopStartShown;
    QRectF startLabel, startNumBox, loopEndLabel, loopEndNumBox;
    const char* loopEndText;
};
// In the synth page's coordinates.
BoundsFrames synthBoundsFrames(int32_t mode);
// In the sample-kit part's control box.
BoundsFrames kitBoundsFrames(int32_t mode);
// The parameter the shared loop box edits in a mode: 5014 (loop end) or 5015 (loop length).
uint32_t loopBoxParamForMode(int32_t mode);

// ---- speed, pitch and octave ----
struct TuningRange {
    float tuneMin, tuneMax, speedMin, speedMax;
    int32_t octaveOffset;      // value offset of the octave row
    QStringList octaveLabels;  // its segments
};
// The wide ranges only for varispeed (speed/pitch menu tag 0) with no lock to the record tap
// (lock menu tag 0); every other pair of tags (time-pitch, locked, unknown) gets the narrow ones.
TuningRange tuningRangeFor(int32_t speedPitchTag, int32_t lockToRecTapTag);
// The texts of the linked label and whether the voices menu shows, for a reported 5056.
const char* speedPitchLinkedText(int32_t mode);
bool voicesMenuShown(int32_t mode);

// ---- tabs ----
inline const QStringList& synthTabLabels()
{
    static const QStringList labels{QStringLiteral("Main"), QStringLiteral("Env"), QStringLiteral("Mod"),
                                    QStringLiteral("MIDI"), QStringLiteral("Misc")};
    return labels;
}
inline const QStringList& kitTabLabels()
{
    static const QStringList labels{QStringLiteral("Main"), QStringLiteral("Tune"), QStringLiteral("Env"),
                                    QStringLiteral("Mod"),  QStringLiteral("MIDI"), QStringLiteral("Misc")};
    return labels;
}

// ---- the three divider lines ----
inline constexpr float kBevelMainBrightness = 0.28f;
inline constexpr float kBevelAltBrightness = 0.08f;
inline const std::vector<QRectF>& synthBevelFrames()
{
    static const std::vector<QRectF> frames{QRectF(10, 202, 150, 2), QRectF(10, 153, 150, 2), QRectF(10, 103, 150, 2)};
    return frames;
}
inline const std::vector<QRectF>& kitBufferBevelFrames()
{
    static const std::vector<QRectF> frames{QRectF(10, 108, 360, 2), QRectF(375, 10, 2, 85), QRectF(375, 113, 2, 24)};
    return frames;
}

// ---- the sample kit ----
inline constexpr float kKitRowExpanded = 145;
inline constexpr float kKitRowCollapsed = 34;
inline constexpr float kKitMinBody = 152;
inline constexpr float kKitListMinHeight = 145;
inline constexpr float kKitBodyMargin = 5;
inline constexpr float kKitBodyWidth = 700;
// The master output beside the part list; the panel needs both in its column.
inline constexpr float kKitMasterWidth = 40;
inline constexpr float kKitPanelWidth = kKitBodyWidth + kKitMasterWidth;
inline constexpr float kKitRoomyBody = 200;
float kitRowHeight(bool collapsed);
// The sum of the rows' heights (0 without rows).
float kitRowsHeight(const std::vector<bool>& collapsed);
// max(152, rows + 5).
float kitBodyHeight(const std::vector<bool>& collapsed);
// Where the master output controls go for a body height: below 200 the labels and the volume
// box hide and meter and slider are 50 high at y 25; else they show, 130 high at y 45.
struct KitMasterPlacement {
    bool labelsShown;
    float meterY, meterHeight;
};
KitMasterPlacement kitMasterPlacement(float bodyHeight);
// The waveform's y-up frame in a kit part's main view for a row height and collapse state
// (x and width kept from `frame`).
QRectF kitWaveformFrame(const QRectF& frame, float rowHeight, bool collapsed);

} // namespace zonepanels

} // namespace ostrel_oc_ctl
