// PLACEHOLDER: neutral answers until this concern is built; the owner replaces this file.

#include "model/framework/StandardModule.h"

namespace ostrel_model {

void StandardModule::handleOscAssn(uint32_t, uint32_t, float) {}

void StandardModule::learnMidiAssignForParam(ostrel_event::MidiEvent*, uint32_t, uint32_t) {}

void StandardModule::learnOscAssignForParam(ostrel_event::OscEvent*, uint32_t, uint32_t) {}

ParamDetail* StandardModule::getParamDetail(uint32_t, uint32_t, uint32_t) { return nullptr; }

void StandardModule::setupParamMidiOscAssign() {}

void StandardModule::setupParamMidiAssn(ParamDetail*) {}

void StandardModule::unsetupParamMidiAssn(ParamDetail*) {}

void StandardModule::setupParamOscAssn(ParamDetail*) {}

void StandardModule::unsetupParamOscAssn(ParamDetail*) {}

void StandardModule::clearAssignMaps() {}

void StandardModule::UNlearnMidiAssignForParam(ostrel_event::PropertyCommand*) {}

void StandardModule::unlearnOscAssignForParam(ostrel_event::PropertyCommand*) {}

void StandardModule::publishParamDetail(ParamDetail*) {}

void StandardModule::handleMidiCC(ostrel_event::MidiEvent*) {}

void StandardModule::handleMidiNote(ostrel_event::MidiEvent*) {}

void StandardModule::handleMidiNoteAssn(uint32_t, uint32_t) {}

void StandardModule::handleOscEvent(ostrel_event::OscEvent*) {}

void StandardModule::replaceParamDetailForParam(uint32_t, uint32_t, ParamDetail*) {}

void StandardModule::setParamDetailForParam(uint32_t, uint32_t, ParamDetail*) {}

void StandardModule::setParamDetailForParam(uint32_t, ParamDetail*) {}

ParamDetail* StandardModule::createParamDetailForParam(ParamMeta*, uint32_t) { return nullptr; }

ParamDetail* StandardModule::getOrCreateParamDetail(uint32_t, uint32_t) { return nullptr; }

} // namespace ostrel_model
