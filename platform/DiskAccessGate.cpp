#include "platform/DiskAccessGate.hpp"
