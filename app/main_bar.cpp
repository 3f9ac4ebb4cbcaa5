/*
 * Fills the Main and DFM tool bars and paints the pictures their buttons carry. Each fill function
 * walks a local table in order, lets the caller's add_button create the action for a command id,
 * and then sets the icon on the action it gets back. Main bar icons come from the application
 * style where it has a fitting one and from drawn_icon otherwise, while the DFM pictures all come
 * from dfm_icon. Both need a running QApplication, because pixmaps, palette and style depend on
 * it.
 */
#include "app/main_bar.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QStyle>
#include <QToolBar>

#include "app/command_route.h"
#include "utility/command_ids.h"

namespace {

// Serves as both pixmap size and bar icon size. The shapes below use fixed coordinates for a 16 by
// 16 box, so a new value here would not scale them.
constexpr int ICON_SIZE = 16;

enum class GLYPH { cut, copy, paste, print, layers, dcodes };

// Leaves the white brush set on the painter, so a caller must choose its own brush before drawing
// the next coloured shape.
void page(QPainter& p, const QRectF& r) {
  p.setBrush(Qt::white);
  p.drawRect(r);
}

// Icons the style does not offer, drawn in the style's text colour so they read on any palette.
QIcon drawn_icon(GLYPH glyph) {
  QPixmap pixmap(ICON_SIZE, ICON_SIZE);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // Most edges sit on half coordinates, the middle of a pixel: a 1.2 wide line at 1.5 covers 0.9
  // to 2.1, which fills pixel 1 and barely tints its neighbours.
  p.setRenderHint(QPainter::Antialiasing);
  // The colour is read once, when the icon is drawn; a later palette change does not reach an
  // existing icon.
  p.setPen(QPen(QApplication::palette().color(QPalette::WindowText), 1.2));
  switch (glyph) {
    // No brush has been set yet, so the two handles stay hollow rings.
    case GLYPH::cut:
      p.drawEllipse(QRectF(1.5, 10.5, 4, 4));
      p.drawEllipse(QRectF(10.5, 10.5, 4, 4));
      p.drawLine(QPointF(4.5, 10.5), QPointF(11, 1.5));
      p.drawLine(QPointF(11.5, 10.5), QPointF(5, 1.5));
      break;
    case GLYPH::copy:
      page(p, QRectF(1.5, 1.5, 8, 10));
      // Drawn second, so its white fill hides the corner of the first page where they overlap, x
      // 6.5 to 9.5 and y 4.5 to 11.5.
      page(p, QRectF(6.5, 4.5, 8, 10));
      break;
    case GLYPH::paste:
      p.setBrush(QColor(0xC8, 0xA0, 0x60));
      p.drawRect(QRectF(1.5, 2.5, 10, 12));
      page(p, QRectF(6.5, 6.5, 8, 8.5));
      p.setBrush(Qt::gray);
      p.drawRect(QRectF(4.5, 1, 4, 3));
      break;
    case GLYPH::print:
      page(p, QRectF(4.5, 1.5, 7, 5));
      p.setBrush(Qt::lightGray);
      p.drawRect(QRectF(1.5, 6.5, 13, 6));
      // The lower sheet starts at 10.5, above the body's bottom edge at 12.5, and is drawn last so
      // that it seems to come out of the printer.
      page(p, QRectF(4.5, 10.5, 7, 4));
      break;
    // The braces give the locals their own scope; without them the jump to the next case would
    // cross their initialisation and not compile.
    case GLYPH::layers: {
      const QColor colours[] = {QColor(0x30, 0x60, 0xD0), QColor(0xD0, 0x40, 0x30), QColor(0x30, 0xA0, 0x40)};
      for (int i = 0; i < 3; ++i) {
        QPainterPath sheet;
        // Centres fall at 3.5, 7.5 and 11.5 with a half height of 3, so neighbouring sheets
        // overlap by 2 and the last one drawn, the green, lies on top.
        const double y = 3.5 + 4.0 * i;
        sheet.moveTo(8, y - 3);
        sheet.lineTo(15, y);
        sheet.lineTo(8, y + 3);
        sheet.lineTo(1, y);
        sheet.closeSubpath();
        p.setBrush(colours[i]);
        p.drawPath(sheet);
      }
      break;
    }
    case GLYPH::dcodes:
      p.setBrush(QColor(0xE0, 0xB0, 0x30));
      p.drawEllipse(QRectF(1.5, 1.5, 6, 6));
      p.drawRect(QRectF(9.5, 1.5, 5, 5));
      p.drawRoundedRect(QRectF(1.5, 10.5, 13, 4), 2, 2);
      break;
  }
  return QIcon(pixmap);
}

constexpr int DFM_ICON_SIZE = 24;
constexpr int DESIGN_CHECK_MAIL = 2007;

enum class DFM_PICTURE { quote, dfm, mail };

// The DFM bar's pictures: a price tag, a board with a check mark and a letter, in colour.
QIcon dfm_icon(DFM_PICTURE picture) {
  QPixmap pixmap(DFM_ICON_SIZE, DFM_ICON_SIZE);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QPen outline(QColor(0x30, 0x30, 0x30), 1.2);
  p.setPen(outline);
  switch (picture) {
    // The tag's point at (2.5, 12) and its hole, centred on (8, 12), share one height; the text
    // rectangle matches the square part, from x 10 to 21.5, which keeps the sign clear of the
    // hole.
    case DFM_PICTURE::quote: {
      QPainterPath tag;
      tag.moveTo(2.5, 12);
      tag.lineTo(10, 4.5);
      tag.lineTo(21.5, 4.5);
      tag.lineTo(21.5, 19.5);
      tag.lineTo(10, 19.5);
      tag.closeSubpath();
      p.setBrush(QColor(0xF2, 0xC1, 0x4E));
      p.drawPath(tag);
      p.setBrush(Qt::white);
      p.drawEllipse(QRectF(6.5, 10.5, 3, 3));
      QFont font = p.font();
      font.setPixelSize(11);
      font.setBold(true);
      p.setFont(font);
      p.drawText(QRectF(10, 4.5, 11.5, 15), Qt::AlignCenter, "$");
      break;
    }
    case DFM_PICTURE::dfm:
      p.setBrush(QColor(0x2E, 0x8B, 0x3E));
      p.drawRoundedRect(QRectF(1.5, 3.5, 21, 17), 2, 2);
      p.setBrush(QColor(0xD9, 0xA4, 0x41));
      for (const QPointF& at : {QPointF(5, 7), QPointF(19, 7), QPointF(5, 17), QPointF(19, 17)})
        p.drawEllipse(at, 1.6, 1.6);
      // The pen changes only after the corner holes are drawn, so they keep the dark outline while
      // the check mark gets a thick white stroke with round ends.
      p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(7, 12), QPointF(10.5, 15.5), QPointF(17, 8)}));
      break;
    case DFM_PICTURE::mail:
      p.setBrush(QColor(0xF4, 0xF4, 0xF0));
      p.drawRect(QRectF(1.5, 5.5, 21, 14));
      p.setPen(QPen(QColor(0x30, 0x60, 0xC0), 1.4));
      p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(12, 13.5), QPointF(22, 6)}));
      p.setPen(outline);
      break;
  }
  return QIcon(pixmap);
}

