#include "shell/Automation.hpp"
