// ZCNewAudioBufferCtlr: the modal dialog that asks for the length of a new, empty sample buffer
// (layout "NewAudioBufferProto"), in beats or in seconds at a tempo; each box converts the other.
// The main controller makes it once and keeps it, so the boxes keep their last values between
// runs. A tempo outside 5 to 500 beats per minute (none without a transport) counts as 120.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"
#include "views/ZVViewDelegate.h"

#include <cstdint>
#include <memory>

class QDialog;

namespace ostrel_views {
class ZVBox;
class ZVNumberBox;
} // namespace ostrel_views

namespace ostrel_oc_ctl {

class ZCNewAudioBufferCtlr : public ostrel_views::ZVViewDelegate {
public:
    static constexpr const char* kLayoutName = "NewAudioBufferProto";
    static constexpr int32_t kTagBeats = -100;
    static constexpr int32_t kTagSeconds = -101;
    static constexpr float kDefaultTempo = 120.0f;

    ZCNewAudioBufferCtlr();
    ~ZCNewAudioBufferCtlr() override;
    ZCNewAudioBufferCtlr(const ZCNewAudioBufferCtlr&) = delete;
    ZCNewAudioBufferCtlr& operator=(const ZCNewAudioBufferCtlr&) = delete;

    // Stores the tempo only: the boxes keep their values until one is edited.
    void setTempo(float tempo);
    float tempo() const { return tempo_; }
    float secondsForBeats(float beats) const { return beats * 60.0f / tempo_; }
    float beatsForSeconds(float seconds) const { return seconds * 0.016666668f * tempo_; }
    float bufferLenInSeconds() const;
    float beats() const;
    int32_t result() const { return result_; }

    // Runs the dialog modally; answers result().
    int32_t runModal();
    void okAction();
    void cancelAction();
    void viewChangedFloatValue(int32_t tag, float value) override;
    void viewChangedIntValue(int32_t /*tag*/, int32_t /*value*/) override {}

    QDialog* panel() const;
    ostrel_views::ZVNumberBox* beatsNumBox() const { return beatsNumBox_; }
    ostrel_views::ZVNumberBox* secondsNumBox() const { return secondsNumBox_; }

private:
    std::unique_ptr<ZCLayout> layout_;
    ostrel_views::ZVBox* boxView_ = nullptr;
    ostrel_views::ZVNumberBox* beatsNumBox_ = nullptr;
    ostrel_views::ZVNumberBox* secondsNumBox_ = nullptr;
    float tempo_ = kDefaultTempo;
    int32_t result_ = 0;
};

} // namespace ostrel_oc_ctl
