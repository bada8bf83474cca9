// The audio device model: devices and device descriptions answering through an in-memory
// device list, channel counting and clock-source naming, the ReWire description's fixed
// answers, both stream forms (with the short records of older builds), a stored set-up read
// back after the device list changed, endpoints, and the direct ports' render hooks.

#include "model/framework/MetaFixture.h"

#include "base/ArrayList.h"
#include "base/Integer.h"
#include "model/device/AudioBufferList.h"
#include "model/device/AudioDevice.h"
#include "model/framework/AudioDeviceInfo.h"
#include "model/framework/AudioDeviceInfoForReWire.h"
#include "model/framework/AudioDirectPort.h"
#include "model/device/AudioEndpoint.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/device/ModelRows.h"
#include "model/device/RenderContext.h"
#include "plat/AudioDeviceLister.h"
#include "plat/UserDefaults.h"
#include "support/StreamRoundTrip.h"

#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace ostrel_base;
using ostrel_model::AudioBuffer;
using ostrel_model::AudioBufferList;
using ostrel_model::AudioDevice;
using ostrel_model::AudioDeviceInfo;
using ostrel_model::AudioDeviceInfoForReWire;
using ostrel_model::AudioDirectPort;
using ostrel_model::AudioEndpoint;
using ostrel_model::PortMeta;
using ostrel_model::RenderContext;
using ostrel_plat::AudioDeviceLister;
using ostrel_plat::AudioDeviceSide;
using ostrel_plat::AudioHardwareDevice;
using ostrel_plat::AudioHardwareError;
using ostrel_plat::AudioStreamDescription;
using ostrel_plat::FrameSizeRange;
using ostrel_plat::SampleRateRange;

namespace ostrel_model_test {
namespace {

// --- an in-memory device list ---

// Everything one device answers. A missing optional is a property the device lacks.
struct DeviceSpec {
    std::string name;
    // One entry per buffer of that side, each the buffer's channel count: {2, 6} is two buffers
    // with 8 channels together. Channel counts are the sum, not the number of entries.
    std::vector<uint32_t> inputConfig;
    std::vector<uint32_t> outputConfig;
    // When false, asking for the configuration throws on both sides, whatever the two lists above
    // hold. That is how a device can have outputs listed here and still count as having no
    // channels.
    bool configReadable = true;
    std::vector<AudioStreamDescription> inputStreams;
    bool variableFrames = false;
    // The process id of the exclusive user, or -1 when nobody holds the device.
    int32_t hogOwner = -1;
    uint32_t bufferFrames = 256;
    std::optional<FrameSizeRange> bufferRange = FrameSizeRange{32, 4096};
    // Answered for the input side only, while the rate flag below is answered for the output side
    // only. A caller asking the other side gets false, so the tests also pin down which side the
    // model asks.
    bool bufferSettableOnInput = true;
    bool rateSettableOnOutput = false;
    bool clockControl = true;
    // Two kinds of nothing: an empty list is a device with zero clock sources, a missing optional
    // makes the query throw kUnknownProperty. The same split holds for `rates`.
    std::optional<std::vector<uint32_t>> clocks = std::vector<uint32_t>{};
    std::map<uint32_t, std::string> clockNames;
    uint32_t currentClock = 0;
    // Makes both reading and setting the current source throw kBackendFailure. The source list and
    // the names still answer.
    bool clockRefuses = false;
    double rate = 48000.0;
    // Both ends of a range are inclusive, so a device with one fixed rate lists it as a range
    // whose minimum equals its maximum.
    std::optional<std::vector<SampleRateRange>> rates = std::vector<SampleRateRange>{{44100.0, 48000.0}};
};

// Holds the state of all fake devices. The device objects it opens keep only a pointer back here
// and an id, so a test that edits or erases an entry changes what already opened devices answer,
// and the lister has to outlive their use.
class FixedDeviceLister : public AudioDeviceLister {
public:
    std::vector<uint32_t> getDeviceIds() override
    {
        // Ids come out in ascending order, since the map is sorted by key. The returned vector is
        // a copy, so a caller may change `devices` while walking it.
        std::vector<uint32_t> ids;
        for (const auto& entry : devices)
            ids.push_back(entry.first);
        return ids;
    }
    // Defined below FixedDevice, because building one needs the complete class.
    std::unique_ptr<AudioHardwareDevice> openDevice(uint32_t deviceId) override;

    // The device now at `id`, as a real back-end would find it at each call.
    DeviceSpec& at(uint32_t id)
    {
        // A lookup at each call, not at opening time, is what lets a device vanish under an open
        // object: once its id is erased, the next question throws kBadDevice.
        auto it = devices.find(id);
        if (it == devices.end())
            throw AudioHardwareError(AudioHardwareError::kBadDevice, "gone");
        return it->second;
    }

    // Tests write here directly. Indexing an id that is not there adds a DeviceSpec with the
    // defaults above, which is how the tests make extra devices such as 9 or 9998.
    std::map<uint32_t, DeviceSpec> devices;
    // Counts requests, not successes, so a test can prove that the model did not even ask for an
    // id.
    int opens = 0;
};

// Keeps no device state of its own: each answer is read from the lister's entry for `id`, and each
// setter writes there. Two objects opened on one id therefore see each other's changes.
class FixedDevice : public AudioHardwareDevice {
public:
    FixedDevice(FixedDeviceLister* lister, uint32_t id) : lister(lister), id(id) {}

    uint32_t getDeviceId() const override { return id; }
    std::string getName() override { return spec().name; }
    bool usesVariableBufferFrameSizes() override { return spec().variableFrames; }
    int32_t getHogModeOwner() override { return spec().hogOwner; }
    // Passing -1 is accepted from anyone, even while another process holds the device. The rule
    // that only the holder gives the device back must therefore come from the class under test,
    // not from this fake.
    void setHogModeOwner(int32_t pid) override
    {
        // Like a real device: exclusive use held by another process cannot be taken.
        if (spec().hogOwner != -1 && pid != -1 && spec().hogOwner != pid)
            throw AudioHardwareError(AudioHardwareError::kIllegalOperation, "hogged");
        spec().hogOwner = pid;
    }
    uint32_t getBufferFrameSize() override { return spec().bufferFrames; }
    void setBufferFrameSize(uint32_t frames) override { spec().bufferFrames = frames; }
    FrameSizeRange getBufferFrameSizeRange() override
    {
        if (!spec().bufferRange)
            throw AudioHardwareError(AudioHardwareError::kUnknownProperty, "no range");
        return *spec().bufferRange;
    }
    bool isBufferFrameSizeSettable(AudioDeviceSide side) override
    {
        return side == AudioDeviceSide::kInput && spec().bufferSettableOnInput;
    }
    bool isNominalSampleRateSettable(AudioDeviceSide side) override
    {
        return side == AudioDeviceSide::kOutput && spec().rateSettableOnOutput;
    }
    bool hasClockSourceControl() override { return spec().clockControl; }
    std::vector<uint32_t> getClockSources() override
    {
        if (!spec().clocks)
            throw AudioHardwareError(AudioHardwareError::kUnknownProperty, "no clock list");
        return *spec().clocks;
    }
    // On an unknown source `name` is left untouched and only the false result tells the caller. An
    // empty but listed name is a success.
    bool getClockSourceName(uint32_t sourceId, std::string& name) override
    {
        auto it = spec().clockNames.find(sourceId);
        if (it == spec().clockNames.end())
            return false;
        name = it->second;
        return true;
    }
    uint32_t getCurrentClockSource() override
    {
        if (spec().clockRefuses)
            throw AudioHardwareError(AudioHardwareError::kBackendFailure, "clock");
        return spec().currentClock;
    }
    void setCurrentClockSource(uint32_t sourceId) override
    {
        if (spec().clockRefuses)
            throw AudioHardwareError(AudioHardwareError::kBackendFailure, "clock");
        spec().currentClock = sourceId;
    }
    double getNominalSampleRate() override { return spec().rate; }
    void setNominalSampleRate(double rate) override
    {
        // Only rates inside a listed range are taken.
        for (const SampleRateRange& r : spec().rates.value_or(std::vector<SampleRateRange>{}))
            if (rate >= r.minimum && rate <= r.maximum) {
                // Ranges are tried in order and the first match wins. With the USB ranges below,
                // 96000 passes as the upper end of 88200 to 96000, while 50000 falls in the gap
                // and reaches the throw.
                spec().rate = rate;
                return;
            }
        // Reached with the stored rate unchanged. A device without a rate list ends here for every
        // rate, because the missing list is read as an empty one.
        throw AudioHardwareError(AudioHardwareError::kIllegalOperation, "rate");
    }
    std::vector<SampleRateRange> getAvailableNominalSampleRates() override
    {
        if (!spec().rates)
            throw AudioHardwareError(AudioHardwareError::kUnknownProperty, "no rates");
        return *spec().rates;
    }
    std::vector<uint32_t> getStreamConfiguration(AudioDeviceSide side) override
    {
        if (!spec().configReadable)
            throw AudioHardwareError(AudioHardwareError::kUnknownProperty, "no configuration");
        return side == AudioDeviceSide::kInput ? spec().inputConfig : spec().outputConfig;
    }
    std::vector<AudioStreamDescription> getStreams(AudioDeviceSide side) override
    {
        // Only input streams are modelled; the output side reports an empty list for every device.
        return side == AudioDeviceSide::kInput ? spec().inputStreams : std::vector<AudioStreamDescription>{};
    }

private:
    // The reference points into the lister's map and stays good until that id is erased, so it is
    // fetched afresh for each use and not kept.
    DeviceSpec& spec() { return lister->at(id); }

