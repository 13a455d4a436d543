// The results list: its model, its view settings, its handlers, and the bridge that lets worker
// threads use it.

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "app/qt_text.h"
#include "app/results_model.h"
#include "app/results_view.h"
#include "app/status_delegate.h"
#include "text/codepage.h"
#include "window_fixture.h"

using namespace kestrano;
using namespace kestrano::test;
using namespace std::chrono_literals;

// Catches what the window hands to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // Every URL handed to open, in arrival order; cleanup empties it so each test starts from an
  // empty list and can check its size and first entry.
  QList<QUrl> opened;

 public slots:
  // Registered through QDesktopServices::setUrlHandler under the slot name "open", so openUrl for
  // a handled scheme ends up here instead of launching a desktop program.
  void open(const QUrl& url) { opened.append(url); }
};

namespace {

// Base64 of raw bytes; the tests store addresses this way because the list's double-click handler
// reads the address cell as base64 and opens the decoded text.
Text base64_of(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }

// Six cells in column order: order number, title, a publish time that ends in the number (3 gives
// a time ending "-03"), duration "30", the given address and an empty status.
std::vector<Text> row_cells(int number, const Text& title, const Text& address = {}) {
  return {std::to_string(number), title, "2024-01-0"_t + std::to_string(number), "30", address, ""};
}

// Waits for a worker's result while the UI thread keeps handling events, as it does in the program.
template <typename T>
bool wait_pumping(std::future<T>& result, std::chrono::milliseconds limit = 20s) {
  // A deadline rather than a single timed wait, so the loop below can keep serving events until
  // then.
  const auto end = std::chrono::steady_clock::now() + limit;
  // Polls with a zero timeout instead of blocking, because a worker's bridge call can need the UI
  // thread's event loop to answer; blocking here could leave both threads waiting on each other.
  while (result.wait_for(0ms) != std::future_status::ready) {
    // Gives up with false so the caller's QVERIFY fails instead of hanging; the future is left
    // unfinished.
    if (std::chrono::steady_clock::now() > end) return false;
    // At most 5 ms of events per pass, so queued calls from the worker run promptly while the
    // deadline is still checked often.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

}  // namespace

// Each test slot gets a fresh window from init and loses it in cleanup, so rows, selection, row
// identities and the bridge's closing state never carry over from one test to the next.
class ResultsListTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    open_ = std::make_unique<OpenWindow>();
    // Every test reaches the list view through view_, found by its object name, and the model
    // through the window.
    view_ = open_->find<ResultsView>("超级列表框1");
  }
  // The window is destroyed first, then caught URLs are dropped and all three scheme handlers
  // removed, since double-click tests register catcher_ for them and a handler left behind would
  // capture later openUrl calls.
  void cleanup() {
    open_.reset();
    catcher_.opened.clear();
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("file");
  }

