// The catalogue's prototypes of the audio input and output modules, the audio mixer and the
// three audio switches, as the dispatcher builds them at start-up: class, names, ports and
// parameters in order, written out here once more as the golden copy; and "Audio In" and
// "Audio Out" between the MIDI and the CV entries of "Input/Output".

#include "CataloguePrototypeCheck.h"

#include "base/Object.h"
#include "engine/dispatcher/CatalogueRows.h"

#include <cstring>
#include <string>
#include <vector>

namespace ostrel_engine_test {
namespace {

using ostrel_base::fourCC;

// Third and fourth columns of a port row: the signal kind, then the direction. They are restated
// here as plain numbers, so the golden copy doesn't change along with the engine's own constants.
constexpr uint32_t kAudioRoutingCv = 0, kAudioRoutingAudio = 2, kAudioRoutingClock = 4;
constexpr uint32_t kAudioRoutingIn = 0, kAudioRoutingOut = 1;
// Fifth column of a parameter row. The Ref rows are the ones that point at a port: each repeats a
// port's id and carries that port's index in the column where the other rows hold their minimum.
constexpr uint32_t kAudioRoutingF = 0, kAudioRoutingI = 1, kAudioRoutingRef = 2;

// The input and output modules share these five rows and differ only in the flags of the two port
// references. The caller passes 49344 (0xC0C0) for one side and 192 (0xC0) for the other: Audio In
// marks the source, Audio Out the destination.
std::vector<WantParam> audioIoParams(uint32_t srcFlags, uint32_t destFlags)
{
    return {{192, "Audio Src Port", srcFlags, 1, kAudioRoutingRef, 0, 0, 0},
            {193, "Audio Dest Port", destFlags, 1, kAudioRoutingRef, 0, 0, 0},
            {58, "Mute", 32780, 0, kAudioRoutingI, 0, 1, 0},
            {437, "Audio Out Volume", 32780, 0, kAudioRoutingF, 0, 110, 100},
            {333, "Audio Levels", 65, 2, kAudioRoutingF, 0, 2, -90}};
}

// Fills in what all the prototypes in this test have in common, so a caller gives only names,
// ports and its own parameters. Bypass must not be in params, as it is added here.
WantPrototype audioRoutingProto(const std::string& refStr, uint32_t code, const std::string& label,
                                const std::string& name, const std::string& shortName, const std::string& proto,
                                const std::string& ctlr, std::vector<WantPort> ports, std::vector<WantParam> params)
{
    // The initialiser is positional, so its order must follow the members of WantPrototype. The
    // parameter list starts with Bypass alone.
    WantPrototype want{refStr, code, label, name, shortName, proto, ctlr, std::move(ports), {bypassParam()}};
    // Appended behind Bypass, which keeps it first in the ordered list.
    want.params.insert(want.params.end(), params.begin(), params.end());
    want.busPorts = 0;
    want.offsets = true;
    want.registeredByRef = true;
    return want;
}

using CatalogueAudioRoutingTest = CatalogueFixture;

// Builds each expected prototype by hand and passes it to expectPrototype. Input and output come
// first, then the mixer, then the switch in its three sizes.
TEST_F(CatalogueAudioRoutingTest, InputOutputMixerAndSwitchPrototypesHoldTheirDefinitionsInOrder)
{
    const uint32_t A = kAudioRoutingAudio, I = kAudioRoutingIn, O = kAudioRoutingOut;
    expectPrototype(audioRoutingProto("Ostl_AudioIn", fourCC("adin"), "Audio In", "Audio Input", "AudioIn",
                                      "AudioInProto", "ZCAudioInCtlr",
                                      {{"Audio In", 192, A, I, 0, 2, 1}, {"Audio Out", 193, A, O, 0, 2, 0}},
                                      audioIoParams(49344, 192)));
    // Mirror image of Audio In: the ports are the same, but the closing 1 moves from the input row
    // to the output row, and the 49344 flags move from source to destination.
    expectPrototype(audioRoutingProto("Ostl_AudioOut", fourCC("aout"), "Audio Out", "Audio Output", "AudioOut",
                                      "AudioOutProto", "ZCAudioOutCtlr",
                                      {{"Audio In", 192, A, I, 0, 2, 0}, {"Audio Out", 193, A, O, 0, 2, 1}},
                                      audioIoParams(192, 49344)));

    std::vector<WantPort> mixerPorts;
    // One row covers all four channels: the 4 in the fourth column matches the four inputs added
    // below, so a change to one needs the other.
    std::vector<WantParam> mixerParams = {{437, "Volume", 12, 4, kAudioRoutingF, 0, 110, 100},
                                          {209, "Pan", 12, 4, kAudioRoutingF, -1, 1, 0},
                                          {381, "Mute", 12, 4, kAudioRoutingI, 0, 1, 0}};
    // Port and reference are added in step, so both lists keep the same input order. For i = 2
    // this gives "Audio In 3", id 1002 and index 2 in both rows.
    for (uint32_t i = 0; i < 4; ++i) {
        const std::string name = "Audio In " + std::to_string(i + 1);
        mixerPorts.push_back({name, 1000 + i, A, I, i, 2, 0});
        mixerParams.push_back({1000 + i, name, 192, 1, kAudioRoutingRef, float(i), 0, 0});
    }
    // The output goes in after the loop because it stands last in both lists.
    mixerPorts.push_back({"Audio Out", 193, A, O, 0, 2, 0});
    mixerParams.push_back({193, "Audio Out", 192, 1, kAudioRoutingRef, 0, 0, 0});
    expectPrototype(audioRoutingProto("Ostl_AudioMixer", fourCC("amix"), "Audio Mixer", "AudioMixer", "AudioMixer",
                                      "AudioMixerProto", "ZCAudioMixerCtlr", mixerPorts, mixerParams));

    // The three sizes share everything but the number of audio inputs, the top of Switch Value and
    // the digit in the reference string and label.
    for (uint32_t n : {2u, 4u, 8u}) {
        SCOPED_TRACE(n);
        std::vector<WantPort> ports = {{"Clock In", 28, kAudioRoutingClock, I, 0, 1, 0},
                                       {"Trig In", 253, kAudioRoutingCv, I, 0, 1, 0},
                                       {"CV Prog In", 62, kAudioRoutingCv, I, 1, 1, 0}};
        // Switch Value counts inputs from zero, so its maximum is n - 1: 1, 3 and 7 for the three
        // sizes. The explicit float cast is needed because braces reject a narrowing conversion
        // from an unsigned variable.
        std::vector<WantParam> params = {{178, "Switch Mode", 0, 0, kAudioRoutingI, 0, 2, 2},
                                         {179, "Beat Length", 0, 0, kAudioRoutingI, 1, 1000, 4},
                                         {180, "Prog Range", 0, 0, kAudioRoutingI, 0, 2, 0},
                                         {181, "Switch Value", 268, 0, kAudioRoutingI, 0, float(n - 1), 0},
                                         {553, "Crossfade Rate", 268, 0, kAudioRoutingF, 0, 100, 30},
                                         {28, "Clock In Port", 192, 1, kAudioRoutingRef, 0, 0, 0},
                                         {253, "Trig In", 192, 1, kAudioRoutingRef, 0, 0, 0},
                                         {62, "CV Prog In", 192, 1, kAudioRoutingRef, 1, 0, 0}};
        // Audio inputs are indexed from 0 although the clock, trigger and program inputs come
        // before them in the list. For n = 8 the ids run from 1000 to 1007.
        for (uint32_t k = 0; k < n; ++k) {
            const std::string name = "Audio In " + std::to_string(k + 1);
            ports.push_back({name, 1000 + k, A, I, k, 1, 0});
            params.push_back({1000 + k, name, 192, 1, kAudioRoutingRef, float(k), 0, 0});
        }
        ports.push_back({"Audio Out", 1064, A, O, 0, 2, 0});
        params.push_back({1064, "CV Out", 192, 1, kAudioRoutingRef, 0, 0, 0});
        const std::string n1 = std::to_string(n);
        // The type code and the class names stay the same for each size; for n = 4 only
        // "Ostl_AudioSwitch4" and "Audio Switch 4x1" carry the number.
        expectPrototype(audioRoutingProto("Ostl_AudioSwitch" + n1, fourCC("ausw"), "Audio Switch " + n1 + "x1",
                                          "Audio Switch", "AudioSwitch", "AudioSwitchProto", "ZCAudioSwitchCtlr",
                                          ports, params));
    }
}

// Checks the order of the library entries, then that the prototypes behind them can be found.
TEST_F(CatalogueAudioRoutingTest, AudioInAndOutStandBetweenTheMidiAndTheCvEntries)
{
    const ostrel_model::CatalogueRowList rows = ostrel_model::catalogueRows();
    std::vector<std::string> io;
    // Keeps the table's order while picking out one category. The label test must come before
    // push_back, since a std::string can't be built from a null pointer.
    for (size_t i = 0; i < rows.count; ++i)
        if (std::strcmp(rows.rows[i].category, "Input/Output") == 0 && rows.rows[i].label)
            io.push_back(rows.rows[i].label);
    // Comparing whole vectors catches a missing, extra or moved entry alike. The outer parentheses
    // keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::string>{"MIDI In", "MIDI Out", "Audio In", "Audio Out", "CV In", "CV Out", "Osc In"}),
              io);
    for (const char* ref : {"Ostl_MidiIn", "Ostl_MidiOut", "Ostl_AudioIn", "Ostl_AudioOut", "Ostl_CvIn", "Ostl_CvOut"})
        EXPECT_NE(nullptr, proto(ref)) << ref;
}

} // namespace
} // namespace ostrel_engine_test