    FixedDeviceLister* lister;
    uint32_t id;
};

std::unique_ptr<AudioHardwareDevice> FixedDeviceLister::openDevice(uint32_t deviceId)
{
    // Counted before the lookup, so a request for an unknown id shows up in `opens` as well.
    ++opens;
    if (!devices.count(deviceId))
        return nullptr;
    // The object gets a plain pointer to the lister and does not own it; the caller owns the
    // object.
    return std::make_unique<FixedDevice>(this, deviceId);
}

// A built-in card, a USB interface with two streams, and a device that reports little.
void addStandardDevices(FixedDeviceLister& lister)
{
    // Ids 3, 5 and 7 are overwritten on each call, but other entries stay. A test that needs
    // exactly these three has to clear the map first.
    DeviceSpec builtIn;
    builtIn.name = "Built-in Audio";
    builtIn.inputConfig = {2};
    builtIn.outputConfig = {2};
    builtIn.clocks = std::vector<uint32_t>{1};
    builtIn.clockNames = {{1, "Internal"}};
    builtIn.currentClock = 1;
    lister.devices[3] = builtIn;

    DeviceSpec usb;
    usb.name = "USB Interface";
    // These lists give 2 + 6 = 8 input and 8 + 8 + 2 = 18 output channels, the totals that many
    // checks below expect for device 5.
    usb.inputConfig = {2, 6};
    usb.outputConfig = {8, 8, 2};
    // Name, first channel and the number of data sources. The zero in the second entry checks that
    // a stream without any is still logged.
    usb.inputStreams = {{"Analog In", 1, 2}, {"ADAT In", 3, 0}};
    usb.variableFrames = true;
    usb.rateSettableOnOutput = true;
    usb.clocks = std::vector<uint32_t>{10, 20, 30};
    usb.clockNames = {{10, "Internal"}, {20, "S/PDIF"}, {30, "Word Clock"}};
    usb.currentClock = 10;
    // Two single-rate ranges and one real span, so that exact matches, an inclusive upper end and
    // a rate in no range can all be tried on one device.
    usb.rates = std::vector<SampleRateRange>{{44100.0, 44100.0}, {48000.0, 48000.0}, {88200.0, 96000.0}};
    lister.devices[5] = usb;

    DeviceSpec bare;
    bare.name = "Bare Device";
    bare.outputConfig = {2};
    // From here on the properties are taken away one by one, so that each query on device 7 meets
    // a missing property. The output configuration above stays set but cannot be read.
    bare.bufferRange.reset();
    bare.clockControl = false;
    bare.clocks.reset();
    bare.rates.reset();
    bare.configReadable = false;
    lister.devices[7] = bare;
}

using ostrel_test::contains;

using ostrel_test::occurrences;

// Fixture for the tests below: a fresh lister with the three standard devices is installed for
// each test, and the earlier lister is put back afterwards.
class AudioDeviceTest : public MetaTest {
protected:
    void SetUp() override
    {
        // Until the layer's start-up hands them over, the device rows join here.
        ostrel_model::CadmoObjectRegistrar::addRows(ostrel_model::audioDeviceRows());
        MetaTest::SetUp();
        // The device classes' plain log lines are part of what is checked.
        dom.domain->setLogLevel(kLogPlain);
        addStandardDevices(lister);
        // The earlier lister is kept so that TearDown can restore it. The pointer installed here
        // is to a member of this fixture and must not stay installed after the test.
        previous = AudioDeviceLister::install(&lister);
    }
    void TearDown() override
    {
        // Draining comes first, so that objects the test left to the domain, and the device
        // objects they own, go away while the lister they point to is still in place.
        dom.drain();
        AudioDeviceLister::install(previous);
        MetaTest::TearDown();
    }

    String* str(const char* text) { return String::create(mm(), text); }
    // `in` and `out` are the has-inputs and has-outputs flags, stored as given and not compared
    // with the device's configuration. A null `name` makes a description without a device name.
    AudioDeviceInfo* info(uint32_t id, const char* name, uint32_t in, uint32_t out)
    {
        return AudioDeviceInfo::create(mm(), id, name ? str(name) : nullptr, in, out);
    }

    FixedDeviceLister lister;
    AudioDeviceLister* previous = nullptr;
};

// --- registration ---

TEST_F(AudioDeviceTest, RowsMatchTheClassTable)
{
    const ostrel_base::ClassRowList rows = ostrel_model::audioDeviceRows();
    // Stops the test on a wrong count, because the lines below index both rows directly.
    ASSERT_EQ(2u, rows.count);
    EXPECT_EQ(17u, rows.rows[0].order);
    EXPECT_EQ(fourCC("advi"), rows.rows[0].typeCode);
    EXPECT_STREQ("AudioDeviceInfo", rows.rows[0].className);
    EXPECT_STREQ("AudioDeviceInfo", rows.rows[0].shortTag);
    EXPECT_EQ(18u, rows.rows[1].order);
    EXPECT_EQ(fourCC("rwdi"), rows.rows[1].typeCode);
    EXPECT_STREQ("AudioDeviceInfoForReWire", rows.rows[1].className);
    EXPECT_STREQ("AudioDeviceInfoForReWire", rows.rows[1].shortTag);
    for (size_t i = 0; i < rows.count; ++i) {
        EXPECT_NE(nullptr, rows.rows[i].factory);
        // A row in the table is not enough: the domain must also find the type code, which shows
        // that the rows added in SetUp were taken up.
        EXPECT_NE(nullptr, dom.domain->getObjectMeta(rows.rows[i].typeCode));
    }
}

TEST_F(AudioDeviceTest, CastsAcceptTheirClassesAndReportTheRest)
{
    AudioDeviceInfo* plain = info(3, "Built-in Audio", 1, 0);
    AudioDeviceInfoForReWire* rewire = AudioDeviceInfoForReWire::create(mm());
    // Creating the two objects writes log lines of its own. Taking the log here empties it, so the
    // check for an empty log below speaks for the casts alone.
    logs.take();
    EXPECT_EQ(plain, AudioDeviceInfo::cast(plain));
    // A ReWire description is also an AudioDeviceInfo, so the base class's cast accepts it. The
    // reverse, tried further down with the plain description, gives null and a log line.
    EXPECT_EQ(rewire, AudioDeviceInfo::cast(rewire));
    EXPECT_EQ(rewire, AudioDeviceInfoForReWire::cast(rewire));
    EXPECT_EQ(plain, PortMeta::cast(plain));
    EXPECT_EQ("", logs.take());
    EXPECT_EQ(nullptr, AudioDeviceInfo::cast(Integer::create(mm(), 1)));
    EXPECT_TRUE(contains(logs.take(), "AudioDeviceInfo: illegal cast!"));
    EXPECT_EQ(nullptr, AudioDeviceInfoForReWire::cast(plain));
    EXPECT_TRUE(contains(logs.take(), "AudioDeviceInfoForReWire: illegal cast!"));
}

// --- AudioDevice ---

TEST_F(AudioDeviceTest, DeviceAnswersFromItsPlatformDevice)
{
    AudioDevice* d = AudioDevice::create(mm(), 5);
    ASSERT_NE(nullptr, d->getPlatformDevice());
    EXPECT_TRUE(contains(logs.take(), "AudioDevice.init, devId: 5 caDevice: 0x"));
    EXPECT_EQ(5u, d->getDeviceId());
    EXPECT_EQ(1u, d->usesVariableIOBufferSize());
    EXPECT_EQ(256u, d->getIOBufferSize());
    d->setIOBufferSize(128);
    // Read from the lister rather than back through `d`, which proves the setter reached the
    // device and was not merely remembered by the model.
    EXPECT_EQ(128u, lister.devices[5].bufferFrames);
    uint32_t lo = 0, hi = 0;
    d->getIOBufferSizeRange(lo, hi);
    EXPECT_EQ(32u, lo);
    EXPECT_EQ(4096u, hi);
    EXPECT_EQ(1u, d->isIOBufferSizeSettable());
    EXPECT_EQ(1u, d->isSampleRateSettable());
    EXPECT_EQ(3u, d->getNumberAvailableClockSources());
    // Indexes count from 0 over 10, 20, 30, so index 1 is 20 and index 3 is the first one past the
    // end, answered with 0 instead of a failure.
    EXPECT_EQ(20u, d->getAvailableClockSourceByIndex(1));
    EXPECT_EQ(0u, d->getAvailableClockSourceByIndex(3)) << "past the list";
    EXPECT_EQ(10u, d->getCurrentClockSourceID());
    d->setCurrentClockSourceByID(30);
    EXPECT_EQ(30u, lister.devices[5].currentClock);
    EXPECT_EQ(48000.0, d->getNominalSampleRate());
    // Exactly the top of the third range, 88200 to 96000, so this also checks that the upper end
    // belongs to the range.
    d->setNominalSampleRate(96000.0);
    EXPECT_EQ(96000.0, lister.devices[5].rate);
    EXPECT_EQ(3u, d->getNumberNominalSampleRateRanges());
    double rlo = 0, rhi = 0;
    d->getNominalSampleRateRangeByIndex(2, rlo, rhi);
    EXPECT_EQ(88200.0, rlo);
    EXPECT_EQ(96000.0, rhi);
    // The two variables still hold 88200 and 96000 from the query before, so the zeros checked
    // next must have been written by the call: an index past the end clears its outputs.
    d->getNominalSampleRateRangeByIndex(3, rlo, rhi);
    EXPECT_EQ(0.0, rlo);
    EXPECT_EQ(0.0, rhi);
    // 8 + 8 + 2 from the three output buffers of the USB interface.
    EXPECT_EQ(18u, d->getTotalNumberOutputChannels());
    // None of the questions and settings since the init line was taken has logged anything.
    // Successful calls are quiet.
    EXPECT_EQ("", logs.take());

    d->logInputStreams();
    const std::string log = logs.take();
    EXPECT_TRUE(contains(log, "AudioDevice.numStreams: 2"));
    EXPECT_TRUE(contains(log, ".. stream name: Analog In startCh: 1 numDS: 2"));
    EXPECT_TRUE(contains(log, ".. stream name: ADAT In startCh: 3 numDS: 0"));
}

TEST_F(AudioDeviceTest, DeviceCatchesOnlyTheClockAndRateFailures)
{
    // Set before the device is made, which shows that creating an AudioDevice does not depend on
    // the clock answering.
    lister.devices[5].clockRefuses = true;
    AudioDevice* d = AudioDevice::create(mm(), 5);
    logs.take();
    // A failed read gives 0 and leaves no trace in the log, while the failed setter below returns
    // normally but does log.
    EXPECT_EQ(0u, d->getCurrentClockSourceID());
    EXPECT_EQ("", logs.take());
    d->setCurrentClockSourceByID(20);
    EXPECT_TRUE(contains(logs.take(), "ZCoreAudioDevice: err setting clock source 20"));
    // 22050 lies below all three ranges, so the fake throws. The model turns that into a log line
    // and the device keeps its 48000.
    d->setNominalSampleRate(22050.0);
    EXPECT_TRUE(contains(logs.take(), "ZCoreAudioDevice: err setting sample rate: 22050.000000"));
    EXPECT_EQ(48000.0, lister.devices[5].rate);

    // The other questions hand the failure to the caller.
    AudioDevice* bare = AudioDevice::create(mm(), 7);
    uint32_t lo = 0, hi = 0;
    // AudioDevice passes these failures on. AudioDeviceInfo catches the same ones and answers 512
    // or 0 instead, as InfoFallsBackWhereTheDeviceReportsNothing checks, so the two classes are
    // not interchangeable for a caller that does not catch.
    EXPECT_THROW(bare->getIOBufferSizeRange(lo, hi), AudioHardwareError);
    EXPECT_THROW(bare->getNumberAvailableClockSources(), AudioHardwareError);
    EXPECT_THROW(bare->getNumberNominalSampleRateRanges(), AudioHardwareError);
    EXPECT_THROW(bare->getTotalNumberOutputChannels(), AudioHardwareError);
}

TEST_F(AudioDeviceTest, DeviceWithoutPlatformDeviceFailsEveryQuery)
{
    // Two ways to end up without a platform device: the lister knows no device 42, or there is no
    // lister to ask. Both must behave alike.
    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed ? "unknown id" : "no lister");
        // The second pass leaves no lister installed. TearDown installs the earlier one in any
        // case, so nothing has to be undone here.
        AudioDeviceLister::install(installed ? &lister : nullptr);
        AudioDevice* d = AudioDevice::create(mm(), 42);
        EXPECT_EQ(nullptr, d->getPlatformDevice());
        EXPECT_TRUE(contains(logs.take(), "AudioDevice.init, devId: 42 caDevice: "));
        try {
            // Written with try and catch because the error's code matters too: a missing platform
            // device is reported as kBadDevice, the same code a vanished device gives.
            d->getIOBufferSize();
            ADD_FAILURE() << "no exception";
        } catch (const AudioHardwareError& e) {
            EXPECT_EQ(AudioHardwareError::kBadDevice, e.code());
        }
        EXPECT_THROW(d->getNominalSampleRate(), AudioHardwareError);
        EXPECT_THROW(d->takeHogMode(), AudioHardwareError);
        // The clock query and the rate setter swallow this failure just as they do a refusal by a
        // real device, so they are the exceptions to throwing here.
        EXPECT_EQ(0u, d->getCurrentClockSourceID());
        d->setNominalSampleRate(44100.0);
        EXPECT_TRUE(contains(logs.take(), "err setting sample rate"));
    }
}

