/*
 * Thin entry points over PageLayout::drawPage: draw paints through the caller's painter, and
 * render paints into a new white image shaped like the page.
 */
#include "PagePainter.h"

#include "PageLayout.h"

#include <QPainter>

namespace PagePainter {

void draw(QPainter *painter, const PageLayout &layout, int page, const QRectF &target)
{
    layout.drawPage(painter, page, target);
}

QImage render(const PageLayout &layout, int page, const QSize &size)
{
    // Fits the page into size keeping its shape: an 816×1056 page in 400×400 gives 309×400; at
    // least 1×1, so the image is never null.
    const QSize fitted =
        layout.pageSizeUnits().scaled(QSizeF(size), Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(fitted, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    layout.drawPage(&painter, page, QRectF(QPointF(0, 0), QSizeF(fitted)));
    return image;
}

} // namespace PagePainter
