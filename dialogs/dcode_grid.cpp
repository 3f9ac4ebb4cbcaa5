/*
 * Shows D codes as rows in two forms behind the DC_LIST_BASE interface, and draws the shape of the
 * selected one. In the grid form DC_GRID passes row changes to DcodeGridModel and selection and
 * caret to the view; in the list form DC_LIST keeps everything in the items of a tree widget it is
 * given. Both order rows with compare_dcode_cells, so rows move and a D code, not a row number, is
 * the lasting identity of an entry. DCODE_IMAGE asks its list for the caret's D code at each
 * paint, so a repaint is enough to bring it up to date.
 */
#include "dialogs/dcode_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/settings/profile.h"
#include "edit/dcode_table.h"
#include "platform/cancel_port.h"
#include "platform/qt/qt_cancel.h"
#include "view/offscreen.h"
#include "view/raster_planes.h"

namespace {
// Unpacks 0xRRGGBB: 0x102030 gives red 16, green 32, blue 48.
QColor colour_of(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
}  // namespace

// ---- model ------------------------------------------------------------------------------------

int DcodeGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : row_count(); }

// The table is flat: a valid parent is a cell, and cells have no children.
int DcodeGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : DC_GRID_COLUMNS; }

QVariant DcodeGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= row_count()) return {};
  const ROW& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(row.texts.cells[static_cast<size_t>(index.column())]);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    // The first column takes the colour of the header, so it reads as a fixed column whatever
    // background the row has.
    case Qt::BackgroundRole: return colour_of(index.column() == 0 ? DC_GRID_FIXED_RGB : row.texts.background);
    default: return {};
  }
}

QVariant DcodeGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= DC_GRID_COLUMNS) return {};
  if (role == Qt::DisplayRole) return QString::fromLatin1(DC_GRID_TITLES[section]);
  if (role == Qt::BackgroundRole) return colour_of(DC_GRID_FIXED_RGB);
  return {};
}

