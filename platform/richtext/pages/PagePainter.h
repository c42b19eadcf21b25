#pragma once

#include <QImage>
#include <QSize>

class PageLayout;
class QPainter;
class QRectF;

/*
    Drawing pages of a PageLayout: the one painter behind preview, printer
    and PDF.  Pages are drawn on white by render(); draw() leaves the
    background to the device (paper, a PDF page, a preview that paints its
    own sheet).
*/
namespace PagePainter {

// Page `page` scaled uniformly into `target`, centred.
void draw(QPainter *painter, const PageLayout &layout, int page, const QRectF &target);

// Page `page` as a picture of at most `size` pixels, on white.
QImage render(const PageLayout &layout, int page, const QSize &size);

} // namespace PagePainter
