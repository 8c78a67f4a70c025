// The window's fixed texts: menu items with their numbers, dialog titles, filters, messages.
#pragma once

namespace korva::shell {

// Menu item numbers.
constexpr int kStart = 30002;
// These numbers come back in Message::item and are the case labels of Shell::command, so two items
// with the same number would not compile there.
constexpr int kExit = 30003;
constexpr int kEditInput = 30004;
constexpr int kEditOutput = 30005;
constexpr int kGhostview = 30006;
constexpr int kHelpInput = 30007;

constexpr const char* kWindowTitle = "korva-99";
// An '&' marks the next character as the mnemonic, here S; it is not part of the words shown.
constexpr const char* kStartText = "&Start KORVA-99";
constexpr const char* kGhostviewText = "&Ghostview";
constexpr const char* kEditInputText = "&Edit input-file";
constexpr const char* kHelpInputText = "&Help input-file";
constexpr const char* kEditOutputText = "&Edit output-file";
constexpr const char* kExitText = "&Exit";

// The filter has the form that WindowKit::select_file takes: a name, a bar, the patterns separated
// by semicolons, and a closing bar.
constexpr const char* kInputFilter = "Input file|*.inp;*.in;*.ein;*.txt|";
constexpr const char* kOutputFilter = "Output file|*.out;*.aus|";
constexpr const char* kInputTitle = "inut file";
constexpr const char* kOutputTitle = "Print-output file";

constexpr const char* kUndefined = "undefined";
constexpr const char* kInputLine = "Intput file: ";
constexpr const char* kObservedLine = "Observed-scan file: ";
constexpr const char* kCalculatedLine = "Calculated-scan file: ";
constexpr const char* kRunning = "korva-99 running";
constexpr const char* kErrorLine = "korva99 finished with an error";
constexpr const char* kMoreInformation = "for more information -->";
constexpr const char* kSeeOutput = "see output file:";
constexpr const char* kFinishedWithError = "korva-99 finished with an error";
constexpr const char* kFinished = "korva-99 finished:  graphical output file: ";
constexpr const char* kPrintOutput = ";  print output file:";
constexpr const char* kCannotOpen = "cannot open file: ";

// Places of the text lines (x, y in 0..10000 of the text area).
constexpr int kTextX = 100;
// TextArea scales heights to its own size: in an area 400 pixels high, 2000 gives 2000 * 400 /
// 10000 = 80 pixels, which is the baseline of the text. Its put() drops a line already at the same
// height, so texts that are to stand together need different values here.
constexpr int kInputY = 2000;
constexpr int kFirstResultY = 4000;
constexpr int kSecondResultY = 5000;
constexpr int kThirdResultY = 6000;

}  // namespace korva::shell
