/*
 * Builds the About box from a drawn picture, a few labels and two clickable links, and composes
 * the list of components behind its More button. A click or the space key on a link ends in
 * follow_link, which passes its candidates to open_target and recolours the label once one has
 * opened. The picture goes from about_picture through set_bitmap into the control, which stretches
 * it when painting. OnMore gathers the component entries and leaves their layout to
 * components_text.
 */
#include "dialogs/about_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "dialogs/control_tips.h"
#include "platform/ui_port.h"
#include "utility/messages.h"
#include "utility/paths.h"

namespace {

constexpr const char* UNVISITED_COLOUR = "#0000FF";
constexpr const char* VISITED_COLOUR = "#800080";

// Blank text is refused first. fromUserInput then completes what a person would type, so a bare
// host name gets a scheme. A true result says that the desktop accepted the request, not that a
// page was shown.
bool open_target(const QString& target) {
  if (target.trimmed().isEmpty()) return false;
  const QUrl url = QUrl::fromUserInput(target.trimmed());
  return url.isValid() && QDesktopServices::openUrl(url);
}

}  // namespace

CStaticLink::CStaticLink(const QString& target, QWidget* parent) : QLabel(parent), link(target) {
  setCursor(Qt::PointingHandCursor);
  // The link gets the focus by Tab and not by a click, and the space key works only while it has
  // the focus.
  setFocusPolicy(Qt::TabFocus);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  show_colour();
}

void CStaticLink::show_colour() {
  setStyleSheet(QString("color: %1;").arg(visited ? VISITED_COLOUR : UNVISITED_COLOUR));
}

// The candidate that opens is stored in link, so the next call starts with it instead of repeating
// the failed ones. A failed call leaves visited and the colour unchanged.
bool CStaticLink::follow_link() {
  bool opened = open_target(link);
  if (!opened) {
    bool has_id = false;
    const int id = property("control_id").toInt(&has_id);
    if (const char* prompt = has_id ? control_prompt(id) : nullptr; prompt && open_target(QString::fromUtf8(prompt))) {
      link = QString::fromUtf8(prompt);
      opened = true;
    }
  }
  if (!opened && open_target(text())) {
    link = text();
    opened = true;
  }
  if (!opened) {
    platform::ui_port().beep(0);
    return false;
  }
  visited = true;
  show_colour();
  return true;
}

void CStaticLink::mouseReleaseEvent(QMouseEvent* event) {
  // Qt keeps sending mouse events to the pressed widget, so the position is tested: dragging off
  // the label before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) follow_link();
  QLabel::mouseReleaseEvent(event);
}

void CStaticLink::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    follow_link();
    return;
  }
  QLabel::keyPressEvent(event);
}

bool CBitmapPicture::set_bitmap(const QString& path) { return set_bitmap(QPixmap(path)); }

bool CBitmapPicture::set_bitmap(const QPixmap& picture) {
  if (picture.isNull()) return false;
  picture_ = picture;
  update();
  return true;
}

QPixmap about_picture(int size) {
  QPixmap picture(size, size);
  // The splash's panel colour, a board in solder-mask green, copper pads joined by a trace.
  picture.fill(QColor(0x1F, 0x3A, 0x5F));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // The shapes lie on a 16 by 16 grid. At size 64 a unit is 4 pixels, so the board spans 8 to 56
  // and the round pad is centred at (20, 44).
  const double unit = size / 16.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1E, 0x7A, 0x3C));
  painter.drawRoundedRect(QRectF(2 * unit, 2 * unit, 12 * unit, 12 * unit), unit, unit);
  const QColor copper(0xD8, 0x9A, 0x3C);
  painter.setPen(QPen(copper, 1.5 * unit, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(5 * unit, 11 * unit), QPointF(8 * unit, 8 * unit));
  painter.drawLine(QPointF(8 * unit, 8 * unit), QPointF(11 * unit, 8 * unit));
  painter.setPen(Qt::NoPen);
  painter.setBrush(copper);
  painter.drawEllipse(QPointF(5 * unit, 11 * unit), 1.6 * unit, 1.6 * unit);
  painter.drawRect(QRectF(10 * unit, 6.5 * unit, 3 * unit, 3 * unit));
  // The hole is painted over the pad in the background colour, so it has to come after the pad.
  painter.setBrush(QColor(0x1F, 0x3A, 0x5F));
  painter.drawEllipse(QPointF(5 * unit, 11 * unit), 0.6 * unit, 0.6 * unit);
  return picture;
}

