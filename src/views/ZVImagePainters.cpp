#include "views/ZVImageTable.h"

#include <QPainter>

namespace ostrel_views {

QImage zvPaintKitImage(const QString& name, QSize size)
{
    if (name.isEmpty() || size.isEmpty()) return QImage();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRect(QPoint(0, 0), size), QColor(128, 128, 128));
    return image;
}

} // namespace ostrel_views
