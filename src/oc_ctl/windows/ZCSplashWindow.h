// ZCSplashWindow: the window that shows while the application starts: the product's name, its
// version and one status line saying what the start-up is doing. Drawn by code, frameless,
// centred on the screen. A new status text is painted before setStatus returns, so the text
// shows while the slow step it names runs on this same thread.
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <QWidget>

namespace ostrel_oc_ctl {

class ZCSplashWindow : public QWidget {
public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 220;

    explicit ZCSplashWindow(QString version);

    // Centres the window on the primary screen and brings it to the front.
    void showCentred();
    void setStatus(const QString& text);
    const QString& status() const { return status_; }
    // Where the status line is drawn, for a test that probes it.
    static QRect statusRect();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString version_;
    QString status_;
};

} // namespace ostrel_oc_ctl