  void columns_and_view_settings() {
    QHeaderView* header = view_->horizontalHeader();
    const QStringList headers = {"排序", "视频标题", "发布时间", "时长/秒", "视频地址", "下载状态"};
    // Pixel widths per column; together they come to 805.
    const int widths[] = {50, 200, 140, 60, 235, 120};
    QCOMPARE(view_->model()->columnCount(), 6);
    for (int c = 0; c < 6; ++c) {
      QCOMPARE(view_->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
      QCOMPARE(header->sectionSize(c), widths[c]);
    }
    // With unclickable headers and sorting off, the order column is the only ordering the list
    // has.
    QVERIFY(!header->sectionsClickable());
    QVERIFY(!view_->isSortingEnabled());
    QVERIFY(view_->showGrid());
    QVERIFY(!view_->verticalHeader()->isVisible());
    QCOMPARE(view_->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view_->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(view_->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Rows keep a fixed height, so a cell with two lines of text does not make its row taller.
    QCOMPARE(view_->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  }

  // Qt's model tester watches every signal while the list goes through appends, edits, progress,
  // deletes and out-of-range calls, reporting any inconsistency as a QtTest failure.
  void model_passes_the_model_tester() {
    ResultsModel& model = open_->window().results();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (int i = 1; i <= 5; ++i) model.append_filled_row(row_cells(i, "t"));
    // append_row returns the new row's position: after five rows that is 5.
    QCOMPARE(model.append_row(), 5);
    model.set_cell(5, col_title, "x");
    // Row 9 does not exist among the six rows and column 6 is one past the last column; both calls
    // must change nothing and emit nothing the tester would reject.
    model.set_cell(9, col_title, "ignored");
    model.set_cell(0, 6, "ignored");
    // Progress is addressed by row identity, not by position.
    model.set_progress(model.row_id(2), {.done = 5, .total = 10, .bytes_per_second = 1, .active = true});
    model.delete_row(0);
    // Out-of-range delete, then deleting all twice to cover the empty case.
    model.delete_row(99);
    model.delete_all_rows();
    model.delete_all_rows();
    QCOMPARE(model.row_count(), 0);
  }

  void rows_hold_cells_of_any_length_and_ignore_missing_positions() {
    ResultsModel& model = open_->window().results();
    // 20000 bytes encode to 26668 base64 characters, far longer than any real address.
    const Text long_cell = base64_of(QByteArray(20000, 'a'));
    // Five cells are given, so the missing sixth (status) reads as empty; the empty first cell
    // gets position plus one.
    QCOMPARE(model.append_filled_row({"", "标题"_t, "t", "d", long_cell}), 0);
    QCOMPARE(model.append_filled_row({"", "b"}), 1);
    QCOMPARE(model.append_filled_row({"9", "c"}), 2);
    QCOMPARE(model.cell(0, col_order), Text("1"));  // an empty first cell is numbered
    QCOMPARE(model.cell(1, col_order), Text("2"));
    QCOMPARE(model.cell(2, col_order), Text("9"));  // a given one is kept
    QCOMPARE(model.cell(0, col_address), long_cell);
    QCOMPARE(model.cell(0, col_title), "标题"_t);
    QCOMPARE(model.cell(0, col_status), Text());
    // Row 3 past the end, row -1 and column 6 all read as empty text rather than failing.
    QCOMPARE(model.cell(3, 0), Text());
    QCOMPARE(model.cell(-1, 0), Text());
    QCOMPARE(model.cell(0, 6), Text());
    // row_count is the list's own count and rowCount what the view has been told; they differ
    // until show_pending_rows runs or the batch timer fires.
    QCOMPARE(model.rowCount(), 0);  // the view learns of the rows with the next batch
    model.show_pending_rows();
    QCOMPARE(model.data(model.index(0, col_title), Qt::DisplayRole).toString(), QStringLiteral("标题"));
  }

  // The list operations see a new row at once; the view within a batch interval, scrolled to it.
  void appended_rows_reach_the_view_in_batches() {
    ResultsModel& model = open_->window().results();
    WindowBridge& bridge = open_->bridge();
    // Appended through the bridge on the UI thread itself, so each call runs directly.
    for (int i = 0; i < 100; ++i) bridge.append_filled_row({"", "t"}, true);
    QCOMPARE(model.row_count(), 100);
    // Numbering happens on append: position 99 already holds "100" before any batch reaches the
    // view.
    QCOMPARE(bridge.cell(99, col_order), Text("100"));
    QTRY_COMPARE(model.rowCount(), 100);
    // The last row lying inside the viewport shows the view scrolled to it.
    QVERIFY(view_->viewport()->rect().intersects(view_->visualRect(model.index(99, 0))));
    // A delete first shows what is pending, so positions mean the same to the view and the list.
    bridge.append_filled_row({"", "pending"}, false);
    // This delete first shows the pending row, so the view goes from 100 to 101 rows and back to
    // 100; the pending row moves from position 100 to 99.
    model.delete_row(0);
    QCOMPARE(model.rowCount(), 100);
    QCOMPARE(model.data(model.index(99, col_title), Qt::DisplayRole).toString(), QStringLiteral("pending"));
  }

  // A fast collection repaints the list ten times a second, not for every page: rows appended every
  // few milliseconds for half a second reach the view in a handful of batches.
  void a_stream_of_rows_reaches_the_view_a_few_times_a_second() {
    ResultsModel& model = open_->window().results();
    int batches = 0;
    // Each rows_shown emission counts one batch handed to the view.
    connect(&model, &ResultsModel::rows_shown, this, [&] { ++batches; });
    QElapsedTimer clock;
    clock.start();
    int appended = 0;
    while (clock.elapsed() < 500) {
      model.append_filled_row(row_cells(++appended, "t"));
      // qWait runs the event loop, so the batch timer can fire between appends as it does in the
      // program.
      QTest::qWait(5);
    }
    QTRY_COMPARE(model.rowCount(), appended);
    // Over 500 ms at one batch per 100 ms there are about five batches; the upper bound 500 / 100
    // + 2 = 7 allows for the timer's phase and the final flush that QTRY waits for, and at least 2
    // shows rows were not all held back until the end.
    QVERIFY2(batches >= 2 && batches <= 500 / 100 + 2, qPrintable(QString::number(batches)));
    // The lambda captures the local batches by reference, so it must not be called after this slot
    // returns.
    disconnect(&model, &ResultsModel::rows_shown, this, nullptr);
  }

  void identities_follow_rows_through_deletes() {
    ResultsModel& model = open_->window().results();
    for (int i = 1; i <= 4; ++i) model.append_filled_row(row_cells(i, "t" + std::to_string(i)));
    const RowId third = model.row_id(2);
    // Identity 0 means "no row", as row_id(7) on a missing row shows below.
    QVERIFY(third != 0);
    model.delete_row(0);
    // Deleting row 0 moves the third row from position 2 to 1 while its identity stays the same.
    QCOMPARE(model.row_position(third), 1);
    QCOMPARE(model.cell(model.row_position(third), col_title), Text("t3"));
    model.delete_row(1);
    // Once its row is deleted, an identity resolves to position -1.
    QCOMPARE(model.row_position(third), -1);
    QCOMPARE(model.row_id(7), RowId{0});
    // A new row never takes an old identity back.
    model.delete_all_rows();
    // Even after the list is emptied, a new row's identity is greater than the old ones.
    QVERIFY(model.row_id(model.append_row()) > third);
  }

  void delete_selected_renumbers_the_rest() {
    ResultsModel& model = open_->window().results();
    for (int i = 1; i <= 5; ++i) model.append_filled_row(row_cells(i, "t" + std::to_string(i)));
    model.show_pending_rows();
    select_row_by_mouse(2);
    QCOMPARE(view_->current_selection(), 2);
    // The menu action is triggered directly, without showing the menu.
    open_->window().context_menu().delete_selected->trigger();
    QCOMPARE(model.row_count(), 4);
    QCOMPARE(view_->current_selection(), -1);  // the selection went with its row
    const char* titles[] = {"t1", "t2", "t4", "t5"};
    for (int r = 0; r < 4; ++r) {
      // Order cells are renumbered 1 to 4, while the other cells keep their values: rows 2 and 3
      // held the fourth and fifth publish times, hence r + 2.
      QCOMPARE(model.cell(r, col_order), std::to_string(r + 1));
      QCOMPARE(model.cell(r, col_title), Text(titles[r]));
      QCOMPARE(model.cell(r, col_publish_time), "2024-01-0"_t + (r < 2 ? std::to_string(r + 1) : std::to_string(r + 2)));
    }
    // Deleting another row leaves the selection on its row.
    select_row_by_mouse(2);
    // Deleting row 0 above the selected row 2 moves the selection to 1, still on the row titled
    // t4.
    open_->bridge().delete_row(0);
    QCOMPARE(view_->current_selection(), 1);
    QCOMPARE(model.cell(1, col_title), Text("t4"));
  }

  void delete_without_selection_and_delete_all() {
    ResultsModel& model = open_->window().results();
    // Delete-all on an empty list must neither fail nor emit anything.
    open_->window().context_menu().delete_all->trigger();  // empty list: nothing happens
    for (int i = 1; i <= 3; ++i) model.append_filled_row(row_cells(i, "t"));
    QCOMPARE(view_->current_selection(), -1);
    // With no selection (-1), delete-selected removes nothing.
    open_->window().context_menu().delete_selected->trigger();
    QCOMPARE(model.row_count(), 3);
    open_->window().context_menu().delete_all->trigger();
    QCOMPARE(model.row_count(), 0);
  }

  void right_click_selects_and_pops_the_menu_at_the_cursor() {
    ResultsModel& model = open_->window().results();
    QMenu* menu = open_->window().context_menu().menu;
    // Also in an empty list.
    QCursor::setPos(300, 250);
    // The cursor is at global (300, 250) while the click lands at viewport (200, 200); the menu
    // must open at the cursor, even with no row under it.
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, QPoint(200, 200));
    // The popup may appear after the click event returns, so this polls for it.
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), QPoint(300, 250));
    menu->close();

    for (int i = 1; i <= 3; ++i) model.append_filled_row(row_cells(i, "t"));
    model.show_pending_rows();
    QCursor::setPos(310, 260);
    // A right-click on a row selects that row before the menu opens.
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, row_centre(1));
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(view_->current_selection(), 1);
    menu->close();
  }

