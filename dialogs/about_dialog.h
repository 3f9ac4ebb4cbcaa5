#pragma once
// Help > About: the product, its version and the maker's addresses, with links that open in the
// user's browser or mail program, and "More..." listing the program's components with the versions
// they were built with (fixed at build time: nothing is loaded by name to ask it).

#include <QDialog>
#include <QLabel>

#include <string>
#include <vector>

// A static text that acts as a link: a click or the space key opens its target, else the string of
// its control id, else its own text; blue until followed, purple after; a beep when nothing opens.
class CStaticLink : public QLabel {
  Q_OBJECT

 public:
  explicit CStaticLink(const QString& target = {}, QWidget* parent = nullptr);

  QString link;  // empty: fall back to the control's prompt string, then the shown text
  bool visited = false;

  // Opens the first of the candidates that opens; false (after a beep) when none does.
  bool follow_link();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void show_colour();
};

// A picture stretched over the control, with the control's text drawn over it.
class CBitmapPicture : public QLabel {
 public:
  explicit CBitmapPicture(QWidget* parent = nullptr) : QLabel(parent) {}
  // False when the image cannot be read; the previous picture stays then.
  bool set_bitmap(const QString& path);
  // A picture drawn by the program; false for an empty one.
  bool set_bitmap(const QPixmap& picture);
  const QPixmap& bitmap() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

struct ABOUT_TEXTS {
  std::string application_name;
  std::string version;  // "%d.%d.%d"
  std::string maker = "Quenterra, Inc.";
  std::string web_host;
  std::string telephone;
  std::string support_mail;
};

struct COMPONENT_VERSION {
  std::string name;
  std::string version;
  std::string path;  // the file it comes from
};

// The text of "More...": the program's path, then one name-and-version line and one path line per
// component.
std::string components_text(const std::string& program_path, const std::vector<COMPONENT_VERSION>& components);

// The About box's picture: the program's mark, a board with a pad and a trace, drawn at the size.
QPixmap about_picture(int size);

class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(const ABOUT_TEXTS& texts, QWidget* parent = nullptr);

  CBitmapPicture* picture = nullptr;    // 1973
  QLabel* product_text = nullptr;       // 1342
  QLabel* maker_text = nullptr;         // 1948
  CStaticLink* web_link = nullptr;      // 1949
  QLabel* telephone_text = nullptr;     // 1950
  CStaticLink* support_link = nullptr;  // 1951

  // "More...": the components with their versions in a plain message box.
  void OnMore();
};
