#include "codec/random.hpp"
