#pragma once

// Laid-out strings for the views' text drawing. Shaping a string (HarfBuzz, glyph lookup) costs
// several thousand instructions on every paint, and the same few strings are painted again and
// again: labels, a number box's digits, menu titles. The cache keeps each string's layout for a
// font, with its advance, so that a repaint only places glyphs.
//
// One cache per thread (the views paint on the interface thread; off-screen renders in tests
// may use their own); it empties itself when it reaches its capacity.

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <cstddef>

namespace ostrel_views {

class ZVTextCache {
public:
    struct Entry {
        QStaticText layout;
        qreal advance = 0;
        qreal ascent = 0;
    };

    static constexpr std::size_t kCapacity = 1024;

    // The string laid out in the font; valid until the next lookup on this thread.
    static const Entry& lookup(const QString& text, const QFont& font);
    static qreal advance(const QString& text, const QFont& font) { return lookup(text, font).advance; }
    static std::size_t size();

private:
    struct Key {
        QString text;
        QFont font;
        bool operator==(const Key& other) const { return text == other.text && font == other.font; }
    };
    friend size_t qHash(const Key& key, size_t seed) noexcept { return qHash(key.text, seed) ^ qHash(key.font, seed); }

    static QHash<Key, Entry>& table();
};

} // namespace ostrel_views
