/*
 * Draws the start-up window in paintEvent from two stored texts, the version given at construction
 * and the status set later. showCentred places the window and paints it at once; from then on
 * setStatus stores each new text and repaints directly. The band given by statusRect serves both
 * the fill and the status text.
 */
#include "oc_ctl/windows/ZCSplashWindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace ostrel_oc_ctl {

namespace {
const QColor kSplashBackground(28, 34, 46);
const QColor kSplashNameColour(236, 238, 242);
const QColor kSplashStatusBand(44, 54, 72);
const QColor kSplashStatusColour(170, 200, 240);
} // namespace

ZCSplashWindow::ZCSplashWindow(QString version)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      version_(std::move(version))
{
    setObjectName(QStringLiteral("splashWindow"));
    setFixedSize(kWidth, kHeight);
    // Tells Qt not to clear the background first, so paintEvent has to fill the whole window
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect ZCSplashWindow::statusRect()
{
    return QRect(0, kHeight - 44, kWidth, 44);
}

void ZCSplashWindow::showCentred()
{
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // move takes the top left corner: a centre at (960, 540) puts it at (750, 430).
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    show();
    raise();
    repaint();
}

void ZCSplashWindow::setStatus(const QString& text)
{
    // A text set before the window shows is kept and drawn by the first paint.
    status_ = text;
    // The start-up runs on this thread and gives the event loop no turn until it is done: the
    // text is painted now, not when the loop would get to it.
    if (isVisible())
        repaint();
}

void ZCSplashWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kSplashBackground);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont nameFont = font();
    nameFont.setPixelSize(40);
    nameFont.setBold(true);
    painter.setFont(nameFont);
    painter.setPen(kSplashNameColour);
    painter.drawText(QRect(0, 40, kWidth, 60), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("Cadmora"));
    QFont small = font();
    small.setPixelSize(13);
    painter.setFont(small);
    painter.drawText(QRect(0, 104, kWidth, 24), Qt::AlignHCenter | Qt::AlignVCenter,
                     QStringLiteral("Version ") + version_);
    painter.fillRect(statusRect(), kSplashStatusBand);
    painter.setPen(kSplashStatusColour);
    painter.drawText(statusRect().adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, status_);
}

} // namespace ostrel_oc_ctl
