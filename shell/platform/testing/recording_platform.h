// Recording doubles of the smaller platform facilities: each keeps what the shell asked of it and answers what
// the test set up.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/platform/child_process.h"
#include "shell/platform/desktop_services.h"
#include "shell/platform/fonts.h"
#include "shell/platform/http.h"
#include "shell/platform/input_method_server.h"
#include "shell/platform/menu.h"
#include "shell/platform/notifications.h"
#include "shell/platform/panel.h"
#include "shell/platform/scheduler.h"
#include "shell/platform/screens.h"

namespace palvo::shell::platform::testing {

class FixedScreens final : public Screens {
 public:
  std::vector<Screen> screens() const override { return list; }
  Point pointer() const override { return pointerAt; }

  // The second rectangle starts 32 further along and is 32 shorter (32 + 1048 = 1080), so both end
  // at the same edge; keep that in step when changing the numbers.
  std::vector<Screen> list{Screen{{0, 0, 1920, 1080}, {0, 32, 1920, 1048}, 1}};
  Point pointerAt{};
};

class RecordingMenuHost final : public MenuHost {
 public:
  // Menus are appended, not replaced, so a test can count the updates; the last one is the current
  // menu.
  void setInputSourceMenu(Menu menu) override { menus.push_back(std::move(menu)); }
  std::vector<Menu> menus;
};

// Hiding clears only the visible flag, so the last placement can still be read afterwards. The
// show count rises on every showAt, even when the panel is already visible.
class RecordingPanel final : public Panel {
 public:
  void showAt(Rect at) override {
    visible = true;
    placed = at;
    ++shows;
  }
  void hide() override { visible = false; }
  bool isVisible() const override { return visible; }
  Rect frame() const override { return placed; }
  void update() override { ++updates; }

  bool visible = false;
  Rect placed{};
  int shows = 0;
  int updates = 0;
};

// Programs "run" by answering the scripted result on the loop.
class ScriptedChildProcesses final : public ChildProcesses {
 public:
  // The loop is held by reference and must outlive this object.
  explicit ScriptedChildProcesses(Scheduler& loop) : loop_(loop) {}
  void run(const std::string& program, const std::vector<std::string>& arguments,
           std::function<void(ProcessResult)> finished) override {
    started.push_back({program, arguments});
    // The result is copied when run is called, so a later change of nextResult affects later runs
    // only. Posting keeps the callback out of the caller's own stack frame, as with a real process
    // that ends later.
    loop_.post([finished = std::move(finished), result = nextResult] { finished(result); });
  }
  // Shares the list with run, which keeps the order of both kinds of start, and records the
  // attempt even when the answer is false.
  bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override {
    started.push_back({program, arguments});
    return detachedStarts;
  }

  struct Started {
    std::string program;
    std::vector<std::string> arguments;
  };
  std::vector<Started> started;
  ProcessResult nextResult{};
  bool detachedStarts = true;

 private:
  Scheduler& loop_;
};

class RecordingNotifications final : public Notifications {
 public:
  bool available() const override { return serviceAvailable; }
  void post(const Notification& notification) override { posted.push_back(notification); }
  void withdraw(const std::string& identifier) override { withdrawn.push_back(identifier); }
  // There is one handler: a second registration replaces the first. Until the first, `respond` is
  // empty and calling it throws std::bad_function_call.
  void onResponse(std::function<void(const std::string&, std::optional<std::string>)> handler) override {
    respond = std::move(handler);
  }

  bool serviceAvailable = true;
  std::vector<Notification> posted;
  std::vector<std::string> withdrawn;
  std::function<void(const std::string&, std::optional<std::string>)> respond;  // the test plays the user
};

// Answers requests from a table of URLs, on the loop; unknown URLs fail as a network error.
class ScriptedHttp final : public Http {
 public:
  explicit ScriptedHttp(Scheduler& loop) : loop_(loop) {}
  void get(const HttpRequest& request, std::function<void(std::variant<HttpResponse, HttpFailure>)> done) override {
    requests.push_back(request);
    std::variant<HttpResponse, HttpFailure> answer = HttpFailure{HttpFailure::Kind::network, "no route"};
    if (!request.url.starts_with("https://")) {
      answer = HttpFailure{HttpFailure::Kind::notHttps, request.url};
    } else if (auto it = answers.find(request.url); it != answers.end()) {
      answer = it->second;
      // Only a scripted response has a body to measure; a scripted failure passes through
      // unchanged. The limit is inclusive: with maxBytes 10, a body of 10 bytes is delivered and
      // one of 11 becomes tooLarge.
      if (auto* response = std::get_if<HttpResponse>(&answer); response && response->body.size() > request.maxBytes)
        answer = HttpFailure{HttpFailure::Kind::tooLarge, request.url};
    }
    // The answer is settled by now, so editing `answers` before the loop runs does not change this
    // request.
    loop_.post([done = std::move(done), answer = std::move(answer)] { done(answer); });
  }