QIcon style_icon(QStyle::StandardPixmap pixmap) { return QApplication::style()->standardIcon(pixmap); }

// The menu label of the command, without its mnemonic and shortcut, as the button's tip.
QString tip_of(int id) {
  // A label such as "&Undo\tCtrl+Z" splits at the tab, loses the ampersand and becomes "Undo
  // (Ctrl+Z)". An id with no entry gives an empty tip.
  const COMMAND_ENTRY* entry = find_command(id);
  QString text = entry ? QString::fromUtf8(entry->label) : QString();
  const QStringList parts = text.split('\t');
  text = parts.value(0);
  text.remove('&');
  if (parts.size() > 1) text += " (" + parts.value(1) + ")";
  return text;
}

}  // namespace

void fill_main_bar(QToolBar* bar, const std::function<QAction*(int id, const char* text)>& add_button) {
  struct BUTTON {
    int id;
    const char* text;
    QIcon icon;
    bool separator_before;
  };
  const BUTTON buttons[] = {
      {ID_FILE_NEW, "New", style_icon(QStyle::SP_FileIcon), false},
      {ID_FILE_OPEN, "Open", style_icon(QStyle::SP_DialogOpenButton), false},
      {ID_FILE_SAVE, "Save", style_icon(QStyle::SP_DialogSaveButton), false},
      {ID_EDIT_CUT, "Cut", drawn_icon(GLYPH::cut), true},
      {ID_EDIT_COPY, "Copy", drawn_icon(GLYPH::copy), false},
      {ID_EDIT_PASTE, "Paste", drawn_icon(GLYPH::paste), false},
      {ID_EDIT_UNDO, "Undo", style_icon(QStyle::SP_ArrowBack), false},
      {ID_PRINT_COMMAND, "Print", drawn_icon(GLYPH::print), true},
      {ID_SETUP_LAYER_TABLE, "Layers", drawn_icon(GLYPH::layers), true},
      {ID_SETUP_DCODES, "D Codes", drawn_icon(GLYPH::dcodes), false},
      {ID_APP_ABOUT, "About", style_icon(QStyle::SP_MessageBoxQuestion), true},
  };
  bar->setIconSize(QSize(ICON_SIZE, ICON_SIZE));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (const BUTTON& button : buttons) {
    // The separator has to go in before add_button appends the button, or it would land on the
    // wrong side.
    if (button.separator_before) bar->addSeparator();
    // The action is used without a check, so add_button must return a valid one for every id in
    // the table.
    QAction* action = add_button(button.id, button.text);
    action->setIcon(button.icon);
    action->setToolTip(tip_of(button.id));
  }
}

void fill_dfm_bar(QToolBar* bar, const std::function<QAction*(int id, const char* text)>& add_button) {
  struct BUTTON {
    int id;
    const char* text;
    DFM_PICTURE picture;
  };
  // The bar lists its rows last first.
  const BUTTON buttons[] = {
      {ID_TOOLS_QUOTE, "Get a PCB Quote...", DFM_PICTURE::quote},
      {ID_TOOLS_DFM, "Zorvik DFM...", DFM_PICTURE::dfm},
      {DESIGN_CHECK_MAIL, "Rerur Ud Azedod...", DFM_PICTURE::mail},
  };
  bar->setIconSize(QSize(DFM_ICON_SIZE, DFM_ICON_SIZE));
  // The text is shown beside the picture here, so unlike the Main bar no tip is set.
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  for (const BUTTON& button : buttons) add_button(button.id, button.text)->setIcon(dfm_icon(button.picture));
}
