// korva-gui: the program's window with the six-command menu.
#include <QApplication>

#include "shell/qt_programs.h"
#include "shell/qt_window_kit.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  korva::shell::QtWindowKit kit;
  korva::shell::QtPrograms programs(&kit);
  korva::shell::Shell shell(kit, programs, korva::shell::SearchEnvironment::from_process());
  return shell.main();
}
