// The window's text area: lines of text drawn at places given in 0..10000 of its extent.
#pragma once
#include <QString>
#include <QWidget>
#include <vector>

namespace korva::shell {

class TextArea : public QWidget {
public:
  explicit TextArea(QWidget* parent = nullptr);
  void put(int x, int y, const QString& text);
  void clear();
  QStringList lines() const;  // the texts shown, top to bottom

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  struct Line {
    int x, y;
    QString text;
  };
  std::vector<Line> lines_;
};

}  // namespace korva::shell
