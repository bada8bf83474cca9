/*
 * Lays a string out once per font and thread and hands later lookups the stored entry; a miss on a
 * full table drops every entry before the new one goes in.
 */
#include "views/ZVTextCache.h"

#include <QFontMetricsF>
#include <QTransform>

namespace ostrel_views {

QHash<ZVTextCache::Key, ZVTextCache::Entry>& ZVTextCache::table()
{
    thread_local QHash<Key, Entry> entries;
    return entries;
}

const ZVTextCache::Entry& ZVTextCache::lookup(const QString& text, const QFont& font)
{
    QHash<Key, Entry>& entries = table();
    Key key{text, font};
    auto found = entries.constFind(key);
    if (found != entries.constEnd()) return found.value();
    // Reached only on a miss, so a hit at 1024 entries returns above and loses nothing.
    if (std::size_t(entries.size()) >= kCapacity) entries.clear();

    Entry entry;
    const QFontMetricsF metrics(font);
    entry.advance = metrics.horizontalAdvance(text);
    entry.ascent = metrics.ascent();
    entry.layout.setText(text);
    // A label that happens to look like markup is still shown as typed.
    entry.layout.setTextFormat(Qt::PlainText);
    entry.layout.prepare(QTransform(), font);
    return entries.insert(std::move(key), std::move(entry)).value();
}

std::size_t ZVTextCache::size() { return std::size_t(table().size()); }

} // namespace ostrel_views