TEST_F(AudioDeviceTest, HogModeIsTakenAndGivenBackOnlyByItsHolder)
{
    const int32_t self = int32_t(getpid());
    AudioDevice* d = AudioDevice::create(mm(), 3);
    EXPECT_EQ(-1, d->getHogModeOwner());
    EXPECT_EQ(1u, d->takeHogMode());
    EXPECT_EQ(self, d->getHogModeOwner());
    // The owner is already this process, and the repeated request succeeds without any count being
    // kept: the single release that follows frees the device.
    EXPECT_EQ(1u, d->takeHogMode()) << "taking it again keeps it";
    d->releaseHogMode();
    EXPECT_EQ(-1, d->getHogModeOwner());

    // Another program's exclusive use is neither taken over nor given back.
    lister.devices[3].hogOwner = self + 1;
    // self + 1 stands for any process id but our own. The fake refuses the take because the holder
    // is neither -1 nor the caller.
    EXPECT_THROW(d->takeHogMode(), AudioHardwareError);
    // The fake would accept -1 here and clear the owner, so the check that follows passes only if
    // releaseHogMode compares the holder with its own process first.
    d->releaseHogMode();
    EXPECT_EQ(self + 1, d->getHogModeOwner());
}

TEST_F(AudioDeviceTest, DeviceObjectIsFreedWithTheDevice)
{
    // Wraps each opened device in a counter, so the test can see when the model destroys the
    // device objects it owns.
    struct CountingLister : FixedDeviceLister {
        std::unique_ptr<AudioHardwareDevice> openDevice(uint32_t id) override
        {
            struct Counted : FixedDevice {
                // Counts through a pointer into the lister, so `counting` must still exist when
                // the last device object is destroyed. The releases below see to that.
                Counted(FixedDeviceLister* l, uint32_t id, int* live) : FixedDevice(l, id), live(live) { ++*live; }
                ~Counted() override { --*live; }
                int* live;
            };
            return std::make_unique<Counted>(this, id, &live);
        }
        int live = 0;
    } counting;
    addStandardDevices(counting);
    AudioDeviceLister::install(&counting);
    AudioDevice* d = AudioDevice::create(mm(), 3);
    // Without this extra reference the drain below would free the object, and the counts after
    // each release could not be told apart.
    d->retain();
    AudioDeviceInfo* i = info(5, "USB Interface", 1, 1);
    i->retain();
    AudioDeviceInfo* c = i->clone();
    c->retain();
    // One device object each for the AudioDevice, the description and its clone.
    EXPECT_EQ(3, counting.live);
    EXPECT_NE(i->getPlatformDevice(), c->getPlatformDevice()) << "a clone owns its own device object";
    // Drops the references left pending by creation, so from here the explicit releases are the
    // last ones and each frees its object at once.
    dom.drain();
    d->release();
    i->release();
    // Two of the three are gone and the clone's device object lives on, so the original did not
    // share its own with the clone.
    EXPECT_EQ(1, counting.live);
    c->release();
    EXPECT_EQ(0, counting.live);
    // `counting` is a local and ends with this function, so the fixture's lister has to be the
    // installed one again before that.
    AudioDeviceLister::install(&lister);
}

// --- channel counting and naming ---

TEST_F(AudioDeviceTest, ChannelCountsSumEveryBufferOfTheSide)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> in;
        std::vector<uint32_t> out;
        uint32_t wantIn;
        uint32_t wantOut;
    };
    // The last row needs care: in 32 bits 0xFFFFFFFF + 2 would wrap to 1, and 0x80000000 twice
    // would wrap to 0. The sum has to stop at 0xFFFFFFFF instead, so a huge count cannot turn into
    // a small one.
    const Case cases[] = {
        {"no streams", {}, {}, 0, 0},
        {"stereo both ways", {2}, {2}, 2, 2},
        {"output only", {}, {2}, 0, 2},
        {"several buffers", {2, 6}, {8, 8, 2}, 8, 18},
        {"empty buffers count nothing", {0, 1, 0}, {0}, 1, 0},
        {"absurd counts saturate", {0xFFFFFFFFu, 2}, {0x80000000u, 0x80000000u}, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first pass creates entry 9 and later passes overwrite it; both lists are replaced
        // each time, so nothing carries over from the case before.
        lister.devices[9].name = c.what;
        lister.devices[9].inputConfig = c.in;
        lister.devices[9].outputConfig = c.out;
        AudioDeviceInfo* i = info(9, c.what, 1, 1);
        logs.take();
        // The argument is 0 for inputs and 1 for outputs, the opposite of the isInput value in the
        // log line. Mixing the two up would still pass for the symmetric stereo case, but not for
        // the others with differing sides.
        EXPECT_EQ(c.wantIn, i->countAudioDeviceChannels(0));
        EXPECT_TRUE(contains(logs.take(), "AudioDeviceInfo.countAudioDeviceChannels : devId: 9 numCh: " +
                                              std::to_string(c.wantIn) + " isInput: 1"));
        EXPECT_EQ(c.wantOut, i->countAudioDeviceChannels(1));
        EXPECT_TRUE(contains(logs.take(), "numCh: " + std::to_string(c.wantOut) + " isInput: 0"));
        // AudioDevice sums the output side on its own path and must agree with the description,
        // saturation included.
        EXPECT_EQ(c.wantOut, AudioDevice::create(mm(), 9)->getTotalNumberOutputChannels());
    }
    // A configuration the device cannot report counts as none, without a log line.
    AudioDeviceInfo* bare = info(7, "Bare Device", 0, 1);
    logs.take();
    // The bare device does list a stereo output, but its configuration cannot be read, so the
    // answer is 0 and not 2.
    EXPECT_EQ(0u, bare->countAudioDeviceChannels(1));
    EXPECT_EQ("", logs.take());
}

