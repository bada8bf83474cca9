// Recordings through the dispatcher as the engine's recording ports send them: an engine peer
// posts the record commands through its real connection, the dispatcher's cycles write the
// takes into a real project folder, and the files are read back by our readers and by the
// command-line tools (soxi, midicsv).

#include "engine/dispatcher/DispatcherSampleFixture.h"

#include "base/ArrayList.h"
#include "base/HashMap.h"
#include "event/MidiEvent.h"
#include "event/RecordCommand.h"
#include "model/framework/MediaBuffer.h"
#include "model/framework/MediaBufferAudio.h"
#include "model/files/FileUtils.h"
#include "model/files/SupportFolders.h"
#include "model/session/FileReaders.h"
#include "model/session/ZAudioFile.h"

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace ostrel_engine_test {
namespace {

using namespace ostrel_base;
using ostrel_event::MidiEvent;
using ostrel_event::RecordCommand;
using ostrel_model::MediaBuffer;
using ostrel_model::MediaBufferAudio;
using ostrel_model::ZAudioFile;

// A take of 3 s is 144000 frames, which is no multiple of the 4096-frame buffer: 35 full buffers
// cover 143360 frames and 640 are left for the stop. Changing these constants changes the buffer
// count and the soxi figures that the first test writes out as literals.
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBufferFrames = 4096;
constexpr uint32_t kTakeFrames = 3 * kRate;

// Gives the sample a frame must have, so the same function both fills the buffers and judges the
// file read back. The channels differ in pitch and level, so swapped or doubled channels cannot
// compare equal. The phase is worked out in double, as frame numbers up to 143999 would cost
// precision in float.
float sineAt(uint32_t channel, uint32_t frame)
{
    const double hz = channel == 0 ? 440.0 : 660.0;
    return float((channel == 0 ? 0.5 : 0.25) * std::sin(2.0 * M_PI * hz * frame / kRate));
}

// Collects what the command prints to standard output; the exit status is dropped and error output
// is not caught. A tool that is not installed therefore yields an empty string, and the comparison
// in the test fails instead of being skipped.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, pipe))
            out += line;
        pclose(pipe);
    }
    return out;
}

