// ZCStackRows: the project's stacks as plain rows in rack order (name and colour of each), the
// view the session window's content box shows until the rack has its tabs and columns. A row
// comes with the session's "stack added" message, takes the stack's name and colour as they
// change, and goes when the stack is deleted.
//
// Threads: main thread only.
#pragma once

#include "base/EntityId.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace ostrel_oc_ctl {

class ZCStackRows : public QWidget {
public:
    explicit ZCStackRows(QWidget* parent = nullptr);

    struct Row {
        ostrel_base::EntityId stackEid;
        int32_t index = 0;
        QString name;
        QColor colour;
        QWidget* view = nullptr;
    };
    // A new stack at its place in the session (an id already shown only moves).
    void addStack(const ostrel_base::EntityId& stackEid, int32_t index, const QString& name);
    void removeStack(const ostrel_base::EntityId& stackEid);
    // False when the id names no row.
    bool setStackName(const ostrel_base::EntityId& stackEid, const QString& name);
    bool setStackColour(const ostrel_base::EntityId& stackEid, const QColor& colour);
    const std::vector<Row>& rows() const { return rows_; }
    // The colour the interface proposes for the next new stack: hues 67 degrees apart, in three
    // shades, so neighbouring stacks never look alike. A stack keeps a colour it already has.
    QColor nextGroupColor();
    QStringList names() const;

private:
    Row* find(const ostrel_base::EntityId& stackEid);
    void relayout();

    std::vector<Row> rows_;
    QColor lastColour_;
    int shadeIndex_ = 0;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace ostrel_oc_ctl
