#include "peer/capabilities.hpp"
