/*
 * Draws tool cursors on demand and keeps them for reuse. view_cursor looks in its cache first; on
 * a miss it gets the sign for the resource number from the table and has draw_cursor paint it
 * beside a cross.
 */
#include "view/qt/view_cursors.h"

#include <QPainter>
#include <QPixmap>

#include <map>

namespace {

struct CURSOR_SIGN {
  int resource;
  const char* sign;
};

// One short sign per tool family, readable at 8 pixels.
constexpr CURSOR_SIGN signs[] = {
    {283, "S"},   {284, "P"},  {285, "T2"}, {286, "A3"}, {287, "Ac"}, {288, "O"},  {289, "Ap"}, {290, "At"},
    {291, "E"},   {292, "E9"}, {293, "T+"}, {294, "R"},  {295, "T"},  {301, "Z+"}, {303, "Z-"}, {304, "F"},
    {305, "C"},   {306, "Ch"}, {307, "St"}, {308, "0"},  {309, "S+"}, {310, "S-"}, {311, "M"},  {312, "K"},
    {313, "X"},   {314, "Ro"}, {315, "Y"},  {452, "D"},  {477, "?"},  {486, "<>"}, {520, "L"},  {524, "Dm"},
    {543, "<>"},  {561, "Cm"}, {563, "C+"}, {564, "C-"}, {567, "Mt"}, {568, "Me"}, {569, "Mv"}, {570, "Mc"},
    {571, "Dv"},  {572, "Dc"}, {573, "Dt"}, {617, "N"},  {618, "N+"}, {619, "N-"}, {632, "Tr"}, {1353, "Bx"},
    {1354, "Tx"}, {1355, "2"},
};

QCursor draw_cursor(const char* sign) {
  QPixmap pixmap(32, 32);
  // A new QPixmap has undefined contents, so it must be cleared before drawing.
  pixmap.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is handed to QCursor.
    QPainter painter(&pixmap);
    // A black cross with a white rim shows on both light and dark layers.
    for (const auto& [pen, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
      painter.setPen(QPen(pen, width));
      painter.drawLine(8, 15, 22, 15);
      painter.drawLine(15, 8, 15, 22);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // White goes first, one pixel up and left of the black text, leaving a light edge around it.
    painter.drawText(QRect(17, 0, 15, 12), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(sign));
    painter.setPen(Qt::black);
    painter.drawText(QRect(18, 1, 14, 12), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(sign));
  }
  // The hot spot is where the two lines cross, at (15, 15).
  return QCursor(pixmap, 15, 15);
}

}  // namespace

const char* view_cursor_sign(int resource) {
  for (const CURSOR_SIGN& entry : signs) {
    if (entry.resource == resource) return entry.sign;
  }
  return "";
}

QCursor view_cursor(int resource) {
  if (resource == 0) return QCursor(Qt::ArrowCursor);
  // Unknown numbers are cached too, as a cross without a sign.
  static std::map<int, QCursor> cache;
  auto found = cache.find(resource);
  if (found == cache.end()) found = cache.emplace(resource, draw_cursor(view_cursor_sign(resource))).first;
  return found->second;
}
