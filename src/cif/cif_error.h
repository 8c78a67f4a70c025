// The one-line error of the converter: which CIF file, data block and item could not be used.
#pragma once
#include <stdexcept>
#include <string>

namespace korva::cif {

class CifError : public std::runtime_error {
public:
  CifError(std::string file, std::string block, std::string item, const std::string& what)
      : std::runtime_error(what), file_(std::move(file)), block_(std::move(block)),
        item_(std::move(item)) {}

  const std::string& file() const { return file_; }
  const std::string& block() const { return block_; }  // empty when no block was chosen
  const std::string& item() const { return item_; }    // empty when no item is to blame

  // "FILE: data_BLOCK: ITEM: what", the parts that are known.
  std::string line() const {
    std::string s = file_;
    if (!block_.empty()) s += ": data_" + block_;
    if (!item_.empty()) s += ": " + item_;
    return s + ": " + what();
  }

private:
  std::string file_, block_, item_;
};

}  // namespace korva::cif
