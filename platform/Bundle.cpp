#include "platform/Bundle.hpp"
