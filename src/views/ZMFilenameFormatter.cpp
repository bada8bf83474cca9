/*
 * Passes text through sanitizeFileName, both as a line edit validator and as static conversions
 * between values and text.
 */
#include "views/ZMFilenameFormatter.h"

#include "views/ZCMainPrefs.h"

namespace ostrel_views {

ZMFilenameFormatter::ZMFilenameFormatter(QObject* parent) : QValidator(parent) {}

QValidator::State ZMFilenameFormatter::validate(QString& input, int& pos) const
{
    const QString clean = sanitizeFileName(input);
    // Cleaning only deletes characters, so equal sizes mean unchanged text. For "a/b" with the
    // cursor at 2, the part before it, "a/", cleans to one character and the cursor moves to 1.
    if (clean.size() != input.size()) {
        const int before = static_cast<int>(sanitizeFileName(input.left(pos)).size());
        input = clean;
        pos = before;
    }
    return Acceptable;
}

void ZMFilenameFormatter::fixup(QString& input) const { input = sanitizeFileName(input); }

QString ZMFilenameFormatter::stringForObjectValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString) return QString(QLatin1String(""));
    return sanitizeFileName(value.toString());
}

bool ZMFilenameFormatter::getObjectValue(QVariant* value, const QString& text, QString* /*errorDescription*/)
{
    if (value) *value = sanitizeFileName(text);
    return true;
}

} // namespace ostrel_views