// QLabel's own painting is not called, since it would draw the text a second time. Until a picture
// is set, the control is filled with the button colour.
void CBitmapPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull()) painter.fillRect(rect(), palette().button());
  else painter.drawPixmap(rect(), picture_);
  if (!text().isEmpty()) painter.drawText(rect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

std::string components_text(const std::string& program_path, const std::vector<COMPONENT_VERSION>& components) {
  std::string text = program_path + "\nComponents:\n";
  for (const COMPONENT_VERSION& component : components)
    text += component.name + ".......Version: " + component.version + "\n   (" + component.path + ")\n";
  return text;
}

CAboutDlg::CAboutDlg(const ABOUT_TEXTS& texts, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString("About %1").arg(QString::fromStdString(texts.application_name)));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  picture = new CBitmapPicture(this);
  picture->setFixedSize(64, 64);
  // The program carries no image files: its picture is drawn.
  picture->set_bitmap(about_picture(picture->width()));
  top->addWidget(picture, 0, Qt::AlignTop);
  product_text = new QLabel(QString("%1\nVersion %2\n")
                                .arg(QString::fromStdString(texts.application_name))
                                .arg(QString::fromStdString(texts.version)),
                            this);
  top->addWidget(product_text, 1);
  layout->addLayout(top);
  maker_text = new QLabel(QString("-------- %1 ---------").arg(QString::fromStdString(texts.maker)), this);
  layout->addWidget(maker_text);
  const QString host = QString::fromStdString(texts.web_host);
  web_link = new CStaticLink(QString("http://%1").arg(host), this);
  web_link->setProperty("control_id", 1949);
  web_link->setText(QString("Web: %1").arg(host));
  layout->addWidget(web_link);
  telephone_text = new QLabel(QString("Tel: %1").arg(QString::fromStdString(texts.telephone)), this);
  layout->addWidget(telephone_text);
  const QString mail = QString::fromStdString(texts.support_mail);
  support_link = new CStaticLink(QString("mailto:%1").arg(mail), this);
  support_link->setProperty("control_id", 1951);
  support_link->setText(QString("Technical support: %1").arg(mail));
  layout->addWidget(support_link);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  // The action role emits neither accepted nor rejected, so More leaves the dialog open.
  QPushButton* more = buttons->addButton("&More...", QDialogButtonBox::ActionRole);
  connect(more, &QPushButton::clicked, this, &CAboutDlg::OnMore);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void CAboutDlg::OnMore() {
  const QString program = QCoreApplication::applicationFilePath();
  const QString folder = QFileInfo(program).absolutePath();
  // Qt: the version and the file of the core library this process has loaded (the program's own file
  // when Qt is linked into it).
  std::string qt_path;
  module_file_name(qt_path, "libQt" QT_STRINGIFY(QT_VERSION_MAJOR) "Core.so." QT_STRINGIFY(QT_VERSION_MAJOR));
  if (qt_path.empty()) qt_path = program.toStdString();
  // qVersion gives the version of the Qt running now, which can differ from the one built against.
  std::vector<COMPONENT_VERSION> components = {{"Qt", qVersion(), qt_path}};
  // Our own shared libraries are listed when they lie beside the program, as installed.
  for (const char* file : {"libtrellick.so", "libosmirad.so"}) {
    const QString path = folder + "/" + file;
    // libtrellick.so is shown as trellick: baseName drops the suffix and mid(3) the lib prefix.
    // The version is the application's own and is not read from the library.
    if (QFileInfo::exists(path))
      components.push_back({QFileInfo(path).baseName().mid(3).toStdString(), qApp->applicationVersion().toStdString(),
                            path.toStdString()});
  }
  // The text goes in as an argument, so a percent sign in a path is not taken as a format.
  message_box_f("", "%s", components_text(program.toStdString(), components).c_str());
}
