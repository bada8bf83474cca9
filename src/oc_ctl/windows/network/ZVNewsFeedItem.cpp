/*
 * Shows a news title in a small field by breaking it into lines that fit and shortening the last
 * one. The row creates its field at the first layout and resets it to a placeholder at each one,
 * so the owner has to lay the row out first and set the title afterwards. The field works out its
 * lines anew at each drawing, from its current text, font and size.
 */
#include "oc_ctl/windows/network/ZVNewsFeedItem.h"

#include "views/ZVFontLibrary.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace ostrel_oc_ctl {

QStringList ZVNewsTitleField::shownLines() const
{
    const QString& text = stringValue();
    if (text.isEmpty()) return {};
    const QFontMetricsF metrics(font());
    // Leaves 2 points free on each side, matching the x of 2 at which drawRect() starts the text.
    const double width = std::max(0.0, bounds().width() - 4);
    // Whole lines that fit, but at least one: a height of 38 with 15-point lines gives floor(2.53)
    // = 2.
    const int room = std::max(1, int(std::floor(bounds().height() / metrics.height())));
    QStringList lines;
    const QStringList words = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString line;
    int next = 0;
    for (; next < words.size(); ++next) {
        const QString tried = line.isEmpty() ? words[next] : line + QLatin1Char(' ') + words[next];
        // The first word of a line is taken even when it is too wide, or the loop could not get
        // past it.
        if (line.isEmpty() || metrics.horizontalAdvance(tried) <= width) {
            line = tried;
            continue;
        }
        // On the last line the loop stops with next at the first word left over; the rest is then
        // joined on so that the elision has something to cut.
        if (int(lines.size()) + 1 == room) break;
        lines.append(line);
        line = words[next];
    }
    // What does not fit the last line (a long word too) ends in an ellipsis.
    if (next < words.size()) line += QLatin1Char(' ') + QStringList(words.mid(next)).join(QLatin1Char(' '));
    lines.append(metrics.elidedText(line, Qt::ElideRight, width));
    return lines;
}

void ZVNewsTitleField::drawRect(QPainter& p, const QRectF& /*dirty*/)
{
    const QStringList lines = shownLines();
    if (lines.isEmpty()) return;
    const QColor colour = fieldColor().isValid() ? fieldColor() : fontAttrs().color;
    const double line = QFontMetricsF(font()).height();
    p.save();
    // Holds back an overlong word on an earlier line, which is not elided.
    p.setClipRect(bounds());
    // y-up: the first line's box sits at the field's top edge.
    double top = bounds().height();
    for (const QString& text : lines) {
        drawText(p, text, QPointF(2, top - line), font(), colour);
        top -= line;
    }
    p.restore();
}

ZVNewsFeedItem::ZVNewsFeedItem(QWidget* parent) : ZVListItem(parent) { ZVNewsFeedItem::initialize(); }

ZVNewsFeedItem::ZVNewsFeedItem(const QRectF& frame, QWidget* parent) : ZVListItem(frame, parent)
{
    ZVNewsFeedItem::initialize();
}

void ZVNewsFeedItem::initialize()
{
    // Null on the first call from a constructor, where delete does nothing. Until the next layout,
    // title() is empty and setTitle() drops its text.
    delete titleField_;
    titleField_ = nullptr;
    key_ = 0;
    ZVListItem::initialize();
}

void ZVNewsFeedItem::layoutView()
{
    ZVListItem::layoutView();
    if (!titleField_) {
        titleField_ = new ZVNewsTitleField(QRectF(5, 5, bounds().width() - 10, 38), this);
        titleField_->setObjectName(QStringLiteral("newsTitleField"));
        titleField_->setFieldFont(ostrel_views::zvMakeFont(ostrel_views::zvFaceForFontName(QStringLiteral("HelveticaNeue")), 12));
        titleField_->setFieldColor(QColor(Qt::white));
        titleField_->setStretchesInWidth(true);
        titleField_->show();
    }
    titleField_->setStringValue(QStringLiteral("..."));
}

QString ZVNewsFeedItem::title() const { return titleField_ ? titleField_->stringValue() : QString(); }

void ZVNewsFeedItem::setTitle(const QString& title)
{
    if (titleField_) titleField_->setStringValue(title);
}

void ZVNewsFeedItem::setSelected(bool selected)
{
    ZVListItem::setSelected(selected);
    update();
}

} // namespace ostrel_oc_ctl
