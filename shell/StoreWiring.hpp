#pragma once
// The state object's services as the application hands them in: every
// engine, plus what only the shell provides.
#include "state/StoreServices.hpp"

// StoreServices::real() completed with the repair after a rename, queued
// once the state object exists.
StoreServices appStoreServices();
