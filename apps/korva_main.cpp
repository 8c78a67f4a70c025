// korva: runs one input deck from the command line and reports where its files went.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <type_traits>

#include <unistd.h>

#include "from_cif_command.h"
#include "map_command.h"
#include "progress_line.h"
#include "run/korva.h"
#include "run/page_conversion.h"
#include "textio/read.h"
#include "textio/units.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kNameWidth = 72;

const char* const kUsage =
    "usage: korva [--threads N] [--no-convert] [--quiet] [--max-search N] DECK [REPORT]\n"
    "       korva from-cif FILE.cif --hkl H K L [options]   (see korva from-cif --help)\n"
    "       korva --help | --version\n"
    "\n"
    "Simulates the Renninger (psi) scan described by the input deck DECK and writes\n"
    "the print output to REPORT (default: DECK with the extension .out, beside DECK).\n"
    "File names inside the deck are taken relative to the deck's folder.\n"
    "\n"
    "  --threads N   threads of the scan accumulation (0: all cores; default 0)\n"
    "  --no-convert  do not make the PDF and PNG of the PostScript page\n"
    "                (made with Ghostscript, when it is installed, beside the page)\n"
    "  --quiet       no progress line (it is shown on standard error only when that\n"
    "                is a terminal)\n"
    "  --max-search N  stop before searching when the index box of the event search\n"
    "                holds more than N triples (default 200000000; a search of that\n"
    "                size takes about four minutes and 3.5 GB of memory)\n"
    "  --help        this text\n"
    "  --version     the program's version\n"
    "\n"
    "Exit status: 0 finished, 1 finished with an error, 2 the deck or the report\n"
    "could not be opened or the command line is wrong.\n";

struct CommandLine {
  std::string deck, report;
  int threads = 0;
  bool convert = true;  // the page also as PDF and PNG
  bool quiet = false;   // no progress line
  double max_search = 2.0e8;
};

// The number after an option, or -1 (after the message) when there is none or it is not a
// number of at least `least`.
template <class T>
bool option_number(int argc, char** argv, int& i, T least, T& value) {
  const std::string name = argv[i];
  if (i + 1 >= argc) {
    std::cerr << "korva: " << name << " needs a number\n" << kUsage;
    return false;
  }
  const std::string text = argv[++i];
  std::size_t used = 0;
  try {
    if constexpr (std::is_integral_v<T>)
      value = static_cast<T>(std::stoi(text, &used));
    else
      value = static_cast<T>(std::stod(text, &used));
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || !(value >= least)) {
    std::cerr << "korva: " << name << " needs a number of " << least << " or more, not '" << text << "'\n";
    return false;
  }
  return true;
}

// Parses the arguments; returns -1 to go on, else the exit code.
int parse(int argc, char** argv, CommandLine& cl) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "korva " << KORVA_VERSION << '\n';
      return 0;
    }
    if (arg == "--no-convert") {
      cl.convert = false;
      continue;
    }
    if (arg == "--quiet") {
      cl.quiet = true;
      continue;
    }
    if (arg == "--threads") {
      if (!option_number(argc, argv, i, 0, cl.threads)) return 2;
      continue;
    }
    if (arg == "--max-search") {
      if (!option_number(argc, argv, i, 1.0, cl.max_search)) return 2;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::cerr << "korva: unknown option '" << arg << "'\n" << kUsage;
      return 2;
    }
    if (positional == 0)
      cl.deck = arg;
    else if (positional == 1)
      cl.report = arg;
    else {
      std::cerr << "korva: too many arguments\n" << kUsage;
      return 2;
    }
    ++positional;
  }
  if (cl.deck.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  if (cl.report.empty()) cl.report = fs::path(cl.deck).replace_extension(".out").string();
  return -1;
}

// Why the file cannot be read, or an empty text when it can.
std::string unreadable_reason(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::strerror(EISDIR);
  std::ifstream probe(path);
  if (!probe) return std::strerror(errno != 0 ? errno : ENOENT);
  return {};
}

bool is_undefined(std::string_view name) {
  return korva::textio::trim_right(name).empty() || name.substr(0, 9) == "undefined";
}

// What the window shows after a run.
void report_run(int ios, const std::string& dname2, const std::string& calname,
                const std::string& dname1, const std::string& report) {
  std::cout << "Observed-scan file: "
            << (is_undefined(dname2) ? std::string("undefined")
                                     : std::string(korva::textio::trim_right(dname2)))
            << '\n';
  std::cout << "Calculated-scan file: "
            << (calname.substr(0, 9) == "undefined" ? std::string("undefined")
                                                    : std::string(korva::textio::trim_right(calname)))
            << '\n';
  if (ios > 0) {
    std::cout << "korva99 finished with an error\nfor more information -->\nsee output file: "
              << report << '\n';
    return;
  }
  std::cout << "korva-99 finished:  graphical output file: " << korva::textio::trim_right(dname1)
            << ";  print output file: " << report << '\n';
}

// The page as PDF and PNG beside it, for a user without a PostScript viewer; a page that
// was not drawn, or a missing or failing Ghostscript, gives one note on standard error.
void show_page_files(const std::string& dname1, const std::string& deck_directory) {
  const std::string name(korva::textio::trim_right(dname1));
  if (name.empty()) return;
  const fs::path page = fs::path(name).is_absolute() || deck_directory.empty()
                            ? fs::path(name)
                            : fs::path(deck_directory) / name;
  const korva::PageConversion c = korva::convert_page(page.string());
  for (const std::string& file : c.written) std::cout << "page as " << fs::path(file).extension().string().substr(1)
                                                      << ": " << file << '\n';
  if (!c.note.empty()) std::cerr << "korva: page not converted: " << c.note << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "from-cif") return from_cif_command(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "map") return map_command(argc - 1, argv + 1);
  CommandLine cl;
  if (const int code = parse(argc, argv, cl); code >= 0) return code;

  errno = 0;
  if (const std::string why = unreadable_reason(cl.deck); !why.empty()) {
    std::cerr << "korva: cannot open input deck '" << cl.deck << "': " << why << '\n';
    return 2;
  }
  korva::textio::UnitTable units;
  if (units.open_input(15, cl.deck, korva::textio::OpenMode::Old) != 0) {
    std::cerr << "korva: cannot open input deck '" << cl.deck << "'\n";
    return 2;
  }
  if (units.open_output(16, cl.report, korva::textio::OpenMode::Replace) != 0) {
    std::cerr << "korva: cannot open report '" << cl.report << "'\n";
    return 2;
  }

  std::string dname2 = korva::textio::fixed_text("undefined", kNameWidth);
  std::string calname = korva::textio::fixed_text("undefined", kNameWidth);
  std::string dname1(kNameWidth, ' ');
  korva::RunOptions options;
  options.threads = cl.threads;
  options.deck_directory = fs::path(cl.deck).parent_path().string();
  options.max_search_triples = cl.max_search;
  ProgressLine progress(stderr, !cl.quiet && isatty(STDERR_FILENO));
  options.on_progress = [&progress](const korva::EngineProgress& p) { progress.update(p); };
  const int ios = korva::korva(units, dname2, calname, dname1, korva::Clocks::system(), options);
  progress.erase();
  for (int unit : {15, 16, 7, 11, 12}) units.close(unit);

  report_run(ios, dname2, calname, dname1, cl.report);
  if (cl.convert && ios <= 0) show_page_files(dname1, options.deck_directory);
  return ios > 0 ? 1 : 0;
}