  std::map<std::string, std::variant<HttpResponse, HttpFailure>> answers;
  std::vector<HttpRequest> requests;

 private:
  Scheduler& loop_;
};

class ScriptedDesktopServices final : public DesktopServices {
 public:
  void beep() override { ++beeps; }
  bool openUrl(const std::string& url) override {
    // Logged before the verdict, so refused addresses show up in `opened` too.
    opened.push_back(url);
    return openUrlSucceeds && (url.starts_with("https://") || url.starts_with("http://"));
  }
  std::optional<std::filesystem::path> chooseFileToOpen(const FileChoice& choice) override {
    // Open and save dialogs log to the same list, in the order they were asked for, but take their
    // answers from separate queues.
    choices.push_back(choice);
    return take(openChoices);
  }
  std::optional<std::filesystem::path> chooseFileToSave(const FileChoice& choice) override {
    choices.push_back(choice);
    return take(saveChoices);
  }
  int alert(const Alert& shown) override {
    alerts.push_back(shown);
    return alertAnswer;
  }
  std::vector<std::string> preferredLanguages() const override { return languages; }

  int beeps = 0;
  std::vector<std::string> opened;
  std::vector<FileChoice> choices;
  std::deque<std::optional<std::filesystem::path>> openChoices, saveChoices;  // none: the user cancelled
  std::vector<Alert> alerts;
  int alertAnswer = 0;
  bool openUrlSucceeds = true;  // false: no program took the address
  std::vector<std::string> languages{"en-US"};

 private:
  // Uses up one scripted answer per dialog. An empty queue and a queued nullopt both mean
  // cancelled; the latter places a cancel before a choice, as in {nullopt, path}, where the first
  // dialog is cancelled and the second returns the path.
  static std::optional<std::filesystem::path> take(std::deque<std::optional<std::filesystem::path>>& queue) {
    if (queue.empty()) return std::nullopt;
    auto next = queue.front();
    queue.pop_front();
    return next;
  }
};

// Keeps fonts in two forms: plain names (`installed`, `fontFiles`) and full face records
// (`installedFaces`, `faceFiles`). Matching and facesOfFamily see only face records, styles and
// hasFace work from names, and families lists both. Registering or unregistering a font updates
// the registered maps and then runs the observers.
class MemoryFonts final : public Fonts {
 public:
  std::optional<RegisteredFont> registerFile(const std::filesystem::path& file) override {
    ++registerCalls;
    if (refuseRegistration) return std::nullopt;
    // The file's content is tried first; its name is looked up in `fontFiles` only when the
    // content yields no faces.
    auto faces = facesInFile(file);
    std::vector<std::string> families;
    if (!faces.empty()) {
      for (auto& face : faces) families.push_back(face.family);
    } else {
      auto it = fontFiles.find(file.filename().string());
      if (it == fontFiles.end()) return std::nullopt;
      families.push_back(it->second);
    }
    RegisteredFont font{nextId++, families};
    // `families` cannot be empty here, since each branch above added at least one name or
    // returned. Only the first family is kept under the id, while the returned font carries all of
    // them.
    registered.emplace(font.id, families.front());
    registeredFaces.emplace(font.id, std::move(faces));
    // Runs once both maps hold the font, so handlers already see it, though the caller does not
    // have its id yet.
    changed();
    return font;
  }
  // An unknown id erases nothing but is still counted and announced.
  void unregister(int id) override {
    ++unregisterCalls;
    registered.erase(id);
    registeredFaces.erase(id);
    changed();
  }
  // Names can repeat, because each installed face adds its family once.
  std::vector<std::string> families() const override {
    std::vector<std::string> out;
    for (const auto& [family, faces] : installed) out.push_back(family);
    for (const auto& face : installedFaces) out.push_back(face.family);
    for (const auto& [id, family] : registered) out.push_back(family);
    return out;
  }
  std::vector<std::string> styles(const std::string& family) const override {
    auto it = installed.find(family);
    return it == installed.end() ? std::vector<std::string>{} : it->second;
  }
  bool hasFace(const std::string& family, const std::optional<std::string>& face) const override {
    auto it = installed.find(family);
    // An installed family is judged by its own list of faces. A family known only through
    // registration matches just when no face is asked for: a registered family with the face
    // "Bold" gives false.
    if (it == installed.end()) {
      for (const auto& [id, registered_family] : registered)
        if (registered_family == family && !face) return true;
      return false;
    }
    return !face || std::find(it->second.begin(), it->second.end(), *face) != it->second.end();
  }

