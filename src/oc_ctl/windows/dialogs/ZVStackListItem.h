// ZVStackListItem: one stack of the library in a list: its title, "by <author>    [<tempo> BPM]"
// at the right and its description below. The fields are made by the first layout; the author
// and description follow every layout.
//
// Threads: main thread only.
#pragma once

#include "oc_ctl/editors/library/ZMStackInfo.h"
#include "views/lists/ZVListItem.h"

#include <QString>

namespace ostrel_oc_ctl {

class ZVStackListItem : public ostrel_views::ZVListItem {
    Q_OBJECT

public:
    explicit ZVStackListItem(QWidget* parent = nullptr);
    ZVStackListItem(const QRectF& frame, QWidget* parent);

    void initialize() override;
    void layoutView() override;
    void setSelected(bool selected) override;

    const ZMStackInfo& stackInfo() const { return stackInfo_; }
    void setStackInfo(const ZMStackInfo& info) { stackInfo_ = info; }
    const QString& author() const { return author_; }
    void setAuthor(const QString& author) { author_ = author; }
    float origBpm() const { return origBpm_; }
    void setOrigBpm(float bpm) { origBpm_ = bpm; }

    ostrel_views::ZVListTextField* titleField() const { return titleField_; }
    ostrel_views::ZVListTextField* authorBpmField() const { return authorBpmField_; }
    ostrel_views::ZVListTextField* descField() const { return descField_; }

    // "[<tempo> BPM]" for no author ("unknown", or the export's "None"), else "by <author>    [<tempo> BPM]"; the tempo
    // truncated to a whole number.
    static QString authorBpmText(const QString& author, float bpm);
    // The stored description as it reads: "^p" and "^q" a double quote, "^c" a comma, a
    // backslash and n a line break.
    static QString shownDescription(const QString& stored);

private:
    ZMStackInfo stackInfo_;
    QString author_;
    float origBpm_ = 120.0f;
    ostrel_views::ZVListTextField* titleField_ = nullptr;
    ostrel_views::ZVListTextField* authorBpmField_ = nullptr;
    ostrel_views::ZVListTextField* descField_ = nullptr;
};

} // namespace ostrel_oc_ctl
