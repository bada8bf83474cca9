// ZCSpeechJob: one spoken sample in the making. A worker thread has the synthesizer speak the
// text and writes the samples as a 16-bit mono AIFF file through a temporary file renamed into
// place, so the module never reads a half-written file; the finished job is then handed back on
// the interface thread to whoever started it, unless that receiver is gone by then.
//
// Each job carries its own target path. A job destroyed (or cancelled) before its file was handed
// over stops the synthesis and leaves no file behind.
//
// Threads: made, started, asked and destroyed on the interface thread; the worker only speaks and
// writes, and its results are read after the hand-over (queued through the receiver's event
// loop) or after it was joined.
#pragma once

#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>

class QObject;

namespace ostrel_oc_ctl {

class ZCSpeechJob {
public:
    // The longest text spoken: longer ones are refused before any work starts.
    static constexpr int kMaxTextLength = 10000;

    ZCSpeechJob(QString text, QString voice, QString path);
    // Cancels a job still at work and removes its file unless it was handed over.
    ~ZCSpeechJob();
    ZCSpeechJob(const ZCSpeechJob&) = delete;
    ZCSpeechJob& operator=(const ZCSpeechJob&) = delete;

    // Starts the worker; `done` runs on `receiver`'s thread when the job has finished (written
    // or failed), and not at all when the receiver is gone by then.
    void start(QObject* receiver, std::function<void(ZCSpeechJob*)> done);
    // Stops the synthesis, waits for the worker and removes a file not handed over.
    void cancel();
    // After `done`: the file is the caller's now and stays.
    void markHandedOver() { handedOver_ = true; }

    const QString& path() const { return path_; }
    bool succeeded() const { return succeeded_; }
    bool cancelled() const { return cancel_.load(); }
    // Why it failed, in words.
    const QString& error() const { return error_; }

private:
    void run();

    QString text_, voice_, path_;
    QPointer<QObject> receiver_;
    std::function<void(ZCSpeechJob*)> done_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    // Written by the worker before the hand-over, read after it or after the join.
    bool succeeded_ = false;
    bool written_ = false;
    QString error_;
    bool handedOver_ = false;
};

} // namespace ostrel_oc_ctl
