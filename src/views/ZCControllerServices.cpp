// The view services of the controller base: the registry of tagged views, the scroll-view
// slider, Tab and back-tab, text utilities, field validation, stack traces and the controller's
// own log lines.
#include "views/ZCController.h"

#include "base/String.h"
#include "views/ZCMainPrefs.h"
#include "views/ZVView.h"
#include "views/controls/ZVSlider.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <execinfo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ostrel_views {

// ---- tagged views ----

void ZCController::collectTaggedViews(const QList<QWidget*>& views)
{
    for (QWidget* widget : views) {
        if (!widget) continue;
        if (auto* view = qobject_cast<ZVView*>(widget)) registerView(view);
        // Only direct children are fetched because the recursion covers the deeper levels; a
        // recursive search here would visit a grandchild more than once. The descent goes on
        // whether or not the widget itself was a ZVView.
        collectTaggedViews(widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
}

void ZCController::createViewTagMap() { error("ZCCtlr, createTagVieMap : Subclass must implement\n"); }

// ---- the scroll-view slider ----

namespace {

// The scroll area's geometry in the y-up terms the slider speaks: the origin of the visible
// part above the document's bottom, the document's height and the visible height.
struct ScrollGeometry {
    float y = 0;
    float documentHeight = 0;
    float visibleHeight = 0;
};

// Qt counts the bar's value down from the top, so the origin is taken from the maximum: with a
// maximum of 600 and a value of 150, y is 450. An area without a document gives height 0, which
// makes the callers' range zero or negative, and they then leave the position alone.
ScrollGeometry scrollGeometry(QScrollArea& area)
{
    ScrollGeometry g;
    const QWidget* document = area.widget();
    g.documentHeight = document ? float(document->height()) : 0.0f;
    g.visibleHeight = float(area.viewport()->height());
    const QScrollBar* bar = area.verticalScrollBar();
    g.y = float(bar->maximum() - bar->value());
    return g;
}

} // namespace

void ZCController::setupSliderForScrollView(ZVSlider* slider, QScrollArea* scrollView)
{
    // The old links go first; otherwise a second set-up would leave the previous bar still driving
    // the slider. The members are stored even when null, so passing null for either one just ends
    // the link.
    shutdownSlider(scrollSlider_);
    scrollSlider_ = slider;
    scrollView_ = scrollView;
    if (!slider || !scrollView) return;
    slider->setViewEnabled(false);
    // The bar follows the viewport's bounds: its value when scrolled, its range when the
    // document or the visible area changes size.
    QScrollBar* bar = scrollView->verticalScrollBar();
    // The members are read at each call, and as QPointers they turn null when their widget is
    // deleted, which the update accepts. The connections have no context object: they last until
    // shutdownSlider or the bar's destruction, and must end before the controller does.
    auto follow = [this] { updateSliderForScrolledView(scrollSlider_, scrollView_); };
    scrollLinks_.append(QObject::connect(bar, &QScrollBar::valueChanged, follow));
    scrollLinks_.append(QObject::connect(bar, &QScrollBar::rangeChanged, follow));
}

void ZCController::shutdownSlider(ZVSlider* /*slider*/)
{
    for (const QMetaObject::Connection& link : scrollLinks_)
        QObject::disconnect(link);
    scrollLinks_.clear();
}

void ZCController::updateSliderForScrolledView(ZVSlider* slider, QScrollArea* scrollView)
{
    if (!slider || !scrollView) return;
    const ScrollGeometry g = scrollGeometry(*scrollView);
    const float range = g.documentHeight - g.visibleHeight;
    // An empty document has no visible fraction: the thumb stays as it is.
    if (g.documentHeight > 0.0f) {
        const float ratio = g.visibleHeight / g.documentHeight;
        // Compared in whole percent, so small size changes do not touch the slider: 0.255 and
        // 0.258 both count as 25.
        if (ratio < 1.0f && int(ratio * 100.0f) != int(slider->thumbRatio() * 100.0f)) {
            if (!slider->viewEnabled()) slider->setViewEnabled(true);
            slider->setThumbRatio(ratio);
        }
    }
    // A document no higher than its view has nothing to scroll through: the value stays.
    if (range > 0.0f && int(g.y) != int(slider->floatValue() * range)) slider->setFloatValue(g.y / range);
}

void ZCController::scrollScrollView(float fraction)
{
    if (!scrollView_) return;
    const ScrollGeometry g = scrollGeometry(*scrollView_);
    const float range = g.documentHeight - g.visibleHeight;
    // A NaN or infinite fraction is refused because converting it to int is undefined.
    if (range <= 0.0f || !std::isfinite(fraction)) return;
    const int y = int(range * fraction);
    QScrollBar* bar = scrollView_->verticalScrollBar();
    bar->setValue(bar->maximum() - y);
}

void ZCController::scrollScrollViewRelative(float delta)
{
    if (!scrollSlider_) return;
    float fraction = scrollSlider_->floatValue() + delta * 0.1f;
    if (fraction > 1.0f) fraction = 1.0f;
    // Written as a negated test so that NaN, which fails every comparison, also ends at 0.
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    // The slider is not set here: the bar moves, and its signal brings the slider along. From
    // 0.95, a delta of 1 gives 1.05, held at 1.
    scrollScrollView(fraction);
}

void ZCController::viewChangedFloatValue(int32_t tag, float value)
{
    if (scrollSlider_ && tag == scrollSlider_->tag()) scrollScrollView(value);
}

// ---- keys ----

bool ZCController::keyDown(const QString& characters)
{
    bool navigated = false;
    for (QChar c : characters) {
        const char16_t u = c.unicode();
        if (u != 9 && u != 25) continue;
        // Set before the controller is looked up, so the key counts as consumed even when there is
        // no one to navigate.
        navigated = true;
        ZCController* main = navigationController();
        if (!main) continue;
        if (u == 9)
            main->tabNavigation();
        else
            main->shiftTabNavigation();
    }
    return navigated;
}

bool ZCController::keyPressed(const QKeyEvent& event)
{
    // Shift-Tab has to be caught before the plain Tab test below, which ignores modifiers and
    // would navigate forward.
    if (event.key() == Qt::Key_Backtab || (event.key() == Qt::Key_Tab && (event.modifiers() & Qt::ShiftModifier)))
        return keyDown(QString(QChar(char16_t(25))));
    if (event.key() == Qt::Key_Tab) return keyDown(QString(QChar(char16_t(9))));
    return keyDown(event.text());
}

// ---- text utilities ----

namespace {

// Cuts characters found in blanks from both ends by moving two indexes inwards. Spaces stay unless
// listed. Text made only of blanks brings the indexes together and gives an empty string.
QString trimmedOf(const QString& text, const QString& blanks)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blanks.contains(text[from]))
        ++from;
    while (to > from && blanks.contains(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

} // namespace

QString ZCController::stripNewlineAndTab(const QString& text) { return trimmedOf(text, QStringLiteral("\n\r\t")); }

QString ZCController::directoryNameFromString(const QString& text)
{
    return trimmedOf(text, QStringLiteral("\n\r\t\"'\\:"));
}

QString ZCController::storableStringValueFrom(const QPlainTextEdit& textView)
{
    QString text = textView.toPlainText();
    return text.replace(QLatin1Char('"'), QStringLiteral("^p"));
}

void ZCController::setTextForFromStorableString(QPlainTextEdit& textView, const QString& stored)
{
    QString text = stored;
    textView.setPlainText(text.replace(QStringLiteral("^p"), QStringLiteral("\"")));
}

QString ZCController::cocoaStringFromFString(const ostrel_base::String* text)
{
    return text ? QString::fromUtf8(text->getChars()) : QString();
}

QString ZCController::cocoaStringFromCString(const char* text) { return text ? QString::fromUtf8(text) : QString(); }

QString ZCController::primaryTypeForRefString(const QString& refString)
{
    const qsizetype colon = refString.indexOf(QLatin1Char(':'));
    // "synth:lead:2" gives "synth", and a string that starts with a colon gives an empty one.
    return colon < 0 ? refString : refString.left(colon);
}

QString ZCController::filenameSafeStringFor(const QString& text) { return sanitizeFileName(text); }

// ---- field validation ----

std::optional<QString> ZCController::validateString(const QString& text, int32_t maxLen, bool nullable,
                                                    const QString& fieldName)
{
    // isEmpty is true for a null string too, so a required field refuses both.
    if (!nullable && text.isEmpty()) return QStringLiteral("The %1 field is required!").arg(fieldName);
    if (text.size() > maxLen)
        return QStringLiteral("The %1 field must be less than %2 characters!").arg(fieldName).arg(maxLen);
    return std::nullopt;
}

std::optional<QString> ZCController::validateEmailString(const QString& text, int32_t maxLen, bool nullable,
                                                         const QString& fieldName)
{
    if (std::optional<QString> message = validateString(text, maxLen, nullable, fieldName)) return message;
    // Null gets this far only when the field is nullable, and passes. An empty string that is not
    // null goes on and fails for lack of an "@".
    if (text.isNull()) return std::nullopt;
    if (!text.contains(QLatin1Char('@')) || !text.contains(QLatin1Char('.')))
        return QStringLiteral("This does not look like a valid email address!");
    return std::nullopt;
}

// ---- stack traces ----

void ZCController::printStackTrace()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    // The result is one allocated block that holds the strings as well, so it is freed once, after
    // the loop, and not string by string. Stacks deeper than 64 frames are cut off.
    char** symbols = count > 0 ? backtrace_symbols(frames, count) : nullptr;
    if (!symbols) {
        error("No stack trace available.\n");
        return;
    }
    for (int i = 0; i < count; ++i)
        error("%s\n", symbols[i]);
    std::free(symbols);
}

bool ZCController::exceptionHandlerShouldLogException()
{
    printStackTrace();
    return true;
}

// ---- logging ----

void ZCController::logPassedV(int32_t threshold, const char* format, va_list args)
{
    static const char* const kTags[] = {"DEBUG", "INFO", "WARN", "ERROR", "USERWARN", "USERERROR", "PANIC"};
    // Thresholds 3 to 9 map to tags 0 to 6, so 6 prints ERROR; others fall back to DEBUG. No
    // newline is added: the caller's format brings its own.
    const int index = threshold >= 3 && threshold <= 9 ? threshold - 3 : 0;
    std::printf("[  0] %s: ", kTags[index]);
    std::vprintf(format, args);
    std::fflush(stdout);
}

void ZCController::logIfBelow(int32_t threshold, const char* format, va_list args)
{
    // The comparison is strict: at the initial level 3, debug (3) is dropped and info (4) passes.
    if (logLevel_ < threshold) logPassedV(threshold, format, args);
}

// A variadic method cannot pass its "..." on, so each one opens its own va_list and hands that
// down. The list is good for one pass; an override of logPassedV that reads it twice needs
// va_copy.
#define OSTREL_ZC_LOG_METHOD(name, threshold)          \
    void ZCController::name(const char* format, ...)   \
    {                                                  \
        va_list args;                                  \
        va_start(args, format);                        \
        logIfBelow(threshold, format, args);           \
        va_end(args);                                  \
    }

OSTREL_ZC_LOG_METHOD(debug, 3)
OSTREL_ZC_LOG_METHOD(info, 4)
OSTREL_ZC_LOG_METHOD(warn, 5)
OSTREL_ZC_LOG_METHOD(error, 6)
OSTREL_ZC_LOG_METHOD(userWarn, 7)
OSTREL_ZC_LOG_METHOD(userError, 8)
OSTREL_ZC_LOG_METHOD(panic, 9)

#undef OSTREL_ZC_LOG_METHOD

} // namespace ostrel_views
