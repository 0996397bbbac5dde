/*
 * Runs programs through QProcess and answers by callback with the exit code and the start of
 * standard error. In run(), the failed-to-start and finished signals share one callback slot, and
 * whichever comes first empties it, so a run answers at most once. The deadline only kills the
 * process group; the answer then comes through the finished signal.
 */
#include "shell/platform/qt_services/qt_child_processes.h"

#include <QProcess>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace palvo::shell::platform::qt {
namespace {

QStringList toQt(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const auto& a : arguments) list << QString::fromStdString(a);
  return list;
}

// Stops the program's whole group at once, as the deadline does.
void killGroup(const QProcess& process) {
  // A negative pid addresses the group whose id is that pid, which holds because run() makes each
  // child a group leader. The check for a positive id matters: kill with 0 would hit the caller's
  // own group.
  if (process.state() != QProcess::NotRunning && process.processId() > 0) {
    ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
  }
}

}  // namespace

QtChildProcesses::~QtChildProcesses() {
  // Unanswered: a process destroyed while running waits for its end and would report it from the destructor.
  for (QProcess* process : processes_.findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
    // Must come before the kill, since waitForFinished emits finished and would call back into an
    // owner being torn down.
    process->disconnect();
    killGroup(*process);
    process->waitForFinished(1'000);
  }
}

void QtChildProcesses::run(const std::string& program, const std::vector<std::string>& arguments,
                           std::function<void(ProcessResult)> finished) {
  auto* process = new QProcess(&processes_);
  auto* deadline = new QTimer(process);
  // Shared because each connected lambda holds its own copy of report.
  auto done = std::make_shared<std::function<void(ProcessResult)>>(std::move(finished));
  auto report = [process, done](ProcessResult result) {
    if (!*done) return;
    // Emptied before the call, and the process is deleted later because its own signal is still
    // being delivered.
    auto callback = std::move(*done);
    *done = nullptr;
    process->deleteLater();
    callback(std::move(result));
  };
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->setStandardOutputFile(QProcess::nullDevice());
  // A group of its own: the deadline then reaches grandchildren too.
  process->setChildProcessModifier([] { ::setpgid(0, 0); });
  // A program that fails to start emits no finished signal; a crash does, so it is left to the
  // handler below.
  QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) report(ProcessResult{-1, process->errorString().toStdString()});
  });
  QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus status) {
    std::string standardError = process->readAllStandardError().left(kMaxStandardError).toStdString();
    // A killed or crashed program gives -1, as does one that never started.
    report(ProcessResult{status == QProcess::NormalExit ? code : -1, std::move(standardError)});
  });
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, process, [process] { killGroup(*process); });
  process->start(QString::fromStdString(program), toQt(arguments));
  deadline->start(deadline_);
}

// Not a child of processes_, so neither the deadline nor the destructor reaches it.
bool QtChildProcesses::startDetached(const std::string& program, const std::vector<std::string>& arguments) {
  return QProcess::startDetached(QString::fromStdString(program), toQt(arguments));
}

}  // namespace palvo::shell::platform::qt
