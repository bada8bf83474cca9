// MIDI events to and from MIDI 1.0 bytes. Nothing here allocates: the output endpoints call
// the writers on the render thread.
//
// Every data byte written is clamped to 0..127 (and every 14-bit value to 0..16383): a data
// byte with its high bit set would read as a status byte at the receiver and in a MIDI file,
// turning one out-of-range value from a module into a different message altogether.

#include "event/MidiEvent.h"

#include "base/Log.h"
#include "base/String.h"

#include <cmath>

namespace ostrel_event {

using ostrel_base::kLogError;
using ostrel_base::outPrintf;

namespace {

// A data byte rounded half away from zero; not-a-number and negatives give 0.
uint8_t roundedByte(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 127.0)
        return 127;
    return uint8_t(std::lround(x));
}

// The 14-bit pitch-wheel position of a -1..1 value: 1 gives 16383, -1 gives 0, 0 the centre.
uint32_t pitchWheelPosition(float v)
{
    if (v > 0.0f)
        return uint32_t(std::lround(8192.0 + 8191.0 * std::fmin(double(v), 1.0)));
    if (v < 0.0f)
        return uint32_t(std::lround(8192.0 + 8192.0 * std::fmax(double(v), -1.0)));
    return 8192; // zero and not-a-number
}

// What a data byte of a channel message holds.
enum class Field : uint8_t { None, Data1, Data2, PitchLsb, PitchMsb };

struct ChannelMessage {
    uint32_t type;
    uint8_t status; // with channel 0
    uint8_t length; // status byte included
    Field first;
    Field second;
};

// The channel messages an event is written as and parsed from.
constexpr ChannelMessage kChannelMessages[] = {
    {MidiEvent::kNoteOff, 0x80, 3, Field::Data1, Field::Data2},
    {MidiEvent::kNoteOn, 0x90, 3, Field::Data1, Field::Data2},
    {MidiEvent::kPolyPressure, 0xA0, 3, Field::Data1, Field::Data2},
    {MidiEvent::kControlChange, 0xB0, 3, Field::Data1, Field::Data2},
    {MidiEvent::kProgramChange, 0xC0, 2, Field::Data1, Field::None},
    {MidiEvent::kChannelPressure, 0xD0, 2, Field::Data2, Field::None},
    {MidiEvent::kPitchWheel, 0xE0, 3, Field::PitchLsb, Field::PitchMsb},
};

const ChannelMessage* messageForType(uint32_t type)
{
    for (const ChannelMessage& m : kChannelMessages)
        if (m.type == type)
            return &m;
    return nullptr;
}

const ChannelMessage* messageForStatus(uint8_t status)
{
    for (const ChannelMessage& m : kChannelMessages)
        if (m.status == (status & 0xF0))
            return &m;
    return nullptr;
}

uint8_t fieldByte(Field field, float data1, float data2)
{
    switch (field) {
    case Field::Data1:
        return MidiEvent::truncatedByte(data1);
    case Field::Data2:
        return MidiEvent::scaledByte(data2);
    case Field::PitchLsb:
        return uint8_t(pitchWheelPosition(data2) & 0x7F);
    case Field::PitchMsb:
        return uint8_t(pitchWheelPosition(data2) >> 7);
    case Field::None:
        break;
    }
    return 0;
}

uint32_t writeChannelMessage(const ChannelMessage& m, uint32_t channelWord, float data1, float data2, uint8_t* out)
{
    out[0] = uint8_t(m.status | (channelWord & 0x0F));
    out[1] = fieldByte(m.first, data1, data2);
    if (m.length == 3)
        out[2] = fieldByte(m.second, data1, data2);
    return m.length;
}

// Callers may pass no length; the writers then report into this.
uint32_t* lengthOrScratch(uint32_t* length, uint32_t& scratch)
{
    uint32_t* out = length ? length : &scratch;
    *out = 0;
    return out;
}

} // namespace

float midiPitchWheelToFloat(uint32_t msb, uint32_t lsb)
{
    const int32_t x = int32_t(msb > 127 ? 127 : msb) * 128 + int32_t(lsb > 127 ? 127 : lsb) - 8192;
    return x > 0 ? float(x) / 8191.0f : float(x) / 8192.0f;
}

uint32_t MidiEvent::pitchValueTo14Bit(float value, float range)
{
    // A wheel without a span has only its centre.
    if (value == 0.0f || !(value == value) || !(range > 0.0f))
        return 8192;
    const double r = double(range);
    if (value > 0.0f)
        return 8192 + uint32_t(std::lround(std::fmin(double(value), r) * 8191.0 / r));
    return uint32_t(8192 + std::lround(std::fmax(double(value), -r) * 8192.0 / r));
}

uint32_t MidiEvent::hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return uint32_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return uint32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return uint32_t(c - 'a' + 10);
    return 0;
}

