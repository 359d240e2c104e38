#pragma once
// Counted texts on the screens: the French rules of platform/Counts.hpp
// (0 and 1 singular, a no-break space between groups of three digits) as
// Qt strings. The forms are UTF-8.
#include "platform/Counts.hpp"

#include <QString>

#include <concepts>

namespace ui {

// "0 élément", "1 fichier", "1 140 éléments".
template <std::integral N>
QString counted(N n, const char* singular, const char* plural) {
  return QString::fromStdString(platform::text::counted(static_cast<long long>(n), singular, plural));
}

// The number alone: "999", "1 140".
template <std::integral N>
QString integerText(N n) {
  return QString::fromStdString(platform::text::frenchInteger(static_cast<long long>(n)));
}

// The form that agrees with a count.
template <std::integral N>
QString agreeing(N n, const char* singular, const char* plural) {
  return QString::fromUtf8(platform::text::agree(static_cast<double>(n), singular, plural));
}

// The form that agrees with a shown figure ("0 octet", "1,2 Mo" take the
// singular, "3 Go" the plural).
inline QString agreeing(const QString& shown, const char* singular, const char* plural) {
  const std::string text = shown.toStdString();
  return QString::fromUtf8(platform::text::agree(platform::text::shownQuantity(text), singular, plural));
}

}  // namespace ui