TEST_F(AudioDeviceTest, ClockSourceNamesAreCutAtCharacterBoundaries)
{
    const std::string e2 = "\xC3\xA9";         // two-byte character
    const std::string e3 = "\xE2\x82\xAC";     // three-byte character
    const std::string e4 = "\xF0\x9F\x8E\xB5"; // four-byte character
    struct Case {
        const char* what;
        std::string name;
        // Both limits are in bytes, not characters. The same name is read through both classes, so
        // each case shows the shorter cut and the longer one side by side.
        std::string wantDevice; // 127-byte limit
        std::string wantInfo;   // 255-byte limit
    };
    // A character that does not fit whole is dropped whole. 126 plain bytes and a two-byte
    // character make 128, so the 127-byte form ends after 126. With 123 plain bytes the four-byte
    // character ends exactly at 127 and stays. In the long case 250 + 4 = 254 fits into 255, but
    // the next character would reach 258 and is left out.
    const Case cases[] = {
        {"short", "Word Clock", "Word Clock", "Word Clock"},
        {"empty", "", "", ""},
        {"exactly 127", std::string(127, 'a'), std::string(127, 'a'), std::string(127, 'a')},
        {"128 plain", std::string(128, 'b'), std::string(127, 'b'), std::string(128, 'b')},
        {"two-byte character across 127", std::string(126, 'c') + e2, std::string(126, 'c'),
         std::string(126, 'c') + e2},
        {"three-byte character across 127", std::string(125, 'd') + e3 + "x", std::string(125, 'd'),
         std::string(125, 'd') + e3 + "x"},
        {"four-byte character ending at 127", std::string(123, 'e') + e4 + "y", std::string(123, 'e') + e4,
         std::string(123, 'e') + e4 + "y"},
        {"long", std::string(250, 'f') + e4 + e4, std::string(127, 'f'), std::string(250, 'f') + e4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Source 77 is only given a name and is not in the device's source list; looking up a name
        // does not need the source to be listed.
        lister.devices[5].clockNames[77] = c.name;
        String* fromDevice = AudioDevice::create(mm(), 5)->getClockSourceNameForID(77);
        ASSERT_NE(nullptr, fromDevice);
        EXPECT_EQ(c.wantDevice, std::string(fromDevice->getChars()));
        String* fromInfo = info(5, "USB Interface", 0, 1)->getClockSourceNameForID(77);
        ASSERT_NE(nullptr, fromInfo);
        EXPECT_EQ(c.wantInfo, std::string(fromInfo->getChars()));
    }
    // A source the device cannot name.
    EXPECT_EQ(nullptr, AudioDevice::create(mm(), 5)->getClockSourceNameForID(999));
    // For a source without a name AudioDevice returns null, while the description returns a
    // placeholder text, so only users of AudioDevice have to check for null here.
    EXPECT_STREQ("Unknown Device", info(5, "USB Interface", 0, 1)->getClockSourceNameForID(999)->getChars());
}

// --- AudioDeviceInfo ---

TEST_F(AudioDeviceTest, InfoInitLogsAndOpensOnlyHardwareIds)
{
    AudioDeviceInfo* i = info(3, "Built-in Audio", 1, 0);
    std::string log = logs.take();
    EXPECT_TRUE(contains(log, "AudioDeviceInfo.init, devId: 3 name: Built-in Audio"));
    EXPECT_TRUE(contains(log, "... devId: 3 caD: 0x"));
    EXPECT_TRUE(contains(log, " name: Built-in Audio"));
    EXPECT_NE(nullptr, i->getPlatformDevice());
    EXPECT_EQ(3u, i->getDeviceId());
    EXPECT_STREQ("Built-in Audio", i->getDeviceName()->getChars());
    EXPECT_EQ(nullptr, i->getName()) << "the port definition's name is not set by init";
    EXPECT_EQ(1u, i->getHasInputs());
    EXPECT_EQ(0u, i->getHasOutputs());

    // Taken after the first description was made, so that any further request for a device shows
    // as a difference.
    const int opens = lister.opens;
    for (uint32_t id : {9999u, 99999u}) {
        // The lister does have a device under this id. A null platform device below can then only
        // mean that the description did not ask, not that the lookup failed.
        lister.devices[id].name = "not hardware";
        AudioDeviceInfo* high = info(id, "Virtual", 0, 1);
        EXPECT_EQ(nullptr, high->getPlatformDevice());
        EXPECT_THROW(high->getNominalSampleRate(), AudioHardwareError);
    }
    EXPECT_EQ(opens, lister.opens) << "ids from 9999 up are never asked for";
    // 9998 is the last id treated as hardware, and 9999, tried above, the first that is not.
    lister.devices[9998].name = "Edge";
    EXPECT_NE(nullptr, info(9998, "Edge", 0, 1)->getPlatformDevice());
}

TEST_F(AudioDeviceTest, InfoFallsBackWhereTheDeviceReportsNothing)
{
    AudioDeviceInfo* bare = info(7, "Bare Device", 0, 1);
    logs.take();
    uint32_t lo = 0, hi = 0;
    // With no range to report, both ends become 512, which a caller sees as a device with one
    // fixed buffer size. The outputs were 0 before, so the values were really written.
    bare->getIOBufferSizeRange(lo, hi);
    EXPECT_EQ(512u, lo);
    EXPECT_EQ(512u, hi);
    std::string log = logs.take();
    EXPECT_TRUE(contains(log, "AudioDeviceInfo.getIOBufferSizeRange, dev: 7"));
    EXPECT_TRUE(contains(log, "AudioDeviceInfo.getIOBufferSizeRange, err: 2"));

    // Device 7 has neither clock control nor a source list. The log line checked below shows that
    // the missing control settles the answer, before the list is asked for.
    EXPECT_EQ(0u, bare->getNumberAvailableClockSources());
    log = logs.take();
    EXPECT_TRUE(contains(log, "AudioDeviceInfo.getNumberAvailableClockSources devId: 7 caDev: 0x"));
    EXPECT_TRUE(contains(log, ".. no clock control"));

    // Switching the control on moves the query past that first check. Now the missing list throws,
    // and the description catches it, logs it and still answers 0.
    lister.devices[7].clockControl = true; // a clock selector whose sources cannot be listed
    EXPECT_EQ(0u, bare->getNumberAvailableClockSources());
    EXPECT_TRUE(contains(logs.take(), "AudioDeviceInfo.getNumberAvailableClockSources, err: 2"));

    EXPECT_EQ(0u, bare->getNumberNominalSampleRateRanges());
    log = logs.take();
    EXPECT_TRUE(contains(log, "AudioDeviceInfo.getNumberNominalSampleRateRanges, dev: 7"));
    EXPECT_TRUE(contains(log, "AudioDeviceInfo.getNumberNominalSampleRateRanges, err: 2"));

    // Device 7 has no rate list, so the fake refuses every rate, even the common 44100.
    bare->setNominalSampleRate(44100.0);
    EXPECT_TRUE(contains(logs.take(), "ERR: ZCoreAudioDevice: err setting sample rate: 44100.000000"));

    // A device that is gone (no device of the id any more) answers like one without a clock.
    AudioDeviceInfo* gone = info(42, "Unplugged", 0, 1);
    // No platform device exists for id 42, and these calls must cope with that without throwing,
    // unlike getNominalSampleRate in the same state.
    EXPECT_EQ(0u, gone->getNumberAvailableClockSources());
    EXPECT_EQ(0u, gone->getAvailableClockSourceByIndex(0));
    EXPECT_STREQ("Unknown Device", gone->getClockSourceNameForID(1)->getChars());

    // The opened object sees this at once, because the fake reads its entry at each call. `bare`
    // was made long before.
    lister.devices[7].clockRefuses = true;
    EXPECT_EQ(0u, bare->getCurrentClockSourceID());
    bare->setCurrentClockSourceByID(4);
    EXPECT_TRUE(contains(logs.take(), "ZCoreAudioDevice: err setting clock source 4"));

    // With the properties there, the answers are the device's.
    AudioDeviceInfo* usb = info(5, "USB Interface", 1, 1);
    usb->getIOBufferSizeRange(lo, hi);
    EXPECT_EQ(32u, lo);
    EXPECT_EQ(4096u, hi);
    EXPECT_EQ(3u, usb->getNumberAvailableClockSources());
    EXPECT_EQ(30u, usb->getAvailableClockSourceByIndex(2));
    EXPECT_EQ(3u, usb->getNumberNominalSampleRateRanges());
    double rlo = 0, rhi = 0;
    usb->getNominalSampleRateRangeByIndex(1, rlo, rhi);
    EXPECT_EQ(48000.0, rlo);
    // 44100 is a range of a single rate, so only the exact value is accepted; reading it back goes
    // through the device.
    usb->setNominalSampleRate(44100.0);
    EXPECT_EQ(44100.0, usb->getNominalSampleRate());
    usb->setIOBufferSize(64);
    EXPECT_EQ(64u, usb->getIOBufferSize());
    EXPECT_EQ(1u, usb->usesVariableIOBufferSize());
}

TEST_F(AudioDeviceTest, NewIdBringsTheDeviceObjectOfThatId)
{
    AudioDeviceInfo* i = info(3, "Built-in Audio", 1, 1);
    EXPECT_EQ(2u, i->countAudioDeviceChannels(1));
    // Changing the id must also replace the platform device. Otherwise the description would name
    // device 5 and still count the 2 output channels of device 3 instead of 18.
    i->setDeviceId(5);
    ASSERT_NE(nullptr, i->getPlatformDevice());
    EXPECT_EQ(5u, i->getPlatformDevice()->getDeviceId());
    EXPECT_EQ(18u, i->countAudioDeviceChannels(1));
    // An id outside the hardware range drops the old device object and opens no new one.
    i->setDeviceId(AudioDeviceInfo::kReWireDeviceId);
    EXPECT_EQ(nullptr, i->getPlatformDevice());
}

TEST_F(AudioDeviceTest, CloneKeepsIdNameFlagsAndPortFields)
{
    AudioDeviceInfo* i = info(5, "USB Interface", 1, 1);
    // This is the port definition's name, a field apart from the device name given at creation.
    // The clone has to keep both, so they are given different texts.
    i->setName(str("USB In 1-2"));
    i->setType(2);
    i->setNumChannels(2);
    logs.take();
    AudioDeviceInfo* c = i->clone();
    EXPECT_TRUE(contains(logs.take(), "AudioDeviceInfo.clone"));
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(AudioDeviceInfo::kTypeCode, c->getTypeCode());
    EXPECT_EQ(5u, c->getDeviceId());
    // The strings are equal but the objects differ, so releasing or replacing the name of one
    // description does not touch the other.
    EXPECT_NE(i->getDeviceName(), c->getDeviceName());
    EXPECT_STREQ("USB Interface", c->getDeviceName()->getChars());
    EXPECT_STREQ("USB In 1-2", c->getNameCStr());
    EXPECT_EQ(2u, c->getType());
    EXPECT_EQ(2u, c->getNumChannels());
    EXPECT_EQ(1u, c->getHasInputs());
    EXPECT_EQ(1u, c->getHasOutputs());
    // The clone has an open device of its own and does not just carry the copied fields.
    EXPECT_EQ(18u, c->countAudioDeviceChannels(1));

    // The ReWire description stays one, with its fixed answers.
    AudioDeviceInfoForReWire* rw = AudioDeviceInfoForReWire::create(mm());
    // Called for the derived class but returned as the base type; the cast below proves that the
    // object made is still a ReWire description.
    AudioDeviceInfo* rc = rw->clone();
    ASSERT_NE(nullptr, AudioDeviceInfoForReWire::cast(rc));
    EXPECT_STREQ("ReWire", rc->getDeviceName()->getChars());
    EXPECT_EQ(32u, rc->countAudioDeviceChannels(0));

    // Printing a description prints nothing.
    logs.take();
    i->print();
    EXPECT_EQ("", logs.take());
}

TEST_F(AudioDeviceTest, ReWireAnswersFixedValuesWithAWarning)
{
    AudioDeviceInfoForReWire* rw = AudioDeviceInfoForReWire::create(mm());
    EXPECT_EQ(AudioDeviceInfo::kReWireDeviceId, rw->getDeviceId());
    EXPECT_STREQ("ReWire", rw->getDeviceName()->getChars());
    EXPECT_EQ(0u, rw->getHasInputs());
    EXPECT_EQ(1u, rw->getHasOutputs());
    EXPECT_EQ(nullptr, rw->getPlatformDevice());
    // Empties the log of the creation lines, so that the count of warnings further down covers
    // only the calls in between.
    logs.take();

    // Odd starting values, so that an output left alone can be told from one set to 0 or 512.
    uint32_t lo = 7, hi = 9;
    double rlo = 7.0, rhi = 9.0;
    EXPECT_EQ(0u, rw->usesVariableIOBufferSize());
    EXPECT_EQ(512u, rw->getIOBufferSize());
    rw->setIOBufferSize(64);
    rw->getIOBufferSizeRange(lo, hi);
    EXPECT_EQ(0u, rw->getNumberAvailableClockSources());
    EXPECT_EQ(0u, rw->getAvailableClockSourceByIndex(0));
    EXPECT_EQ(nullptr, rw->getClockSourceNameForID(1));
    EXPECT_EQ(0u, rw->getCurrentClockSourceID());
    rw->setCurrentClockSourceByID(1);
    EXPECT_EQ(44100.0, rw->getNominalSampleRate());
    rw->setNominalSampleRate(96000.0);
    EXPECT_EQ(0u, rw->getNumberNominalSampleRateRanges());
    rw->getNominalSampleRateRangeByIndex(0, rlo, rhi);
    // One warning for each of the thirteen calls above, setters included. A call added to or taken
    // from the block changes this number.
    EXPECT_EQ(13u, occurrences(logs.take(), "ReWireDevice, suspicous call"));
    EXPECT_EQ(7u, lo) << "range queries leave their outputs alone";
    EXPECT_EQ(9u, hi);
    EXPECT_EQ(7.0, rlo);
    // Still 512 although 64 was set above: setters on a ReWire description have no effect. This
    // call warns too, which is why the log is emptied again below.
    EXPECT_EQ(512u, rw->getIOBufferSize());
    logs.take();

    // Counting channels is the one question meant to be asked of ReWire: 32 for either side,
    // without a warning, even though the description says it has no inputs.
    EXPECT_EQ(32u, rw->countAudioDeviceChannels(0));
    EXPECT_EQ(32u, rw->countAudioDeviceChannels(1));
    EXPECT_EQ("", logs.take());
}

// --- stream forms ---

void expectSameDevice(AudioDeviceInfo* want, AudioDeviceInfo* got)
{
    // An ASSERT leaves only this helper, not the test that called it. Callers that go on using the
    // object have to check it for null again.
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(want->getTypeCode(), got->getTypeCode());
    EXPECT_EQ(want->getDeviceId(), got->getDeviceId());
    EXPECT_EQ(want->getHasInputs(), got->getHasInputs());
    EXPECT_EQ(want->getHasOutputs(), got->getHasOutputs());
    EXPECT_EQ(nullptr, got->getDeviceName()) << "the name read back is the port definition's";
    // A description made with a device name is matched by that name; one without is matched by its
    // port name. Both may be null, and the string check takes two nulls as equal.
    const char* name = want->getDeviceName() ? want->getDeviceName()->getChars() : want->getNameCStr();
    EXPECT_STREQ(name, got->getNameCStr());
    EXPECT_EQ(want->getType(), got->getType());
    EXPECT_EQ(want->getNumChannels(), got->getNumChannels());
}

TEST_F(AudioDeviceTest, RoundTripInBothForms)
{
    AudioDeviceInfo* usb = info(5, "USB Interface", 1, 1);
    usb->setType(2);
    usb->setNumChannels(8);
    // A null device name must survive writing and reading as a missing name, not as an empty
    // string.
    AudioDeviceInfo* unnamed = info(3, nullptr, 0, 1);
    AudioDeviceInfoForReWire* rw = AudioDeviceInfoForReWire::create(mm());
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        logs.take();
        AudioDeviceInfo* back = AudioDeviceInfo::cast(roundTrip(usb, form, AudioDeviceInfo::kTypeCode));
        expectSameDevice(usb, back);
        ASSERT_NE(nullptr, back);
        EXPECT_NE(nullptr, back->getPlatformDevice());
        // The right count of 18 needs a device opened during reading, since the stored record
        // holds no channel configuration.
        EXPECT_EQ(18u, back->countAudioDeviceChannels(1)) << "answers through the device read back";
        std::string log = logs.take();
        EXPECT_TRUE(contains(log, "AudioDeviceInfo.initFromStream"));
        EXPECT_FALSE(contains(log, "AudioDeviceInfo.init,")) << "reading does not run the device init";

        expectSameDevice(unnamed, AudioDeviceInfo::cast(roundTrip(unnamed, form, AudioDeviceInfo::kTypeCode)));

        AudioDeviceInfo* rwBack = AudioDeviceInfo::cast(roundTrip(rw, form, AudioDeviceInfoForReWire::kTypeCode));
        expectSameDevice(rw, rwBack);
        ASSERT_NE(nullptr, AudioDeviceInfoForReWire::cast(rwBack));
        EXPECT_EQ(32u, rwBack->countAudioDeviceChannels(1));
        log = logs.take();
        EXPECT_TRUE(contains(log, "AudioDeviceInfo.initFromStream"));
        EXPECT_TRUE(contains(log, "AudioDeviceInfoForReWire.initFromStream"));
    }
}

