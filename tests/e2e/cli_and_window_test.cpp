// The window and kestrano-cli downloading into the same folder at the same time, every title the
// same: neither overwrites the other's files, and the folder's library records every video once.

#include <QTest>

#include <map>
#include <set>

#include "../cli/cli_process.h"
#include "e2e_session.h"
#include "library/video_library.h"
#include "text/codepage.h"
#include "video_content.h"
#include "web/curl_global.h"
#include "window_fixture.h"

using namespace kestrano;
using namespace kestrano::e2e;

class CliAndWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void same_titles_into_one_folder_at_once() {
    Session s;
    // Same titles and ids; the sizes tell the two authors' files apart.
    const std::string window_author = "v8_p8_tsame_playsize131072.trickle1";
    const std::string cli_author = "v8_p8_tsame_playsize131073.trickle1";
    QVERIFY(s.collect(window_author));
    s.standin().reset_transfer_peak();

    testing::CliProcess cli({"download", testing::share_link(cli_author), "-o", s.folder().string(), "--progress",
                             "lines"},
                            {{"KESTRANO_SERVICE_ORIGIN", s.standin().origin()}}, s.folder().parent_path() / "cli-io");
    // The window starts once the command line is downloading.
    QTRY_VERIFY_WITH_TIMEOUT(s.standin().active_transfers() > 0, 20000);
    QVERIFY(s.use_menu(0, s.menu().download_all));
    const testing::CliResult r = cli.finish();
    QCOMPARE(r.status, 0);
    QCOMPARE(s.column(col_status), QStringList(8, succeeded()));
    // Both ran at once: each alone never has more than six transfers.
    qInfo("at most %d transfers at once", s.standin().max_concurrent_transfers());
    QVERIFY(s.standin().max_concurrent_transfers() > 6);

    LibraryStatus status;
    const auto library = VideoLibrary::open(s.folder(), false, status);
    QVERIFY(library);
    const std::vector<LibraryRecord> records = library->all(status);
    QCOMPARE(records.size(), std::size_t{16});
    std::set<std::string> names;
    std::map<std::string, int> per_author;
    for (const LibraryRecord& record : records) {
      const std::size_t size = record.key.author_id == window_author ? 131072 : 131073;
      QCOMPARE(record.size, static_cast<std::int64_t>(size));
      const std::string name = utf8_from_gbk(record.file_name);
      QVERIFY2(s.file_bytes(name) == standin::video_bytes(record.key.video_id, 0, size), name.c_str());
      names.insert(name);
      ++per_author[record.key.author_id];
    }
    QCOMPARE(names.size(), std::size_t{16});
    QCOMPARE(per_author[window_author], 8);
    QCOMPARE(per_author[cli_author], 8);
    QCOMPARE(s.folder_entries().size(), std::size_t{16});
  }
};

int main(int argc, char** argv) {
  kestrano::test::TestHome home;
  QApplication application(argc, argv);
  kestrano::ensure_curl_global_init();
  CliAndWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "cli_and_window_test.moc"
