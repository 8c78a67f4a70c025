// The window's text area: lines of text drawn at places given in 0..10000 of its extent.
#include "shell/text_area.h"

#include <QPainter>
#include <algorithm>

namespace korva::shell {

namespace {
constexpr int kFullScale = 10000;  // extent of the text area in the kit's units
}

TextArea::TextArea(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
  setMinimumSize(480, 160);
}

// A line put again at the same height replaces the one there.
void TextArea::put(int x, int y, const QString& text) {
  std::erase_if(lines_, [y](const Line& line) { return line.y == y; });
  lines_.push_back({x, y, text});
  std::sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) { return a.y < b.y; });
  update();
}

void TextArea::clear() {
  lines_.clear();
  update();
}

QStringList TextArea::lines() const {
  QStringList texts;
  for (const Line& line : lines_) texts << line.text;
  return texts;
}

void TextArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Text));
  for (const Line& line : lines_) {
    const int x = static_cast<int>(static_cast<long long>(line.x) * width() / kFullScale);
    const int y = static_cast<int>(static_cast<long long>(line.y) * height() / kFullScale);
    painter.drawText(x, y, line.text);
  }
}

}  // namespace korva::shell
