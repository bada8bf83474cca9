// A folder's "sort.txt" comes from wherever the library came from: any bytes, any names. The
// input is the folder's child names (separated by NUL bytes) and, after a second NUL run, the
// order file's bytes. Whatever they hold, the order is a permutation of the children, named
// children come first in the order of their lines, and the rest follow by name.
#include "oc_ctl/editors/library/ZMBrowserItem.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf(QByteArray("\0\0", 2));
    const QByteArray namePart = split < 0 ? input : input.left(split);
    const QByteArray textPart = split < 0 ? QByteArray() : input.mid(split + 2);
    QStringList names;
    for (const QByteArray& name : namePart.split('\0'))
        if (names.size() < 2000) names.append(QString::fromUtf8(name));
    const QString text = ostrel_oc_ctl::ZMFileBrowserItem::orderTextFromBytes(textPart);
    const std::vector<int32_t> order = ostrel_oc_ctl::ZMFileBrowserItem::sortedOrder(names, text.isNull() ? QString() : text);
    if (order.size() != size_t(names.size())) std::abort();
    std::vector<bool> seen(order.size(), false);
    for (int32_t i : order) {
        if (i < 0 || size_t(i) >= order.size() || seen[size_t(i)]) std::abort();
        seen[size_t(i)] = true;
    }
    // Named children before the others, each group in its own order.
    QHash<QString, int32_t> line;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int32_t i = 0; i < lines.size(); ++i) {
        QString l = lines[i];
        while (l.endsWith(QLatin1Char('\r'))) l.chop(1);
        while (l.startsWith(QLatin1Char('\r'))) l.remove(0, 1);
        line.insert(l, i);
    }
    for (size_t k = 1; k < order.size(); ++k) {
        const int32_t a = line.value(names[order[k - 1]], -1), b = line.value(names[order[k]], -1);
        if (a < 0 && b >= 0) std::abort();
        if (a >= 0 && b >= 0 && a > b) std::abort();
        if (a < 0 && b < 0 && QString::compare(names[order[k - 1]], names[order[k]]) > 0) std::abort();
    }
    return 0;
}
