#include "platform/Workspace.hpp"
