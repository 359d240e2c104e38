#pragma once
// What every section screen is to the root view: a widget built from the
// state object alone, told when the live window puts it on screen and when it
// leaves. Rendering a picture calls neither, so a picture never starts work.
#include "assistant/Section.hpp"

#include <QWidget>

#include <functional>

class Store;

namespace ui {

class Screen : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // The screen is on screen in the live window: its "when shown" tasks.
  virtual void appeared() {}
  // The screen is replaced, or the window is hidden or closed.
  virtual void disappeared() {}
};

// Builds the screen of a section (a new widget, with no parent yet).
using ScreenFactory = std::function<Screen*(Section section, Store& store)>;

}  // namespace ui
