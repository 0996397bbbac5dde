// A plain Qt text field for the screenshot script: it takes its keys from the X server through the toolkit's
// IBus input context, like any application, and saves a picture of the whole screen (the input method's own
// windows included) once the file named by --trigger appears.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = application.arguments();
  const auto value = [&args](const QString& name) {
    const auto at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
  };
  const QString picture = value("--picture");
  const QString trigger = value("--trigger");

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

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (trigger.isEmpty() || !QFile::exists(trigger)) return;
    poll.stop();
    window.screen()->grabWindow(0).save(picture);
    std::printf("%s\n", field->text().toUtf8().constData());
    application.quit();
  });
  poll.start(50);
  return application.exec();
}
