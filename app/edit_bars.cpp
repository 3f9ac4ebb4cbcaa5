/*
 * Builds the buttons of two tool bars from constant tables that pair a command id with a glyph.
 * For each row an icon is painted on a transparent pixmap, the tip is derived from the command's
 * menu label, and a click passes the id to the run function the caller supplied. The glyphs are
 * drawn by small helpers that set the painter's pen themselves, so a glyph can mix them freely;
 * the brush is the state that carries over from one shape to the next.
 */
#include "app/edit_bars.h"

#include <QAction>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QString>
#include <QToolBar>

#include <cmath>

#include "app/command_route.h"
#include "utility/command_ids.h"

namespace {

// The glyph coordinates are written by hand for a 24 by 24 canvas. Changing this number alone
// resizes the pixmap but not the drawings; only the letter of the text glyph follows it, and then
// just its centring.
constexpr int ICON_SIZE = 24;

// draw_glyph has a case for each of these values. A new value needs a case there too, or its
// button shows an empty, transparent icon.
enum class GLYPH {
  PAD,
  TRACE,
  ORTHOGONAL,
  TRACE_PAIR,
  ELBOW,
  RIGHT_ELBOW,
  ARROW,
  RECT_TRACES,
  RECT_POLYGON,
  CIRCLE_TRACE,
  CIRCLE_POLYGON,
  ARC_3_POINT,
  ARC_CHORD_TANGENT,
  ARC_CHORD_POINT,
  ARC_CENTRE_CHORD,
  CHAMFER,
  CHAMFER_RADIUS,
  TEXT,
  STRETCH,
  MOVE_TRACE,
  MOVE_ENDPOINT,
  MOVE_VERTEX,
  MOVE_CHAMFER,
  DRAG_TRACE,
  DRAG_ENDPOINT,
  DRAG_VERTEX,
  DRAG_CHAMFER,
  INSERT_CHAMFER,
  TRIM,
  CLIP,
  CLIP_REPLACE,
};

struct BUTTON {
  int id;
  GLYPH glyph;
};

// The order of the rows is the order of the buttons on the bar.
constexpr BUTTON EDITING_BUTTONS[] = {
    {ID_EDIT_STRETCH_TRACES, GLYPH::STRETCH},
    {ID_EDIT_TRACES_MOVE_TRACE, GLYPH::MOVE_TRACE},
    {ID_EDIT_TRACES_MOVE_ENDPOINT, GLYPH::MOVE_ENDPOINT},
    {ID_EDIT_TRACES_MOVE_VERTEX, GLYPH::MOVE_VERTEX},
    {ID_EDIT_TRACES_MOVE_CHAMFER, GLYPH::MOVE_CHAMFER},
    {ID_EDIT_TRACES_DRAG_TRACE, GLYPH::DRAG_TRACE},
    {ID_EDIT_TRACES_DRAG_ENDPOINT, GLYPH::DRAG_ENDPOINT},
    {ID_EDIT_TRACES_DRAG_VERTEX, GLYPH::DRAG_VERTEX},
    {ID_EDIT_TRACES_DRAG_CHAMFER, GLYPH::DRAG_CHAMFER},
    {ID_EDIT_TRACES_INSERT_CHAMFER, GLYPH::INSERT_CHAMFER},
    {ID_EDIT_TRIM_TRACES, GLYPH::TRIM},
    {ID_EDIT_BREAK_AND_CLIP, GLYPH::CLIP},
    {ID_EDIT_CLIP_AND_REPLACE, GLYPH::CLIP_REPLACE},
};

constexpr BUTTON INSERT_BUTTONS[] = {
    {ID_INSERT_PAD, GLYPH::PAD},
    {ID_INSERT_LINEAR_TRACE, GLYPH::TRACE},
    {ID_INSERT_ORTHOGONAL_TRACE, GLYPH::ORTHOGONAL},
    {ID_INSERT_TRACE_PAIR, GLYPH::TRACE_PAIR},
    {ID_INSERT_ELBOW, GLYPH::ELBOW},
    {ID_INSERT_RIGHT_ANGLE_ELBOW, GLYPH::RIGHT_ELBOW},
    {ID_INSERT_ARROW, GLYPH::ARROW},
    {ID_INSERT_RECT_TRACES, GLYPH::RECT_TRACES},
    {ID_INSERT_RECT_POLYGON, GLYPH::RECT_POLYGON},
    {ID_INSERT_CIRCLE_TRACE, GLYPH::CIRCLE_TRACE},
    {ID_INSERT_CIRCLE_POLYGON, GLYPH::CIRCLE_POLYGON},
    {ID_INSERT_ARC_3_POINT, GLYPH::ARC_3_POINT},
    {ID_INSERT_ARC_CHORD_TANGENT, GLYPH::ARC_CHORD_TANGENT},
    {ID_INSERT_ARC_CHORD_POINT, GLYPH::ARC_CHORD_POINT},
    {ID_INSERT_ARC_CENTRE_CHORD, GLYPH::ARC_CENTRE_CHORD},
    {ID_INSERT_CHAMFER, GLYPH::CHAMFER},
    {ID_INSERT_CHAMFER_OF_RADIUS, GLYPH::CHAMFER_RADIUS},
    {ID_INSERT_TEXT, GLYPH::TEXT},
};

// Copper is used for the parts of the board, the blue of MARK for what the user picks, moves or
// frames.
const QColor COPPER(190, 110, 30);
const QColor MARK(30, 90, 200);

void trace(QPainter& p, QPointF a, QPointF b, double width = 3) {
  p.setPen(QPen(COPPER, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(a, b);
}

void polyline(QPainter& p, std::initializer_list<QPointF> points, double width = 3) {
  // The round joins keep the corners of a wide line smooth; a closed outline has to repeat its
  // first point, as the rectangle of traces does.
  p.setPen(QPen(COPPER, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(std::data(points), static_cast<int>(points.size()));
}

// A small dot marking a picked point.
void point(QPainter& p, QPointF at) {
  p.setPen(Qt::NoPen);
  p.setBrush(MARK);
  p.drawEllipse(at, 2.2, 2.2);
  // The brush is cleared so that a shape drawn after the dot is not filled with the mark colour.
  p.setBrush(Qt::NoBrush);
}

// An arrow showing where the picked part goes.
void motion(QPainter& p, QPointF from, QPointF to) {
  p.setPen(QPen(MARK, 1.5));
  p.drawLine(from, to);
  // The arrow head is two strokes of length 4, turned 0.5 radian (about 29 degrees) to either side
  // of the shaft. For a motion from (8, 17) to (8, 8) the angle is -pi/2, and the strokes run back
  // from the tip to about (9.9, 11.5) and (6.1, 11.5).
  const double angle = std::atan2(to.y() - from.y(), to.x() - from.x());
  const QPointF left = to - QPointF(std::cos(angle - 0.5) * 4, std::sin(angle - 0.5) * 4);
  const QPointF right = to - QPointF(std::cos(angle + 0.5) * 4, std::sin(angle + 0.5) * 4);
  p.drawLine(to, left);
  p.drawLine(to, right);
}

void arc(QPainter& p, const QRectF& box, int start_degrees, int span_degrees) {
  p.setPen(QPen(COPPER, 3, Qt::SolidLine, Qt::RoundCap));
  // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock. A start
  // of 0 and a span of 180 become 0 and 2880, the upper half of the box.
  p.drawArc(box, start_degrees * 16, span_degrees * 16);
}

void dashed_frame(QPainter& p, const QRectF& r) {
  p.setPen(QPen(MARK, 1, Qt::DashLine));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r);
}

void draw_glyph(QPainter& p, GLYPH glyph) {
  switch (glyph) {
    case GLYPH::PAD:
      p.setPen(Qt::NoPen);
      p.setBrush(COPPER);
      p.drawEllipse(QPointF(12, 12), 7, 7);
      break;
    case GLYPH::TRACE:
      trace(p, {4, 19}, {20, 5});
      point(p, {4, 19});
      point(p, {20, 5});
      break;
    case GLYPH::ORTHOGONAL:
      trace(p, {4, 12}, {20, 12});
      trace(p, {12, 4}, {12, 20}, 1);
      break;
    case GLYPH::TRACE_PAIR: polyline(p, {{4, 20}, {4, 5}, {20, 5}}); break;
    case GLYPH::ELBOW: polyline(p, {{3, 20}, {11, 12}, {21, 12}}); break;
    case GLYPH::RIGHT_ELBOW: polyline(p, {{4, 20}, {4, 12}, {20, 4}}); break;
    case GLYPH::ARROW:
      trace(p, {4, 20}, {19, 5}, 2);
      polyline(p, {{11, 5}, {19, 5}, {19, 13}}, 2);
      break;
    case GLYPH::RECT_TRACES: polyline(p, {{4, 6}, {20, 6}, {20, 18}, {4, 18}, {4, 6}}); break;
    case GLYPH::RECT_POLYGON:
      p.setPen(Qt::NoPen);
      p.setBrush(COPPER);
      p.drawRect(QRectF(4, 6, 16, 12));
      break;
    case GLYPH::CIRCLE_TRACE:
      p.setPen(QPen(COPPER, 3));
      p.drawEllipse(QPointF(12, 12), 8, 8);
      break;
    case GLYPH::CIRCLE_POLYGON:
      p.setPen(Qt::NoPen);
      p.setBrush(COPPER);
      p.drawEllipse(QPointF(12, 12), 9, 9);
      break;
    case GLYPH::ARC_3_POINT:
      // The box has its centre at (12, 14) and a radius of 9, so the half circle ends at (3, 14)
      // and (21, 14) and peaks at (12, 5), exactly where the dots go. The other arc glyphs use the
      // same box and take their marks from the same points.
      arc(p, QRectF(3, 5, 18, 18), 0, 180);
      point(p, {3, 14});
      point(p, {12, 5});
      point(p, {21, 14});
      break;
    case GLYPH::ARC_CHORD_TANGENT:
      arc(p, QRectF(3, 5, 18, 18), 0, 180);
      p.setPen(QPen(MARK, 1));
      p.drawLine(QPointF(3, 20), QPointF(3, 6));
      break;
    case GLYPH::ARC_CHORD_POINT:
      arc(p, QRectF(3, 5, 18, 18), 0, 180);
      p.setPen(QPen(MARK, 1, Qt::DashLine));
      p.drawLine(QPointF(3, 14), QPointF(21, 14));
      point(p, {12, 5});
      break;
    case GLYPH::ARC_CENTRE_CHORD:
      arc(p, QRectF(3, 5, 18, 18), 0, 180);
      point(p, {12, 14});
      break;
    case GLYPH::CHAMFER:
    case GLYPH::INSERT_CHAMFER: polyline(p, {{4, 20}, {4, 11}, {11, 4}, {20, 4}}); break;
    case GLYPH::CHAMFER_RADIUS:
      trace(p, {4, 20}, {4, 13});
      // The box is centred at (13, 13) with radius 9. A quarter turn from 90 degrees runs from
      // (13, 4) to (4, 13), which are the inner ends of the two straight traces, so the three
      // pieces join.
      arc(p, QRectF(4, 4, 18, 18), 90, 90);
      trace(p, {13, 4}, {20, 4});
      break;
    case GLYPH::TEXT: {
      QFont font = p.font();
      font.setBold(true);
      font.setPixelSize(17);
      p.setFont(font);
      p.setPen(COPPER);
      p.drawText(QRectF(0, 0, ICON_SIZE, ICON_SIZE), Qt::AlignCenter, "A");
      break;
    }
    case GLYPH::STRETCH:
      trace(p, {3, 18}, {12, 18});
      dashed_frame(p, QRectF(9, 13, 12, 10));
      motion(p, {13, 16}, {20, 6});
      break;
    case GLYPH::MOVE_TRACE:
      trace(p, {3, 20}, {14, 20}, 2);
      motion(p, {8, 17}, {8, 8});
      trace(p, {3, 5}, {14, 5}, 2);
      break;
    case GLYPH::MOVE_ENDPOINT:
    case GLYPH::DRAG_ENDPOINT:
      trace(p, {3, 20}, {12, 12});
      point(p, {12, 12});
      motion(p, {13, 11}, {20, 4});
      break;
    case GLYPH::MOVE_VERTEX:
    case GLYPH::DRAG_VERTEX:
      polyline(p, {{3, 20}, {10, 12}, {20, 20}});
      point(p, {10, 12});
      motion(p, {10, 10}, {10, 3});
      break;
    case GLYPH::MOVE_CHAMFER:
    case GLYPH::DRAG_CHAMFER:
      polyline(p, {{4, 21}, {4, 13}, {11, 6}, {21, 6}});
      motion(p, {9, 12}, {16, 18});
      break;
    case GLYPH::DRAG_TRACE:
      polyline(p, {{3, 10}, {8, 18}, {16, 18}, {21, 10}});
      motion(p, {12, 16}, {12, 6});
      break;
    case GLYPH::TRIM:
      trace(p, {3, 8}, {17, 8});
      trace(p, {12, 3}, {12, 21});
      p.setPen(QPen(MARK, 1.5));
      p.drawLine(QPointF(17, 5), QPointF(21, 11));
      p.drawLine(QPointF(21, 5), QPointF(17, 11));
      break;
    case GLYPH::CLIP:
    case GLYPH::CLIP_REPLACE:
      trace(p, {2, 12}, {22, 12});
      // The copper square goes in before the frame so that the dashes lie on top of it.
      // dashed_frame then clears the brush; without that the frame would be filled with copper and
      // hide the trace.
      if (glyph == GLYPH::CLIP_REPLACE) {
        p.setPen(Qt::NoPen);
        p.setBrush(COPPER);
        p.drawRect(QRectF(8, 8, 8, 8));
      }
      dashed_frame(p, QRectF(7, 6, 10, 12));
      break;
  }
}

QIcon glyph_icon(GLYPH glyph) {
  QPixmap pixmap(ICON_SIZE, ICON_SIZE);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  draw_glyph(p, glyph);
  // Painting has to end before the icon takes the pixmap, because a pixmap should not be copied
  // while a painter is active on it.
  p.end();
  return QIcon(pixmap);
}

// The menu label without its mnemonic marks, accelerator text and dots.
QString tip_of(int id) {
  const COMMAND_ENTRY* entry = find_command(id);
  QString label = entry ? QString::fromUtf8(entry->label) : QString();
  // The steps run in this order because the dots stand before the tab: a label such as
  // "&Scale...<tab>Ctrl+E" first loses its accelerator, then the mark, and only then ends in dots
  // that can be chopped, which leaves "Scale". An id without a menu entry gives an empty tip.
  label = label.section('\t', 0, 0);
  label.remove('&');
  if (label.endsWith("...")) label.chop(3);
  return label;
}

void add_buttons(QToolBar* bar, const BUTTON* first, const BUTTON* last, const std::function<void(int)>& run) {
  // A missing bar is skipped, so the caller may supply just one of the two.
  if (!bar) return;
  for (const BUTTON* b = first; b != last; ++b) {
    QAction* action = bar->addAction(glyph_icon(b->glyph), tip_of(b->id));
    action->setData(b->id);
    action->setToolTip(tip_of(b->id));
    const int id = b->id;
    // The lambda holds copies of run and id, since the caller's function object may be gone by the
    // time of a click. With the bar as context object, the connection ends when the bar is
    // destroyed.
    QObject::connect(action, &QAction::triggered, bar, [run, id] { run(id); });
  }
}

}  // namespace

void fill_edit_bars(QToolBar* editing, QToolBar* insert, const std::function<void(int)>& run) {
  add_buttons(editing, std::begin(EDITING_BUTTONS), std::end(EDITING_BUTTONS), run);
  add_buttons(insert, std::begin(INSERT_BUTTONS), std::end(INSERT_BUTTONS), run);
}