  // Only http and https addresses with a host open, whatever the case of the scheme; local paths,
  // file URLs, hostless https and an empty cell open nothing.
  void double_click_opens_only_web_addresses_data() {
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << QByteArray("https://example.com/video/1.mp4?x=1&y=2") << true;
    QTest::newRow("http") << QByteArray("http://127.0.0.1:8080/v.mp4") << true;
    QTest::newRow("upper-case scheme") << QByteArray("HTTPS://example.com/v.mp4") << true;
    QTest::newRow("local path") << QByteArray("/usr/bin/xterm") << false;
    QTest::newRow("file url") << QByteArray("file:///usr/bin/xterm") << false;
    QTest::newRow("windows path") << QByteArray("C:\\Windows\\notepad.exe") << false;
    QTest::newRow("no host") << QByteArray("https:///etc/passwd") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }

  void double_click_opens_only_web_addresses() {
    QFETCH(QByteArray, address);
    QFETCH(bool, opened);
    UrlCatcher& catcher = catcher_;
    // A handler is also set for file, so a file URL that got through would be caught and counted
    // instead of being opened on the desktop.
    for (const char* scheme : {"https", "http", "file"}) QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    ResultsModel& model = open_->window().results();
    // Row 0 holds a valid address, so a double-click that hit the wrong row would open that one
    // and fail the comparison.
    model.append_filled_row(row_cells(1, "other", base64_of("https://example.com/other.mp4")));
    model.append_filled_row(row_cells(2, "this", base64_of(address)));
    model.show_pending_rows();
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, row_centre(1));
    QCOMPARE(view_->current_selection(), 1);
    if (opened) {
      QCOMPARE(catcher.opened.size(), 1);
      // The caught URL equals the stored address, query string included.
      QCOMPARE(catcher.opened[0], QUrl(QString::fromUtf8(address)));
    } else {
      QCOMPARE(catcher.opened.size(), 0);
    }
  }

  void double_click_without_a_row_or_with_bad_base64_does_nothing() {
    UrlCatcher& catcher = catcher_;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    ResultsModel& model = open_->window().results();
    model.append_filled_row(row_cells(1, "a", base64_of("https://example.com/a.mp4")));
    // This cell cannot be decoded as base64, so double-clicking it must open nothing.
    model.append_filled_row(row_cells(2, "b", "not base64!"));
    model.show_pending_rows();
    // 5 px above the bottom of the viewport is below both rows, so no row is hit and the selection
    // stays at -1.
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, QPoint(100, view_->viewport()->height() - 5));
    QCOMPARE(view_->current_selection(), -1);
    QTest::mouseDClick(view_->viewport(), Qt::LeftButton, {}, row_centre(1));
    QCOMPARE(catcher.opened.size(), 0);
    // Enter on a selected row opens nothing either.
    view_->setFocus();
    // Return with no selection, then with row 0 selected: row 0 holds a valid address yet nothing
    // opens, so only a double-click opens addresses.
    QTest::keyClick(view_, Qt::Key_Return);
    select_row_by_mouse(0);
    QTest::keyClick(view_, Qt::Key_Return);
    QCOMPARE(catcher.opened.size(), 0);
  }

  void selection_shows_only_while_the_list_has_the_focus() {
    ResultsModel& model = open_->window().results();
    model.append_filled_row(row_cells(1, "a"));
    model.show_pending_rows();
    select_row_by_mouse(0);
    QTRY_VERIFY(view_->hasFocus());
    // The title is a single short character, so 60 px right of the cell's centre the pixel is
    // background, white unless painted as selected.
    const QPoint probe = row_centre(0) + QPoint(60, 0);  // inside the title cell, right of its text
    QVERIFY(view_->viewport()->grab().toImage().pixelColor(probe) != QColor(Qt::white));
    open_->find<QLineEdit>("编辑框_作者链接")->setFocus();
    QTRY_VERIFY(!view_->hasFocus());
    // With focus in the line edit, the selected row paints as unselected.
    QCOMPARE(view_->viewport()->grab().toImage().pixelColor(probe), QColor(Qt::white));
    QCOMPARE(view_->current_selection(), 0);  // hidden, not lost
  }

  void status_cell_paints_progress_behind_its_text() {
    ResultsModel& model = open_->window().results();
    model.append_filled_row(row_cells(1, "a"));
    model.show_pending_rows();
    model.set_cell(0, col_status, "正在下载……"_t);
    const QRect cell = view_->visualRect(model.index(0, col_status));
    // Both probe points sit 4 px inside an edge and 2 px above the bottom, below the text.
    const QPoint left(cell.left() + 4, cell.bottom() - 2);   // below the text, in the first quarter
    const QPoint right(cell.right() - 4, cell.bottom() - 2);  // below the text, in the last quarter
    auto colour_at = [&](QPoint p) { return view_->viewport()->grab().toImage().pixelColor(p); };
    // Without progress, the status cell has a white background.
    QCOMPARE(colour_at(left), QColor(Qt::white));

    // At 50 of 100 the bar covers the left end but not the right.
    model.set_progress(model.row_id(0), {.done = 50, .total = 100, .bytes_per_second = 2048, .active = true});
    QVERIFY(colour_at(left) != QColor(Qt::white));
    QCOMPARE(colour_at(right), QColor(Qt::white));
    // Progress changes only the painting; the cell text and DisplayRole stay as set.
    QCOMPARE(model.cell(0, col_status), "正在下载……"_t);
    QCOMPARE(model.data(model.index(0, col_status), Qt::DisplayRole).toString(), QStringLiteral("正在下载……"));

    model.set_progress(model.row_id(0), {.done = 100, .total = 100, .active = true});
    QVERIFY(colour_at(right) != QColor(Qt::white));

    // A default progress value clears the bar, leaving both ends white.
    model.set_progress(model.row_id(0), {});
    QCOMPARE(colour_at(left), QColor(Qt::white));
    QCOMPARE(colour_at(right), QColor(Qt::white));
  }

  void plain_cells_look_as_the_style_draws_them() {
    ResultsModel& model = open_->window().results();
    // About 220 characters, far wider than the 235 px address column, so the text is elided.
    const Text address = "https://example.com/"_t + Text(200, 'a') + ".mp4";
    std::string long_title;
    for (int i = 0; i < 40; ++i) long_title += "视频标题";
    model.append_filled_row({"1", "短标题"_t, "2024-01-02 03:04:05", "30", address, ""});
    // Together with the other rows this covers a very long title, empty cells, trailing blanks, a
    // two-line title and status texts.
    model.append_filled_row({"22", gbk_from_utf8(long_title), "", "", "ends in blanks   ", "下载成功"_t});
    model.append_filled_row({"333", "two\nlines", "wide   ", "W", "", "正在下载……"_t});
    model.show_pending_rows();
    // The view's delegate is assumed to be a StatusDelegate.
    auto* delegate = static_cast<StatusDelegate*>(view_->itemDelegate());

    // Cell by cell, against the style's own drawing of the same option.
    int plain = 0;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < column_count; ++column) {
        const QModelIndex index = model.index(row, column);
        QStyleOptionViewItem option;
        option.initFrom(view_->viewport());
        option.widget = view_;
        // The cell's size at the origin, so both images map the cell one to one.
        option.rect = QRect(QPoint(0, 0), view_->visualRect(index).size());
        option.font = view_->font();
        option.textElideMode = Qt::ElideRight;
        option.showDecorationSelected = true;  // as a table view has it
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
        for (const bool selected : {false, true}) {
          // The first pass is unselected and the second adds State_Selected.
          if (selected) option.state |= QStyle::State_Selected;
          QImage ours(option.rect.size(), QImage::Format_ARGB32), styles(option.rect.size(), QImage::Format_ARGB32);
          ours.fill(Qt::white);
          styles.fill(Qt::white);
          bool drawn = false;
          {
            QPainter painter(&ours);
            // paint_plain returns false when it declines a cell; the style then draws it, so ours
            // always holds a complete drawing.
            drawn = delegate->paint_plain(&painter, option, index);
            if (!drawn) delegate->QStyledItemDelegate::paint(&painter, option, index);
          }
          {
            QPainter painter(&styles);
            delegate->QStyledItemDelegate::paint(&painter, option, index);
          }
          // The images must match exactly, pixel for pixel.
          QVERIFY2(ours == styles, qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
          if (drawn) ++plain;
          // A selected cell or one of two lines is left to the style.
          if (selected || (row == 2 && column == col_title)) QVERIFY(!drawn);
        }
      }
    }
    // Three rows of unselected cells minus the two-line title: with six columns that is 3 × 6 - 1
    // = 17.
    QCOMPARE(plain, 3 * column_count - 1);

    // And the whole list as the view draws it.
    const QImage ours = view_->viewport()->grab().toImage();
    QStyledItemDelegate styles_own;
    // The view is redrawn with a plain QStyledItemDelegate and then switched back, because
    // styles_own is a local that dies when this slot returns.
    view_->setItemDelegate(&styles_own);
    const QImage styles = view_->viewport()->grab().toImage();
    view_->setItemDelegate(delegate);
    QCOMPARE(ours, styles);
  }

  void progress_labels() {
    // The percentage is done over total: 50 / 200 gives 25%.
    QCOMPARE(progress_label(50, 200, 0), QStringLiteral("25%"));
    // Done above total is capped at 100%.
    QCOMPARE(progress_label(300, 200, 0), QStringLiteral("100%"));
    // An unknown total (-1) shows the size instead: 1536 bytes rounds to 2 KB.
    QCOMPARE(progress_label(1536, -1, 0), QStringLiteral("2 KB"));
    // A speed follows the size after two spaces; megabytes carry one decimal place.
    QCOMPARE(progress_label(5 * 1024 * 1024, -1, 1.5 * 1024 * 1024), QStringLiteral("5.0 MB  1.5 MB/s"));
    // Details show done, a slash and the total, then the speed: 512 KiB/s prints as 512 KB/s.
    QCOMPARE(progress_details(1536, 3 * 1024 * 1024, 512 * 1024), QStringLiteral("2 KB / 3.0 MB  512 KB/s"));
    QCOMPARE(progress_details(1536, -1, 0), QStringLiteral("2 KB"));
  }

  void worker_threads_use_the_list_through_the_bridge() {
    WindowBridge& bridge = open_->bridge();
    ResultsModel& model = open_->window().results();
    model.append_filled_row(row_cells(1, "ui"));
    model.show_pending_rows();
    select_row_by_mouse(0);

    struct Seen {
      // Start values differ from what the worker should see, so a field the worker never set fails
      // its comparison.
      int appended = -1, count = -1, selection = -2, position = -2;
      Text cell, link, caption;
      bool checked = true, set_by_id = false;
      RowId id = 0;
    };
    // On its own thread, so every bridge call below crosses to the UI thread.
    auto result = std::async(std::launch::async, [&bridge] {
      Seen s;
      s.appended = bridge.append_filled_row({"", "worker", "p", "9", "addr"}, true);
      bridge.set_cell(s.appended, col_status, "下载成功"_t);
      // Row 50 does not exist, so this write is ignored.
      bridge.set_cell(50, col_status, "nowhere");
      s.cell = bridge.cell(s.appended, col_title);
      s.count = bridge.row_count();
      s.selection = bridge.current_selection();
      s.id = bridge.row_id(s.appended);
      s.position = bridge.row_position(s.id);
      s.set_by_id = bridge.set_cell_of(s.id, col_duration, "10");
      bridge.set_progress(s.id, {.done = 1, .total = 2, .active = true});
      s.link = bridge.control_text(Control::author_link);
      s.checked = bridge.is_checked(Control::duration_check);
      bridge.set_control_text(Control::extract_button, "停止提取"_t);
      s.caption = bridge.control_text(Control::extract_button);
      bridge.scroll_into_view(s.appended);
      // Called from a worker, pump_if_input returns without touching the event loop.
      bridge.pump_if_input();  // nothing on a worker
      return s;
    });
    // The worker's calls need the UI thread, so the test waits while pumping events.
    QVERIFY(wait_pumping(result));
    Seen s = result.get();
    // The worker's row lands after the "ui" row at position 1 and is numbered "2".
    QCOMPARE(s.appended, 1);
    QCOMPARE(s.cell, Text("worker"));
    QCOMPARE(s.count, 2);
    // The worker sees the selection made on the UI thread.
    QCOMPARE(s.selection, 0);
    QCOMPARE(s.position, 1);
    QVERIFY(s.set_by_id);
    QCOMPARE(s.link, text_from_qstring(open_->find<QLineEdit>("编辑框_作者链接")->text()));
    // In a fresh window the box is unchecked; the start value true shows the call really read it.
    QVERIFY(!s.checked);
    QCOMPARE(s.caption, "停止提取"_t);
    QCOMPARE(open_->find<QPushButton>("按钮_提取视频")->text(), QStringLiteral("停止提取"));
    QCOMPARE(model.cell(1, col_order), Text("2"));
    QCOMPARE(model.cell(1, col_status), "下载成功"_t);
    QCOMPARE(model.cell(1, col_duration), Text("10"));
    QVERIFY(model.progress(1)->active);
    QCOMPARE(model.row_count(), 2);
  }

  void a_worker_message_box_waits_for_ok() {
    WindowBridge& bridge = open_->bridge();
    QString seen_text, seen_title;
    bool information = false;
    // Without the click on OK the worker would stay blocked inside message_box and the wait below
    // would time out.
    when_modal<QMessageBox>([&](QMessageBox* box) {
      seen_text = box->text();
      seen_title = box->windowTitle();
      // Information icon, only an OK button, and modal for the whole application.
      information = box->icon() == QMessageBox::Information && box->standardButtons() == QMessageBox::Ok &&
                    box->windowModality() == Qt::ApplicationModal;
      box->button(QMessageBox::Ok)->click();
    });
    auto result = std::async(std::launch::async, [&bridge] {
      // Returns only after OK is clicked; the true after it signals that.
      bridge.message_box("输入采集的作者链接"_t, "温馨提示"_t);
      return true;
    });
    QVERIFY(wait_pumping(result));
    QCOMPARE(seen_text, QStringLiteral("输入采集的作者链接"));
    QCOMPARE(seen_title, QStringLiteral("温馨提示"));
    QVERIFY(information);
  }

  void pump_on_the_ui_thread_runs_pending_work() {
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    // On the UI thread, pump_if_input processes pending events, so the queued lambda has run by
    // the time it returns.
    open_->bridge().pump_if_input();
    QVERIFY(ran);
  }

  // A worker blocked in a call while the UI thread handles nothing must come back when the window
  // closes, and its call must never run later.
  void closing_releases_a_blocked_worker() {
    WindowBridge& bridge = open_->bridge();
    std::atomic<bool> calling{false};
    auto result = std::async(std::launch::async, [&] {
      calling = true;
      return bridge.append_row();
    });
    while (!calling) std::this_thread::yield();
    // The UI thread handles no events before closing, so the worker's call cannot have been
    // served; closing must release it with -1.
    open_->window().close();
    QCOMPARE(result.wait_for(10s), std::future_status::ready);
    QCOMPARE(result.get(), -1);
    QVERIFY(bridge.closing());
    // Processing events afterwards shows the abandoned append never runs: the list stays empty.
    QCoreApplication::processEvents();
    QCOMPARE(open_->window().results().row_count(), 0);
    // From now on every call returns at once, on any thread.
    QCOMPARE(bridge.row_count(), 0);
    QCOMPARE(bridge.current_selection(), -1);
    auto later = std::async(std::launch::async, [&bridge] { return bridge.control_text(Control::author_link); });
    QCOMPARE(later.wait_for(10s), std::future_status::ready);
    QCOMPARE(later.get(), Text());
  }

  void closing_while_workers_stream_rows() {
    WindowBridge& bridge = open_->bridge();
    std::atomic<int> appended{0};
    auto writer = [&] {
      while (!bridge.closing()) {
        // Once closing has begun, appends return a negative position and are not counted.
        if (bridge.append_filled_row({"", "row"}, true) >= 0) ++appended;
        bridge.set_progress(bridge.row_id(0), {.done = 1, .active = true});
      }
    };
    auto a = std::async(std::launch::async, writer);
    auto b = std::async(std::launch::async, writer);
    // More than 200 rows before the close, so the window closes mid-stream with both writers still
    // calling.
    QTRY_VERIFY(appended > 200);
    open_->window().close();
    QCOMPARE(a.wait_for(10s), std::future_status::ready);
    QCOMPARE(b.wait_for(10s), std::future_status::ready);
  }

  void many_rows_stay_fast() {
    WindowBridge& bridge = open_->bridge();
    ResultsModel& model = open_->window().results();
    constexpr int rows = 20000;
    QElapsedTimer clock;
    clock.start();
    // All 20000 appends come from one worker, each crossing to the UI thread.
    auto result = std::async(std::launch::async, [&bridge] {
      for (int i = 0; i < rows; ++i) {
        bridge.append_filled_row({"", "title", "2024-01-01 10:00", "30", "aHR0cHM6Ly9leGFtcGxlLmNvbS8x"}, true);
      }
      return true;
    });
    // A 120 s limit, longer than the default, for the whole batch.
    QVERIFY(wait_pumping(result, 120s));
    const qint64 append_ms = clock.elapsed();
    QCOMPARE(model.row_count(), rows);
    // The view catches up in batches after the list already holds every row.
    QTRY_COMPARE(model.rowCount(), rows);
    // The list followed the newest row.
    QCOMPARE(view_->verticalScrollBar()->value(), view_->verticalScrollBar()->maximum());
    QVERIFY(view_->viewport()->rect().intersects(view_->visualRect(model.index(rows - 1, 0))));

    clock.restart();
    // A programmatic selection, then one delete that renumbers all 19999 remaining rows.
    view_->selectRow(0);
    open_->window().delete_selected_row();
    const qint64 delete_ms = clock.elapsed();
    QCOMPARE(model.row_count(), rows - 1);
    // The last position, 19998, is numbered 19999.
    QCOMPARE(model.cell(rows - 2, col_order), std::to_string(rows - 1));
    qInfo("20000 rows appended from a worker in %lld ms; renumbered in %lld ms", append_ms, delete_ms);
    // Generous bounds (about ten times what a loaded two-core machine takes): they catch a repaint
    // or a layout per row, not a slow machine.
    QVERIFY2(append_ms < 15000, qPrintable(QString::number(append_ms)));
    QVERIFY2(delete_ms < 15000, qPrintable(QString::number(delete_ms)));
  }

 private:
  // Centre of the row's title cell, in viewport coordinates.
  QPoint row_centre(int row) const { return view_->visualRect(view_->model()->index(row, 1)).center(); }

  void select_row_by_mouse(int row) {
    // A left click selects the row and gives the view focus.
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, row_centre(row));
  }

  // Owns the window under test; cleanup resets it.
  std::unique_ptr<OpenWindow> open_;
  ResultsView* view_ = nullptr;
  // Outlives every window and serves all tests; cleanup empties its list.
  UrlCatcher catcher_;
};

int main(int argc, char** argv) {
  // Constructed before the QApplication and, by C++ destruction order, destroyed after it.
  TestHome home;
  QApplication application(argc, argv);
  ResultsListTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "results_list_test.moc"
