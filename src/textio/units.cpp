// Input sources, output sinks and the table of open units.
#include "textio/units.h"

#include <filesystem>
#include <sstream>
#include <system_error>

#include "textio/atomic_file.h"
#include "textio/read.h"

namespace korva::textio {

bool TextSource::next_line(std::string& line) {
  if (used_)
    return false;
  used_ = true;
  line = text_;
  return true;
}

bool StreamSource::next_line(std::string& line) {
  if (!std::getline(*in_, line))
    return false;
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return true;
}

namespace {

// A file written by output statements: its lines are kept and written whole when the unit is
// closed, over an older file of that name (textio/atomic_file.h). Unless the unit was opened to
// replace the file, an older file stays when no line is written.
class FileOutput : public OutputUnit {
public:
  FileOutput(std::string path, bool replace, std::vector<std::string> inputs)
      : path_(std::move(path)), inputs_(std::move(inputs)), write_(replace) {}
  ~FileOutput() override {
    if (write_) write_file_whole(path_, text_, inputs_);
  }
  void put(std::string_view text) override {
    write_ = true;
    text_ += text;
  }
  void discard() override {
    write_ = false;
    text_.clear();
  }

private:
  std::string path_;
  std::vector<std::string> inputs_;
  std::string text_;
  bool write_;
};

// A file read by read statements.
class FileInput : public InputSource {
public:
  explicit FileInput(const std::string& path) : file_(path, std::ios::in | std::ios::binary), lines_(file_) {}
  bool good() const { return file_.is_open(); }
  bool next_line(std::string& line) override { return lines_.next_line(line); }

private:
  std::ifstream file_;
  StreamSource lines_;
};

bool file_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

bool create_empty(const std::string& path) { return static_cast<bool>(write_file_whole(path, "")); }

// Makes sure the file is there as the mode asks; false when it cannot be.
bool prepare(const std::string& path, OpenMode mode) {
  switch (mode) {
    case OpenMode::Old:
      return file_exists(path);
    case OpenMode::Replace:
      return create_empty(path);
    case OpenMode::Default:
      return file_exists(path) || create_empty(path);
  }
  return false;
}

// A file in memory read by read statements: the text as it stood when the unit was opened.
class MemoryInput : public InputSource {
public:
  explicit MemoryInput(const std::string& text) : text_(text), lines_(text_) {}
  bool next_line(std::string& line) override { return lines_.next_line(line); }

private:
  std::istringstream text_;
  StreamSource lines_;
};

// A file in memory written by output statements (the text belongs to the unit table). As
// with a file on disk, an old text is replaced when the first line is written.
class MemoryOutput : public OutputUnit {
public:
  explicit MemoryOutput(std::string& text) : text_(&text) {}
  void put(std::string_view text) override {
    if (!written_) text_->clear();
    written_ = true;
    *text_ += text;
  }

private:
  std::string* text_;
  bool written_ = false;
};

}  // namespace

struct UnitTable::Entry {
  std::unique_ptr<InputSource> in;
  std::unique_ptr<OutputUnit> out;
};

void UnitTable::keep_files_in_memory(std::map<std::string, std::string> files) {
  in_memory_ = true;
  // Assigned in place, so that the texts of units already open stay where they are.
  for (auto& [path, text] : files)
    memory_files_.insert_or_assign(path, std::move(text));
}

const std::string* UnitTable::memory_file(const std::string& path) const {
  auto it = memory_files_.find(path);
  return it == memory_files_.end() ? nullptr : &it->second;
}

std::string* UnitTable::prepare_memory_file(const std::string& path, OpenMode mode) {
  if (path.empty()) return nullptr;  // no name can be opened, as on disk
  auto it = memory_files_.find(path);
  switch (mode) {
    case OpenMode::Old:
      return it == memory_files_.end() ? nullptr : &it->second;
    case OpenMode::Replace:
      return &(memory_files_[path] = std::string());
    case OpenMode::Default:
      return &memory_files_[path];
  }
  return nullptr;
}

int UnitTable::open_input(int unit, const std::string& path, OpenMode mode) {
  close(unit);
  if (in_memory_) {
    const std::string* text = prepare_memory_file(path, mode);
    if (text == nullptr) return kReadError;
    attach_input(unit, std::make_unique<MemoryInput>(*text));
    return kReadOk;
  }
  if (!prepare(path, mode))
    return kReadError;
  auto source = std::make_unique<FileInput>(path);
  if (!source->good())
    return kReadError;
  inputs_.push_back(path);
  attach_input(unit, std::move(source));
  return kReadOk;
}

int UnitTable::open_output(int unit, const std::string& path, OpenMode mode) {
  close(unit);
  if (check_targets_ && !check_output_target(path, inputs_)) return kReadError;
  if (outputs_in_memory()) {
    std::string* text = prepare_memory_file(path, mode);
    if (text == nullptr) return kReadError;
    attach_output(unit, std::make_unique<MemoryOutput>(*text));
    return kReadOk;
  }
  // A file to be replaced must be one that can be written; the others are made sure of first.
  const bool replace = mode == OpenMode::Replace;
  if (replace ? !check_output_target(path, inputs_) : !prepare(path, mode))
    return kReadError;
  // Only a file opened to be replaced (the run's outputs) is kept from the files read.
  attach_output(unit, std::make_unique<FileOutput>(path, replace, replace ? inputs_ : std::vector<std::string>{}));
  return kReadOk;
}

void UnitTable::attach_input(int unit, std::unique_ptr<InputSource> source) {
  auto entry = std::make_shared<Entry>();
  entry->in = std::move(source);
  units_[unit] = std::move(entry);
}

void UnitTable::attach_output(int unit, std::unique_ptr<OutputUnit> sink) {
  auto entry = std::make_shared<Entry>();
  entry->out = std::move(sink);
  units_[unit] = std::move(entry);
}

void UnitTable::close(int unit) { units_.erase(unit); }

void UnitTable::discard(int unit) {
  if (OutputUnit* out = output(unit)) out->discard();
  close(unit);
}

bool UnitTable::is_open(int unit) const { return units_.count(unit) != 0; }

InputSource* UnitTable::input(int unit) {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : it->second->in.get();
}

OutputUnit* UnitTable::output(int unit) {
  auto it = units_.find(unit);
  return it == units_.end() ? nullptr : it->second->out.get();
}

}  // namespace korva::textio
