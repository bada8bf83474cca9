#pragma once
// Where a panel's texts do not fit: a label, menu title or tab title wider than its room, a view
// that reaches outside a view holding it (the part outside is not drawn), or a decorative line
// drawn across a label's text. Measured with the fonts the views draw with.

#include "views/controls/ZVButton.h"
#include "views/controls/ZVControlEvents.h"
#include "views/controls/ZVMenuButton.h"
#include "views/controls/ZVMultiButton.h"
#include "views/decor/ZVBevel.h"
#include "views/decor/ZVLabel.h"
#include "views/ZVMenu.h"
#include "views/ZVMenuItem.h"

#include <QFontMetricsF>
#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

namespace ostrel_oc_ctl_test {

inline std::string panelTextName(const QWidget* w, const QString& text)
{
    return (w->objectName().isEmpty() ? std::string(w->metaObject()->className()) : w->objectName().toStdString()) +
           " \"" + text.toStdString() + "\"";
}

// A view of `root` partly outside one of the views holding it, up to `root` (a view wholly
// outside is not drawn at all: the chord boxes of steps beyond the sequence).
inline bool panelTextClipped(const QWidget* w, const QWidget* root)
{
    QRect r = w->rect();
    for (const QWidget* v = w; v && v != root; v = v->parentWidget()) {
        const QWidget* parent = v->parentWidget();
        if (!parent) break;
        r.translate(v->pos());
        // A scroll area's document scrolls: what leaves its viewport is scrolled to, not cut.
        if (parent->objectName() == QLatin1String("qt_scrollarea_viewport")) return false;
        if (!parent->rect().contains(r)) return parent->rect().intersects(r);
    }
    return false;
}

// The part of a view that the views holding it let show, in `root`'s coordinates.
inline QRect panelTextShown(const QWidget* w, const QWidget* root)
{
    QRect r = w->rect();
    for (const QWidget* v = w; v && v != root; v = v->parentWidget()) {
        const QWidget* parent = v->parentWidget();
        if (!parent) break;
        r.translate(v->pos());
        r = r.intersected(parent->rect());
    }
    return r;
}

// A view wholly outside a view holding it, or scrolled out of its scroll area's sight.
inline bool panelTextHidden(const QWidget* w, const QWidget* root) { return panelTextShown(w, root).isEmpty(); }

inline std::vector<std::string> cutPanelTexts(QWidget* root)
{
    std::vector<std::string> cut;
    std::vector<QRect> bevels;
    for (auto* bevel : root->findChildren<ostrel_views::ZVBevel*>())
        if (bevel->isVisibleTo(root)) bevels.push_back(QRect(bevel->mapTo(root, QPoint(0, 0)), bevel->size()));
    for (auto* label : root->findChildren<ostrel_views::ZVLabel*>()) {
        const QString text = label->label();
        if (!label->isVisibleTo(root) || text.trimmed().isEmpty()) continue;
        const double x = label->textOrigin().x();
        const double tw = label->textWidth();
        if (x < -0.5 || x + tw > label->width() + 0.5)
            cut.push_back(panelTextName(label, text) + " wider than its " + std::to_string(label->width()) + " (" +
                          std::to_string(int(std::ceil(tw))) + ")");
        if (panelTextClipped(label, root)) cut.push_back(panelTextName(label, text) + " outside its holder");
        if (panelTextHidden(label, root)) continue;
        // The text's own rectangle, its top and bottom pixel rows left out.
        const QFontMetricsF metrics(label->textAttrs().font);
        const double textHeight = metrics.ascent() + metrics.descent();
        const double top = std::max(0.0, (label->height() - textHeight) / 2);
        QRect textRect(label->mapTo(root, QPoint(int(std::max(0.0, x)), int(top) + 2)),
                       QSize(int(std::min(tw, double(label->width()))), std::max(1, int(textHeight) - 4)));
        textRect = textRect.intersected(panelTextShown(label, root));
        for (const QRect& b : bevels)
            if (b.intersects(textRect)) cut.push_back(panelTextName(label, text) + " crossed by a line");
    }
    for (auto* button : root->findChildren<ostrel_views::ZVButton*>()) {
        const QString text = button->currentText();
        if (!button->isVisibleTo(root) || text.trimmed().isEmpty() || panelTextHidden(button, root)) continue;
        if (ostrel_views::zvTextWidth(*button, text) > button->width())
            cut.push_back(panelTextName(button, text) + " wider than its " + std::to_string(button->width()));
        const QRect r = QRect(button->mapTo(root, QPoint(0, 3)), QSize(button->width(), std::max(1, button->height() - 6)))
                            .intersected(panelTextShown(button, root));
        for (const QRect& b : bevels)
            if (b.intersects(r)) cut.push_back(panelTextName(button, text) + " crossed by a line");
    }
    for (auto* button : root->findChildren<ostrel_views::ZVMenuButton*>()) {
        if (!button->isVisibleTo(root) || !button->getZVMenu() || button->menuMode() == 1 ||
            panelTextHidden(button, root))
            continue;
        const ostrel_views::ZVMenuItem* item = button->selectedItem();
        if (!item) continue;
        const double x = button->viewStyle() == 1 ? 12 : 9;
        const double tw = ostrel_views::zvTextWidth(*button, item->title());
        if (x + tw > button->width() + 0.5)
            cut.push_back(panelTextName(button, item->title()) + " wider than its " + std::to_string(button->width()) +
                          " (" + std::to_string(int(std::ceil(x + tw))) + ")");
        if (panelTextClipped(button, root)) cut.push_back(panelTextName(button, item->title()) + " outside its holder");
    }
    for (auto* tabs : root->findChildren<ostrel_views::ZVMultiButton*>()) {
        if (!tabs->isVisibleTo(root) || tabs->count() == 0 || panelTextHidden(tabs, root)) continue;
        const double bw = tabs->buttonWidth();
        const QFontMetricsF metrics(tabs->fontAttrs().font);
        for (int32_t i = 0; i < tabs->count(); ++i) {
            const QString& title = tabs->items()[i];
            if (title.isEmpty() || tabs->hasIcon(i)) continue;
            if (ostrel_views::zvTextWidth(*tabs, title) > bw - 1)
                cut.push_back(panelTextName(tabs, title) + " wider than its tab of " + std::to_string(int(bw)));
            // A column's titles are lines of the font from the bottom up (y-up, as they are drawn):
            // the highest must end inside the button.
            if (tabs->orientation() != 0) {
                const double n = tabs->count(), bh = tabs->buttonHeight(), h = tabs->height();
                const double y = tabs->viewStyle() == 1 ? std::trunc((n - 1 - i) * bh + tabs->segmentInset())
                                                        : h + 1 - (i + 1) * bh;
                if (y < 0 || y + metrics.height() > h + 0.5)
                    cut.push_back(panelTextName(tabs, title) + " outside its column of " + std::to_string(int(h)));
            }
        }
        if (panelTextClipped(tabs, root)) cut.push_back(panelTextName(tabs, tabs->items().join('|')) + " outside its holder");
    }
    return cut;
}

} // namespace ostrel_oc_ctl_test
