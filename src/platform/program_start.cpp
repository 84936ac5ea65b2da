/*
 * Converts the path and each argument to QString and hands them to QProcess::startDetached, which
 * does not wait; an empty path is refused first.
 */
#include "platform/program_start.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace ovn {

bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return false;
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  return QProcess::startDetached(QString::fromStdString(program), list);
}

}  // namespace ovn
