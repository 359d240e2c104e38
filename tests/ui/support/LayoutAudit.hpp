#pragma once
// The layout audit of every picture: visible text that does not fit and is
// neither cut with "…" nor wrapped, buttons narrower than their text,
// visible siblings that overlap (declared overlays excepted), and widgets
// that stick out of their parent or of the window. Inside a scrolled column
// the same holds, and the scrolled content is exactly as wide as the column
// (nothing leaves it sideways).
#include <QWidget>

#include <string>
#include <vector>

namespace uitest {

// One line per problem, naming the widget and what is wrong.
std::vector<std::string> auditLayout(QWidget* window);

}  // namespace uitest
