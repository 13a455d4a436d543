/*
 * Holds the list's rows in a vector and shows appended rows to views in timed batches.
 * append_filled_row stores a row and starts a single-shot timer, and show_pending_rows then
 * announces everything past shown_ in one insert. rowCount reports only shown_, while row_count
 * and the cell accessors see every row, so positions used by list operations are valid before the
 * views catch up. Each row carries an id from next_id_, which only grows, so row_position still
 * finds a row after deletions shift positions.
 */
#include "app/results_model.h"

#include <algorithm>
#include <string>

#include "app/qt_text.h"
#include "text/codepage.h"

namespace kestrano {

namespace {

// A batch waits at most batch_delay_ms after its first row, and batches come at most every
// batch_spacing_ms: a slow collection shows each page's rows at once, while a fast one repaints the
// list ten times a second instead of for every page. Each batch scrolls the list to new rows, and
// laying out and drawing their texts costs several milliseconds of the UI thread.
constexpr int batch_delay_ms = 30;
constexpr int batch_spacing_ms = 100;

}  // namespace

// The timer belongs to the model and fires once each time it is started, so each start produces at
// most one batch.
ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent), batch_timer_(new QTimer(this)) {
  batch_timer_->setSingleShot(true);
  connect(batch_timer_, &QTimer::timeout, this, &ResultsModel::show_pending_rows);
}

// Reports shown_, not rows_.size(), so views never index a row that has not been announced to them
// yet.
int ResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : column_count; }

QVariant ResultsModel::data(const QModelIndex& index, int role) const {
  // Rows past shown_ read as nothing, even if a view asks for them before their batch.
  if (!index.isValid() || !shown(index.row()) || !has_cell(index.row(), index.column())) return {};
  switch (role) {
    case Qt::DisplayRole:
      return qstring_from_text(rows_[static_cast<std::size_t>(index.row())].cells[static_cast<std::size_t>(index.column())]);
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    case Qt::ToolTipRole: {
      // A failed download names its reason; the cell's text stays "下载失败".
      if (index.column() != col_status) return {};
      const Row& row = rows_[static_cast<std::size_t>(index.row())];
      // The tooltip appears only when the status text is exactly "下载失败" and a reason was stored.
      if (row.cells[col_failure_reason].empty() || row.cells[col_status] != "下载失败"_t) return {};
      return qstring_from_text(row.cells[col_failure_reason]);
    }
    default:
      return {};
  }
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= column_count) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(column_specs[static_cast<std::size_t>(section)].header);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // ItemIsEditable is never set, so no cell can be edited from a view.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

int ResultsModel::append_row() { return append_filled_row({}); }

int ResultsModel::append_filled_row(std::vector<Text> cells) {
  const int position = row_count();
  Row row;
  // Ids start at 1 and only grow, so 0 can stand for "no row" in row_id and row_position.
  row.id = next_id_++;
  // Asked before the cells are moved: a moved-from text is empty.
  const bool numbered = !cells.empty() && cells[0].empty();
  // At most cell_count cells are moved in: extra ones are dropped, and any missing ones stay
  // empty.
  std::move(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(cells.size(), cell_count)),
            row.cells.begin());
  // For example, a row appended at position 2 with an empty first cell gets "3"; deleting rows
  // later does not renumber it.
  if (numbered) row.cells[col_order] = std::to_string(position + 1);
  rows_.push_back(std::move(row));
  start_batch_timer();
  return position;
}

void ResultsModel::start_batch_timer() {
  // A running timer means a batch is already pending, and this row joins it.
  if (batch_timer_->isActive()) return;
  // Before the first batch the spacing counts as fully elapsed. A batch 40 ms ago gives max(30,
  // 60) = 60 ms; one 150 ms ago gives max(30, -50) = 30 ms.
  const qint64 since_last = last_batch_.isValid() ? last_batch_.elapsed() : batch_spacing_ms;
  batch_timer_->start(static_cast<int>(std::max<qint64>(batch_delay_ms, batch_spacing_ms - since_last)));
}

void ResultsModel::show_pending_rows() {
  // This function is also called directly, by the deletes and by callers of the public method,
  // while a timer may still be pending; stopping the timer keeps it from firing an empty batch
  // afterwards.
  batch_timer_->stop();
  // With nothing new there is no signal, and last_batch_ keeps its old start.
  if (shown_ == row_count()) return;
  beginInsertRows({}, shown_, row_count() - 1);
  shown_ = row_count();
  endInsertRows();
  last_batch_.start();
  emit rows_shown();
}

bool ResultsModel::has_cell(int row, int column) const {
  // The column is checked against cell_count, not column_count, so the hidden cells can be read
  // and written.
  return row >= 0 && row < row_count() && column >= 0 && column < cell_count;
}

void ResultsModel::set_cell(int row, int column, const Text& text) {
  if (!has_cell(row, column)) return;
  rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)] = text;
  // Unshown rows and hidden columns emit nothing; the later insert shows an unshown row's current
  // text.
  if (!shown(row) || column >= column_count) return;
  const QModelIndex changed = index(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
}

Text ResultsModel::cell(int row, int column) const {
  if (!has_cell(row, column)) return {};
  return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

void ResultsModel::delete_row(int row) {
  if (row < 0 || row >= row_count()) return;
  // Views learn of removals at once, so they must know every row first.
  show_pending_rows();
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  // After the flush every row was shown, so shown_ becomes the new count.
  shown_ = row_count();
  endRemoveRows();
}

void ResultsModel::delete_all_rows() {
  if (rows_.empty()) return;
  show_pending_rows();
  beginRemoveRows({}, 0, row_count() - 1);
  rows_.clear();
  shown_ = 0;
  endRemoveRows();
}

RowId ResultsModel::row_id(int row) const {
  if (row < 0 || row >= row_count()) return 0;
  return rows_[static_cast<std::size_t>(row)].id;
}

int ResultsModel::row_position(RowId id) const {
  auto found = std::lower_bound(rows_.begin(), rows_.end(), id, [](const Row& r, RowId wanted) { return r.id < wanted; });
  // Id 0 is rejected even if lower_bound lands on a row, since no row ever has it.
  if (id == 0 || found == rows_.end() || found->id != id) return -1;
  return static_cast<int>(found - rows_.begin());
}

void ResultsModel::set_progress(RowId id, const RowProgress& progress) {
  const int row = row_position(id);
  if (row < 0) return;
  rows_[static_cast<std::size_t>(row)].progress = progress;
  if (!shown(row)) return;
  const QModelIndex changed = index(row, col_status);
  // No roles are given, because the progress drawn behind the status text is not a role of data().
  emit dataChanged(changed, changed);
}

const RowProgress* ResultsModel::progress(int row) const {
  if (row < 0 || row >= row_count()) return nullptr;
  // The pointer refers into rows_, so the next append or delete can invalidate it.
  return &rows_[static_cast<std::size_t>(row)].progress;
}

}  // namespace kestrano