void MidiEvent::writeMidiToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length, bool deltaTimes)
{
    uint32_t scratch;
    uint32_t* written = lengthOrScratch(length, scratch);
    if (!buffer || capacity < 3) {
        logAt(kLogError, "MidiEvent.writeMidiToBuffer BUFF FULL!");
        return;
    }
    if (eventType == kNrpn) {
        writeNrpnToBuffer(buffer, capacity, written, deltaTimes);
        return;
    }
    if (eventType == kMidiString) {
        writeMidiStringToBuffer(buffer, capacity, written);
        return;
    }
    // Notes first: they are nearly all the traffic, and their bytes need no table.
    if (const uint32_t n = writeNoteBytes(buffer)) {
        *written = n;
        return;
    }
    const ChannelMessage* m = messageForType(eventType);
    if (!m) {
        logAt(kLogError, "MidiEvent.writeMidiToBuffer, illegal eventType: %d", int(eventType));
        return;
    }
    *written = writeChannelMessage(*m, channelWord, data1, data2, buffer);
}

void MidiEvent::writePitchWheelToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length)
{
    uint32_t scratch;
    uint32_t* written = lengthOrScratch(length, scratch);
    if (!buffer || capacity < 3) {
        logAt(kLogError, "MidiEvent.writePitchWheelToBuffer BUFF FULL!");
        return;
    }
    *written = writeChannelMessage(*messageForType(kPitchWheel), channelWord, data1, data2, buffer);
}

// An NRPN is four controller messages: number msb (99) and lsb (98), then the value as data
// entry coarse (6) and fine (38). The fine part is the fraction of the 7-bit value.
void MidiEvent::writeNrpnToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length, bool deltaTimes)
{
    uint32_t scratch;
    uint32_t* written = lengthOrScratch(length, scratch);
    const uint32_t needed = deltaTimes ? 15 : 12;
    if (!buffer || capacity < needed) {
        logAt(kLogError, "MidiEvent.writeNrpnToBuffer, buffer too small!");
        return;
    }
    uint32_t number = 0;
    if (data1 > 0.0f)
        number = data1 >= 16383.0f ? 16383 : uint32_t(data1);
    double x = double(data2) * 127.0;
    x = x > 0.0 ? std::fmin(x, 127.0) : 0.0; // also not-a-number
    const uint8_t coarse = uint8_t(x);
    const uint8_t fine = roundedByte((x - coarse) * 127.0);
    const uint8_t pairs[4][2] = {{99, uint8_t(number >> 7)}, {98, uint8_t(number & 0x7F)}, {6, coarse}, {38, fine}};
    const uint8_t status = uint8_t(0xB0 | (channelWord & 0x0F));
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) {
        buffer[n++] = status;
        buffer[n++] = pairs[i][0];
        buffer[n++] = pairs[i][1];
        if (deltaTimes && i < 3)
            buffer[n++] = 0; // the delta time of the next message in a standard MIDI file
    }
    *written = n;
}

// The data object holds the bytes as text in groups of three characters: two hexadecimal
// digits and a separator.
void MidiEvent::writeMidiStringToBuffer(uint8_t* buffer, uint32_t capacity, uint32_t* length)
{
    uint32_t scratch;
    uint32_t* written = lengthOrScratch(length, scratch);
    if (!dataObject)
        return;
    String* text = String::cast(dataObject);
    if (!text)
        return; // the cast said what it met
    const uint32_t textLength = text->length();
    if (!buffer || textLength >= capacity) {
        logAt(kLogError, "MidiEvent.writeMidiStringToBuffer BUFF FULL!");
        return;
    }
    const char* chars = text->getChars();
    uint32_t n = 0;
    for (uint32_t i = 0; i < textLength; i += 3) {
        const char low = i + 1 < textLength ? chars[i + 1] : '\0';
        buffer[n++] = uint8_t(16 * hexDigitValue(chars[i]) + hexDigitValue(low));
    }
    *written = n;
}

void MidiEvent::parseMidi(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length == 0)
        return;
    clearFields();
    const uint8_t status = bytes[0];
    const ChannelMessage* m = isChannelStatus(status) ? messageForStatus(status) : nullptr;
    bool complete = m && length >= m->length;
    // There is no running status, so a byte with its high bit set inside a message means the
    // message was cut short; its values would be out of the 7-bit range.
    for (uint32_t i = 1; complete && i < m->length; ++i)
        complete = bytes[i] < 0x80;
    if (!complete) {
        outPrintf("CadmoDomain, parse midi, error!\n");
        return;
    }
    eventType = m->type;
    channelWord = status & 0x0F;
    if (m->type == kPitchWheel) {
        data2 = midiPitchWheelToFloat(bytes[2], bytes[1]);
        return;
    }
    const Field fields[2] = {m->first, m->second};
    for (uint32_t i = 0; i + 1 < m->length; ++i) {
        if (fields[i] == Field::Data1)
            data1 = float(bytes[i + 1]);
        else if (fields[i] == Field::Data2)
            data2 = float(bytes[i + 1]) * kDataScale;
    }
}

} // namespace ostrel_event