  // Like a real font system, a request that finds nothing still gets a face: `substitute`, else the first
  // installed face.
  std::optional<FaceRecord> bestMatch(const FaceMatchRequest& request) const override {
    ++matchCalls;
    // Runs before the snapshot below, so fonts that the hook adds or removes count in this very
    // match.
    if (onMatch) onMatch();
    // A copy, which keeps `best` pointing at a live element until the return.
    const auto all = everyFace();
    const FaceRecord* best = nullptr;
    for (const auto& face : all) {
      // PostScript and face requests return the first exact hit, while a family request has to
      // look at every face to find the best one.
      switch (request.kind) {
        case FaceMatchRequest::Kind::postScript:
          if (face.postScriptName == request.name) return face;
          break;
        case FaceMatchRequest::Kind::face:
          if (face.family == request.name && face.style == request.style) return face;
          break;
        case FaceMatchRequest::Kind::family:
          if (face.family != request.name) break;
          // Upright beats slanted; within the same slant, the weight nearest zero wins and a tie
          // keeps the earlier face. For slanted 0, upright 3, upright -2, the choice moves along
          // each in turn and ends at -2, and a further slanted 0 would not displace it.
          if (!best || (best->slanted && !face.slanted) ||
              (best->slanted == face.slanted && std::abs(face.weight) < std::abs(best->weight)))
            best = &face;
          break;
      }
    }
    if (best) return *best;
    if (substitute) return substitute;
    if (!all.empty()) return all.front();
    return std::nullopt;
  }
  std::vector<FaceRecord> facesOfFamily(const std::string& family) const override {
    std::vector<FaceRecord> out;
    for (const auto& face : everyFace())
      if (face.family == family) out.push_back(face);
    return out;
  }
  // A file holds the faces that `faceFiles` gives for its first line.
  std::vector<FaceRecord> facesInFile(const std::filesystem::path& file) const override {
    // Reads the real file on disk. A missing file, an empty one or an unlisted first line all give
    // no faces.
    std::ifstream in(file, std::ios::binary);
    std::string firstLine;
    if (!in || !std::getline(in, firstLine)) return {};
    auto it = faceFiles.find(firstLine);
    if (it == faceFiles.end()) return {};
    auto faces = it->second;
    // Overwrites the scripted path, so one `faceFiles` entry can serve several files.
    for (auto& face : faces) face.file = file;
    return faces;
  }
  Observation observeChanges(std::function<void()> handler) override {
    const int key = nextObserver++;
    observers.emplace(key, std::move(handler));
    // The callback captures `this`, so the fonts object must still be alive when it runs.
    return Observation([this, key] { observers.erase(key); });
  }
  // What the system announces when fonts are installed behind the program's back.
  void changed() {
    // Handlers may add or drop observers while they run, which would invalidate iteration over the
    // live map. One dropped midway is still called in this round.
    auto copy = observers;
    for (auto& [key, handler] : copy) handler();
  }

  std::vector<FaceRecord> everyFace() const {
    // Installed faces come first, then registered ones by ascending id. This order settles ties in
    // bestMatch and picks its last-resort face.
    std::vector<FaceRecord> all = installedFaces;
    for (const auto& [id, faces] : registeredFaces) all.insert(all.end(), faces.begin(), faces.end());
    return all;
  }

  std::map<std::string, std::vector<std::string>> installed;  // family -> faces
  std::map<std::string, std::string> fontFiles;                // file name -> the family it holds
  std::map<int, std::string> registered;
  int nextId = 1;

  std::vector<FaceRecord> installedFaces;
  std::map<std::string, std::vector<FaceRecord>> faceFiles;  // first line of a file -> the faces it holds
  std::map<int, std::vector<FaceRecord>> registeredFaces;
  std::optional<FaceRecord> substitute;
  bool refuseRegistration = false;
  int registerCalls = 0;
  int unregisterCalls = 0;
  mutable int matchCalls = 0;
  std::function<void()> onMatch;  // runs inside each match, as a change of fonts on another thread might
  std::map<int, std::function<void()>> observers;
  int nextObserver = 0;
};

// The framework of the tests: sessions are made on request and driven by hand.
class ManualInputMethodServer final : public InputMethodServer {
 public:
  bool start(const std::string& serviceName, SessionFactory sessionFactory) override {
    name = serviceName;
    factory = std::move(sessionFactory);
    return true;
  }
  // Gives null until start has supplied a factory.
  std::unique_ptr<InputSessionHandler> newSession() { return factory ? factory() : nullptr; }

  std::string name;
  SessionFactory factory;
};

}  // namespace palvo::shell::platform::testing
