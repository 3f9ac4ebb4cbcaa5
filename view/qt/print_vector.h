#pragma once
// The vector method of printing: every element's outline filled as a painter path in its level's
// colour, arcs kept as arcs, straight onto the printer's painter.

#include <QPainter>
#include <QPainterPath>
#include <QPointF>

#include "view/print_layout.h"

struct lPOLYGROUP;

// The world point the page is centred on.
lPOINT page_centre(const PRINT_PAGE& page);
// The page position of a world point, on the same pixel grid the raster method draws with: world
// point (x, y) falls on the centre of the raster pixel the renderer gives it.
QPointF page_point(const PRINT_PAGE& page, double x, double y);
// The outlines of a group chain as one odd-even path (holes stay open), arcs as arcs.
QPainterPath outline_path(const PRINT_PAGE& page, const lPOLYGROUP* groups);
// Every visible layer holding elements, in the page's window, clipped to the page.
void print_vector_page(QPainter& painter, const PRINT_PAGE& page, const PRINT_OPTIONS& options);
