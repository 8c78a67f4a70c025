// The output unit that writes a page in pieces.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "textio/units.h"

namespace korva::plot {

// A page unit written in pieces: records are collected and handed on when the next would
// overfill the piece (bytes), one write a piece, its memory kept for the next; a record of a
// piece or more goes on at once. finish() writes the rest.
class PieceWriter : public textio::OutputUnit {
public:
  PieceWriter(textio::OutputUnit& page, std::size_t piece) : page_(&page), piece_(piece) { text_.reserve(piece); }
  void put(std::string_view text) override {
    if (text_.size() + text.size() > piece_)
      finish();
    if (text.size() >= piece_)
      page_->put(text);
    else
      text_ += text;
  }
  void finish() {
    if (!text_.empty())
      page_->put(text_);
    text_.clear();
  }

private:
  textio::OutputUnit* page_;
  std::size_t piece_;
  std::string text_;
};

}  // namespace korva::plot
