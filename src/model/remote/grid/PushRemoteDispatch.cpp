/*
 * Turns MIDI from the pad controller into mode changes and requests to the managers, and turns the
 * managers' answers into pad lights, button lights and display lines. Input enters at
 * handleMidiEvent, which sorts it into controllers, pads and the rest; answers come back through
 * handleEvent. The current mode, the preset section and the mixer page decide what a control does
 * and which managers are asked to draw. Output is queued first and goes out on a flush, so a path
 * that does not start in handleMidiEvent, such as the take-over timer, has to flush for itself.
 */
#include "model/remote/grid/PushRemoteDispatch.h"

#include "base/ArrayList.h"
#include "base/Float.h"
#include "base/Integer.h"
#include "base/Log.h"
#include "base/StandardEvents.h"
#include "base/String.h"
#include "event/MidiEvent.h"
#include "model/device/MidiEndpoint.h"
#include "model/remote/grid/GridControllerSpec.h"
#include "model/remote/grid/LaunchpadMessage.h"
#include "model/remote/grid/LpadUtils.h"
#include "plat/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ostrel_model {

using namespace ostrel_base;
using ostrel_event::MidiEvent;

namespace {

constexpr uint8_t kPushCcStatus = 0xB0;
constexpr uint8_t kPushNoteStatus = 0x90;
constexpr uint32_t kPushDisplayHeader = 8;
constexpr char kPushProgram[] = "Ostrel";
constexpr char kPushProduct[] = "Cadmora";
// A folded name or title: one line's characters at most.
constexpr uint32_t kPushFieldChars = kPushDisplayChars;
// A formatted line before it is cut to the display's width: room for eight whole fields, so
// nothing is cut before the line writer cuts at 68.
constexpr uint32_t kPushFormatBytes = 8 * (kPushFieldChars + 2) + 16;

// Latin-1 letters U+00C0..U+00FF and Latin Extended-A U+0100..U+017F by their base letter;
// '?' where a letter has none of its own (ligatures, eth, thorn, sharp s, signs).
constexpr char kPushLatin1[] = "AAAAAA?CEEEEIIII?NOOOOO?OUUUUY??aaaaaa?ceeeeiiii?nooooo?ouuuuy?y";
// Upper and lower case alternate, so the index is simply the code point less 0x100; a letter added
// or lost would shift all that follow.
constexpr char kPushLatinExtA[] = "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlLlLlNnNnNn???"
                                  "OoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz?";
// The extra one is the terminator that sizeof counts in a string literal.
static_assert(sizeof kPushLatin1 == 64 + 1, "one letter for each of U+00C0..U+00FF");
static_assert(sizeof kPushLatinExtA == 128 + 1, "one letter for each of U+0100..U+017F");

// The result is printable ASCII, below 0x7F, whatever comes in. That matters because these
// characters travel inside a SysEx message, where a byte of 0x80 or more would be taken for a
// status byte. U+00E9 has index 0x29 in the first table and gives 'e'; control characters give
// '?'.
char pushFoldCodePoint(uint32_t cp)
{
    if (cp >= 0x20 && cp < 0x7F)
        return char(cp);
    if (cp >= 0xC0 && cp < 0x100)
        return kPushLatin1[cp - 0xC0];
    if (cp >= 0x100 && cp < 0x180)
        return kPushLatinExtA[cp - 0x100];
    return '?';
}

// The code point starting at `p` (`left` bytes there) and its length; a malformed sequence is
// one byte long and answers a code point that folds to '?'.
uint32_t pushDecodeUtf8(const unsigned char* p, size_t left, uint32_t* length)
{
    *length = 1;
    const unsigned char b = p[0];
    if (b < 0x80)
        return b;
    // Here need is the number of continuation bytes and least the smallest code point that truly
    // takes that many. C3 A9 starts with cp 3 and need 1, then becomes 3 << 6 | 0x29 = 0xE9 with
    // length 2.
    uint32_t need = 0, cp = 0, least = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, cp = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, cp = b & 0x07, least = 0x10000;
    } else {
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text must not be read past it. The length stays 1, so
    // the caller looks at the bytes that are left one at a time.
    if (left < 1 + need)
        return 0xFFFD;
    for (uint32_t i = 1; i <= need; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0xFFFD;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Refuses overlong forms: E0 80 AF would decode to 0x2F, which is below 0x800.
    if (cp < least || cp > 0x10FFFF)
        return 0xFFFD;
    *length = 1 + need;
    return cp;
}

// The characters of a String, or "" for anything else.
const char* pushTextOf(Object* object)
{
    // The cast gives null for a null object as well as for another type. The result is never null,
    // which the strlen calls on it rely on.
    auto* s = dynamic_cast<String*>(object);
    const char* chars = s ? s->getChars() : nullptr;
    return chars ? chars : "";
}

// A name folded to ASCII and terminated, at most a line's characters.
struct PushField {
    char text[kPushFieldChars + 1];
    explicit PushField(const char* utf8)
    {
        // The fold writes no terminator, so the array has one byte more than the capacity passed
        // here.
        const uint32_t n = pushFoldToAscii(utf8, std::strlen(utf8), text, kPushFieldChars);
        text[n] = 0;
    }
};

// snprintf into a fixed buffer; what does not fit is cut (the line writer cuts at 68 anyway).
template <size_t N, class... Args>
const char* pushFormat(char (&buffer)[N], const char* format, Args... args)
{
    // The format reaches snprintf through a parameter, so the arguments have to be matched to it
    // by hand. The buffer is returned to let a call sit directly inside writeDisplayLine.
    std::snprintf(buffer, N, format, args...);
    return buffer;
}

// Takes a data byte held as a float, dropping any fraction. NaN, infinities, negatives and values
// from 128 up answer false and leave out untouched, so a bad number is never turned into a valid
// controller or note.
bool pushDataByte(float v, uint32_t* out)
{
    if (!std::isfinite(v) || v < 0.0f || v >= 128.0f)
        return false;
    *out = uint32_t(v);
    return true;
}

// A normalised data value as the device's 0..127 (anything out of range clamped, NaN 0).
uint32_t pushValue(float v)
{
    if (!std::isfinite(v))
        return 0;
    // Rounding rather than truncating brings a value made as n / 127 back to n, even when the
    // float lies a hair below it. 0.5 gives 63.5 and so 64.
    return uint32_t(std::clamp(std::lround(double(v) * 127.0), 0L, 127L));
}

} // namespace

// The device takes a pad's colour from the note velocity. A colour without a case here, kOff among
// them, gives 0, the value resetController uses to darken a pad.
uint8_t pushPadVelocity(uint32_t colour)
{
    switch (colour) {
    case LpadColor::kRedLow: return 6;
    case LpadColor::kRedFull: return 5;
    case LpadColor::kGreenLow: return 22;
    case LpadColor::kAmberLow: return 11;
    case LpadColor::kGreenFull: return 21;
    case LpadColor::kYellow: return 13;
    case LpadColor::kAmberFull: return 10;
    default: return 0;
    }
}

// Writes one character for each code point, so capacity counts display columns and not UTF-8
// bytes. The output is not terminated; the caller uses the returned count. A null text or output
// gives 0.
uint32_t pushFoldToAscii(const char* text, size_t length, char* out, uint32_t capacity)
{
    if (!text || !out)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint32_t n = 0;
    // Each decode uses at least one byte, even a malformed one, so the loop always moves on.
    for (size_t at = 0; at < length && n < capacity;) {
        uint32_t used = 1;
        out[n++] = pushFoldCodePoint(pushDecodeUtf8(p + at, length - at, &used));
        at += used;
    }
    return n;
}

void pushDisplayLine(uint32_t line, const char* text, uint8_t out[kPushDisplayLineBytes])
{
    const uint8_t header[kPushDisplayHeader] = {0xF0, 0x47, 0x7F, 0x15, uint8_t(0x18 + (line & 3)), 0x00, 0x45, 0x00};
    std::memcpy(out, header, sizeof header);
    char* chars = reinterpret_cast<char*>(out + kPushDisplayHeader);
    const uint32_t n = text ? pushFoldToAscii(text, std::strlen(text), chars, kPushDisplayChars) : 0;
    // Padding to the full width wipes what the line showed before; a null text therefore clears
    // it.
    std::memset(chars + n, ' ', kPushDisplayChars - n);
    out[kPushDisplayLineBytes - 1] = 0xF7;
}

// --- construction ---

PushRemoteDispatch* PushRemoteDispatch::make(MemoryManager* mm, GridControllerSpec* spec, uint32_t broadcast,
                                             uint32_t columns, uint32_t rows, HashMap* sources,
                                             HashMap* destinations)
{
    auto* dispatch = Object::construct<PushRemoteDispatch>(mm);
    if (dispatch)
        dispatch->initSelf(spec, broadcast, columns, rows, sources, destinations);
    return dispatch;
}

void PushRemoteDispatch::initSelf(GridControllerSpec* spec, uint32_t broadcast, uint32_t columns, uint32_t rows,
                                  HashMap* sources, HashMap* destinations)
{
    // The base is set up first, then the fields this class works with. broadcastToAll later
    // decides whether each column has its own manager or manager 0 draws the whole grid.
    GridRemoteDispatch::initSelf(spec, broadcast, columns, rows, sources, destinations);
    broadcastToAll = broadcast;
    numColumns = columns;
    numRows = rows;
    log("PushRemoteDispatch.initSelf\n");
}

void PushRemoteDispatch::deInit()
{
    // A pending take-over timer holds a raw pointer to this object, so it has to go before the
    // base tears anything down. Cancelling twice does no harm, so shutdown and deInit can both
    // run.
    cancelTakeOver();
    GridRemoteDispatch::deInit();
}

void PushRemoteDispatch::shutdown()
{
    cancelTakeOver();
    GridRemoteDispatch::shutdown();
}

void PushRemoteDispatch::print() { outPrintf("PushRemoteDispatch[]\n"); }

// --- output ---

void PushRemoteDispatch::queueMidiOutputAlways(const uint8_t* bytes, uint32_t length)
{
    // Unlike queueLed this does not look at enabled, so display lines are queued on a disabled
    // surface too. Nothing is queued without an output.
    if (!midiOut)
        return;
    queueMidiBytes(length, bytes);
    outputDirty = 1;
}

void PushRemoteDispatch::queueLed(uint8_t status, uint32_t number, uint32_t value)
{
    if (!enabled || !midiOut)
        return;
    // The masks keep both data bytes within MIDI's seven bits; a larger value would read as a
    // status byte.
    const uint8_t bytes[3] = {status, uint8_t(number & 0x7F), uint8_t(value & 0x7F)};
    queueMidiBytes(3, bytes);
    outputDirty = 1;
}

void PushRemoteDispatch::setGridLed(uint32_t row, uint32_t col, uint32_t colour)
{
    // Positions off the 8 x 8 grid are ignored. The indexes are unsigned, so one that wrapped
    // below zero is caught as well.
    if (row < 8 && col < 8)
        queueLed(kPushNoteStatus, pushPadNote(row, col), pushPadVelocity(colour));
}

void PushRemoteDispatch::resetController()
{
    if (!midiOut)
        return;
    // Every button light the device has, then every pad from the top row down.
    static constexpr uint8_t kSingles[] = {3, 9, 28, 29};
    // Goes round queueLed on purpose of its enabled test: lights can be put out while the surface
    // is disabled. In all 60 controllers and 64 pads are cleared, 124 messages of three bytes.
    auto off = [this](uint8_t status, uint32_t number) {
        const uint8_t bytes[3] = {status, uint8_t(number), 0};
        queueMidiBytes(3, bytes);
    };
    for (uint8_t cc : kSingles)
        off(kPushCcStatus, cc);
    for (uint32_t cc = 36; cc <= 63; ++cc)
        off(kPushCcStatus, cc);
    for (uint32_t cc = 85; cc <= 90; ++cc)
        off(kPushCcStatus, cc);
    for (uint32_t cc = 110; cc <= 115; ++cc)
        off(kPushCcStatus, cc);
    for (uint32_t cc = 20; cc <= 27; ++cc)
        off(kPushCcStatus, cc);
    for (uint32_t cc = 102; cc <= 109; ++cc)
        off(kPushCcStatus, cc);
    for (uint32_t r = 0; r < 8; ++r)
        for (uint32_t c = 0; c < 8; ++c)
            off(kPushNoteStatus, pushPadNote(r, c));
    outputDirty = 1;
    // Sends at once, so the lights go out without waiting for a later event to flush.
    flush();
}

void PushRemoteDispatch::lightModeSelectButtons()
{
    // These stay lit in every mode. None of them lies in 36..47, the run that lightBtnsForMode
    // rewrites.
    static constexpr uint8_t kModeButtons[] = {85, 86, 89, 110, 111, 113, 114, 115};
    for (uint8_t cc : kModeButtons)
        queueLed(kPushCcStatus, cc, 127);
}

void PushRemoteDispatch::lightBtnsForMode()
{
    log("PushRemoteDispatch::lightBtnsForMode\n");
    // Scene buttons 36..43, arrows 44..47, then controller 88, each lit or not by mode: the
    // preset grid lights the arrows, rack edit everything, the mixer its three page buttons
    // (41..43) and the section arrows (44, 45).
    for (uint32_t cc = 36; cc <= 47; ++cc) {
        // Starts dark, which is what rack navigation, mode 1, keeps. Every button gets a message,
        // lit or not, so lights left by the previous mode go out.
        bool lit = false;
        switch (gridMode) {
        case 0: lit = cc >= 44; break;
        case 2: lit = true; break;
        case 3: lit = cc >= 41 && cc <= 45; break;
        default: break;
        }
        queueLed(kPushCcStatus, cc, lit ? 127 : 0);
    }
    queueLed(kPushCcStatus, kUser2SessionCc, gridMode == 2 ? 127 : 0);
}

// --- display ---

void PushRemoteDispatch::writeDisplayLine(uint32_t line, const char* text)
{
    uint8_t message[kPushDisplayLineBytes];
    pushDisplayLine(line, text, message);
    queueMidiOutputAlways(message, kPushDisplayLineBytes);
}

void PushRemoteDispatch::writeWelcomePage()
{
    char edge[kPushFormatBytes], welcome[kPushFormatBytes], device[kPushFormatBytes];
    // An empty string with a width prints that many blanks. Here 6 + 56 + 6 fills the 68 columns;
    // the next two add up as 6 + 17 + 18 + 21 + 6 and 6 + 21 + 19 + 16 + 6. A changed name or text
    // needs new widths.
    pushFormat(edge, "%s%56s%s", kPushProgram, "", kPushProgram);
    pushFormat(welcome, "%s%17s%s%21s%s", kPushProgram, "", "Welcome to Cadmora", "", kPushProgram);
    pushFormat(device, "%s%21s%s%16s%s", kPushProgram, "", "On the Ableton Push", "", kPushProgram);
    writeDisplayLine(0, edge);
    writeDisplayLine(1, welcome);
    writeDisplayLine(2, device);
    writeDisplayLine(3, edge);
}

void PushRemoteDispatch::handleGridLcdRackNavUpdate(ArrayList* names)
{
    log("PushRemoteDispatch.handleGridLcdRackNavUpdate\n");
    auto name = [names](uint32_t i) { return PushField(names ? pushTextOf(names->get(i)) : ""); };
    char head[kPushFormatBytes], line[kPushFormatBytes];
    writeDisplayLine(0, pushFormat(head, "%s%15s**%2sRACK NAVIGATION **%18s%s", kPushProgram, "", "", "", kPushProduct));
    writeDisplayLine(1, nullptr);
    for (uint32_t half = 0; half < 2; ++half) {
        const PushField a = name(4 * half), b = name(4 * half + 1), c = name(4 * half + 2), d = name(4 * half + 3);
        writeDisplayLine(2 + half, pushFormat(line, "%-16s %-16s %-16s %-16s ", a.text, b.text, c.text, d.text));
    }
}

void PushRemoteDispatch::handleGridLcdRackEditUpdate(ArrayList* items)
{
    log("PushRemoteDispatch.handleGridLcdRackEditUpdate\n");
    const uint32_t count = items ? items->size() : 0;
    // The list holds the stack name, the module name, the section number and, optionally, the page
    // name. With fewer than three items the display keeps what it shows.
    if (count < 3)
        return;
    auto* sectionObject = dynamic_cast<Integer*>(items->get(2));
    // A missing or non-integer section becomes -1, which blanks both the range and its heading.
    // Sections count from 0 in steps of eight: section 2 shows as 17 - 24.
    const int64_t section = sectionObject ? sectionObject->getValue() : -1;
    log("PushRemoteDispatch.handleGridLcdRackEditUpdate, secNum: %d\n", int(section));
    const bool hasPage = count >= 4;
    const PushField stack(pushTextOf(items->get(0)));
    const PushField module(pushTextOf(items->get(1)));
    const PushField page(hasPage ? pushTextOf(items->get(3)) : " ");
    char sectionText[48];
    if (section >= 0)
        pushFormat(sectionText, "%lld - %lld", static_cast<long long>(section * 8 + 1),
                   static_cast<long long>(section * 8 + 8));
    else
        pushFormat(sectionText, "%21s", "");
    char head[kPushFormatBytes], columns[kPushFormatBytes], line[kPushFormatBytes];
    writeDisplayLine(0, pushFormat(head, "%s%21s** RACKEDIT **%20s%s", kPushProgram, "", "", kPushProduct));
    pushFormat(columns, "%-17s%-17s%s%s", "STACK", "MODULE", hasPage ? "PAGE             " : "",
               section >= 0 ? "SECTION          " : "");
    writeDisplayLine(1, columns);
    writeDisplayLine(2, pushFormat(line, "%-16s %-16s %-16s %-16s ", stack.text, module.text, page.text, sectionText));
    writeDisplayLine(3, nullptr);
}

// Draws a title and eight name and value pairs, laid out in items as name, value, name, value. In
// mixer mode the title passed in is replaced by one chosen from mixerPage, and a page above 2
// draws nothing at all.
void PushRemoteDispatch::handleGridLcdParamPageUpdate(Object* title, ArrayList* items)
{
    const char* titleText = pushTextOf(title);
    if (gridMode == 3) {
        // The mixer's own page names the values the managers sent.
        static constexpr const char* kMixerTitles[] = {"        ** Mixer  Volume **", "        ** Mixer  Pan **",
                                                       "        ** Mixer  Aux Send **"};
        if (mixerPage > 2)
            return;
        titleText = kMixerTitles[mixerPage];
    }
    const PushField heading(titleText);
    char head[kPushFormatBytes];
    writeDisplayLine(0, pushFormat(head, "%-16s %-33s %16s", kPushProgram, heading.text, kPushProduct));
    writeDisplayLine(1, nullptr);
    // Without exactly eight pairs the title stays and the two lower lines are cleared, so no old
    // values remain under a new heading.
    if (!items || items->size() != 16) {
        writeDisplayLine(2, nullptr);
        writeDisplayLine(3, nullptr);
        return;
    }
    char names[8][kPushFieldChars + 1];
    char values[8][24];
    for (uint32_t i = 0; i < 8; ++i) {
        const PushField name(pushTextOf(items->get(2 * i)));
        std::memcpy(names[i], name.text, sizeof name.text);
        auto* value = dynamic_cast<Float*>(items->get(2 * i + 1));
        // A slot with an empty name shows no number, even if a value came with it. The format
        // fills eight columns up to 99.99: 0.5 prints as three blanks, 0.50 and a blank.
        if (names[i][0] && value)
            pushFormat(values[i], "  %5.2f ", double(value->getValue()));
        else
            pushFormat(values[i], "%8s", "");
    }
    // Each pair of columns takes 8 + 1 + 8 = 17, so four pairs fill the 68; the last blank falls
    // to the cut. Names and values share the format to stay aligned.
    static constexpr const char* kEight = "%-8s %-8s%-8s %-8s%-8s %-8s%-8s %-8s ";
    char line[kPushFormatBytes];
    writeDisplayLine(2, pushFormat(line, kEight, names[0], names[1], names[2], names[3], names[4], names[5], names[6],
                                   names[7]));
    writeDisplayLine(3, pushFormat(line, kEight, values[0], values[1], values[2], values[3], values[4], values[5],
                                   values[6], values[7]));
}

// --- grid colours from the managers ---

void PushRemoteDispatch::setGridColorsFromArray(ArrayList* colours)
{
    const uint32_t count = colours ? colours->size() : 0;
    // A short list is refused whole, before any pad is touched, so the grid is never half redrawn.
    if (count < 64) {
        logError("PushRemoteDispatch.setGridColorsFromArray, bad array size: %d\n", int(count));
        return;
    }
    for (uint32_t i = 0; i < 64; ++i) {
        auto* colour = dynamic_cast<Integer*>(colours->get(i));
        // Colours run along the rows: entry 19 is row 2, column 3. An entry that is not an Integer
        // turns its pad off.
        setGridLed(i / 8, i % 8, colour ? uint32_t(colour->getValue()) : LpadColor::kOff);
    }
}

// Colour and display events end here and leave the results untouched; the others go on to the base
// handler. An event that is not a StandardMessage gives null arguments, which the handlers below
// check for.
void PushRemoteDispatch::handleEvent(Event* event, uint64_t* result1, uint64_t* result2)
{
    if (!event)
        return;
    auto* message = dynamic_cast<StandardMessage*>(event);
    Object* first = message ? message->getArgObject() : nullptr;
    auto* list = message ? dynamic_cast<ArrayList*>(message->getValueObject()) : nullptr;
    switch (event->getType()) {
    case kGridColours:
        setGridColorsFromArray(list);
        return;
    case kPadColour: {
        auto* index = dynamic_cast<Integer*>(first);
        auto* colour = message ? dynamic_cast<Integer*>(message->getValueObject()) : nullptr;
        // The range is tested on the signed value, before the casts to unsigned. Index 63 is the
        // last pad, row 7, column 7.
        if (index && colour && index->getValue() >= 0 && index->getValue() < 64)
            setGridLed(uint32_t(index->getValue()) / 8, uint32_t(index->getValue()) % 8, uint32_t(colour->getValue()));
        return;
    }
    // The display pages are drawn here and go nowhere else.
    case kLcdRackEdit: handleGridLcdRackEditUpdate(list); return;
    case kLcdRackNav: handleGridLcdRackNavUpdate(list); return;
    case kLcdParamPage: handleGridLcdParamPageUpdate(first, list); return;
    case kModeChanged:
        // A manager's mode request: a mode the grid does not have is dropped.
        if (auto* request = dynamic_cast<LaunchpadMessage*>(event); request && request->getValue1() > 3)
            return;
        break;
    default: break;
    }
    GridRemoteDispatch::handleEvent(event, result1, result2);
}

// --- modes ---

void PushRemoteDispatch::setMode(uint32_t mode, uint32_t)
{
    log("PushRmDisp.setMode: %d\n", int(mode));
    if (mode > 3)
        return;
    // Set before anything else, because the redraw and the button lights read it. The managers are
    // told of the mode before refreshGridForMode asks them for colours. A mode above 3 has already
    // returned with nothing changed.
    gridMode = mode;
    broadcastRemoteEvent(kModeChanged, mode, 0, 0);
    refreshGridForMode();
    lightModeSelectButtons();
    modeChanged(mode);
}

void PushRemoteDispatch::refreshGridForMode()
{
    switch (gridMode) {
    case 0: updateFullGridForPresetMode(); break;
    case 1: updateFullGridForRackNavMode(); break;
    case 2: updateFullGridForRackEditMode(); break;
    case 3: updateFullGridForMixerMode(); break;
    default: break;
    }
    // Button lights follow the mode and come from here, while the pad colours are mostly left to
    // the managers' answers.
    lightBtnsForMode();
}

void PushRemoteDispatch::requestColumnsFromManagers(uint32_t code, uint32_t value1)
{
    // Managers are dealt out eight to a section, one a column, so section 1 starts at manager 8.
    const uint32_t first = 8 * presetSection;
    const uint32_t n = getNumManagers();
    for (uint32_t m = first; m < n; ++m)
        sendRemoteEvent(code, m, value1, m, presetSection);
    // Columns without a manager get no answer and would keep their old colours, so they are
    // darkened here. With 11 managers and section 1, indexes 11..15 clear columns 3..7; with 5
    // managers the max starts at 8 and clears all eight.
    for (uint32_t index = std::max(n, first); index < first + 8; ++index)
        for (uint32_t r = 0; r < 8; ++r)
            setGridLed(r, index - first, LpadColor::kOff);
}

void PushRemoteDispatch::updateFullGridForPresetMode()
{
    log("PushRemoteDispatch.updateFullGridForPresetMode, is Plugin: %d\n", int(broadcastToAll));
    // A single manager draws the whole page, so one request is enough and no column needs
    // clearing.
    if (!broadcastToAll) {
        sendRemoteEvent(kPresetGrid, 0, presetPage, 0, presetSection);
        return;
    }
    log("PushRmDisp updateFullGridForPresetMode, num Eng mgrs: %d\n", int(getNumManagers()));
    requestColumnsFromManagers(kPresetGrid, presetPage);
}

void PushRemoteDispatch::updateFullGridForMixerMode()
{
    if (!broadcastToAll) {
        sendRemoteEvent(kMixerGrid, 0, mixerPage, 0, presetSection);
        return;
    }
    requestColumnsFromManagers(kMixerGrid, mixerPage);
}

void PushRemoteDispatch::updateFullGridForRackNavMode()
{
    if (!broadcastToAll) {
        sendRemoteEvent(kRackNavGrid, 0, 99, 99, 0);
        return;
    }
    const uint32_t n = getNumManagers();
    log("PushRemoteDisp updateFullGridForRackNavMode, num Remote mgrs: %d\n", int(n));
    // Rack navigation shows two banks of eight managers at once, so neither the section nor a page
    // plays a part in the request.
    for (uint32_t m = 0; m < n; ++m)
        sendRemoteEvent(kRackNavGrid, m, 0, m, 0);
    // Manager k owns rows 0..3 of column k, or rows 4..7 of column k - 8.
    for (uint32_t k = n; k < 16; ++k) {
        log("PushRemoteDisp updateFullGridForRackNavMode, clear col: %d\n", int(k));
        // With 10 managers, k runs from 10 to 15 and clears rows 4..7 of columns 2..7. With 16 or
        // more the loop does not run.
        for (uint32_t r = 0; r < 4; ++r)
            setGridLed(k < 8 ? r : r + 4, k % 8, LpadColor::kOff);
    }
}

// --- take-over ---

void PushRemoteDispatch::startTakeOver()
{
    compatActive = 1;
    broadcastRemoteEvent(kDeviceOwned, gridMode, 1, 0);
    // The redraw waits for the device to settle, on this thread's run loop: the dispatcher
    // goes on serving every other surface meanwhile. A second release restarts the wait.
    cancelTakeOver();
    // The loop is remembered so that cancelTakeOver removes the timer from the loop it was added
    // to.
    takeOverLoop = &ostrel_plat::RunLoop::current();
    takeOverTimer = takeOverLoop->addTimerAfter(kTakeOverDelaySeconds, 0.0, [this] {
        // The timer has fired, so its handle is forgotten before the redraw; a later cancel then
        // has nothing stale to remove.
        takeOverTimer = 0;
        takeOverLoop = nullptr;
        finishTakeOver();
    });
}

void PushRemoteDispatch::cancelTakeOver()
{
    // Does nothing when no timer is pending, so it can be called at any time. Clearing both fields
    // marks the wait as over.
    if (takeOverLoop && takeOverTimer)
        takeOverLoop->remove(takeOverTimer);
    takeOverLoop = nullptr;
    takeOverTimer = 0;
}

void PushRemoteDispatch::finishTakeOver()
{
    refreshGridForMode();
    lightModeSelectButtons();
    writeWelcomePage();
    // This runs from the timer, outside handleMidiEvent, so nothing else would send the queued
    // output at this point.
    flush();
}

// --- input ---

void PushRemoteDispatch::forwardToManager(MidiEvent* event)
{
    // Managers take MIDI as lists, so the single event is wrapped in one. If the list cannot be
    // made the event is dropped.
    ArrayList* list = ArrayList::create(MM(), 1);
    if (!list)
        return;
    list->add(event);
    sendMidiListToManager(currManagerIndex, list);
}

void PushRemoteDispatch::sendMixerKnob(uint32_t knob, uint32_t value, uint32_t incremental)
{
    // One manager a column when each serves a stack.
    const uint32_t manager = broadcastToAll ? 8 * presetSection + knob : 0;
    // A knob over a column without a manager is ignored: with section 1, knob 3 means manager 11
    // and needs at least 12 managers. A single manager gets every knob and tells them apart by the
    // knob number.
    if (broadcastToAll && manager >= getNumManagers())
        return;
    sendRemoteEvent(kMixerKnob, manager, knob, value, incremental);
}

void PushRemoteDispatch::sendMasterVolumeKnob(uint32_t value, uint32_t incremental)
{
    sendRemoteEvent(kMasterVolumeKnob, currManagerIndex, 0, value, incremental);
}

void PushRemoteDispatch::handleController(MidiEvent* event, uint32_t number, uint32_t v)
{
    log("PushRmDispatch, MIDI CC: %d val :%d\n", int(number), int(v));
    // Take-over acts on the release, value 0, while the buttons below act on the press. It is
    // tested first and returns in both cases, so the press does nothing.
    if (number == kTakeOverCc) {
        if (v == 0)
            startTakeOver();
        return;
    }
    const bool on = v != 0;
    switch (number) {
    case kPresetModeCc: if (on) setMode(0, 0); return;
    case kRackNavModeCc: if (on) setMode(1, 0); return;
    case kRackEditModeCc: if (on) setMode(2, 0); return;
    case kVolumeModeCc:
        if (on) {
            mixerPage = 0;
            // Called even when the mixer is already showing, because the new page has to be
            // requested from the managers.
            setMode(3, 0);
        }
        return;
    case kPanSendModeCc:
        if (on) {
            // Pan and aux send alternate; from the volume page it goes to pan.
            mixerPage = mixerPage == 1 ? 2 : 1;
            setMode(3, 0);
        }
        return;
    case kUpCc: if (on) handleUpBtn(); return;
    case kDownCc: if (on) handleDownBtn(); return;
    case kLeftCc: if (on) handleLeftBtn(); return;
    case kRightCc: if (on) handleRightBtn(); return;
    case 64:
    // Both the press and the release are passed on, since a manager needs the release to end a
    // hold.
    case 69: forwardToManager(event); return;
    case kTransportCc: if (on) toggleTransport(); return;
    case kClockParamCc: if (on) toggleClockParam(); return;
    case kRecordCc: if (on) toggleRtaRecording(); return;
    case kUser2SessionCc:
        // Works in rack edit alone, the same mode in which lightBtnsForMode lights this button.
        if (on && gridMode == 2)
            sendRemoteEvent(kUser2Session, currManagerIndex, 0, 0, 0);
        return;
    case kMasterEncoderCc: sendMasterVolumeKnob(v, 1); return;
    default: break;
    }
    // The master encoder was handled above, so this range stops just short of it. Turns go out
    // marked as incremental; in the preset and rack navigation modes they are ignored.
    if (number >= kFirstEncoderCc && number < kMasterEncoderCc) {
        const uint32_t encoder = number - kFirstEncoderCc;
        if (gridMode == 3)
            sendMixerKnob(encoder, v, 1);
        else if (gridMode == 2)
            sendRackEditEncoder(encoder, v, 1, LaunchpadMessage::kDefaultFloat);
        return;
    }
    if (number >= kFirstSceneCc && number <= kLastSceneCc) {
        // Scenes count down from the highest controller number, which is scene 0. The handlers get
        // releases as well as presses.
        const uint32_t scene = kLastSceneCc - number;
        if (gridMode == 3)
            handleMixerSceneBtn(scene, on ? 1 : 0);
        else if (gridMode == 2)
            handleRackEditSceneBtn(scene, on ? 1 : 0);
    }
}

void PushRemoteDispatch::handleMidiEvent(Object* source, MidiEvent* event)
{
    // Input is taken only from this surface's two MIDI inputs, and only while it is enabled.
    if (!event || !source || (source != midiIn && source != midiIn2) || !enabled)
        return;
    const uint32_t type = event->getType();
    uint32_t number = 0;
    if (type == MidiEvent::kControlChange) {
        // Data 1 is a plain number, but data 2 is normalised, so pushValue turns it back into
        // 0..127 before the encoders and buttons use it.
        if (pushDataByte(event->getData1(), &number))
            handleController(event, number, pushValue(event->getData2()));
    } else if (type == MidiEvent::kNoteOn || type == MidiEvent::kNoteOff) {
        uint32_t row = 0, col = 0;
        if (pushDataByte(event->getData1(), &number) && pushPadForNote(number, &row, &col)) {
            const float raw = event->getData2();
            float velocity = std::isfinite(raw) ? std::clamp(raw, 0.0f, 1.0f) : 0.0f;
            // A note-off is a release whatever release velocity it carries.
            if (type == MidiEvent::kNoteOff)
                velocity = 0.0f;
            // A note-on with velocity 0 counts as a release too, as is usual in MIDI. The velocity
            // is passed by address and lives only until this call returns.
            handlePad(row, col, velocity != 0.0f ? 1 : 0, &velocity);
        }
    } else {
        forwardWantedMidi(event);
    }
    // One flush for the whole event sends what the handlers above have queued.
    flush();
}

} // namespace ostrel_model
