#pragma once
// The state object's services as the application hands them in: every
// engine, plus what only the shell provides.
#include "state/StoreServices.hpp"

// StoreServices::real() completed with the shell's steps: the repair after a
// rename (queued once the state object exists), the quick clean and the
// restart. The activation source stays empty here: the graphical
// application connects it to its own state changes.
StoreServices appStoreServices();
