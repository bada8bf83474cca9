// Installs a drag starter for the length of a test: it keeps every drag's data, picture and grab
// point and answers a chosen action, since the offscreen platform runs no real drag and drop.
#pragma once

#include "views/ZVDragStarter.h"

#include <QMimeData>

#include <memory>
#include <vector>

namespace ostrel_views_test {

class ScriptedDragStarter {
public:
    struct Drag {
        QWidget* source = nullptr;
        std::unique_ptr<QMimeData> data;
        QImage image;
        QPoint hotSpot;
        Qt::DropActions allowed;
    };

    explicit ScriptedDragStarter(Qt::DropAction answer = Qt::CopyAction) : answer_(answer)
    {
        previous_ = ostrel_views::zvSetDragStarter([this](ostrel_views::ZVDragRequest& request) {
            drags_.push_back(Drag{request.source, std::move(request.data), request.image, request.hotSpot,
                                  request.allowed});
            return answer_;
        });
    }
    ~ScriptedDragStarter() { ostrel_views::zvSetDragStarter(std::move(previous_)); }
    ScriptedDragStarter(const ScriptedDragStarter&) = delete;
    ScriptedDragStarter& operator=(const ScriptedDragStarter&) = delete;

    void setAnswer(Qt::DropAction answer) { answer_ = answer; }
    const std::vector<Drag>& drags() const { return drags_; }
    const Drag& last() const { return drags_.back(); }

private:
    Qt::DropAction answer_;
    std::vector<Drag> drags_;
    ostrel_views::ZVDragStarter previous_;
};

} // namespace ostrel_views_test
