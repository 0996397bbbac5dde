// Draws a candidate window or the mode notice with QPainter, into the window or into a QImage.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <memory>

#include "shell/candidates/candidate_base_panel.h"
#include "shell/candidates/mode_notice.h"
#include "shell/candidates/qt/qt_text_measure.h"
#include "shell/platform/qt/panel_window.h"

namespace palvo::shell::candidates::qt {

// Rounded on the left with one radius and on the right with another (y grows downwards).
QPainterPath asymmetricCornerPath(QSizeF size, CornerRadii radii);

// Dark when forced, or, for the automatic appearance, when the desktop's window colour is dark.
bool isDark(CandidateAppearance appearance);

// `faces`: the program's candidate faces; none draws each selection as `candidateFont` gives it.
void paintCandidatePanel(QPainter& painter, const CandidateBasePanel& panel, bool dark,
                         const CandidateFaces* faces = nullptr);
void paintModeNotice(QPainter& painter, QSizeF size, const std::string& text, bool dark);

// The window makers the facade and the notice are given in the running program.
// `faces`, when given, outlives every window made.
PanelWindowMaker candidateWindowMaker(const CandidateFaces* faces = nullptr);
NoticeWindowMaker noticeWindowMaker();

}  // namespace palvo::shell::candidates::qt
