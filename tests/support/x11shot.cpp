// x11shot: grabs what the X server shows (the root window) into a PNG, with an index line for
// it: x11shot <folder> <name>. Writes <folder>/<name>.png and keeps "<name>.png <name>" in
// <folder>/index.txt. Run on the X platform (DISPLAY set); exit status 1 when nothing could be
// grabbed or written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLockFile>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: x11shot <folder> <name>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QPixmap shot = screen->grabWindow(0);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (shot.isNull() || !shot.save(path, "PNG"))
        return 1;
    QLockFile lock(folder + QStringLiteral("/index.lock"));
    lock.lock();
    QFile index(folder + QStringLiteral("/index.txt"));
    QStringList lines;
    if (index.open(QIODevice::ReadOnly | QIODevice::Text)) {
        lines = QString::fromUtf8(index.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        index.close();
    }
    const QString file = name + QStringLiteral(".png");
    lines.removeIf([&file](const QString& line) { return line.section(QLatin1Char(' '), 0, 0) == file; });
    lines.append(file + QLatin1Char(' ') + name);
    lines.sort();
    if (!index.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return 1;
    index.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return 0;
}