class RecordingTest : public DispatcherSampleTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it gives the dispatcher its preferences: 24 bits and
        // WAVE unless a test changes them. Neither path below is created here; the tests count on
        // the dispatcher to make the folder.
        DispatcherSampleTest::SetUp();
        project = home.path() + "/Song.zmp";
        recordings = home.path() + "/Song.media/Recordings";
    }
    // A record command from the engine's entity, its buffer (when given) made by the caller
    // in the engine's memory.
    void send(KeepingPeer& engine, uint32_t type, const char* key, MediaBuffer* buffer, double beat = 0.0,
              const std::string& recPath = "")
    {
        // Binding comes before any create call, since the command and its strings are made in the
        // engine's memory. A buffer passed in was made even earlier, while the arguments were
        // evaluated, so a caller that builds one must have bound the engine itself.
        engine.bind();
        RecordCommand* c = RecordCommand::create(engine.mm, kEngineEid, kHubEid, type, 7, String::create(engine.mm, key),
                                                 buffer);
        // Without a path the command carries none. The tests give one with the start command and
        // leave it out for the buffers and the stop, which find their take by the key.
        if (!recPath.empty())
            c->setRecPath(String::create(engine.mm, recPath.c_str()));
        // The take number asked for is 1 every time, also for a second pass under the same key.
        // The Take2 file that one test expects therefore cannot come from the command.
        c->setTake(1);
        c->setBeat(beat);
        engine.domain->postEvent(c);
        // A full round per command: when send returns, the dispatcher has run its cycle and the
        // answers are with the engine peer. Commands of a test are so handled one by one, in the
        // order sent.
        round(engine);
    }
    // Frames `first` .. first + count of the sine in a stereo record buffer, filled as a port
    // fills it.
    MediaBufferAudio* sineBuffer(KeepingPeer& engine, uint32_t first, uint32_t count)
    {
        engine.bind();
        // The capacity is kBufferFrames whatever `count` is, so `count` must not exceed it. The
        // write position set below tells how many of the frames belong to the take: a buffer with
        // position 10 adds 10 frames, not 4096.
        MediaBufferAudio* b = MediaBufferAudio::create(engine.mm, 2, 4, kBufferFrames, 2);
        for (uint32_t ch = 0; ch < 2; ++ch)
            for (uint32_t i = 0; i < count; ++i)
                b->getOwnBufferList()->channelData(ch)[i] = sineAt(ch, first + i);
        b->setWritePosition(count);
        return b;
    }
    // Sends the whole take: start, full buffers, the last part with the stop.
    void recordSine(KeepingPeer& engine, const char* key, const std::string& recPath)
    {
        send(engine, RecordCommand::kStartAudioRecording, key, nullptr, 0.0, recPath);
        uint32_t done = 0;
        // The comparison is strict so that something is left for the stop command: a take of
        // exactly two buffers would send one as full and the second with the stop. Here the loop
        // ends at done = 143360 and the stop carries 640 frames.
        while (kTakeFrames - done > kBufferFrames) {
            send(engine, RecordCommand::kAudioBufferFull, key, sineBuffer(engine, done, kBufferFrames));
            done += kBufferFrames;
        }
        send(engine, RecordCommand::kStopAudioRecording, key, sineBuffer(engine, done, kTakeFrames - done));
    }
    // Every emptied buffer that came back: zeroed, write position 0.
    size_t checkReturnedBuffers(KeepingPeer& engine, uint32_t type)
    {
        // The result is the number of answers, and an answer without an audio buffer is counted
        // too, though its contents are not looked at. The buffers need two channels, because the
        // zero check reads channel 1.
        auto back = engine.keptOfType(type);
        for (Event* e : back) {
            auto* c = dynamic_cast<RecordCommand*>(e);
            // EXPECT and continue, because googletest's ASSERT macros return without a value and
            // cannot be used in a function that returns one.
            EXPECT_NE(c, nullptr);
            if (!c)
                continue;
            EXPECT_EQ(c->getPortId(), 7);
            EXPECT_EQ(c->getRecPath(), nullptr);
            auto* b = dynamic_cast<MediaBufferAudio*>(c->getObject2());
            if (!b)
                continue;
            EXPECT_EQ(b->getWritePosition(), 0u);
            // Frame 100 of channel 1 is far from zero in the sine: in the first buffer it is 0.25
            // x sin(135 degrees), about 0.18. A zero there shows that the buffer was wiped and not
            // just rewound.
            EXPECT_EQ(b->getOwnBufferList()->channelData(1)[100], 0.0f);
        }
        return back.size();
    }
    // Counts the frames of a finished take with our own reader, or gives -1 if the file does not
    // open or refuses the client format. That keeps a missing file apart from an empty take.
    int64_t framesIn(const std::string& path)
    {
        dut.bind();
        ZAudioFile* file = ZAudioFile::create(dut.mm, String::create(dut.mm, path.c_str()));
        int64_t frames = -1;
        if (file->open() == 0 && file->setClientFormat() == 0)
            file->getFrameCount(&frames);
        file->close();
        return frames;
    }

    std::string project;
    std::string recordings;
};

