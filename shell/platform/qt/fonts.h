// Fonts on Linux: files registered for this process as Qt application fonts, families and styles from
// QFontDatabase, and matching through fontconfig over the system's fonts and the registered files, so that the
// face fontconfig would substitute can be read back and refused.
#pragma once

#include <QFont>
#include <QObject>
#include <QTimer>

#include <map>
#include <mutex>

#include "shell/platform/fonts.h"

struct _FcFontSet;

namespace palvo::shell::platform::qt {

class QtFonts final : public Fonts {
 public:
  // Needs the QGuiApplication.
  QtFonts();
  ~QtFonts() override;

  std::optional<RegisteredFont> registerFile(const std::filesystem::path& file) override;
  void unregister(int id) override;
  std::vector<std::string> families() const override;
  std::vector<std::string> styles(const std::string& family) const override;
  bool hasFace(const std::string& family, const std::optional<std::string>& face) const override;
  std::optional<FaceRecord> bestMatch(const FaceMatchRequest& request) const override;
  std::vector<FaceRecord> facesOfFamily(const std::string& family) const override;
  std::vector<FaceRecord> facesInFile(const std::filesystem::path& file) const override;
  // Registrations in this process are told at once; fonts installed on the computer are noticed within a few
  // seconds (fontconfig has no change signal, so its folders are checked on a timer).
  Observation observeChanges(std::function<void()> handler) override;

 private:
  void rebuildRegisteredSet();
  void announce();

  mutable std::mutex lock_;  // the registered set, read by matches on any thread
  std::map<int, std::filesystem::path> registered_;
  _FcFontSet* registeredSet_ = nullptr;
  std::map<int, std::function<void()>> observers_;
  int nextObserver_ = 0;
  QObject context_;
  QTimer systemCheck_;
};

// The Qt font that draws a resolved face at a point size.
QFont qtFont(const FaceRecord& face, double pointSize);

}  // namespace palvo::shell::platform::qt