TEST_F(AudioDeviceTest, RecordsHaveTheReportedSegments)
{
    AudioDeviceInfo* usb = info(5, "USB Interface", 1, 1);
    // The device segment is 24 bytes: an 8-byte header and four fields of 4 bytes for id, name
    // reference and the two flags. It follows the port definition's own segment.
    ostrel_test::expectRootRecord(usb, ostrel_test::writeBinary(mm(), usb), AudioDeviceInfo::kTypeCode,
                                  {PortMeta::kSegmentSize, 24});
    AudioDeviceInfoForReWire* rw = AudioDeviceInfoForReWire::create(mm());
    // ReWire adds a third segment of 8 bytes, which is a header with no fields behind it.
    ostrel_test::expectRootRecord(rw, ostrel_test::writeBinary(mm(), rw), AudioDeviceInfoForReWire::kTypeCode,
                                  {PortMeta::kSegmentSize, 24, 8});
}

TEST_F(AudioDeviceTest, ReadBackAndWrittenAgainKeepsTheName)
{
    AudioDeviceInfo* usb = info(5, "USB Interface", 1, 0);
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        AudioDeviceInfo* once = AudioDeviceInfo::cast(roundTrip(usb, form, AudioDeviceInfo::kTypeCode));
        ASSERT_NE(nullptr, once);
        // The object being written here was itself read from a stream, so its device name is null
        // and the text sits in the port definition's name. Writing must take it from there, or the
        // name would be lost on the second save.
        AudioDeviceInfo* twice = AudioDeviceInfo::cast(roundTrip(once, form, AudioDeviceInfo::kTypeCode));
        ASSERT_NE(nullptr, twice);
        EXPECT_STREQ("USB Interface", twice->getNameCStr());
        EXPECT_STREQ("USB Interface", twice->clone()->getNameCStr()) << "and so does a clone of it";
    }
}

// A description as an older build wrote it: only the first `fields` of the four fields of the
// device segment, and (for the ReWire code) no segment of its own.
class OlderDeviceInfo : public AudioDeviceInfo {
public:
    static OlderDeviceInfo* make(MemoryManager* mm, uint32_t code, int fields, uint32_t id, String* name)
    {
        OlderDeviceInfo* o = ostrel_base::create<OlderDeviceInfo>(mm);
        o->code = code;
        o->fields = fields;
        // Both flags are set to 1, so that a flag the record leaves out shows up as the reader's
        // default of 0.
        o->init(id, name, 1, 1);
        return o;
    }
    // Lets this class write a record under either type code. The reader picks the class by that
    // code, so what comes back is a real AudioDeviceInfo or ReWire description and not this one.
    uint32_t getTypeCode() const override { return code; }
    // Header plus 4 bytes for each field kept: 24 with all four, 16 with two, and 8 for a segment
    // with a header only.
    uint32_t localStreamSize() override { return 8 + 4 * uint32_t(fields); }
    // Adds the port definition's part and this short segment, leaving out AudioDeviceInfo's own
    // size. It has to agree with writeToStream below, which skips AudioDeviceInfo in the same way.
    uint32_t streamSize() override { return PortMeta::streamSize() + OlderDeviceInfo::localStreamSize(); }
    void writeToStream(ObjectOutputStream* out) override
    {
        // Goes straight to the port definition's writer, past AudioDeviceInfo, which would
        // otherwise add its full segment as well.
        PortMeta::writeToStream(out);
        out->writeSegmentHeader(this, OlderDeviceInfo::localStreamSize());
        // Fields are dropped only from the end, so a record with three fields has id, name and
        // input flag. The order must stay that of the current format.
        if (fields >= 1)
            out->writeUInt(getDeviceId());
        if (fields >= 2)
            out->writeObjectRef(getDeviceName());
        if (fields >= 3)
            out->writeUInt(getHasInputs());
        if (fields >= 4)
            out->writeUInt(getHasOutputs());
    }

    uint32_t code = 0;
    int fields = 4;
};

TEST_F(AudioDeviceTest, ShortRecordsOfOlderBuildsTakeTheDefaults)
{
    struct Case {
        uint32_t code;
        int fields;
        uint32_t wantId;
        const char* wantName;
        uint32_t wantIn;
        uint32_t wantOut;
    };
    const uint32_t advi = AudioDeviceInfo::kTypeCode;
    const uint32_t rwdi = AudioDeviceInfoForReWire::kTypeCode;
    // Each row is type code, fields written, then the expected id, name and flags. What is missing
    // takes the class's default: 0, no name and flags 0/0 for the plain description, 99999, no
    // name and flags 0/1 for ReWire. With two fields, for instance, ReWire reads id 5 and "Old
    // Card" and then falls back to 0/1.
    const Case cases[] = {
        {advi, 4, 5, "Old Card", 1, 1}, {advi, 3, 5, "Old Card", 1, 0}, {advi, 2, 5, "Old Card", 0, 0},
        {advi, 1, 5, nullptr, 0, 0},    {advi, 0, 0, nullptr, 0, 0},    {rwdi, 4, 5, "Old Card", 1, 1},
        {rwdi, 2, 5, "Old Card", 0, 1}, {rwdi, 0, 99999, nullptr, 0, 1},
    };
    for (const Case& c : cases) {
        for (Form form : {Form::kBinary, Form::kText}) {
            SCOPED_TRACE(std::string(formName(form)) + (c.code == rwdi ? " rwdi " : " advi ") +
                         std::to_string(c.fields));
            OlderDeviceInfo* old = OlderDeviceInfo::make(mm(), c.code, c.fields, 5, str("Old Card"));
            AudioDeviceInfo* back = AudioDeviceInfo::cast(roundTrip(old, form, c.code));
            ASSERT_NE(nullptr, back);
            // Short records must come back as the class their code names, not as a more general
            // one.
            EXPECT_EQ(c.code, back->getTypeCode());
            EXPECT_EQ(c.wantId, back->getDeviceId());
            EXPECT_STREQ(c.wantName, back->getNameCStr());
            EXPECT_EQ(nullptr, back->getDeviceName());
            EXPECT_EQ(c.wantIn, back->getHasInputs());
            EXPECT_EQ(c.wantOut, back->getHasOutputs());
        }
    }
    // Draining before the log is read brings in any complaint made while the objects are freed.
    dom.drain();
    const std::string log = logs.take();
    EXPECT_FALSE(contains(log, "ERR")) << log;
}

TEST_F(AudioDeviceTest, NameThatIsNotAStringIsLeftOut)
{
    // A damaged record whose name reference names an Integer.
    class BadName : public OlderDeviceInfo {
    public:
        void writeReferencedObjects(ObjectOutputStream* out) override
        {
            // Calls the port definition's version directly and then writes the Integer, the object
            // that the name reference below will point to.
            PortMeta::writeReferencedObjects(out);
            out->writeObject(bad);
        }
        void writeToStream(ObjectOutputStream* out) override
        {
            PortMeta::writeToStream(out);
            // A full-length segment: 8 bytes of header and four fields. Only the kind of object
            // behind the name is wrong, so this case is not mixed up with the short records above.
            out->writeSegmentHeader(this, 24);
            out->writeUInt(3);
            out->writeObjectRef(bad);
            out->writeUInt(1);
            out->writeUInt(0);
        }
        // The inherited size does not know of the extra object, so its size is added to match what
        // is really written.
        uint32_t totalStreamSize() override { return OlderDeviceInfo::totalStreamSize() + bad->totalStreamSize(); }
        // Has to be set before the object is written or measured, since both use it without a null
        // check.
        Object* bad = nullptr;
    };
    BadName* b = ostrel_base::create<BadName>(mm());
    b->code = AudioDeviceInfo::kTypeCode;
    b->bad = Integer::create(mm(), 12);
    AudioDeviceInfo* back = AudioDeviceInfo::cast(roundTrip(b, Form::kBinary, AudioDeviceInfo::kTypeCode));
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(nullptr, back->getName());
    // Fields on both sides of the bad reference are still read, so one wrong object costs the name
    // and nothing else.
    EXPECT_EQ(3u, back->getDeviceId());
    EXPECT_EQ(1u, back->getHasInputs());
    EXPECT_TRUE(contains(logs.take(), "AudioDeviceInfo.initFromStream, name is not a String"));
}

