#include "assistant/AdvisorMemory.hpp"
