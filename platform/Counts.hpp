#pragma once
// Counted texts in French: every number shown beside a noun goes through
// here, so "0 élément", "1 fichier" and "1 140 éléments" read the same on
// every screen, report and message.
#include <concepts>
#include <string>
#include <string_view>

namespace platform::text {

// An integer as French text: from four digits on, groups of three digits
// separated by a no-break space (U+00A0): "999", "1 000", "1 140",
// "1 000 000", "-2 500".
std::string frenchInteger(long long n);

// Whether a quantity takes the plural in French: from 2 on. 0, 1 and
// anything under 2 ("1,5 Mo") take the singular.
bool takesPlural(double quantity);

// One of two forms agreeing with a quantity.
std::string_view agree(double quantity, std::string_view singular, std::string_view plural);

// A count followed by its noun (and the words that agree with it), one
// blank between them: counted(0, "élément gardé", "éléments gardés") gives
// "0 élément gardé", counted(1140, "fichier", "fichiers") "1 140 fichiers".
std::string counted(long long n, std::string_view singular, std::string_view plural);
// The same for any integer (a container's size).
template <std::integral N>
  requires(!std::same_as<N, long long>)
std::string counted(N n, std::string_view singular, std::string_view plural) {
  return counted(static_cast<long long>(n), singular, plural);
}
template <std::integral N>
  requires(!std::same_as<N, long long>)
std::string frenchInteger(N n) {
  return frenchInteger(static_cast<long long>(n));
}

// The quantity a shown figure starts with ("0 octet", "1,2 Mo", "1 140",
// "3,46 Go"): digits with no-break or plain spaces between groups of three
// and a decimal comma; 0 when the text does not start with a digit. What
// follows a shown size agrees with it: agree(shownQuantity("1 ko"), "libre",
// "libres").
double shownQuantity(std::string_view shown);

}  // namespace platform::text
