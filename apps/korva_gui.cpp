// korva-gui [DECK] [--run]: the program's window with the six-command menu; a deck given
// is taken as the input, and --run runs it at once with the print output <deck>.out.
#include <QApplication>
#include <QCommandLineParser>

#include "shell/file_checks.h"
#include "shell/qt_programs.h"
#include "shell/qt_window_kit.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription("korva-99: the simulated psi scan of a reflection, in a window");
  parser.addHelpOption();
  parser.addPositionalArgument("DECK", "the input deck to open");
  parser.addOption({"run", "run the deck at once (print output: the deck's name with .out)"});
  parser.process(app);
  const QStringList decks = parser.positionalArguments();

  korva::shell::QtWindowKit kit;
  korva::shell::QtPrograms programs(&kit);
  korva::shell::Shell shell(kit, programs, korva::shell::SearchEnvironment::from_process());
  shell.start_up();
  if (!decks.isEmpty()) {
    const std::string deck = decks.front().toStdString();
    if (parser.isSet("run"))
      shell.run_deck(deck, korva::shell::proposed_output(deck));
    else
      shell.open_deck(deck);
  }
  shell.event_loop();
  return 0;
}