TEST_F(RecordingTest, ThreeSecondsOfASineReadBackEqualAt24Bits)
{
    KeepingPeer engine(2, d);
    // The session hands its ports the Recordings folder as the take's place.
    recordSine(engine, "Main", recordings);
    const std::string path = recordings + "/Song-Main-Take1.wav";
    ASSERT_TRUE(ostrel_model::FileUtils::fileExists(path.c_str())) << logs.take();
    EXPECT_EQ(d->getAudioRecordings()->size(), 0u);
    // 35 full buffers and the last part: every one back in the port's hands.
    EXPECT_EQ(checkReturnedBuffers(engine, RecordCommand::kAudioBufferEmptied), 36u);

    dut.bind();
    ZAudioFile* file = ZAudioFile::create(dut.mm, String::create(dut.mm, path.c_str()));
    ASSERT_EQ(file->open(), 0);
    ASSERT_EQ(file->setClientFormat(), 0);
    int64_t frames = 0;
    ASSERT_EQ(file->getFrameCount(&frames), 0);
    EXPECT_EQ(frames, int64_t(kTakeFrames));
    EXPECT_EQ(file->getSampleRate(), double(kRate));
    // One buffer with room for the whole take, so a single read call can fetch all 144000 frames.
    // `got` goes in as the number wanted and comes back as the number read, which is why it is
    // checked before the samples are compared.
    MediaBufferAudio* back = MediaBufferAudio::create(dut.mm, 2, 4, kTakeFrames, 2);
    uint32_t got = kTakeFrames;
    ASSERT_EQ(file->read(&got, back->getOwnBufferList()), 0);
    ASSERT_EQ(got, kTakeFrames);
    file->close();
    double worst = 0.0;
    for (uint32_t ch = 0; ch < 2; ++ch)
        for (uint32_t i = 0; i < kTakeFrames; ++i)
            worst = std::max(worst, double(std::fabs(back->getOwnBufferList()->channelData(ch)[i] - sineAt(ch, i))));
    // 8388608 is 2^23, so one step of a 24-bit sample is about 1.2e-7 of full scale and the bound
    // about 1.8e-7. A take stored at 16 bits, with steps of 1/32768, would miss it by far.
    EXPECT_LT(worst, 1.5 / 8388608.0); // within the 24-bit step

    // The command-line tool reads the header independently of our code, so a mistake shared by our
    // writer and reader would still show. The last of the four figures is samples per channel,
    // hence 144000 and not 288000.
    EXPECT_EQ(run("soxi -r '" + path + "'"), "48000\n");
    EXPECT_EQ(run("soxi -c '" + path + "'"), "2\n");
    EXPECT_EQ(run("soxi -b '" + path + "'"), "24\n");
    EXPECT_EQ(run("soxi -s '" + path + "'"), "144000\n");
}

TEST_F(RecordingTest, TakeNamesFollowTheKeyAndTheProjectPathWorksAsWell)
{
    KeepingPeer engine(2, d);
    // The dispatcher holds this same preferences object, so the change counts for the takes
    // started after it and needs no second setUserPrefs.
    prefs->setRecordFormat(1); // AIFF
    send(engine, RecordCommand::kStartAudioRecording, "Drums-2", nullptr, 0.0, project);
    send(engine, RecordCommand::kStartAudioRecording, "Main", nullptr, 0.0, project);
    // Two takes are open at once under different keys. Stopping one must leave the other writable,
    // which the differing lengths, 1000 and 10 frames, make visible in the files.
    EXPECT_EQ(d->getAudioRecordings()->size(), 2u);
    send(engine, RecordCommand::kStopAudioRecording, "Drums-2", sineBuffer(engine, 0, 1000));
    send(engine, RecordCommand::kStopAudioRecording, "Main", sineBuffer(engine, 0, 10));
    EXPECT_EQ(framesIn(recordings + "/Song-Drums-2-Take1.aiff"), 1000);
    EXPECT_EQ(framesIn(recordings + "/Song-Main-Take1.aiff"), 10);
    EXPECT_EQ(d->getAudioRecordings()->size(), 0u);
    // A second pass never overwrites the first.
    send(engine, RecordCommand::kStartAudioRecording, "Main", nullptr, 0.0, project);
    send(engine, RecordCommand::kStopAudioRecording, "Main", sineBuffer(engine, 0, 20));
    EXPECT_EQ(framesIn(recordings + "/Song-Main-Take1.aiff"), 10);
    EXPECT_EQ(framesIn(recordings + "/Song-Main-Take2.aiff"), 20);
}

TEST_F(RecordingTest, MonoPortGivesAMonoTake)
{
    KeepingPeer engine(2, d);
    // The start command says nothing about channels. The take's channel count can only follow from
    // the first buffer that arrives, which here comes with the stop.
    send(engine, RecordCommand::kStartAudioRecording, "Bass-1", nullptr, 0.0, project);
    engine.bind();
    MediaBufferAudio* mono = MediaBufferAudio::create(engine.mm, 2, 4, kBufferFrames, 1);
    mono->setWritePosition(500);
    send(engine, RecordCommand::kStopAudioRecording, "Bass-1", mono);
    const std::string path = recordings + "/Song-Bass-1-Take1.wav";
    EXPECT_EQ(run("soxi -c '" + path + "'"), "1\n");
    EXPECT_EQ(framesIn(path), 500);
}

