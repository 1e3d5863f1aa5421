#include "codec/flap.hpp"