// --- a stored set-up read back after the device list changed ---

TEST_F(AudioDeviceTest, StoredSetUpAnswersThroughTheDevicesPresentWhenRead)
{
    for (Form form : {Form::kBinary, Form::kText}) {
        SCOPED_TRACE(formName(form));
        // The pass before left other devices under ids 5 and 11, so the list is rebuilt from
        // nothing for each form.
        lister.devices.clear();
        addStandardDevices(lister);
        ArrayList* setUp = ArrayList::create(mm(), 0);
        setUp->add(info(3, "Built-in Audio", 1, 0));
        setUp->add(info(5, "USB Interface", 1, 1));
        setUp->add(AudioDeviceInfoForReWire::create(mm()));

        // Between the two runs the built-in card went away, the USB interface came back under
        // another id, and another device now has its old id.
        lister.devices.erase(3);
        // A copy, not a reference: entry 5 is given to another device a few lines below, and a
        // reference would then describe that one.
        DeviceSpec usb = lister.devices[5];
        lister.devices[11] = usb;
        DeviceSpec hdmi;
        hdmi.name = "HDMI Output";
        hdmi.outputConfig = {8};
        lister.devices[5] = hdmi;

        // Reading happens only now, after the list has changed, so the descriptions open whatever
        // holds their stored ids at this moment.
        ArrayList* back = ArrayList::cast(roundTrip(setUp, form, ArrayList::kTypeCode));
        ASSERT_NE(nullptr, back);
        ASSERT_EQ(3u, back->size());
        AudioDeviceInfo* builtIn = AudioDeviceInfo::cast(back->get(0));
        AudioDeviceInfo* oldUsb = AudioDeviceInfo::cast(back->get(1));
        ASSERT_NE(nullptr, builtIn);
        ASSERT_NE(nullptr, oldUsb);

        // What was stored comes back as stored.
        EXPECT_EQ(3u, builtIn->getDeviceId());
        EXPECT_STREQ("Built-in Audio", builtIn->getNameCStr());
        EXPECT_EQ(5u, oldUsb->getDeviceId());
        EXPECT_STREQ("USB Interface", oldUsb->getNameCStr());

        // A vanished device: no device object, fallbacks where there are any, failures elsewhere.
        EXPECT_EQ(nullptr, builtIn->getPlatformDevice());
        EXPECT_EQ(0u, builtIn->countAudioDeviceChannels(0));
        uint32_t lo = 0, hi = 0;
        builtIn->getIOBufferSizeRange(lo, hi);
        // 512 is the fallback for a device that cannot answer; the built-in card itself reported
        // 4096 as its upper end.
        EXPECT_EQ(512u, hi);
        EXPECT_EQ(0u, builtIn->getNumberNominalSampleRateRanges());
        EXPECT_EQ(0u, builtIn->getCurrentClockSourceID());
        EXPECT_THROW(builtIn->getNominalSampleRate(), AudioHardwareError);

        // An id now held by another device answers for that device: matching a stored set-up
        // to the devices present goes by name, not by id.
        ASSERT_NE(nullptr, oldUsb->getPlatformDevice());
        EXPECT_EQ("HDMI Output", oldUsb->getPlatformDevice()->getName());
        // 8 channels are the HDMI device's; the stored USB interface had 18. The description's
        // name still says USB, so name and answers disagree after such a change.
        EXPECT_EQ(8u, oldUsb->countAudioDeviceChannels(1));
        bool found = false;
        // Builds a fresh description for each device present, here 5, 7 and 11, and compares
        // names. Only 11 carries the stored name.
        for (uint32_t id : lister.getDeviceIds()) {
            AudioDeviceInfo* now = info(id, lister.devices[id].name.c_str(), 1, 1);
            if (now->getDeviceName()->equalsCString(oldUsb->getNameCStr())) {
                EXPECT_EQ(11u, now->getDeviceId());
                EXPECT_EQ(18u, now->countAudioDeviceChannels(1));
                found = true;
            }
        }
        EXPECT_TRUE(found);

        // The ReWire entry answers as always.
        ASSERT_NE(nullptr, AudioDeviceInfoForReWire::cast(back->get(2)));
        EXPECT_EQ(32u, AudioDeviceInfo::cast(back->get(2))->countAudioDeviceChannels(1));

        // A device that goes away after it was opened fails from then on.
        lister.devices.erase(5);
        // This object was opened successfully, so its platform device is still there, but each
        // lookup of id 5 now fails. Counting turns that into 0, the buffer size query passes it
        // on.
        EXPECT_EQ(0u, oldUsb->countAudioDeviceChannels(1));
        EXPECT_THROW(oldUsb->getIOBufferSize(), AudioHardwareError);
        // Frees this pass's objects before the next one replaces the devices they refer to.
        dom.drain();
    }
}

// --- AudioEndpoint ---

TEST_F(AudioDeviceTest, EndpointFieldsAndClone)
{
    AudioEndpoint* e = AudioEndpoint::create(mm());
    EXPECT_EQ(nullptr, e->getName());
    EXPECT_EQ(AudioEndpoint::kDirOutput, e->getDirection());
    EXPECT_EQ(0u, e->getStream());
    EXPECT_EQ(0u, e->getChannel());
    EXPECT_EQ(0u, e->getFrameCount());
    EXPECT_EQ(nullptr, e->getBuffer());
    EXPECT_EQ(nullptr, e->getSamples());

    String* name = str("Mic");
    // The count is compared relative to this value, because the string already carries a reference
    // from its creation.
    const uint32_t before = name->getRefCount();
    e->setName(name);
    EXPECT_EQ(before + 1, name->getRefCount());
    float samples[4] = {};
    // One channel, the size in bytes, and the samples. 16 bytes of 4-byte floats give the capacity
    // of 4 checked below.
    AudioBuffer buffer{1, sizeof samples, samples};
    e->setDirection(AudioEndpoint::kDirInput);
    e->setStream(1);
    e->setChannel(3);
    e->setFrameCount(4);
    e->setBuffer(&buffer);
    EXPECT_EQ(samples, e->getSamples());
    EXPECT_EQ(4u, e->getSampleCapacity());

    AudioEndpoint* c = AudioEndpoint::cast(e->clone());
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->getName());
    EXPECT_NE(name, c->getName());
    EXPECT_STREQ("Mic", c->getName()->getChars());
    EXPECT_EQ(AudioEndpoint::kDirInput, c->getDirection());
    EXPECT_EQ(1u, c->getStream());
    // The clone keeps name, direction and stream, but channel, frame count and buffer start again
    // from nothing. It must be given a buffer before it can carry samples.
    EXPECT_EQ(0u, c->getChannel());
    EXPECT_EQ(0u, c->getFrameCount());
    EXPECT_EQ(nullptr, c->getBuffer());

    e->setName(nullptr);
    // Replacing the name by null gives back the one reference that setName took. The clone above
    // holds a different string and so does not count here.
    EXPECT_EQ(before, name->getRefCount());
    EXPECT_EQ(nullptr, AudioEndpoint::cast(e->clone())->getName());

    logs.take();
    e->print();
    EXPECT_EQ("AudioEndpoint[]", logs.take());
}

// --- AudioDirectPort ---

// Channels of float samples with a list over them, as a port's media buffer or a device's
// buffers would be.
struct Channels {
    // The list ends in an array with one entry per channel, so its memory is sized at run time.
    // Dividing by 8 rounds down, and the extra element makes up for the remainder.
    Channels(uint32_t channels, uint32_t frames, float start = 0.0f)
        : samples(channels, std::vector<float>(frames)), block(AudioBufferList::byteSizeFor(channels) / 8 + 1)
    {
        list()->mNumberBuffers = channels;
        for (uint32_t c = 0; c < channels; ++c) {
            // Each sample tells where it came from: with start 0.5, frame 3 of channel 1 is
            // 1003.5. Swapped channels or shifted frames therefore show up in a comparison.
            for (uint32_t f = 0; f < frames; ++f)
                samples[c][f] = start + float(c * 1000 + f);
            // The list points into `samples`, so those vectors must not be resized, and a copy of
            // this struct would still point at the samples of the original.
            list()->mBuffers[c] = AudioBuffer{1, uint32_t(frames * sizeof(float)), samples[c].data()};
        }
    }
    AudioBufferList* list() { return reinterpret_cast<AudioBufferList*>(block.data()); }
    AudioBuffer* buffer(uint32_t c) { return &list()->mBuffers[c]; }
    void fill(float v)
    {
        // Overwrites in place. Assigning new vectors could move the storage away from under the
        // list.
        for (auto& ch : samples)
            std::fill(ch.begin(), ch.end(), v);
    }

    std::vector<std::vector<float>> samples;
    // Made of 64-bit elements so that the list laid over it, which contains pointers, is suitably
    // aligned.
    std::vector<uint64_t> block;
};

class DirectPortTest : public AudioDeviceTest {
protected:
    void SetUp() override
    {
        AudioDeviceTest::SetUp();
        ctx = RenderContext::create(mm(), nullptr, prefs);
        // Holds the context for the whole test, whatever is drained in between; TearDown gives
        // this reference back before the base class drains.
        ctx->retain();
    }
    void TearDown() override
    {
        ctx->release();
        AudioDeviceTest::TearDown();
    }

    // A stereo direct port of `direction` over `buffer`.
    AudioDirectPort* port(uint32_t direction, Channels& buffer)
    {
        PortMeta* meta = PortMeta::create(mm());
        meta->setType(2);
        meta->setDirection(direction);
        // Gives the port two channels. The tests below use endpoint channels 0 and 1 to match.
        meta->setNumChannels(2);
        const ostrel_model::PortKey key = ostrel_model::PortKey::make(2, direction, 0, -1);
        AudioDirectPort* p = AudioDirectPort::create(mm(), key, meta, nullptr, ctx);
        // The port then works directly in the caller's samples, without a copy. `buffer` must live
        // as long as the port renders, and the test can read results from it straight away.
        ostrel_model::MediaBufferAudio::cast(p->getMediaBuffer())->setExternalBufferList(buffer.list());
        return p;
    }
    AudioEndpoint* endpoint(uint32_t direction, uint32_t channel, AudioBuffer* buffer, uint32_t frames)
    {
        AudioEndpoint* e = AudioEndpoint::create(mm());
        e->setDirection(direction);
        e->setChannel(channel);
        e->setBuffer(buffer);
        // This is the frame count the device claims for the cycle. It is set apart from the size
        // of the buffer, so a test can make the two disagree.
        e->setFrameCount(frames);
        return e;
    }

