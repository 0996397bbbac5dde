// A plain Qt text field for the screenshot scripts: it takes its keys from the X server through the toolkit's
// IBus input context, like any application, and saves pictures of the whole screen (the input method's own
// windows included) when asked through files.
//   --picture FILE --trigger FILE   one picture once the trigger file appears, then quit (prints the field).
//   --shots DIR                     for each DIR/NAME.request: DIR/NAME.png, the field's text in DIR/NAME.txt,
//                                   then the request is renamed DIR/NAME.done; DIR/quit ends the program.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = application.arguments();
  const auto value = [&args](const QString& name) {
    const auto at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
  };
  const QString picture = value("--picture");
  const QString trigger = value("--trigger");
  const QString shots = value("--shots");

  QWidget window;
  window.setWindowTitle("Palvo demo");
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel("Palvo in a Qt text field (IBus)");
  auto* field = new QLineEdit;
  QFont font = field->font();
  font.setPointSize(22);
  field->setFont(font);
  field->setMinimumWidth(560);
  layout->addWidget(label);
  layout->addWidget(field);
  window.show();
  window.activateWindow();
  field->setFocus();

  const auto grab = [&window](const QString& file) { return window.screen()->grabWindow(0).save(file); };
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!shots.isEmpty()) {
      QDir folder(shots);
      for (const QString& request : folder.entryList({"*.request"}, QDir::Files, QDir::Name)) {
        const QString name = request.chopped(int(QStringLiteral(".request").size()));
        grab(folder.filePath(name + ".png"));
        QFile text(folder.filePath(name + ".txt"));
        if (text.open(QIODevice::WriteOnly)) text.write(field->text().toUtf8());
        text.close();
        QFile::rename(folder.filePath(request), folder.filePath(name + ".done"));
      }
      if (folder.exists("quit")) application.quit();
      return;
    }
    if (trigger.isEmpty() || !QFile::exists(trigger)) return;
    poll.stop();
    grab(picture);
    std::printf("%s\n", field->text().toUtf8().constData());
    application.quit();
  });
  // Often enough to catch a cap lit for 0.15 s.
  poll.start(10);
  return application.exec();
}