// Reorders rows_ in place and then moves the persistent indexes along. A column outside the table,
// such as the -1 Qt uses for no sorting, leaves the order as it is.
void DcodeGridModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= DC_GRID_COLUMNS) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The selection and the caret follow their D codes to their new rows: Enter, Del, F2 and OK act on
  // the D codes the user chose, not on whatever the sort put at those rows.
  const QModelIndexList before = persistentIndexList();
  // The indexes still name the old rows, so their D codes must be read before the sort; afterwards
  // the same row numbers would give other D codes.
  std::vector<int32_t> dcodes_before;
  dcodes_before.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& index : before) dcodes_before.push_back(dcode_at(index.row()));
  const size_t c = static_cast<size_t>(column);
  // Descending order tests the sign the other way round instead of reversing the result, so rows
  // with equal cells keep their relative order in both directions.
  std::stable_sort(rows_.begin(), rows_.end(), [&](const ROW& a, const ROW& b) {
    const int r = compare_dcode_cells(a.texts.cells[c], b.texts.cells[c], column);
    return order == Qt::AscendingOrder ? r < 0 : r > 0;
  });
  // A map from D code to new row spares a search through all rows for each index, of which a
  // selected row has one per column. Should a D code stand in two rows, emplace keeps the first.
  std::unordered_map<int32_t, int> row_of;
  row_of.reserve(rows_.size());
  for (size_t row = 0; row < rows_.size(); ++row) row_of.emplace(rows_[row].dcode, static_cast<int>(row));
  QModelIndexList after;
  after.reserve(before.size());
  // Entry i of after must answer entry i of before. If D code 15 was in row 4 and is now in row 0,
  // an index at (4, 2) becomes (0, 2). A D code that is not found gives an invalid index, which
  // drops the old one.
  for (qsizetype i = 0; i < before.size(); ++i) {
    const auto found = row_of.find(dcodes_before[static_cast<size_t>(i)]);
    after.push_back(found == row_of.end() ? QModelIndex() : index(found->second, before[i].column()));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DcodeGridModel::clear_rows() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

// row may run from 0 to row_count(), the latter appending. A D code without a record still gets
// its row, with default texts, so the row numbers callers work with stay consistent.
void DcodeGridModel::insert_dcode(int row, int32_t dcode) {
  const APERTURE* a = aperture_by_dcode(dcode);
  // Qt needs the first and last new row before the vector changes and the end call after it; the
  // views adjust their own indexes between the two.
  beginInsertRows({}, row, row);
  rows_.insert(rows_.begin() + row, ROW{dcode, a ? dc_grid_row(*a) : DC_GRID_ROW{}});
  endInsertRows();
}

// Row-by-row inserts make the view re-lay its sections each time: quadratic in the D codes.
void DcodeGridModel::fill_all_dcodes() {
  // One reset replaces all row signals. It also invalidates the persistent indexes, so selection
  // and caret do not survive a fill.
  beginResetModel();
  rows_.clear();
  rows_.reserve(static_cast<size_t>(dcode_count));
  DCODE_ITER it;
  while (it.next()) rows_.push_back(ROW{it.record->dcode, dc_grid_row(*it.record)});
  endResetModel();
}

void DcodeGridModel::remove_row(int row) {
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

// Reads the texts again from the record. When the record no longer exists the old texts stay, and
// the D code of the row is kept in either case.
void DcodeGridModel::update_row(int row) {
  if (row < 0 || row >= row_count()) return;
  ROW& r = rows_[static_cast<size_t>(row)];
  if (const APERTURE* a = aperture_by_dcode(r.dcode)) r.texts = dc_grid_row(*a);
  // The whole row is announced, since an edit can change the background as well as several cells.
  emit dataChanged(index(row, 0), index(row, DC_GRID_COLUMNS - 1));
}

// 0 stands for no such row, so callers can pass an unchecked row number.
int32_t DcodeGridModel::dcode_at(int row) const {
  return row >= 0 && row < row_count() ? rows_[static_cast<size_t>(row)].dcode : 0;
}

// ---- view -------------------------------------------------------------------------------------

DcodeGridView::DcodeGridView(QWidget* parent) : QTableView(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // From here on a click on a header section calls the model's sort with that column.
  setSortingEnabled(true);
  horizontalHeader()->setSortIndicatorShown(true);
  verticalHeader()->hide();
}

// Widths are compared with those noted by set_columns. If that never ran, remembered_widths_ is
// empty and the profile is left untouched, so default widths cannot overwrite stored ones.
DcodeGridView::~DcodeGridView() {
  if (remembered_widths_.empty()) return;
  const std::vector<int> widths = current_widths();
  if (widths != remembered_widths_)
    write_profile_string(PROFILE_PERSISTANCE, GRID_WIDTHS_KEY, grid_widths_text(widths));
}

std::vector<int> DcodeGridView::current_widths() const {
  std::vector<int> widths;
  for (int column = 0; column < DC_GRID_COLUMNS; ++column) widths.push_back(columnWidth(column));
  return widths;
}

// Applies the stored widths, or fits each column to its content when there are none. Content
// fitting only makes sense with the rows already filled in. The loop relies on parse_grid_widths
// returning either an empty vector or at least DC_GRID_COLUMNS entries.
void DcodeGridView::set_columns() {
  const std::vector<int> stored = parse_grid_widths(get_profile_string(PROFILE_PERSISTANCE, GRID_WIDTHS_KEY, ""));
  for (int column = 0; column < DC_GRID_COLUMNS; ++column) {
    if (stored.empty()) resizeColumnToContents(column);
    else setColumnWidth(column, stored[static_cast<size_t>(column)]);
  }
  // Read back from the view rather than copied from stored: a width the view adjusted then does
  // not count as a change by the user.
  remembered_widths_ = current_widths();
}

// Letters pass through unchanged because Qt::Key_A to Qt::Key_Z have the values of the capitals
// 'A' to 'Z', with or without Shift.
int dcode_table_key_of(int qt_key) {
  switch (qt_key) {
    case Qt::Key_Space: return DCT_KEY_SPACE;
    case Qt::Key_Insert: return DCT_KEY_INSERT;
    case Qt::Key_Delete: return DCT_KEY_DELETE;
    case Qt::Key_F2: return DCT_KEY_F2;
    default: return qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z ? qt_key : 0;
  }
}

// The table handler has first claim on a key it knows; a key it declines, or one that maps to 0,
// gets the normal view handling such as arrows and paging.
void DcodeGridView::keyPressEvent(QKeyEvent* event) {
  const int key = dcode_table_key_of(event->key());
  if (key && dcode_table_key(key, (event->modifiers() & Qt::ControlModifier) != 0)) {
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// ---- grid list --------------------------------------------------------------------------------

DC_GRID::DC_GRID(QWidget* parent)
    : DC_LIST_BASE(0), model_(new DcodeGridModel(parent)), view_(new DcodeGridView(parent)) {
  // setModel creates the selection model that the next line connects to, so the order of the two
  // matters.
  view_->setModel(model_);
  QObject::connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, view_,
                   [this] { notify_preview(); });
}

DC_GRID::~DC_GRID() = default;

void DC_GRID::reset_content() { model_->clear_rows(); }
void DC_GRID::fill_all() { model_->fill_all_dcodes(); }
void DC_GRID::set_redraw(bool on) { view_->setUpdatesEnabled(on); }
int DC_GRID::last_row() const { return model_->row_count() - 1; }
int DC_GRID::selected_count() const { return static_cast<int>(view_->selectionModel()->selectedRows().size()); }

// Appends at the end whatever the current sort; restore_sort puts the row in its place.
int DC_GRID::add_dcode(int32_t dcode) {
  const int row = model_->row_count();
  model_->insert_dcode(row, dcode);
  return row;
}

// Looks for an existing row first, so asking twice does not add a second one. An unknown D code
// falls back to default_row, and a known one without a row is inserted where the sort order wants
// it.
int DC_GRID::row_for_code(int32_t dcode) {
  if (const int row = row_of_dcode(dcode); row >= 0) return row;
  if (!aperture_by_dcode_checked(dcode)) return default_row;
  const int row = sorted_insert_row(*this, dcode);
  model_->insert_dcode(row, dcode);
  return row;
}

bool DC_GRID::is_selected(int row) const { return view_->selectionModel()->isRowSelected(row, {}); }

// The current index wins even if its row is not selected. Without one, a single selected row
// serves as the caret; with none or several selected the answer is default_row.
int DC_GRID::caret_row() const {
  const QModelIndex current = view_->currentIndex();
  if (current.isValid()) return current.row();
  const QModelIndexList rows = view_->selectionModel()->selectedRows();
  return rows.size() == 1 ? rows.front().row() : default_row;
}

// Moves the caret alone: NoUpdate keeps the selection as it is. Rows outside the table are
// ignored.
void DC_GRID::set_caret_row(int row) {
  if (row < 0 || row > last_row()) return;
  const QModelIndex index = model_->index(row, 1);
  view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  view_->scrollTo(model_->index(row, 0));  // keeps the D-code column in sight
}

void DC_GRID::delete_row(int row) { model_->remove_row(row); }

void DC_GRID::set_selected(int row, bool on) {
  if (row < 0 || row > last_row()) return;
  view_->selectionModel()->select(
      model_->index(row, 0),
      (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
}

// A row past the end means the last one: with five rows, 7 becomes 4. On an empty table last_row()
// is -1, so the result is negative and only the selection is cleared.
void DC_GRID::select_only(int row) {
  row = std::min(row, last_row());
  if (row < 0) {
    view_->clearSelection();
  } else {
    const QModelIndex index = model_->index(row, 1);
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(model_->index(row, 0));  // keeps the D-code column in sight
  }
  // Selecting a row that was already the only selected one emits no selectionChanged, so the
  // preview is told directly.
  notify_preview();
}

int32_t DC_GRID::dcode_at(int row) const { return model_->dcode_at(row); }

int DC_GRID::row_of_dcode(int32_t dcode) const {
  for (int row = last_row(); row >= 0; --row)
    if (model_->dcode_at(row) == dcode) return row;
  return -1;
}

void DC_GRID::refresh_caret_row() { model_->update_row(caret_row()); }

void DC_GRID::select_all() {
  view_->selectAll();
  notify_preview();
}

// Stores -1 when the header shows no sort indicator, which makes restore_sort do nothing.
void DC_GRID::remember_sort() {
  const QHeaderView* header = view_->horizontalHeader();
  sort_column_ = header->isSortIndicatorShown() ? header->sortIndicatorSection() : -1;
  sort_order_ = header->sortIndicatorOrder();
}

void DC_GRID::restore_sort() {
  if (sort_column_ >= 0) model_->sort(sort_column_, sort_order_);
}

void DC_GRID::notify_preview() {
  if (on_preview) on_preview();
}

int DC_GRID::row_at(const QPoint& viewport_point) const {
  const QModelIndex index = view_->indexAt(viewport_point);
  return index.isValid() ? index.row() : -1;
}

void DC_GRID::select_at_point(const QPoint& viewport_point) {
  if (const int row = row_at(viewport_point); row >= 0) select_only(row);
}

// Prints by resizing the view so that its viewport holds all rows, rendering it and giving it back
// its size. False means the printer could not be started or the painter could not finish.
bool DC_GRID::print_to(QPrinter& printer) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // The whole table, every row, scaled onto the page.
  const QSize full(view_->horizontalHeader()->length() + 2,
                   view_->horizontalHeader()->height() + view_->verticalHeader()->length() + 2);
  const QSize saved = view_->size();
  view_->resize(full);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  // The table is shrunk to the page width but not enlarged beyond its size at 96 dots per inch. At
  // 600 dpi that cap is 6.25: a view 1000 pixels wide on a page of 4800 dots gets 4.8, one 500
  // wide would fit at 9.6 and gets 6.25.
  const double scale = std::min(page.width() / full.width(), 1.0 * printer.resolution() / 96.0);
  painter.scale(scale, scale);
  view_->render(&painter);
  view_->resize(saved);
  return painter.end();
}

void DC_GRID::print() {
  QPrinter printer;
  QPrintDialog dialog(&printer, view_);
  if (dialog.exec() == QDialog::Accepted) print_to(printer);
}

// ---- list-box form ----------------------------------------------------------------------------

namespace {
// Replaces the tree's own text comparison, so a column sorts here by the same rule as in the grid.
class DCODE_TREE_ITEM : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    // An item that is not in a tree yet has no sort column and compares by the first one.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    return compare_dcode_cells(text(column).toStdString(), other.text(column).toStdString(), column) < 0;
  }
};
}  // namespace

DC_LIST::DC_LIST(QTreeWidget* tree) : DC_LIST_BASE(0), tree_(tree) {
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setHeaderLabels(QString::fromLatin1(DC_LIST_HEADER).split('\t'));
  tree_->setSortingEnabled(true);
  tree_->sortByColumn(0, Qt::AscendingOrder);
}

// Returns an item nobody owns yet; the caller must put it in the tree. Without a record the texts
// stay empty, but the D code is still stored.
QTreeWidgetItem* DC_LIST::make_item(int32_t dcode) const {
  auto* item = new DCODE_TREE_ITEM;
  if (const APERTURE* a = aperture_by_dcode(dcode)) {
    const QStringList fields = QString::fromStdString(dc_list_row_text(*a)).split('\t');
    for (int column = 0; column < fields.size(); ++column) item->setText(column, fields[column]);
  }
  // The D code travels as data of the item, so dcode_at and row_of_dcode do not depend on how the
  // text is formatted.
  item->setData(0, Qt::UserRole, dcode);
  return item;
}

void DC_LIST::reset_content() { tree_->clear(); }
void DC_LIST::set_redraw(bool on) { tree_->setUpdatesEnabled(on); }
int DC_LIST::last_row() const { return tree_->topLevelItemCount() - 1; }
// In single selection mode the answer is 1 without looking at the items, even for an empty list;
// the preview therefore also checks that the caret's D code has a record.
int DC_LIST::selected_count() const {
  return tree_->selectionMode() == QAbstractItemView::SingleSelection ? 1
                                                                      : static_cast<int>(tree_->selectedItems().size());
}

int DC_LIST::add_dcode(int32_t dcode) {
  QTreeWidgetItem* item = make_item(dcode);
  tree_->addTopLevelItem(item);
  // The tree sorts itself, so the new row is looked up and not taken to be the last.
  return tree_->indexOfTopLevelItem(item);
}

int DC_LIST::row_for_code(int32_t dcode) {
  if (const int row = row_of_dcode(dcode); row >= 0) return row;
  if (!aperture_by_dcode_checked(dcode)) return default_row;
  return add_dcode(dcode);
}

bool DC_LIST::is_selected(int row) const {
  const QTreeWidgetItem* item = tree_->topLevelItem(row);
  return item && item->isSelected();
}

int DC_LIST::caret_row() const {
  const int row = tree_->indexOfTopLevelItem(tree_->currentItem());
  return row >= 0 ? row : default_row;
}

void DC_LIST::set_caret_row(int row) {
  if (QTreeWidgetItem* item = tree_->topLevelItem(row)) {
    tree_->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    tree_->scrollToItem(item);
  }
}

// takeTopLevelItem hands over ownership, hence the delete; for a row outside the list it returns
// null, which delete accepts.
void DC_LIST::delete_row(int row) { delete tree_->takeTopLevelItem(row); }

void DC_LIST::set_selected(int row, bool on) {
  if (QTreeWidgetItem* item = tree_->topLevelItem(row)) item->setSelected(on);
}

void DC_LIST::select_only(int row) {
  row = std::min(row, last_row());
  tree_->clearSelection();
  if (QTreeWidgetItem* item = tree_->topLevelItem(row)) {
    tree_->setCurrentItem(item);
    item->setSelected(true);
  }
}

int32_t DC_LIST::dcode_at(int row) const {
  const QTreeWidgetItem* item = tree_->topLevelItem(row);
  return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

int DC_LIST::row_of_dcode(int32_t dcode) const {
  for (int row = 0; row <= last_row(); ++row)
    if (dcode_at(row) == dcode) return row;
  return -1;
}

// Swaps the item for a fresh one built from the record. The D code is read first because it goes
// away with the old item, and current item and selection are set again because the deletion took
// them along. From the insertion on, the item pointer is used and not row, which sorting may have
// changed.
void DC_LIST::refresh_caret_row() {
  const int row = caret_row();
  if (row < 0 || row > last_row()) return;
  const int32_t dcode = dcode_at(row);
  delete tree_->takeTopLevelItem(row);
  QTreeWidgetItem* item = make_item(dcode);
  tree_->insertTopLevelItem(row, item);
  tree_->setCurrentItem(item);
  item->setSelected(true);
}

void DC_LIST::select_all() { tree_->selectAll(); }

// ---- preview ----------------------------------------------------------------------------------

DCODE_IMAGE::DCODE_IMAGE(DC_LIST_BASE* list, QWidget* parent) : QWidget(parent), list_(list) { setMinimumSize(40, 40); }

// Renders the aperture into the shared element plane, finds the rectangle of pixels it set and
// copies those into the middle of the image. Each early return leaves a plain white image of the
// requested size.
QImage DCODE_IMAGE::picture(uint32_t aperture, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  const EXTENT extent = aperture_at(aperture).shape.extent(true);
  if (extent.w == 0 && extent.h == 0) return image;
  // A shape without extent in one direction must not divide by zero: HUGE_VAL lets the other
  // direction decide. With w 1000, h 0 and 56 pixels of width, sx is 0.056 and the scale 0.0504.
  const double sx = extent.w ? width / std::fabs(double(extent.w)) : HUGE_VAL;
  const double sy = extent.h ? height / std::fabs(double(extent.h)) : HUGE_VAL;
  const double scale = 0.9 * std::min(sx, sy);  // pixels per database unit
  OFFSCREEN_RENDER render(width, height, 1.0 / (scale * 1000.0));
  if (!render.is_ready()) return image;
  // The picture's size in database units. Continuing that example, 56 / 0.0504 rounds to 1111
  // units, of which the shape fills 1000, leaving a margin of about a tenth.
  const lRECT target{0, 0, static_cast<int32_t>(std::lround(width / scale)),
                     static_cast<int32_t>(std::lround(height / scale))};
  if (!render_dcode_image(aperture, target)) return image;
  // The plane can differ in size from the image; taking the smaller keeps the reads inside the
  // plane and the found rectangle no larger than the image.
  const int columns = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(width), element_plane.rounded_width));
  const int rows = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(height), element_plane.rows));
  // The plane's centre may sit off the picture's by its padding: the shape is centred on its own
  // pixels.
  QRect drawn;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < columns; ++x)
      if (element_plane.pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y))) drawn |= QRect(x, y, 1, 1);
  if (drawn.isEmpty()) return image;
  // The shift that centres the rectangle: for width 56 and a shape 40 wide starting at column 10,
  // dx is 8 - 10 = -2, so column 10 lands on 8 and column 49 on 47.
  const int dx = (width - drawn.width()) / 2 - drawn.left(), dy = (height - drawn.height()) / 2 - drawn.top();
  for (int y = drawn.top(); y <= drawn.bottom(); ++y)
    for (int x = drawn.left(); x <= drawn.right(); ++x)
      if (element_plane.pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)))
        image.setPixel(x + dx, y + dy, qRgb(0, 0, 192));
  return image;
}

void DCODE_IMAGE::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect inside = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(Qt::gray);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  // Background and frame are already painted, so with no selection or several the widget shows an
  // empty box.
  if (!list_ || list_->selected_count() != 1) return;
  const APERTURE* a = aperture_by_dcode(list_->dcode_at(list_->caret_row()));
  if (!a) return;
  if (platform::cancel_port().pumping()) {
    // A running operation's cancel poll paints as well, and the picture is rendered through the
    // view's planes and transform, which the operation (a view render among them) is using: the
    // shape is drawn once the operation is done.
    platform::post_outside_operations(this, [this] { update(); });
    return;
  }
  painter.drawImage(inside.topLeft(), picture(a->index(), inside.width(), inside.height()));
}
