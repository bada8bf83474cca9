// ZMFilenameFormatter: keeps a text field that names a file free of the characters a file name
// must not hold. As a validator of a QLineEdit it removes them as they are typed (the cursor
// stays after the text it followed); it never refuses an input. Main thread only.
#pragma once

#include <QString>
#include <QValidator>
#include <QVariant>

namespace ostrel_views {

class ZMFilenameFormatter : public QValidator {
    Q_OBJECT

public:
    explicit ZMFilenameFormatter(QObject* parent = nullptr);

    // Removes the forbidden characters from the input, moves the cursor back by those removed
    // before it, and answers Acceptable.
    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

    // The text shown for a value: a string without the forbidden characters; "" for any other value.
    static QString stringForObjectValue(const QVariant& value);
    // The value of a typed text: the text without the forbidden characters. Always succeeds and
    // leaves the error text alone.
    static bool getObjectValue(QVariant* value, const QString& text, QString* errorDescription = nullptr);
};

} // namespace ostrel_views