// A take's permission bits are what the umask leaves of 0666, as for any program's new file.
TEST_F(RecordingTest, TakesFollowTheUmask)
{
    struct UmaskCase {
        mode_t mask;
        mode_t audio, midi;
    };
    // Each expected mode is 0666 with the mask's bits cleared: 0666 & ~022 = 0644, and 0666 & ~077
    // = 0600. Audio and MIDI have their own columns because the two kinds of file are checked
    // separately.
    const UmaskCase cases[] = {{077, 0600, 0600}, {022, 0644, 0644}, {002, 0664, 0664}};
    KeepingPeer engine(2, d);
    int take = 0;
    for (const UmaskCase& c : cases) {
        SCOPED_TRACE(c.mask);
        // A fresh key for each case gives a new file named Take1. With one key the later cases
        // would get higher take numbers, and the stat calls would look at the first file again.
        const std::string key = "Mask-" + std::to_string(++take);
        // The umask belongs to the whole process. It is put back before the ASSERT lines below,
        // since a failing one leaves the test at once and would pass the changed mask on to the
        // tests that follow.
        const mode_t was = umask(c.mask);
        send(engine, RecordCommand::kStartAudioRecording, key.c_str(), nullptr, 0.0, project);
        engine.bind();
        MediaBufferAudio* mono = MediaBufferAudio::create(engine.mm, 2, 4, kBufferFrames, 1);
        mono->setWritePosition(100);
        send(engine, RecordCommand::kStopAudioRecording, key.c_str(), mono);
        send(engine, RecordCommand::kStartMidiRecording, key.c_str(), nullptr, 0.0, recordings);
        engine.bind();
        // An empty buffer is enough: a take without notes must still leave a file, or the stat
        // below fails.
        send(engine, RecordCommand::kStopMidiRecording, key.c_str(), MediaBuffer::create(engine.mm, 1, 8, 64), 1.0);
        umask(was);
        struct stat st {};
        ASSERT_EQ(0, stat((recordings + "/Song-" + key + "-Take1.wav").c_str(), &st));
        EXPECT_EQ(c.audio, st.st_mode & 0777);
        ASSERT_EQ(0, stat((recordings + "/Song-" + key + "-Take1.mid").c_str(), &st));
        EXPECT_EQ(c.midi, st.st_mode & 0777);
    }
}

