#include "shell/MenuBarView.hpp"

#include "state/Store.hpp"

#include <QSystemTrayIcon>

MenuBarView::MenuBarView(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
                         QWidget* parent)
    : QWidget(parent), store_(store), openMainWindow_(std::move(openMainWindow)), quit_(std::move(quit)) {}

MenuBarExtra::MenuBarExtra(Store& store, std::function<void()> openMainWindow, std::function<void()> quit,
                           QObject* parent)
    : QObject(parent), store_(store), openMainWindow_(std::move(openMainWindow)), quit_(std::move(quit)) {}

MenuBarExtra::~MenuBarExtra() = default;

bool MenuBarExtra::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }
