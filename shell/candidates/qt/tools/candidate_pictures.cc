// Renders every candidate window look and state, and the mode notice, to PNG files so a person can look at them:
//   QT_QPA_PLATFORM=offscreen palvo_candidate_pictures <folder>
#include <QDir>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/candidates/candidate_panel.h"
#include "shell/candidates/qt/candidate_painter.h"
#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/testing/manual_clock.h"
#include "shell/platform/testing/manual_loop.h"
#include "shell/platform/testing/memory_preference_store.h"
#include "shell/platform/testing/recording_platform.h"

using namespace palvo::shell::candidates;
using palvo::shell::platform::testing::FixedScreens;
using palvo::shell::platform::testing::ManualClock;
using palvo::shell::platform::testing::ManualLoop;
using palvo::shell::platform::testing::MemoryPreferenceStore;
using palvo::shell::platform::testing::RecordingPanel;

namespace {

struct Word {
  const char* han;
  const char* roman;
};
// There are 24 words of one to three Han characters, so cell widths vary. A longer list starts
// again from the top.
const std::vector<Word> kWords = {
    {"臺灣", "Tâi-uân"},     {"台灣", "Tâi-uân"},       {"臺語", "Tâi-gí"},     {"大人", "tuā-lâng"},
    {"代誌", "tāi-tsì"},     {"歹勢", "pháinn-sè"},     {"多謝", "to-siā"},     {"食飯", "tsia̍h-pn̄g"},
    {"朋友", "pîng-iú"},     {"學校", "ha̍k-hāu"},       {"厝邊", "tshù-pinn"},  {"囡仔", "gín-á"},
    {"水果", "tsuí-kó"},     {"電腦", "tiān-náu"},      {"鉛筆", "iân-pit"},    {"頭家", "thâu-ke"},
    {"下晡", "ē-poo"},       {"今仔日", "kin-á-ji̍t"},    {"歡喜", "huann-hí"},   {"媠", "suí"},
    {"好", "hó"},            {"臺北", "Tâi-pak"},       {"高雄", "Ko-hiông"},   {"火車頭", "hué-tshia-thâu"},
};

enum class Mode { paired, hanFirst, romanFirst, romanOnly };
// These strings become part of the file names, and the contact sheets in main spell them out
// again, so a change here has to be made there too.
const char* name(Mode mode) {
  switch (mode) {
    case Mode::paired: return "paired";
    case Mode::hanFirst: return "hanfirst";
    case Mode::romanFirst: return "romanfirst";
    case Mode::romanOnly: return "romanonly";
  }
  return "";
}

std::vector<CandidateCellContent> cells(Mode mode, std::size_t count) {
  std::vector<CandidateCellContent> list;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& w = kWords[i % kWords.size()];
    switch (mode) {
      case Mode::paired: list.push_back({w.han, std::string(w.roman)}); break;
      // Both scripts go into the one main text here, with no second text. The paired and
      // romanFirst modes hand the other script over as a separate annotation.
      case Mode::hanFirst: list.push_back({std::string(w.han) + " " + w.roman, std::nullopt}); break;
      case Mode::romanFirst: list.push_back({w.roman, std::string(w.han)}); break;
      case Mode::romanOnly: list.push_back({w.roman, std::nullopt}); break;
    }
  }
  return list;
}

