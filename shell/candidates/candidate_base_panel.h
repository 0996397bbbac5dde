// What the candidate windows share: placement at the caret, the owner-free window state, slot-key labels,
// corners and dragging. The layouts below lay the cells out; a platform Panel shows the result and asks
// CandidatePainter to draw it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/candidates/candidate_look.h"
#include "shell/platform/panel.h"
#include "shell/platform/screens.h"

namespace palvo::shell::candidates {

// One cell as the window shows it, in window coordinates.
struct VisibleCell {
  std::size_t index = 0;
  Rect frame;
  const CandidateCellContent* content = nullptr;
  std::string_view label;  // the slot key, empty for none
  bool highlighted = false;
  bool literal = false;           // the unkeyed lead cell: its text spans the whole cell
  double trailingInset = 0;       // inline cells: space right of the annotation
  double primaryColumnWidth = 0;  // inline cells: the common text column of a list, 0 for the text's own width
  double alpha = 1;               // cells fading in or out while a window folds or unfolds
};

// The extras a layout draws around its cells.
struct PanelDecorations {
  struct Separator {
    Rect frame;
    double alpha = 1;
  };
  std::vector<Separator> separators;
  std::optional<Rect> pageArrows;
  bool canPageUp = false;
  bool canPageDown = false;
  std::optional<Rect> scrollIndicator;
  // The expandable window's chevron (a separator line and the glyph, pointing down or right) and the band behind
  // the keyed row or column.
  std::optional<Rect> chevron;
  bool chevronPointsRight = false;
  double chevronGlyphAlpha = 1;
  std::optional<Rect> keyedBand;
  double keyedBandAlpha = 0;
};

class CandidateBasePanel;
// Makes the platform window that shows a panel; it paints by asking the panel for its cells.
using PanelWindowMaker = std::function<std::unique_ptr<platform::Panel>(CandidateBasePanel&)>;

class CandidateBasePanel {
 public:
  CandidateBasePanel(CandidateWindowStyle style, CandidateMetrics metrics, CandidateMeasureCache& cache,
                     const platform::Screens& screens, const PanelWindowMaker& makeWindow);
  virtual ~CandidateBasePanel() = default;
  CandidateBasePanel(const CandidateBasePanel&) = delete;
  CandidateBasePanel& operator=(const CandidateBasePanel&) = delete;

  // Layout work.
  virtual Size updateCandidates(const std::vector<CandidateCellContent>& cells) = 0;
  virtual void rerenderCandidates(const std::vector<CandidateCellContent>& cells) = 0;
  virtual void navigate(CandidateNavigation navigation) = 0;
  virtual std::optional<std::size_t> candidateIndex(std::size_t slot) const = 0;
  virtual bool isEmpty() const { return true; }
  virtual void clear() { hide(); }
  virtual bool wantsPillCorners() const { return false; }
  virtual std::vector<VisibleCell> visibleCells() const = 0;
  virtual PanelDecorations decorations() const { return {}; }
  // Selects the cell at a point of the window (a click); no commit.
  virtual void selectAt(Point inWindow) = 0;
  // Wheel scrolling, by points; only the vertical list scrolls.
  virtual void scrollBy(double) {}

  // Placement.
  bool present(Size size, Rect caret, std::int32_t hostWindowLevel, std::optional<std::string> hostBundleIdentifier,
               CandidateAppearance forced);
  void replace(Size size);
  // A shown window moves to a new caret at its present size, placed as `present` places it; a hidden one stays.
  void follow(Rect caret);
  std::optional<Rect> anchoredFrame(Size size) const;
  void hide();

  void resolveMetrics(const std::vector<CandidateCellContent>& cells);
  void refreshCellDecorations();
  virtual CornerRadii corners() const;
  std::string_view labelOf(std::size_t index) const;
  bool isLiteral(std::size_t index) const { return leadCellIsUnkeyed && index == 0 && literalShown_; }

  // Dragging: a move of more than 3 points moves the window and swallows the click that ends it.
  void mouseDown(Point inWindow, Point onScreen);
  void mouseDragged(Point onScreen);
  void mouseUp(Point inWindow);

  const CandidateWindowStyle style;
  const CandidateMetrics configuredMetrics;
  CandidateMetrics metrics;
  double maximumWindowWidth = 640;
  std::optional<std::string> hostBundleIdentifier;
  Rect lastCaretRect{};
  std::size_t selectedIndex = 0;
  CandidateSlotKeySet slotKeySet = CandidateSlotKeySet::bareKeys;
  bool leadCellIsUnkeyed = false;
  std::int32_t windowLevel = 0;
  CandidateAppearance appearance = CandidateAppearance::automatic;
  bool didDrag = false;

  platform::Panel& window() { return *window_; }
  const platform::Panel& window() const { return *window_; }
  Size size() const { return {window_->frame().width, window_->frame().height}; }
  std::size_t keyedSlots() const { return keyedSlotCount(slotKeySet); }

 protected:
  CandidateMeasureCache& cache_;
  const platform::Screens& screens_;

 private:
  std::unique_ptr<platform::Panel> window_;
  std::map<std::size_t, std::string_view> labels_;
  bool literalShown_ = false;
  Point dragOffset_{};
  Point dragStart_{};
};

}  // namespace palvo::shell::candidates
