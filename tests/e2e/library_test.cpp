// The folder's library as the window's user meets it: a later run over the same author (which now lists
// a newer video with the same title first, at addresses signed anew) keeps every earlier file, the
// files carry their publish times, the library records every download, and a failed row's status
// names its reason in a tooltip. The machine's time zone is New York, far from the service's.

#include <QDateTime>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <sys/stat.h>

#include <cstdlib>

#include "author_shape.h"
#include "e2e_session.h"
#include "library/video_library.h"
#include "text/codepage.h"
#include "video_content.h"
#include "web/curl_global.h"
#include "window_fixture.h"

using namespace kestrano;
using namespace kestrano::e2e;

namespace {

std::string served(int video, std::size_t size) { return standin::video_bytes(standin::video_id(video), 0, size); }

// The listed time read as China Standard Time, by Qt's clock rather than ours.
qint64 listed_as_china_time(const QString& listed) {
  QDateTime t = QDateTime::fromString(listed, QStringLiteral("yyyy-MM-dd HH:mm"));
  t.setOffsetFromUtc(8 * 3600);
  return t.toSecsSinceEpoch();
}

qint64 mtime_of(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<qint64>(st.st_mtime) : -1;
}

}  // namespace

class LibraryTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { s_ = std::make_unique<Session>(); }
  void cleanup() { s_.reset(); }

  void a_later_run_keeps_every_file_and_dates_it() {
    const std::string author = "v1_new1_tsame_sign_playsize20000";
    QVERIFY(s_->collect(author));
    const QString first_address = s_->cell(0, col_address);
    QVERIFY(s_->use_menu(0, s_->menu().download_all));
    QCOMPARE(s_->column(col_status), QStringList{succeeded()});
    QCOMPARE(s_->folder_entries(), std::vector<std::string>{"同名视频.mp4"});

    s_->restart_program();
    QVERIFY(s_->collect(author));
    QCOMPARE(s_->column(col_title), (QStringList{QStringLiteral("同名视频"), QStringLiteral("同名视频")}));
    QVERIFY(s_->cell(1, col_address) != first_address);  // the same video, signed anew
    QVERIFY(s_->use_menu(0, s_->menu().download_all));
    QCOMPARE(s_->column(col_status), QStringList(2, succeeded()));

    // Row 0 is the new video 1, row 1 the earlier video 0.
    QCOMPARE(s_->folder_entries(), (std::vector<std::string>{"同名视频 (2).mp4", "同名视频.mp4"}));
    QVERIFY(s_->file_bytes("同名视频.mp4") == served(0, 20000));
    QVERIFY(s_->file_bytes("同名视频 (2).mp4") == served(1, 20000));
    QCOMPARE(mtime_of(s_->folder() / "同名视频 (2).mp4"), listed_as_china_time(s_->cell(0, col_publish_time)));
    QCOMPARE(mtime_of(s_->folder() / "同名视频.mp4"), listed_as_china_time(s_->cell(1, col_publish_time)));

    LibraryStatus status;
    auto library = VideoLibrary::open(s_->folder(), false, status);
    QVERIFY2(library, status.message.c_str());
    const std::vector<LibraryRecord> records = library->all(status);
    QCOMPARE(records.size(), std::size_t{2});
    for (int k = 0; k < 2; ++k) {
      const LibraryRecord& r = records[static_cast<std::size_t>(k)];
      QCOMPARE(r.key.author_id, Text(author));
      QCOMPARE(r.key.video_id, Text(standin::video_id(k)));
      QCOMPARE(utf8_from_gbk(r.file_name), std::string(k == 0 ? "同名视频.mp4" : "同名视频 (2).mp4"));
      QCOMPARE(r.size, std::int64_t{20000});
      QCOMPARE(utf8_from_gbk(r.title), std::string("同名视频"));
      QVERIFY(!r.pending());
    }
  }

  void a_failed_row_names_its_reason() {
    QVERIFY(s_->collect("v2_bad2_playsize20000"));
    QVERIFY(s_->use_menu(0, s_->menu().download_all));
    QCOMPARE(s_->column(col_status), (QStringList{succeeded(), failed()}));
    QCOMPARE(s_->model().index(1, col_status).data(Qt::ToolTipRole).toString(), QStringLiteral("服务器返回 404"));
    QVERIFY(!s_->model().index(0, col_status).data(Qt::ToolTipRole).isValid());

    // The tooltip as the user sees it, hovering over the cell.
    ResultsView& view = s_->view();
    const QRect cell = view.visualRect(s_->model().index(1, col_status));
    QHelpEvent hover(QEvent::ToolTip, cell.center(), view.viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(view.viewport(), &hover);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("服务器返回 404"));
  }

 private:
  std::unique_ptr<Session> s_;
};

int main(int argc, char** argv) {
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  kestrano::test::TestHome home;
  QApplication application(argc, argv);
  kestrano::ensure_curl_global_init();
  LibraryTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "library_test.moc"
