// The layout of the phrase sequencer panel: "PhraseSeqProto", a body holding the sequence view
// "seqView", wide enough for sixteen steps. Main thread only.
#pragma once

#include "oc_ctl/layouts/ZCLayouts.h"

#include <map>

namespace ostrel_oc_ctl {

constexpr float kPhraseSeqBodyWidth = 640.0f;
constexpr float kPhraseSeqBodyHeight = 200.0f;

void addPhraseSeqLayouts(std::map<QString, ZCLayoutBuilder>& table);

} // namespace ostrel_oc_ctl
