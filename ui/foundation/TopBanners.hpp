#pragma once
// The banners above every screen: the offer of the program's own update.
// The strip follows the updater's changes (re-posted from the updater's
// threads to the GUI thread) and takes no room while it shows no banner.
#include "apps/Updater.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class Store;

namespace ui {

class TopBanners : public QWidget {
  Q_OBJECT
 public:
  // Installing and closing go through the state object.
  explicit TopBanners(Store& store, QWidget* parent = nullptr);
  ~TopBanners() override;

  // The update banner on show, or null.
  QWidget* updateBanner() const { return update_; }

  // Opens a release page: only an https address with a host, handed to the
  // desktop; anything else does nothing. True when it was handed over.
  static bool openReleasePage(const std::string& page);

 private:
  void apply(const Updater::State& state);
  void rebuild();
  // The layout shared by every banner of the strip: the tinted symbol, the
  // title over a one-line detail, the caller's buttons and the close cross,
  // on rounded glass.
  QWidget* banner(const QString& icon, const QColor& tint, const QString& title, const QString& detail,
                  std::function<void()> close, const QList<QWidget*>& actions);

  Store& store_;
  Updater::State state_;
  bool subscribed_ = false;
  int token_ = 0;
  QPointer<QWidget> update_;
};

}  // namespace ui