    // Declared before `prefs`, which takes its path; members are built in this order.
    ostrel_test::TempDir prefsDir;
    ostrel_plat::UserDefaults prefs{"com.ostrel.test", prefsDir.path()};
    RenderContext* ctx = nullptr;
};

TEST_F(DirectPortTest, EndpointsAreStoredByChannel)
{
    Channels buffer(2, 8);
    AudioDirectPort* p = port(PortMeta::kDirInput, buffer);
    EXPECT_EQ(AudioDirectPort::kTypeCode, p->getTypeCode());
    EXPECT_EQ(1.0f, p->getLevel());
    EXPECT_EQ(1.0f, p->getSmoothedLevel());
    EXPECT_EQ(0u, p->getOfflineSwitch());
    EXPECT_EQ(0u, p->getNumEndpoints());
    AudioEndpoint* right = endpoint(AudioEndpoint::kDirOutput, 1, nullptr, 0);
    logs.take();
    // Storing at channel 1 first stretches the table to two entries and leaves channel 0 as null,
    // so the number of endpoints is the highest channel used plus one, not a count of endpoints
    // set.
    p->setAudioEndpoint(1, right);
    EXPECT_TRUE(contains(logs.take(), ", ch: 1"));
    EXPECT_EQ(2u, p->getNumEndpoints());
    EXPECT_EQ(nullptr, p->getAudioEndpoint(0));
    EXPECT_EQ(right, p->getAudioEndpoint(1));
    EXPECT_EQ(nullptr, p->getAudioEndpoint(7));
    // kMaxChannels is the first index refused. The call logs and leaves the table as it was.
    p->setAudioEndpoint(AudioDirectPort::kMaxChannels, right);
    EXPECT_TRUE(contains(logs.take(), "channel out of range"));
    EXPECT_EQ(2u, p->getNumEndpoints());
    p->setAudioEndpoint(1, nullptr);
    EXPECT_EQ(nullptr, p->getAudioEndpoint(1));
}

TEST_F(DirectPortTest, OutputPortCopiesDeviceInput)
{
    const uint32_t frames = 16;
    Channels device(2, frames, 0.5f);
    Channels portBuffer(2, frames);
    // A value that no device sample has, so a frame the port did not write can be told from one it
    // did.
    portBuffer.fill(-9.0f);
    // Seen from the patchbay, a port that brings device input in is an output: its sources are the
    // endpoints with direction input. The playback tests further down have it the other way round.
    AudioDirectPort* p = port(PortMeta::kDirOutput, portBuffer);
    p->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirInput, 0, device.buffer(0), frames));
    p->setAudioEndpoint(1, endpoint(AudioEndpoint::kDirInput, 1, device.buffer(1), frames));
    ctx->setNumFrames(frames);
    logs.take();
    // Despite its name, this is the hook in which device input is copied into the port's buffer.
    p->releaseMidiEvents(ctx);
    EXPECT_EQ(device.samples, portBuffer.samples);
    EXPECT_EQ("", logs.take());

    // The same port as an input of the patchbay copies nothing in.
    portBuffer.fill(-9.0f);
    // The port reads the direction from its definition at each call, so changing it here takes
    // effect on the next cycle.
    p->getPortMeta()->setDirection(PortMeta::kDirInput);
    p->releaseMidiEvents(ctx);
    EXPECT_EQ(-9.0f, portBuffer.samples[0][0]);
}

TEST_F(DirectPortTest, InputFrameMismatchIsReportedAndNeverOverread)
{
    const uint32_t frames = 16;
    // The left device channel holds only 10 samples (and says so); the right one claims 20
    // frames but its buffer holds 16.
    Channels left(1, 10, 0.25f);
    Channels right(1, frames, 0.75f);
    Channels portBuffer(2, frames);
    portBuffer.fill(-9.0f);
    AudioDirectPort* p = port(PortMeta::kDirOutput, portBuffer);
    // Two different mismatches in one cycle of 16: this endpoint offers 10 frames and holds 10,
    // the next one claims 20 while its buffer holds only 16.
    p->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirInput, 0, left.buffer(0), 10));
    p->setAudioEndpoint(1, endpoint(AudioEndpoint::kDirInput, 1, right.buffer(0), 20));
    ctx->setNumFrames(frames);
    logs.take();
    p->releaseMidiEvents(ctx);
    const std::string log = logs.take();
    // Each channel reports its own mismatch once, with the cycle's frame count first and the
    // device's second.
    EXPECT_EQ(1u, occurrences(log, "AudioDirectPort, audio sample count mismatch! 16 vs. 10"));
    EXPECT_EQ(1u, occurrences(log, "AudioDirectPort, audio sample count mismatch! 16 vs. 20"));
    for (uint32_t f = 0; f < frames; ++f) {
        // Past the 10 frames available the port's buffer holds silence. Neither the old -9 nor
        // anything beyond the device's samples may appear there.
        EXPECT_EQ(f < 10 ? left.samples[0][f] : 0.0f, portBuffer.samples[0][f]) << f;
        EXPECT_EQ(right.samples[0][f], portBuffer.samples[1][f]) << f;
    }
}

TEST_F(DirectPortTest, MissingEndpointsAndBuffersAreSkippedSilently)
{
    const uint32_t frames = 8;
    Channels device(1, frames, 1.0f);
    Channels portBuffer(2, frames);
    portBuffer.fill(-9.0f);
    ctx->setNumFrames(frames);

    // Input: channel 0 has no endpoint, channel 1 an endpoint without a buffer.
    AudioDirectPort* in = port(PortMeta::kDirOutput, portBuffer);
    in->setAudioEndpoint(1, endpoint(AudioEndpoint::kDirInput, 1, nullptr, frames));

    // Output at a changing level, so a channel it mixed would show in the port buffer:
    // channel 0's device buffer has no samples, channel 1 has no endpoint.
    AudioBuffer noData{1, frames * 4, nullptr};
    AudioDirectPort* out = port(PortMeta::kDirInput, portBuffer);
    // Target 0.5 against a smoothed level of 1 would start a ramp and scale the port's buffer, so
    // any mixing would be visible.
    out->setLevel(0.5f);
    out->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirOutput, 0, &noData, frames));

    // A port without a media buffer.
    AudioDirectPort* bare = port(PortMeta::kDirInput, portBuffer);
    bare->setMediaBuffer(nullptr);
    bare->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirOutput, 0, device.buffer(0), frames));

    logs.take();
    in->releaseMidiEvents(ctx);
    out->postRender(ctx);
    bare->postRender(ctx);
    EXPECT_EQ(std::vector<float>(frames, -9.0f), portBuffer.samples[0]);
    EXPECT_EQ(std::vector<float>(frames, -9.0f), portBuffer.samples[1]);
    // Only the port without a media buffer could reach this device buffer, and its first sample is
    // still the starting value.
    EXPECT_EQ(1.0f, device.samples[0][0]);
    EXPECT_EQ(1.0f, out->getSmoothedLevel()) << "no channel mixed, no level moved";
    EXPECT_EQ("", logs.take());
}

TEST_F(DirectPortTest, SteadyOutputAddsThePortBufferUnchanged)
{
    const uint32_t frames = 32;
    Channels device(2, frames, 100.0f);
    Channels portBuffer(2, frames, 1.0f);
    // Copies of the starting samples. Output is added to what the device buffer already holds, so
    // the expected value needs both.
    const auto deviceBefore = device.samples;
    const auto portBefore = portBuffer.samples;
    AudioDirectPort* p = port(PortMeta::kDirInput, portBuffer);
    p->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirOutput, 0, device.buffer(0), frames));
    p->setAudioEndpoint(1, endpoint(AudioEndpoint::kDirOutput, 1, device.buffer(1), frames));
    ctx->setNumFrames(frames);
    // In frame 2 of channel 1 the device holds 1102 and the port 1003, so 2105 is expected.
    p->postRender(ctx);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t f = 0; f < frames; ++f)
            EXPECT_EQ(deviceBefore[c][f] + portBefore[c][f], device.samples[c][f]);
    // At level 1 the port's buffer is not scaled. At other levels the product is written back into
    // it, as CopyAndMixGiveTheBitsOfTheCopyThenTheAdd shows.
    EXPECT_EQ(portBefore, portBuffer.samples);
    EXPECT_EQ(1.0f, p->getSmoothedLevel());

    // No frames: nothing mixed, the level stays.
    const auto deviceAfter = device.samples;
    p->setLevel(0.5f);
    ctx->setNumFrames(0);
    p->postRender(ctx);
    EXPECT_EQ(deviceAfter, device.samples);
    EXPECT_EQ(1.0f, p->getSmoothedLevel());

    // An output port of the patchbay mixes nothing out.
    p->getPortMeta()->setDirection(PortMeta::kDirOutput);
    // A normal frame count again, so that the direction is the only reason left for nothing being
    // mixed.
    ctx->setNumFrames(frames);
    p->postRender(ctx);
    EXPECT_EQ(deviceAfter, device.samples);
}

TEST_F(DirectPortTest, AConnectedSourceIsPlayedAtTheLevelAndLeftUnscaled)
{
    const uint32_t frames = 16;
    Channels device(2, frames, 0.0f);
    device.fill(0.0f);
    Channels portBuffer(2, frames, 0.0f);
    AudioDirectPort* p = port(PortMeta::kDirInput, portBuffer);
    p->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirOutput, 0, device.buffer(0), frames));
    p->setAudioEndpoint(1, endpoint(AudioEndpoint::kDirOutput, 1, device.buffer(1), frames));
    p->setLevel(0.5f);
    // Level and smoothed level are set to the same value, so there is no ramp and each frame gets
    // the same gain.
    p->setSmoothedLevel(0.5f);

    // A bus-like source with a buffer of its own, holding 0.8 on both channels.
    Channels sourceBuffer(2, frames, 0.0f);
    sourceBuffer.fill(0.8f);
    PortMeta* meta = PortMeta::create(mm());
    meta->setType(2);
    meta->setDirection(PortMeta::kDirOutput);
    meta->setNumChannels(2);
    ostrel_model::Port* source =
        ostrel_model::Port::create(mm(), ostrel_model::PortKey::make(2, 1, 200, -1), meta, nullptr, ctx, nullptr);
    ostrel_model::MediaBufferAudio::cast(source->getMediaBuffer())->setExternalBufferList(sourceBuffer.list());
    // From now on the port fills its own buffer from the source at each cycle before it plays.
    p->addConnection(source);

    ctx->setNumFrames(frames);
    p->postRender(ctx);
    for (uint32_t c = 0; c < 2; ++c) {
        // 0.8 times 0.5. The last frame is checked because a ramp still in progress would show
        // most clearly there.
        EXPECT_FLOAT_EQ(device.samples[c][frames - 1], 0.4f) << c;
        EXPECT_FLOAT_EQ(sourceBuffer.samples[c][0], 0.8f) << "the source is never scaled";
    }

    // The source leaves: the port plays silence, not its last cycle again.
    p->removeConnection(source);
    // Rendering adds to the device buffer, so it is cleared first. Otherwise the 0.4 of the cycle
    // before would still be there.
    device.fill(0.0f);
    p->postRender(ctx);
    EXPECT_EQ(device.samples[0][0], 0.0f);
    EXPECT_EQ(device.samples[1][frames - 1], 0.0f);
}

