// A temporary folder holding copies of decks from the source tree, for runs through the shell.
#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

namespace korva::shell::testing {

class DeckFolder {
public:
  DeckFolder() = default;
  // A folder named from `name` (its last six letters XXXXXX are made unique) under the temp folder.
  explicit DeckFolder(const QString& name) : dir_(QDir::tempPath() + "/" + name) {}
  // Copies `relative` (a path below the source tree) into the folder; returns the copy's path.
  std::string add(const QString& relative) {
    const QString target = dir_.filePath(QFileInfo(relative).fileName());
    QFile::copy(QString(KORVA_SOURCE_DIR) + "/" + relative, target);
    return target.toStdString();
  }
  std::string file(const QString& name) const { return dir_.filePath(name).toStdString(); }
  QString path() const { return dir_.path(); }

private:
  QTemporaryDir dir_;
};

}  // namespace korva::shell::testing
