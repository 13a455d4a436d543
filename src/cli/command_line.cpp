/*
 * Builds the kestrano-cli argument parser with CLI11, declaring the list, download and library
 * subcommands, then runs the one that was given. Options write straight into ListOptions,
 * DownloadOptions and LibraryListOptions. --quiet and --progress bind the same two locals in every
 * subcommand that offers them, since only one subcommand is parsed. Interrupt handlers and curl
 * are set up only after parsing succeeds, so help, version and usage errors return without them.
 * The output format is settled after parsing: an explicit --format wins, otherwise table on a
 * terminal and tsv elsewhere.
 */
#include "cli/command_line.h"

#include <unistd.h>

#include <iostream>
#include <map>

#include <CLI/CLI.hpp>

#include "cli/console.h"
#include "cli/download_command.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/library_command.h"
#include "cli/list_command.h"
#include "web/curl_global.h"

namespace kestrano {
namespace {

// The keys match the IsMember checks on --format, so at() below finds every value that passed
// parsing.
const std::map<std::string, OutputFormat> kFormats = {
    {"table", OutputFormat::table}, {"tsv", OutputFormat::tsv}, {"csv", OutputFormat::csv}, {"json", OutputFormat::json}};

// Decided by stdout alone: a pipe or file gets tsv even when stderr is a terminal.
OutputFormat default_format() { return ::isatty(STDOUT_FILENO) == 1 ? OutputFormat::table : OutputFormat::tsv; }

constexpr const char* kLinkHelp =
    "the author's share link, as the app copies it (author home page, share, copy link); quote it";

}  // namespace

int run_command_line(int argc, char** argv) {
  // KESTRANO_VERSION is joined to the adjacent literals, so it must expand to a string literal.
  CLI::App app{"kestrano-cli " KESTRANO_VERSION
               ": list an author's videos on 全民小视频, download those a folder does not hold yet,\n"
               "and show what a folder holds. Data goes to stdout, messages and progress to stderr.\n"};
  app.name("kestrano-cli");
  app.set_version_flag("--version", "kestrano-cli " KESTRANO_VERSION);
  // Exactly one subcommand: none, or two, is a parse error.
  app.require_subcommand(1);
  app.footer(
      "Examples:\n"
      "  kestrano-cli list \"$LINK\" --format csv > videos.csv\n"
      "  kestrano-cli download --links-file authors.txt -o ~/Videos/quanmin\n"
      "  kestrano-cli library -o ~/Videos/quanmin\n\n"
      "Run 'kestrano-cli COMMAND --help' for a command's options and examples.\n"
      "Exit status: 0 all done, 1 some video failed, 2 usage error, 3 a link refused or a collection failed,\n"
      "130 interrupted.");

  bool quiet = false;
  // Shared by list and download; library has no --progress, so there it stays auto.
  std::string progress = "auto";

  ListOptions list;
  std::string list_format;
  CLI::App* list_command = app.add_subcommand("list", "Print an author's videos in list order");
  // Required, so running list without a link is a usage error.
  list_command->add_option("LINK", list.link, kLinkHelp)->required();
  list_command->add_option("--max-seconds", list.max_seconds, "skip videos longer than N seconds (0: none)")
      ->check(CLI::NonNegativeNumber)
      ->option_text("N");
  list_command->add_option("--format", list_format, "table (default on a terminal), tsv (default otherwise), csv or json")
      ->check(CLI::IsMember({"table", "tsv", "csv", "json"}));
  list_command->add_option("--progress", progress, "auto: a live line on a terminal; lines: no live line")
      ->check(CLI::IsMember({"auto", "lines"}));
  list_command->add_flag("--quiet", quiet, "print only failures");
  list_command->footer(
      "Columns: number, video id, title, publish time, duration, play address. Titles are UTF-8 as the window\n"
      "shows them: a character code page 936 lacks reads as '?'.\n\n"
      "Examples:\n"
      "  kestrano-cli list 'https://quanmin.baidu.com/...ucenter=ext%3D...'\n"
      "  kestrano-cli list \"$LINK\" --max-seconds 60 --format csv > videos.csv\n"
      "  kestrano-cli list \"$LINK\" --format json | jq -r '.[].title'");

  DownloadOptions download;
  CLI::App* download_command =
      app.add_subcommand("download", "Download every listed video the folder's library does not hold yet");
  // Not required, since links may also come from --links-file.
  download_command->add_option("LINK", download.links, kLinkHelp);
  download_command->add_option("--links-file", download.links_file,
                               "read links from FILE, one per line; blank lines and lines starting with # are skipped")
      ->option_text("FILE");
  download_command->add_option("-o", download.folder, "the folder (default: the window's output folder)")
      ->option_text("DIR");
  // Range(1, 16) rejects a value outside it at parse time; when -j is omitted, the value
  // DownloadOptions already holds stays.
  download_command->add_option("-j", download.jobs, "transfers at a time, 1 to 16 (default 6)")
      ->check(CLI::Range(1, 16))
      ->option_text("N");
  download_command->add_option("--max-seconds", download.max_seconds, "skip videos longer than N seconds (0: none)")
      ->check(CLI::NonNegativeNumber)
      ->option_text("N");
  download_command->add_flag("--redownload", download.redownload, "fetch every listed video, also those held");
  download_command->add_flag("--dry-run", download.dry_run,
                             "print what would be fetched (stdout) and fetch nothing; creates no folder or library");
  download_command->add_option("--progress", progress,
                               "auto: live lines on a terminal, else one line per video; lines: always one line per video")
      ->check(CLI::IsMember({"auto", "lines"}));
  download_command->add_flag("--quiet", quiet, "print only failures and the summary");
  download_command->footer(
      "A video is held when the folder's library (.kestrano.sqlite3) records it and its file is there with the\n"
      "recorded size. Files, names, temporary files, retries and the library are the window's own.\n\n"
      "Examples:\n"
      "  kestrano-cli download \"$LINK\" -o ~/Videos/quanmin\n"
      "  kestrano-cli download --links-file authors.txt -o /srv/videos -j 4 --progress lines\n"
      "  kestrano-cli download \"$LINK\" --dry-run");

  LibraryListOptions library;
  std::string library_format;
  CLI::App* library_command = app.add_subcommand("library", "Print what the folder's library holds");
  library_command->add_option("-o", library.folder, "the folder (default: the window's output folder)")
      ->option_text("DIR");
  library_command->add_option("--format", library_format, "table (default on a terminal), tsv (default otherwise), csv or json")
      ->check(CLI::IsMember({"table", "tsv", "csv", "json"}));
  library_command->add_flag("--quiet", quiet, "print only failures");
  library_command->footer(
      "Columns: author id, video id, title, publish time, duration, file name, size in bytes, when it was\n"
      "downloaded (UTC; \"pending\" while a download holds the name).\n\n"
      "Examples:\n"
      "  kestrano-cli library -o ~/Videos/quanmin\n"
      "  kestrano-cli library --format json | jq 'length'");

  // CLI11 would only say that a command is required.
  const auto is_command = [&](const char* name) {
    // The filter accepts every subcommand, and each one is asked whether the name is one of its
    // names.
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
      if (command->check_name(name)) return true;
    }
    return false;
  };
  // Only the first argument is checked, and only when it is not an option, so help and version
  // flags still reach CLI11. An unknown word there returns the usage status before any parsing.
  if (argc > 1 && argv[1][0] != '-' && !is_command(argv[1])) {
    std::cerr << "kestrano-cli: unknown command '" << argv[1] << "' (commands: list, download, library)\n"
              << "Run with --help for more information.\n";
    return exit_usage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // Other parse errors print their message through app.exit, but the status returned is always
    // exit_usage, whatever CLI11's code is.
    app.exit(e, std::cout, std::cerr);
    return exit_usage;
  }

  // From here on, one subcommand was parsed and its options passed their checks.
  install_interrupt_handlers();
  ensure_curl_global_init();
  // quiet and the progress mode reach every command through this one Console.
  Console console(quiet, progress == "lines" ? ProgressMode::lines : ProgressMode::automatic);
  if (list_command->parsed()) {
    // An empty string means --format was not given.
    list.format = list_format.empty() ? default_format() : kFormats.at(list_format);
    return run_list(list, console, std::cout);
  }
  if (download_command->parsed()) {
    // download has no --format, so its format follows stdout alone.
    download.format = default_format();
    return run_download(download, console, std::cout);
  }
  if (library_command->parsed()) {
    library.format = library_format.empty() ? default_format() : kFormats.at(library_format);
    return run_library(library, console, std::cout);
  }
  // The usage status if none of the three subcommands reports being parsed.
  return exit_usage;
}

}  // namespace kestrano