// A connected source is copied into the port's buffer and the copy added into the device; at a
// level settled at exactly 1 the two are one pass. Whatever the shape (a device or a source
// shorter than the cycle, another level, the port's buffer lying over the device's), the port's
// buffer and the device end with the bits the copy followed by the add gives: signalling NaNs,
// negative zeros, infinities and denormals included.
TEST_F(DirectPortTest, CopyAndMixGiveTheBitsOfTheCopyThenTheAdd)
{
    const uint32_t frames = 24;
    // A NaN with its quiet bit clear. Arithmetic normally turns it into a quiet one, so an extra
    // or missing operation on a sample changes its bits.
    const float snan = std::bit_cast<float>(0x7fa00001u);
    const float special[] = {snan, -0.0f, 0.0f, INFINITY, -INFINITY, 1e-40f, -1e-40f, 3.5f, -2.25f};
    const struct {
        const char* what;
        uint32_t deviceFrames, sourceFrames;
        // The second case sets a level of 1.00005 against a smoothed 1. The gap of about 0.00005
        // is under 0.0001, so no ramp starts and the gain applied stays exactly 1.
        float level, smoothed;
        bool overDevice; // the port's buffer is the device's
    } cases[] = {
        {"unity", frames, frames, 1.0f, 1.0f, false},
        {"unity, settled within the ramp's end", frames, frames, 1.00005f, 1.0f, false},
        {"short device", 10, frames, 1.0f, 1.0f, false},
        {"short source", frames, 13, 1.0f, 1.0f, false},
        {"half level", frames, frames, 0.5f, 0.5f, false},
        {"over the device", frames, frames, 1.0f, 1.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Channels device(2, c.deviceFrames);
        Channels source(2, c.sourceFrames);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            // Each third frame holds a plain number, the others special values in a sequence that
            // runs differently from the source's, so many kinds of pairs are added.
            for (uint32_t f = 0; f < c.deviceFrames; ++f)
                device.samples[ch][f] = f % 3 ? special[(f + ch + 4) % std::size(special)] : float(f);
            // A step of 2 through nine values reaches all of them within nine frames, so even the
            // source of 13 frames covers the whole list.
            for (uint32_t f = 0; f < c.sourceFrames; ++f)
                source.samples[ch][f] = special[(f * 2 + ch) % std::size(special)];
        }
        // Starts from values the source does not contain, so a frame that was never overwritten is
        // noticed.
        Channels own(2, frames, 9.0f);
        // In the last case the port's media buffer and the endpoint's buffer are the same memory.
        // Copying and adding in one pass must not read a sample it has already changed.
        AudioDirectPort* p = port(PortMeta::kDirInput, c.overDevice ? device : own);
        p->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirOutput, 0, device.buffer(0), c.deviceFrames));
        p->setAudioEndpoint(1, endpoint(AudioEndpoint::kDirOutput, 1, device.buffer(1), c.deviceFrames));
        p->setLevel(c.level);
        p->setSmoothedLevel(c.smoothed);
        PortMeta* meta = PortMeta::create(mm());
        meta->setType(2);
        meta->setDirection(PortMeta::kDirOutput);
        meta->setNumChannels(2);
        ostrel_model::Port* from =
            ostrel_model::Port::create(mm(), ostrel_model::PortKey::make(2, 1, 200, -1), meta, nullptr, ctx, nullptr);
        ostrel_model::MediaBufferAudio::cast(from->getMediaBuffer())->setExternalBufferList(source.list());
        p->addConnection(from);

        // The two steps, written out: the copy (zeros past the source), then the add of the
        // copy at the settled level (a product only off unity).
        std::vector<std::vector<float>> copied(2, std::vector<float>(frames, 0.0f));
        // Taken before rendering, since the device's earlier contents are one side of the sum.
        auto expectedDevice = device.samples;
        for (uint32_t ch = 0; ch < 2; ++ch) {
            for (uint32_t f = 0; f < std::min(frames, c.sourceFrames); ++f)
                copied[ch][f] = source.samples[ch][f];
            // With shared memory the copy replaces the device's samples first, and the add then
            // doubles them: a source sample of 3.5 ends as 7.
            if (c.overDevice)
                expectedDevice[ch] = copied[ch];
            for (uint32_t f = 0; f < std::min(frames, c.deviceFrames); ++f) {
                // At unity the product is left out and not taken as harmless: multiplying by 1
                // would normally quiet a signalling NaN and change the port's buffer. At 0.5 the
                // scaled value stays in that buffer, so 3.5 becomes 1.75 there.
                if (c.smoothed != 1.0f)
                    copied[ch][f] = copied[ch][f] * c.smoothed;
                // Also done where the source has run out. Adding zero is not without effect on the
                // bits, as -0.0 + 0.0 gives 0.0.
                expectedDevice[ch][f] = expectedDevice[ch][f] + copied[ch][f];
            }
        }
        ctx->setNumFrames(frames);
        p->postRender(ctx);
        for (uint32_t ch = 0; ch < 2; ++ch) {
            // Compared as integers, because a NaN is not equal to itself and -0.0 equals 0.0 as
            // floats.
            for (uint32_t f = 0; f < c.deviceFrames; ++f)
                ASSERT_EQ(std::bit_cast<uint32_t>(expectedDevice[ch][f]), std::bit_cast<uint32_t>(device.samples[ch][f]))
                    << "device " << ch << "/" << f;
            // Skipped for shared memory, where the port's buffer is the device's and was checked
            // just above.
            if (!c.overDevice) {
                for (uint32_t f = 0; f < frames; ++f)
                    ASSERT_EQ(std::bit_cast<uint32_t>(copied[ch][f]), std::bit_cast<uint32_t>(own.samples[ch][f]))
                        << "port " << ch << "/" << f;
            }
        }
        EXPECT_EQ(c.smoothed, p->getSmoothedLevel());
        // Takes the source off the port before `source`, which holds its samples, ends with this
        // pass.
        p->removeConnection(from);
    }
}

TEST_F(DirectPortTest, OfflineRampsDownThenTheSteadyPathTakesOver)
{
    const uint32_t frames = 64;
    Channels device(2, frames);
    Channels portBuffer(2, frames);
    AudioDirectPort* p = port(PortMeta::kDirInput, portBuffer);
    p->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirOutput, 0, device.buffer(0), frames));
    p->setAudioEndpoint(1, endpoint(AudioEndpoint::kDirOutput, 1, device.buffer(1), frames));
    ctx->setNumFrames(frames);
    // Going offline makes the target level 0 but does not cut the sound: the smoothed level still
    // starts from 1.
    p->setOfflineSwitch(1);

    // First cycle: every frame's gain is the last one times 0.99 (target 0), on both channels.
    portBuffer.fill(1.0f);
    device.fill(0.0f);
    p->postRender(ctx);
    float g = 1.0f;
    for (uint32_t f = 0; f < frames; ++f) {
        // The product is repeated step by step as in the render loop. After 64 frames the gain is
        // about 0.526.
        g = g * 0.99f;
        EXPECT_FLOAT_EQ(g, device.samples[0][f]) << f;
        // Both channels must start the cycle from the same gain. If the second went on from where
        // the first ended, it would begin at about 0.526.
        EXPECT_EQ(device.samples[0][f], device.samples[1][f]) << "both channels follow one curve";
    }
    EXPECT_FLOAT_EQ(g, p->getSmoothedLevel());

    // Keep cycling until a cycle starts within 0.0001 of the target.
    uint32_t rampFrames = frames;
    // The steady path is chosen by the gap at the start of a cycle, so whole cycles are run until
    // the level is below 0.0001. The upper bound keeps a level that does not fall from looping
    // forever.
    while (std::fabs(p->getSmoothedLevel()) >= 0.0001f && rampFrames < 10000) {
        p->postRender(ctx);
        rampFrames += frames;
    }
    // 0.99 to the power n first drops below 0.0001 at n = 917. Cycles are 64 frames long, so the
    // loop stops at the next multiple, 15 * 64 = 960, inside the limits of one cycle either way.
    EXPECT_GE(rampFrames, 917u - frames);
    EXPECT_LE(rampFrames, 917u + frames);

    // Now steady: the level applied is the stored one, unchanged by the cycle.
    const float stored = p->getSmoothedLevel();
    // Playing at a level off 1 has scaled the port's buffer in place, so it is filled again to
    // make the output equal to the gain.
    portBuffer.fill(1.0f);
    device.fill(0.0f);
    p->postRender(ctx);
    EXPECT_EQ(stored, p->getSmoothedLevel());
    // The first frame of one channel and the last of the other carry the same gain, so the level
    // is flat over the cycle although the target is 0.
    EXPECT_FLOAT_EQ(stored, device.samples[0][0]);
    EXPECT_FLOAT_EQ(stored, device.samples[1][frames - 1]);

    // Back online: the ramp climbs towards 0.999999 of the level.
    p->setOfflineSwitch(0);
    portBuffer.fill(1.0f);
    device.fill(0.0f);
    p->postRender(ctx);
    // One ramp step: 0.99 of the old level plus 0.01 of the target 0.999999, which is where
    // 0.00999999 comes from.
    EXPECT_FLOAT_EQ(stored * 0.99f + 0.00999999f, device.samples[0][0]);
    EXPECT_GT(p->getSmoothedLevel(), stored);
}

TEST_F(DirectPortTest, OutputNeverWritesPastTheDeviceBuffer)
{
    const uint32_t frames = 16;
    Channels shortDevice(1, 10);
    Channels portBuffer(2, frames, 1.0f);
    AudioDirectPort* p = port(PortMeta::kDirInput, portBuffer);
    // Claims 16 frames over a buffer of 10 samples, 40 bytes. The frame count agrees with the
    // cycle, so only the buffer's own size can stop the mixing in time.
    p->setAudioEndpoint(0, endpoint(AudioEndpoint::kDirOutput, 0, shortDevice.buffer(0), frames));
    ctx->setNumFrames(frames);
    p->postRender(ctx);
    // The device started at f and the port holds 1 + f, so frame 3 ends as 3 + 4 = 7. All ten
    // samples that fit are still mixed.
    for (uint32_t f = 0; f < 10; ++f)
        EXPECT_EQ(float(f) + (1.0f + float(f)), shortDevice.samples[0][f]);
}

} // namespace
} // namespace ostrel_model_test