void save(const QImage& image, const QString& folder, const std::string& file) {
  const QString path = folder + "/" + QString::fromStdString(file) + ".png";
  // The format follows from the .png ending. A failed write is reported and the run goes on.
  if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Makes an opaque ground with 16 logical pixels around the content, at two device pixels for each
// logical one. Content of 200 by 100 gives 464 by 264 pixels, and the painter still works in
// logical coordinates. The ground is a plain colour so that translucent backdrops have something
// to blend with.
QImage canvas(QSizeF content, bool dark) {
  const double margin = 16;
  QImage image(QSize(int(content.width() + 2 * margin) * 2, int(content.height() + 2 * margin) * 2),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(dark ? QColor(30, 31, 34) : QColor(214, 219, 228));
  return image;
}

// One picture to draw: the settings to store, the cells to show and the moves to make before
// painting. The defaults are the base case, so main sets just what differs.
struct Picture {
  std::string layout = "vertical";
  CandidateWindowStyle style = CandidateWindowStyle::sequoia;
  bool dark = false;
  CandidateSizeChoice size = CandidateSizeChoice::standard;
  Mode mode = Mode::paired;
  std::size_t count = 12;
  CandidateSlotKeySet keys = CandidateSlotKeySet::bareKeys;
  bool leadUnkeyed = false;
  std::vector<CandidateNavigation> moves;
  // A label for the file name with no effect on the drawing. It has to tell apart pictures that
  // differ only in count, keys, moves, timing or family, as none of these is in the name;
  // otherwise the later picture overwrites the earlier.
  std::string state = "list";
  // A last move caught this long into its fold or unfold (the expandable layouts animate).
  std::optional<CandidateNavigation> caughtMove;
  int caughtAfterMs = 0;
  std::string family;  // an installed family chosen for the candidates; empty for the system font
};

std::string fileName(const Picture& p) {
  return p.layout + "-" + (p.style == CandidateWindowStyle::tahoe ? "tahoe" : "sequoia") + "-" +
         (p.dark ? "dark" : "light") + "-" + std::string(rawValue(p.size)) + "-" + name(p.mode) + "-" + p.state;
}

// Builds a fresh clock, store, cache and facade for each picture, so no setting or highlight
// carries over from the one before. The measure and the faces must belong together, or the text is
// laid out with other widths than it is drawn with.
void render(const Picture& p, const QString& folder, const qt::QtTextMeasure& measure,
            const qt::CandidateFaces* faces = nullptr) {
  ManualClock clock;
  // Time moves only when the loop is advanced, so an animation is caught at the same moment on
  // every run.
  ManualLoop loop{clock};
  MemoryPreferenceStore preferences{loop};
  FixedScreens screens;
  CandidateMeasureCache cache(measure);
  preferences.set("candidateLayout", p.layout);
  preferences.set("candidateTextSize", std::string(rawValue(p.size)));
  // The store carries the appearance to the facade, while the painter is told separately through
  // its own argument; both come from the same field.
  preferences.set("candidateAppearanceMode", p.dark ? "dark" : "light");
  preferences.set("candidateWindowStyle", p.style == CandidateWindowStyle::tahoe ? "tahoe" : "sequoia");
  if (!p.family.empty()) {
    preferences.set("fontType", "installed");
    preferences.set("installedFontFamily", p.family);
  }
  CandidatePanel facade(preferences, screens, cache,
                        [](CandidateBasePanel&) { return std::make_unique<RecordingPanel>(); });
  // Set before the first move, so that folding and unfolding run on the manual clock.
  facade.setAnimationDriver(loop, clock);
  const CandidateOwner owner{1};
  facade.present({cells(p.mode, p.count), p.keys, p.leadUnkeyed}, {200, 200, 2, 20}, 0, std::nullopt, owner);
  for (auto move : p.moves) {
    facade.navigate(move, owner);
    // Lets each move settle before the next one. The pictures of a finished fold or unfold rely on
    // 200 ms being long enough for the animation.
    loop.advance(std::chrono::milliseconds(200));
  }
  if (p.caughtMove) {
    // Made after the settled moves and given only its own short time, so the window is painted
    // partway.
    facade.navigate(*p.caughtMove, owner);
    loop.advance(std::chrono::milliseconds(p.caughtAfterMs));
  }
  const auto& panel = *facade.current();
  // Read after all the moves, so the canvas fits the state being painted and not the one first
  // presented.
  const auto size = panel.size();
  QImage image = canvas({size.width, size.height}, p.dark);
  QPainter painter(&image);
  // The same 16 as the margin in canvas, which puts the window in the middle of its ground.
  painter.translate(16, 16);
  qt::paintCandidatePanel(painter, panel, p.dark, faces);
  // Painting has to be finished before the image is written.
  painter.end();
  save(image, folder, fileName(p));
}

void renderNotice(const std::string& text, const std::string& file, bool dark, const QString& folder,
                  const qt::QtTextMeasure& measure) {
  ManualClock clock;
  ManualLoop loop{clock};
  FixedScreens screens;
  ModeFlashPanel notice(loop, screens, measure, [](const ModeFlashPanel&) { return std::make_unique<RecordingPanel>(); });
  // Flashing the notice is what gives it a frame for this text; the recording window draws
  // nothing. The loop is not advanced, so the frame is read as the flash left it.
  notice.flash(text);
  const auto frame = notice.window().frame();
  QImage image = canvas({frame.width, frame.height}, dark);
  QPainter painter(&image);
  painter.translate(16, 16);
  qt::paintModeNotice(painter, {frame.width, frame.height}, text, dark);
  painter.end();
  save(image, folder, file);
}

// Lays pictures side by side (across) or one under another, halved, so many can be looked at at once.
void sheet(const QString& folder, const std::string& file, const std::vector<std::string>& parts, bool across) {
  std::vector<QImage> images;
  int width = 0, height = 0;
  for (const auto& part : parts) {
    QImage image(folder + "/" + QString::fromStdString(part) + ".png");
    // A part that cannot be loaded is passed over and the others close up.
    if (image.isNull()) continue;
    // The pictures have two pixels for each logical one, so halving brings them back to logical
    // size.
    image = image.scaled(image.size() / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (across) {
      // Lengths add up along the run and the largest counts across it. Parts 100 and 80 wide give
      // a width of 192 and are drawn at 0 and 106; the last 6 pixels are the gap after the final
      // part.
      width += image.width() + 6;
      height = std::max(height, image.height());
    } else {
      height += image.height() + 6;
      width = std::max(width, image.width());
    }
    images.push_back(image);
  }
  if (images.empty()) return;
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor(128, 128, 128));
  QPainter painter(&out);
  int offset = 0;
  for (const auto& image : images) {
    painter.drawImage(across ? QPoint(offset, 0) : QPoint(0, offset), image);
    offset += (across ? image.width() : image.height()) + 6;
  }
  painter.end();
  save(out, folder, file);
}

}  // namespace

// Writes the single pictures first and the sheets from them, since a sheet reads its parts back
// from the folder by name. The folder comes from the first argument, or is candidate-pictures in
// the working directory.
int main(int argc, char** argv) {
  // Has to exist before any font is measured or window made.
  QApplication app(argc, argv);
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("candidate-pictures");
  QDir().mkpath(folder);
  // It has no faces, so pictures drawn with it take their fonts from candidateFont, as the painter
  // does when given none.
  const qt::QtTextMeasure measure;
  using N = CandidateNavigation;
  int written = 0;
  // Takes the picture by value, so the caller can change a few fields of its own copy and add it
  // again.
  auto add = [&](Picture p) {
    render(p, folder, measure);
    ++written;
  };
  // Each layout in each look, light and dark, at two sizes.
  for (const char* layout : {"vertical", "horizontal"})
    for (auto style : {CandidateWindowStyle::sequoia, CandidateWindowStyle::tahoe})
      for (bool dark : {false, true})
        for (auto size : {CandidateSizeChoice::standard, CandidateSizeChoice::extraLarge}) {
          Picture p;
          p.layout = layout;
          p.style = style;
          p.dark = dark;
          p.size = size;
          add(p);
          // The moves are replaced as a whole, not added to: each picture starts from a newly
          // presented list.
          p.moves = {N::nextCandidate, N::nextCandidate};
          p.state = "highlight";
          add(p);
          p.moves = {N::nextCandidate, N::pageDown};
          p.state = "page2";
          add(p);
        }
  // Each display mode, in both layouts and both looks.
  for (const char* layout : {"vertical", "horizontal"})
    for (auto style : {CandidateWindowStyle::sequoia, CandidateWindowStyle::tahoe})
      for (auto mode : {Mode::paired, Mode::hanFirst, Mode::romanFirst, Mode::romanOnly}) {
        Picture p;
        p.layout = layout;
        p.style = style;
        p.mode = mode;
        // Without its own state the paired picture would take the file name of the plain list from
        // the loop above.
        p.state = "mode";
        add(p);
      }
  // Few cells (no paging), the literal lead cell, the set without f, and the smallest size.
  for (const char* layout : {"vertical", "horizontal"}) {
    Picture p;
    p.layout = layout;
    p.count = 4;
    p.state = "short";
    add(p);
    // The same picture is reused, so each step puts back what the one before it changed. The
    // digits picture comes last because it also changes size, style and shade.
    p.count = 12;
    p.leadUnkeyed = true;
    p.mode = Mode::romanOnly;
    p.state = "literal";
    add(p);
    p.leadUnkeyed = false;
    p.mode = Mode::paired;
    p.keys = CandidateSlotKeySet::bareKeysWithoutF;
    p.state = "withoutf";
    add(p);
    p.keys = CandidateSlotKeySet::digits;
    p.size = CandidateSizeChoice::extraSmall;
    p.style = CandidateWindowStyle::tahoe;
    p.dark = true;
    p.state = "digits";
    add(p);
  }
  // The expandable layouts: collapsed, expanded, and caught mid-way through unfolding and folding.
  for (const char* layout : {"expandable", "verticalExpandable"})
    for (auto style : {CandidateWindowStyle::sequoia, CandidateWindowStyle::tahoe})
      for (bool dark : {false, true}) {
        const bool column = std::string(layout) == "verticalExpandable";
        // The column layout unfolds sideways and the other one downwards, so the opening and
        // closing moves depend on the layout.
        const N unfold = column ? N::right : N::down;
        const N fold = column ? N::left : N::up;
        Picture p;
        p.layout = layout;
        p.style = style;
        p.dark = dark;
        // Well over the usual 12, to give the unfolded window more cells to show; the words repeat
        // from the 25th cell.
        p.count = 40;
        p.state = "collapsed";
        add(p);
        p.moves = {unfold};
        p.state = "expanded";
        add(p);
        p.moves = {unfold, N::down};
        p.state = "expanded-moved";
        add(p);
        // Unfolding is caught from the collapsed window, so no settled move may come first.
        p.moves = {};
        for (int ms : {32, 64, 96}) {
          p.caughtMove = unfold;
          p.caughtAfterMs = ms;
          p.state = "unfolding-" + std::to_string(ms);
          add(p);
        }
        // Folding needs an open window: the unfold settles first, then the fold is caught after
        // 32, 64 or 96 ms.
        p.moves = {unfold};
        for (int ms : {32, 64, 96}) {
          p.caughtMove = fold;
          p.caughtAfterMs = ms;
          p.state = "folding-" + std::to_string(ms);
          add(p);
        }
        // Left set, it would add one more fold after the page moves.
        p.caughtMove.reset();
        p.moves = {N::pageDown, N::pageDown};
        p.state = "page2";
        add(p);
      }
  for (const char* layout : {"expandable", "verticalExpandable"}) {
    std::vector<std::string> parts;
    // In order of time, so the sheet reads as one unfolding followed by one folding.
    for (const char* state : {"collapsed", "unfolding-32", "unfolding-64", "unfolding-96", "expanded", "folding-32",
                              "folding-64", "folding-96", "expanded-moved", "page2"})
      parts.push_back(std::string(layout) + "-sequoia-light-" + std::string(rawValue(CandidateSizeChoice::standard)) +
                      "-paired-" + state);
    // The wide layout is stacked and the tall one set side by side, which keeps both sheets
    // compact.
    sheet(folder, std::string("sheet-") + layout, parts, std::string(layout) == "expandable" ? false : true);
  }
  // A chosen typeface: the window measures and draws the resolved face (here as the font system would resolve
  // an installed serif family), Han characters it lacks from the system's faces.
  {
    using palvo::shell::platform::FaceRecord;
    // Stands in for the running program's lookup. Only an installed family gets a face, under the
    // family name stored in the preferences; other selections get none and fall to the system
    // font.
    const qt::CandidateFaces serif([](const CandidateFontSelection& selection) -> std::optional<FaceRecord> {
      if (selection.kind != CandidateFontSelection::Kind::installedFamily) return std::nullopt;
      return FaceRecord{"DejaVuSerif", selection.family, "Book", 0, false, false, {}};
    });
    // Shares its faces with the painter, so cell widths are measured in the face that is drawn.
    // The faces are declared first and so outlive it.
    const qt::QtTextMeasure serifMeasure(&serif);
    for (const char* layout : {"vertical", "horizontal"}) {
      Picture p;
      p.layout = layout;
      p.family = "DejaVu Serif";
      p.state = "font-serif";
      // Called directly because add always uses the plain measure and no faces, so the count is
      // raised by hand.
      render(p, folder, serifMeasure, &serif);
      ++written;
    }
  }
  for (bool dark : {false, true}) {
    renderNotice("Hanji–Romanization Pairing", std::string("notice-") + (dark ? "dark" : "light") + "-pairing", dark, folder, measure);
    renderNotice("Pe̍h-ōe-jī", std::string("notice-") + (dark ? "dark" : "light") + "-poj", dark, folder, measure);
    written += 2;
  }
  // The same list through a real tool window, grabbed as it paints itself.
  {
    ManualClock clock;
    ManualLoop loop{clock};
    MemoryPreferenceStore preferences{loop};
    FixedScreens screens;
    CandidateMeasureCache cache(measure);
    // Layout and style are left at their defaults, which the file name below calls vertical and
    // sequoia.
    preferences.set("candidateAppearanceMode", "light");
    CandidatePanel facade(preferences, screens, cache, qt::candidateWindowMaker());
    facade.present({cells(Mode::paired, 12), CandidateSlotKeySet::bareKeys, false}, {200, 200, 2, 20}, 0, std::nullopt, {1});
    facade.navigate(CandidateNavigation::down, {1});
    // The window maker has to yield a PanelWindow; for another type the reference cast throws.
    auto& window = dynamic_cast<palvo::shell::platform::qt::PanelWindow&>(facade.current()->window());
    QImage grabbed = canvas(QSizeF(window.size()), false);
    QPainter painter(&grabbed);
    // grab makes the widget paint itself into a pixmap, so this goes through the window's own
    // paint code and not a direct call to the painter.
    painter.drawPixmap(QPointF(16, 16), window.grab());
    painter.end();
    save(grabbed, folder, "window-vertical-sequoia-light-grabbed");
    ++written;
  }
  // Contact sheets: each layout and look, light and dark, both sizes and the three states.
  for (const char* layout : {"vertical", "horizontal"})
    for (const char* style : {"sequoia", "tahoe"})
      for (const char* shade : {"light", "dark"}) {
        std::vector<std::string> parts;
        // These must match the raw values of the standard and extraLarge sizes, as fileName writes
        // them; a name that matches no file leaves a gap in the sheet without a message.
        for (const char* size : {"17", "23"})
          for (const char* state : {"list", "highlight", "page2"})
            parts.push_back(std::string(layout) + "-" + style + "-" + shade + "-" + size + "-paired-" + state);
        sheet(folder, std::string("sheet-") + layout + "-" + style + "-" + shade, parts, std::string(layout) == "vertical");
      }
  for (const char* layout : {"vertical", "horizontal"}) {
    std::vector<std::string> parts;
    for (const char* style : {"sequoia", "tahoe"})
      for (const char* mode : {"paired", "hanfirst", "romanfirst", "romanonly"})
        parts.push_back(std::string(layout) + "-" + style + "-light-17-" + mode + "-mode");
    // Written out in full because the last one differs from the others in style, shade and size.
    for (const char* extra : {"-sequoia-light-17-paired-short", "-sequoia-light-17-romanonly-literal",
                              "-sequoia-light-17-paired-withoutf", "-tahoe-dark-13-paired-digits"})
      parts.push_back(layout + std::string(extra));
    sheet(folder, std::string("sheet-") + layout + "-modes", parts, std::string(layout) == "vertical");
  }
  sheet(folder, "sheet-notices", {"notice-light-pairing", "notice-dark-pairing", "notice-light-poj", "notice-dark-poj"}, false);
  // Counts the single pictures attempted, not the contact sheets.
  std::printf("%d pictures in %s\n", written, qPrintable(folder));
  return 0;
}
