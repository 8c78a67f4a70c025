// Units: numbered text files (and in-memory texts) that read and write statements use.
#pragma once
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace korva::textio {

// Where read statements take their lines from: a file, or a text variable
// (which counts as a single line; running out of it is an end of input).
class InputSource {
public:
  virtual ~InputSource() = default;
  // Next line without its line end ("\n" or "\r\n"); false at end of input.
  virtual bool next_line(std::string& line) = 0;
};

// A text variable read as input: one line.
class TextSource : public InputSource {
public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  bool next_line(std::string& line) override;

private:
  std::string text_;
  bool used_ = false;
};

// Lines of a stream (file or string stream); both line-end conventions are read.
class StreamSource : public InputSource {
public:
  explicit StreamSource(std::istream& in) : in_(&in) {}
  bool next_line(std::string& line) override;

private:
  std::istream* in_;
};

// Where output statements put their lines.
class OutputUnit {
public:
  virtual ~OutputUnit() = default;
  virtual void put(std::string_view text) = 0;  // text of whole lines, each ended by '\n'
  // What has been put is not to be kept (a file of a stopped run stays as it was).
  virtual void discard() {}
};

// Output collected in memory (tests, and text built before it is written).
class StringOutput : public OutputUnit {
public:
  void put(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }
  void clear() { text_.clear(); }

private:
  std::string text_;
};

enum class OpenMode {
  Replace,  // create, or truncate an existing file
  Old,      // the file must exist
  Default   // open an existing file or create an empty one
};

// The table of open units of one run (and of the shell that owns units 15 and 16).
// open_* return a read status (0, or positive when the file cannot be opened).
class UnitTable {
public:
  int open_input(int unit, const std::string& path, OpenMode mode);
  int open_output(int unit, const std::string& path, OpenMode mode);
  // Attach an already existing source or sink (used by tests and the command line).
  void attach_input(int unit, std::unique_ptr<InputSource> source);
  void attach_output(int unit, std::unique_ptr<OutputUnit> sink);
  // Closing a file unit writes the file whole (see textio/atomic_file.h); closing a unit that
  // is not open does nothing.
  void close(int unit);
  // Closes the unit without writing its file: an older file of that name stays as it was.
  void discard(int unit);
  // Files in memory: from now on open_input and open_output use the texts given here (path
  // to content) in place of the file system, under the same open modes. A file opened for
  // output is a text of the table; nothing on disk is created, read or changed.
  void keep_files_in_memory(std::map<std::string, std::string> files = {});
  // Output files only in memory: files opened for output become texts of the table, files
  // opened for input are read from disk as usual. With check_targets, a file is opened for
  // output only when it could be written there (the caller writes it at the end): not an
  // input of the run, not a folder or a read-only file, in a folder that exists.
  void keep_outputs_in_memory(bool check_targets = false) {
    outputs_in_memory_ = true;
    check_targets_ = check_targets;
  }
  // A file the run reads that no output may replace (the deck; files opened for input are
  // noted by themselves).
  void note_input(const std::string& path) { inputs_.push_back(path); }
  const std::vector<std::string>& inputs() const { return inputs_; }
  bool outputs_in_memory() const { return in_memory_ || outputs_in_memory_; }
  // The text of a file in memory (what has been written to it so far), or nullptr.
  const std::string* memory_file(const std::string& path) const;
  bool is_open(int unit) const;
  // The unit as input or output; nullptr when it is not open that way.
  InputSource* input(int unit);
  OutputUnit* output(int unit);

private:
  struct Entry;
  std::map<int, std::shared_ptr<Entry>> units_;
  bool in_memory_ = false;
  bool outputs_in_memory_ = false;
  bool check_targets_ = false;
  std::vector<std::string> inputs_;
  std::map<std::string, std::string> memory_files_;  // in-memory mode: path -> content
  // In-memory mode: the file made ready as the mode asks; nullptr when it cannot be.
  std::string* prepare_memory_file(const std::string& path, OpenMode mode);
};

}  // namespace korva::textio
