#include "oc_ctl/modpanels/player/ZCSpeechJob.h"

#include "plat/AtomicFile.h"
#include "plat/speech/SpeechSynth.h"

#include <QFile>
#include <QMetaObject>
#include <QObject>

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel_oc_ctl {

ZCSpeechJob::ZCSpeechJob(QString text, QString voice, QString path)
    : text_(std::move(text)), voice_(std::move(voice)), path_(std::move(path))
{
}

ZCSpeechJob::~ZCSpeechJob() { cancel(); }

void ZCSpeechJob::start(QObject* receiver, std::function<void(ZCSpeechJob*)> done)
{
    receiver_ = receiver;
    done_ = std::move(done);
    worker_ = std::thread([this] { run(); });
}

void ZCSpeechJob::cancel()
{
    cancel_.store(true);
    if (worker_.joinable()) worker_.join();
    // A file written but never handed over (its receiver went, or the job was dropped before
    // the hand-over arrived) would be an orphan in the project's samples folder.
    if (written_ && !handedOver_) {
        QFile::remove(path_);
        written_ = false;
    }
}

void ZCSpeechJob::run()
{
    std::vector<int16_t> samples;
    int rate = 0;
    std::string why;
    const bool spoken = ostrel_plat::SpeechSynth::speak(text_.toStdString(), voice_.toStdString(), &cancel_, samples,
                                                        rate, why);
    if (!spoken) {
        error_ = QString::fromStdString(why);
    } else if (samples.empty()) {
        error_ = QStringLiteral("The speech synthesizer made no sound for this text.");
    } else if (!cancel_.load()) {
        ostrel_plat::AtomicFile file;
        const std::string target = path_.toStdString();
        int err = file.begin(target, 0644);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
        SNDFILE* sf = err == 0 ? sf_open_fd(file.fd(), SFM_WRITE, &info, SF_FALSE) : nullptr;
        bool ok = sf != nullptr;
        if (sf) {
            ok = sf_write_short(sf, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
            ok = sf_close(sf) == 0 && ok;
        }
        // A cancel that came while writing keeps the target as it was: the temporary file goes.
        if (ok && !cancel_.load()) err = file.commit();
        if (!ok || err != 0) {
            error_ = QStringLiteral("The spoken sample could not be written to %1: %2")
                         .arg(path_, err ? QString::fromLocal8Bit(std::strerror(err)) : QStringLiteral("write failed"));
        } else if (!cancel_.load()) {
            written_ = true;
            succeeded_ = true;
        }
    }
    // The hand-over: queued into the receiver's thread, dropped by Qt when the receiver is gone.
    if (QObject* receiver = receiver_.data())
        QMetaObject::invokeMethod(receiver, [this, guard = receiver_] {
            // A copy runs: the receiver may destroy this job (and its own callback) in it.
            std::function<void(ZCSpeechJob*)> done = done_;
            if (guard && done) done(this);
        }, Qt::QueuedConnection);
}

} // namespace ostrel_oc_ctl