TEST_F(RecordingTest, MidiTakeIsReadByOurReaderAndByMidicsv)
{
    KeepingPeer engine(2, d);
    send(engine, RecordCommand::kStartMidiRecording, "Keys-1", nullptr, 0.0, recordings);
    engine.bind();
    // A note has two positions: its frame within the buffer and its time in beats. The file must
    // follow the beats, so the frames are chosen without relation to them: frame 9 stands for beat
    // 2, while frame 1 of the next buffer stands for beat 3.
    auto note = [&](MediaBuffer* b, uint32_t frame, bool on, float n, double beat) {
        MidiEvent* e = on ? MidiEvent::createNoteOn(engine.mm, 0, n, 100.0f / 127.0f)
                          : MidiEvent::createNoteOff(engine.mm, 0, n, 0.0f);
        e->setTime(beat);
        b->addMidiEvent(frame, e);
    };
    MediaBuffer* first = MediaBuffer::create(engine.mm, 1, 8, 64);
    note(first, 3, true, 60.0f, 1.0);
    note(first, 9, false, 60.0f, 2.0);
    send(engine, RecordCommand::kMidiBufferFull, "Keys-1", first);
    engine.bind();
    MediaBuffer* last = MediaBuffer::create(engine.mm, 1, 8, 64);
    note(last, 1, true, 64.0f, 3.0); // still sounding at the stop: closed at beat 4
    send(engine, RecordCommand::kStopMidiRecording, "Keys-1", last, 4.0);

    EXPECT_EQ(engine.keptOfType(RecordCommand::kMidiBufferEmptied).size(), 2u);
    EXPECT_EQ(d->getMidiRecordings()->size(), 0u);
    const std::string path = recordings + "/Song-Keys-1-Take1.mid";
    dut.bind();
    // Starts at a value that is not success, so a reader that never sets it fails the check.
    int32_t error = -1;
    ArrayList* events = ostrel_model::CadmoFileUtils::readMidiFile(dut.mm, path.c_str(), &error);
    ASSERT_EQ(error, 0);
    ASSERT_NE(events, nullptr);
    uint32_t notes = 0;
    for (uint32_t i = 0; i < events->size(); ++i)
        if (auto* e = dynamic_cast<MidiEvent*>(events->get(i)))
            notes += e->getType() == MidiEvent::kNoteOn || e->getType() == MidiEvent::kNoteOff;
    // Three note events were sent and four are expected: the fourth is the note-off for 64 added
    // at the stop.
    EXPECT_EQ(notes, 4u);

    const std::string csv = run("midicsv '" + path + "'");
    // The header fields are format 0, one track and 960 ticks per quarter note, so ticks are beats
    // x 960: the note-on at beat 1 stands at 960 and the closing note-off at beat 4 at 3840. The
    // velocity of 100/127 must come out as 100 again, while that of the note-offs is left open.
    EXPECT_NE(csv.find("0, 0, Header, 0, 1, 960"), std::string::npos) << csv;
    EXPECT_NE(csv.find(", 960, Note_on_c, 0, 60, 100"), std::string::npos) << csv;
    EXPECT_NE(csv.find(", 1920, Note_off_c, 0, 60,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(", 2880, Note_on_c, 0, 64, 100"), std::string::npos) << csv;
    EXPECT_NE(csv.find(", 3840, Note_off_c, 0, 64,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("End_track"), std::string::npos) << csv;
}

TEST_F(RecordingTest, UnderOneGibFreeTakesAreRefusedAndBuffersStillReturn)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    // One byte under the minimum, the largest figure that must still be refused. The fixture's
    // set-up restores the plentiful value for the next test.
    freeBytes() = ostrel_model::FileUtils::kMinFreeDiskSpace - 1;
    send(engine, RecordCommand::kStartAudioRecording, "Main", nullptr, 0.0, recordings);
    send(engine, RecordCommand::kStartMidiRecording, "Keys-1", nullptr, 0.0, recordings);
    send(engine, RecordCommand::kAudioBufferFull, "Main", sineBuffer(engine, 0, kBufferFrames));
    send(engine, RecordCommand::kStopAudioRecording, "Main", sineBuffer(engine, 0, 10));
    engine.bind();
    send(engine, RecordCommand::kStopMidiRecording, "Keys-1", MediaBuffer::create(engine.mm, 1, 8, 64));
    // A round cycles the engine peer only, so the messages meant for the user interface are
    // collected by a cycle of its own.
    ui.cycle();

    EXPECT_EQ(d->getAudioRecordings()->size(), 0u);
    EXPECT_EQ(d->getMidiRecordings()->size(), 0u);
    EXPECT_EQ(checkReturnedBuffers(engine, RecordCommand::kAudioBufferEmptied), 2u);
    EXPECT_EQ(engine.keptOfType(RecordCommand::kMidiBufferEmptied).size(), 1u);
    const auto errors = ui.userErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Free disk space is < 1GB, cannot record audio!");
    EXPECT_EQ(errors[1], "Free disk space is < 1GB, cannot record midi!");
    EXPECT_FALSE(ostrel_model::FileUtils::fileExists((recordings + "/Song-Main-Take1.wav").c_str()));
    // Both audio commands after the refused start, the full buffer and the stop, find no take and
    // log it. They must return their buffers all the same, or the port would run out of them.
    EXPECT_EQ(occurrences(logs.take(), "Dispatcher.stopRecording, missing rec file: Main"), 2u);
}

TEST_F(RecordingTest, TakeWhoseFileCannotBeMadeIsReportedAndItsBuffersReturn)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    // A file where the media folder should be: no Recordings folder can be made.
    ostrel_test::writeFile(home.path() + "/Song.media", "in the way");
    send(engine, RecordCommand::kStartAudioRecording, "Main", nullptr, 0.0, recordings);
    send(engine, RecordCommand::kStartMidiRecording, "Keys-1", nullptr, 0.0, recordings);
    send(engine, RecordCommand::kAudioBufferFull, "Main", sineBuffer(engine, 0, kBufferFrames));
    send(engine, RecordCommand::kStopAudioRecording, "Main", sineBuffer(engine, 0, 10));
    ui.cycle();
    EXPECT_EQ(d->getAudioRecordings()->size(), 0u);
    EXPECT_EQ(d->getMidiRecordings()->size(), 0u);
    EXPECT_EQ(checkReturnedBuffers(engine, RecordCommand::kAudioBufferEmptied), 2u);
    const auto errors = ui.userErrors();
    ASSERT_EQ(errors.size(), 2u);
    // rfind with position 0 matches at the very start of the text only, so this tests the prefix.
    // The rest of the message is not pinned down and is printed on failure.
    EXPECT_EQ(errors[0].rfind("Cadmora could not make the audio file: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("Cadmora could not make the midi file: ", 0), 0u) << errors[1];
}

// Restores the file-size limit and the signal it raises, whatever the test does.
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails
        // with an error instead, which is what the dispatcher's code is meant to meet here.
        previous = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, but could not raise a lowered hard limit, so the destructor depends on this.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        // The limit goes back before the signal's old handling does; the other way round, a write
        // in between could end the process.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

TEST_F(RecordingTest, FullDiskClosesTheTakeWithWhatWasWrittenAndReturnsEveryBuffer)
{
    KeepingPeer ui(9, d);
    KeepingPeer engine(2, d);
    send(engine, RecordCommand::kStartAudioRecording, "Main", nullptr, 0.0, recordings);
    send(engine, RecordCommand::kAudioBufferFull, "Main", sineBuffer(engine, 0, kBufferFrames));
    send(engine, RecordCommand::kAudioBufferFull, "Main", sineBuffer(engine, kBufferFrames, kBufferFrames));
    const std::string path = recordings + "/Song-Main-Take1.wav";
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    {
        // The disk is full a little past what the take holds now.
        FileSizeLimit full(rlim_t(st.st_size) + 1000);
        // A stereo buffer at 24 bits takes 4096 x 2 x 3 = 24576 bytes, so with 1000 bytes to spare
        // this write must fail. The limit covers every file the process writes, so it holds for
        // this one command and is lifted at the end of the block.
        send(engine, RecordCommand::kAudioBufferFull, "Main", sineBuffer(engine, 2 * kBufferFrames, kBufferFrames));
    }
    // There is room again by now, but the take was closed by the failure. This buffer and the stop
    // must come back without adding frames and without a second message to the user.
    send(engine, RecordCommand::kAudioBufferFull, "Main", sineBuffer(engine, 3 * kBufferFrames, kBufferFrames));
    send(engine, RecordCommand::kStopAudioRecording, "Main", sineBuffer(engine, 4 * kBufferFrames, 10));
    ui.cycle();

    EXPECT_EQ(d->getAudioRecordings()->size(), 0u);
    EXPECT_EQ(checkReturnedBuffers(engine, RecordCommand::kAudioBufferEmptied), 5u);
    const auto errors = ui.userErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("was stopped"), std::string::npos) << errors[0];
    // Closed with what was written: the two buffers before the disk filled, and no more than
    // the part of the third that fitted.
    const int64_t frames = framesIn(path);
    EXPECT_GE(frames, int64_t(2 * kBufferFrames));
    EXPECT_LT(frames, int64_t(3 * kBufferFrames));
    EXPECT_EQ(run("soxi -c '" + path + "'"), "2\n");
}

TEST_F(RecordingTest, CommandsOfAnotherClassOrWithoutKeyChangeNothing)
{
    KeepingPeer engine(2, d);
    engine.bind();
    engine.domain->postEvent(
        StandardCommand::create(engine.mm, kEngineEid, kHubEid, RecordCommand::kStartAudioRecording, nullptr, nullptr));
    // This command has the right class and a path, so the missing key is the one thing that can
    // stop it. Both commands are posted before a single round, which shows too that the first does
    // not keep the second from being handled.
    RecordCommand* keyless =
        RecordCommand::create(engine.mm, kEngineEid, kHubEid, RecordCommand::kStartAudioRecording, 7, nullptr, nullptr);
    keyless->setRecPath(String::create(engine.mm, recordings.c_str()));
    engine.domain->postEvent(keyless);
    round(engine);
    EXPECT_EQ(d->getAudioRecordings()->size(), 0u);
    const std::string text = logs.take();
    EXPECT_EQ(occurrences(text, "is not a RecordCommand"), 1u);
    EXPECT_EQ(occurrences(text, "Dispatcher.startRecording, no recording key"), 1u);
}

} // namespace
} // namespace ostrel_engine_test
